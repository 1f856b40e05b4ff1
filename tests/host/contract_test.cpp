// The host against a module that misbehaves: an incomplete entry table or
// wrong fixed sizes are refused at load, and a section that never ends or
// callbacks with foreign user words end in an error instead of a hang.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "notebook_writer.h"
#include "qpwhost/host.h"
#include "temp_dir.h"

namespace {

using qpwhost::Status;

// Each mode loads its own copy of the module, so that load-time checks run afresh.
qpwhost::Error OpenAndVisit(const qpwtest::TempDir& dir, const char* mode, qpwhost::Visitor* v = nullptr) {
  ::setenv("QPWFAKE_MODE", mode, 1);
  const std::string module = dir.Path() + "/libfake-" + mode + ".so";
  std::filesystem::copy_file(QPW_FAKE_MODULE_FILE, module, std::filesystem::copy_options::overwrite_existing);
  qpwtest::NotebookWriter w;
  w.Version(0x1002).SheetStart(0).Extent({{0, 1}}).CellAreaEnd().EndOfFile();
  qpwhost::Error err;
  qpwhost::Document doc = qpwhost::Document::Open(dir.Write("book.wb2", w.data), {module, 0}, err);
  if (doc.IsOpen()) {
    struct : qpwhost::Visitor {
    } ignore;
    err = doc.Visit(v != nullptr ? *v : ignore);
  }
  ::unsetenv("QPWFAKE_MODE");
  return err;
}

TEST(Contract, MisbehavingModules) {
  struct Case {
    const char* mode;
    Status status;
    const char* words;
  } cases[] = {
      {"short-table", Status::ModuleLoad, "slot 5"},
      {"bad-info", Status::ModuleLoad, "information 11"},
      {"endless", Status::Damaged, "did not end"},
      {"silent", Status::Damaged, "did not end"},
      {"wrong-words", Status::ModuleLoad, "user words"},
      {"no-proc", Status::OutOfMemory, "working record"},
      {"no-graph-memory", Status::OutOfMemory, "graph table"},
  };
  qpwtest::TempDir dir;
  for (const Case& c : cases) {
    const qpwhost::Error err = OpenAndVisit(dir, c.mode);
    EXPECT_EQ(err.status, c.status) << c.mode << ": " << err.message;
    EXPECT_NE(err.message.find(c.words), std::string::npos) << c.mode << ": " << err.message;
  }
}

// Chart sections: the name (converted), palette and drawing header come
// first, then the vector records as they were sent.
TEST(Contract, ChartSectionsPassThrough) {
  struct Log : qpwhost::Visitor {
    std::string out;
    void BeginSheet(const qpwhost::SheetInfo& s) override { out += "sheet " + s.name + ";"; }
    void Row(uint32_t r, const std::vector<qpwhost::Cell>& c) override {
      out += "row " + std::to_string(r) + " " + c.at(0).display + ";";
    }
    void EndSheet() override { out += "end sheet;"; }
    void BeginChart(const qpwhost::ChartInfo& c) override {
      out += "chart " + std::to_string(c.index) + " " + c.name + ";";
    }
    void Palette(const std::vector<uint32_t>& rgb) override {
      char buf[64];
      std::snprintf(buf, sizeof buf, "palette %zu %06X %06X;", rgb.size(), rgb.at(0), rgb.at(1));
      out += buf;
    }
    void VectorHeader(const ::VectorHeader& h) override { out += "header " + std::to_string(h.Right) + ";"; }
    void VectorAttr(uint16_t code, const std::vector<uint8_t>& d) override {
      out += "attr " + std::to_string(code) + " " + std::to_string(d.size()) + ";";
    }
    void VectorObject(uint16_t code, const std::vector<uint8_t>& d) override {
      out += "object " + std::to_string(code) + " " + std::to_string(d.size()) + " " + std::to_string(d.at(2)) + ";";
    }
    void EndChart() override { out += "end chart;"; }
  } log;
  qpwtest::TempDir dir;
  const qpwhost::Error err = OpenAndVisit(dir, "chart", &log);
  ASSERT_TRUE(err.ok()) << err.message;
  EXPECT_EQ(log.out,
            "sheet ;row 0 5;end sheet;"
            "chart 0 Sales \xE2\x82\xAC;palette 2 FF0000 0080FF;header 1000;"
            "attr 257 12;object 777 8 20;end chart;");
}

// A visitor that throws inside an output routine: the exception comes out
// of Visit once the module has returned, and the document reads again.
TEST(Contract, VisitorExceptionsComeOutOfVisit) {
  struct Throws : qpwhost::Visitor {
    void Row(uint32_t, const std::vector<qpwhost::Cell>&) override { throw std::runtime_error("stop here"); }
  } throws;
  struct Counts : qpwhost::Visitor {
    int rows = 0, charts = 0;
    void Row(uint32_t, const std::vector<qpwhost::Cell>&) override { ++rows; }
    void EndChart() override { ++charts; }
  } counts;
  qpwtest::TempDir dir;
  ::setenv("QPWFAKE_MODE", "chart", 1);
  qpwtest::NotebookWriter w;
  w.Version(0x1002).SheetStart(0).Extent({{0, 0}}).CellAreaEnd().EndOfFile();
  qpwhost::Error err;
  qpwhost::Document doc = qpwhost::Document::Open(dir.Write("book.wb2", w.data), {QPW_FAKE_MODULE_FILE, 0}, err);
  ASSERT_TRUE(doc.IsOpen()) << err.message;
  EXPECT_THROW(doc.Visit(throws), std::runtime_error);
  EXPECT_TRUE(doc.Visit(counts).ok());
  EXPECT_EQ(counts.rows, 1);
  EXPECT_EQ(counts.charts, 1);
  ::unsetenv("QPWFAKE_MODE");
}

}  // namespace
