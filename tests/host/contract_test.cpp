// The host against a module that misbehaves: an incomplete entry table or
// wrong fixed sizes are refused at load, and a section that never ends or
// callbacks with foreign user words end in an error instead of a hang.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "notebook_writer.h"
#include "qpwhost/host.h"
#include "temp_dir.h"

namespace {

using qpwhost::Status;

// Each mode loads its own copy of the module, so that load-time checks run afresh.
qpwhost::Error OpenAndVisit(const qpwtest::TempDir& dir, const char* mode) {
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
    err = doc.Visit(ignore);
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
      {"endless", Status::Truncated, "did not end"},
      {"silent", Status::Truncated, "did not end"},
      {"wrong-words", Status::ModuleLoad, "user words"},
  };
  qpwtest::TempDir dir;
  for (const Case& c : cases) {
    const qpwhost::Error err = OpenAndVisit(dir, c.mode);
    EXPECT_EQ(err.status, c.status) << c.mode << ": " << err.message;
    EXPECT_NE(err.message.find(c.words), std::string::npos) << c.mode << ": " << err.message;
  }
}

}  // namespace
