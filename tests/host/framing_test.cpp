// Notebooks whose records follow the format's framing convert, whatever
// the length words of the records framed their own way say (799 with its
// embedded objects, 833, 717 with its 730), and give what the same
// notebook framed plainly gives; every cut of them is refused as truncated.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "framing_corpus.h"
#include "graph_writer.h"
#include "notebook_writer.h"
#include "qpwhost/host.h"

namespace {

using qpwhost::Status;
using qpwtest::Body;
using qpwtest::Bytes;
using qpwtest::NotebookWriter;
using qpwtest::Numbered;
namespace chart = qpwtest::chart;
namespace rec = qpwtest::rec;

// Everything a document gives, as text: sheets, rows, charts and every
// record of their drawings.
class Transcript : public qpwhost::Visitor {
 public:
  std::ostringstream out;
  int sheets = 0, charts = 0;

  void BeginSheet(const qpwhost::SheetInfo& s) override {
    ++sheets;
    out << "sheet '" << s.name << "' " << s.columns.size() << '\n';
  }
  void Row(uint32_t row, const std::vector<qpwhost::Cell>& cells) override {
    out << row << ':';
    for (const qpwhost::Cell& c : cells) out << " [" << c.display << '|' << c.raw << ']';
    out << '\n';
  }
  void BeginChart(const qpwhost::ChartInfo& c) override {
    ++charts;
    out << "chart '" << c.name << "'\n";
  }
  void VectorAttr(uint16_t code, const std::vector<uint8_t>& data) override { Record('a', code, data); }
  void VectorObject(uint16_t code, const std::vector<uint8_t>& data) override { Record('o', code, data); }

 private:
  void Record(char kind, uint16_t code, const std::vector<uint8_t>& data) {
    out << kind << code;
    for (uint8_t b : data) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02x", b);
      out << hex;
    }
    out << '\n';
  }
};

struct Read {
  qpwhost::Error err;
  Transcript t;
};

// Checks and reads the bytes as a caller of the host library does.
void ReadAll(const Bytes& bytes, Read& r) {
  qpwhost::Document doc = qpwhost::Document::OpenMemory(bytes, "book.wb2", {QPW_MODULE_FILE, 0}, r.err);
  if (doc.IsOpen()) r.err = doc.Visit(r.t);
}

// A bar chart of three series over one data sheet; the chart's record 799
// says `endOfChart` and carries `objects` pattern objects; `around` is
// written just before its record 717.
Bytes OneChart(uint16_t endOfChart, int objects, const Bytes& around = {}) {
  NotebookWriter w;
  w.Version().Font(0x00);
  qpwtest::GraphSpec g;
  g.Name = "Sales";
  g.Props.Type(chart::kBars).Title("Sales");
  for (int s = 0; s < 3; ++s)
    g.Series.push_back({qpwtest::RangeRef::Column(static_cast<uint8_t>(1 + s), 1, 4), Numbered("S", s)});
  g.Categories = qpwtest::RangeRef::Column(0, 1, 4);
  for (int s = 0; s < objects; ++s) g.Props.PatternObject(s);
  g.EndOfChartLength = endOfChart;
  g.RecordsBeforeProperties = around;
  WriteGraph(w, g);
  WriteDataSheet(w, 0, "Data",
                 {{"", std::vector<std::string>{"Q1", "Q2", "Q3", "Q4"}},
                  {"A", {1, 2, 3, 4}},
                  {"B", {4, 3, 2, 1}},
                  {"C", {2, 2, 2, 2}}});
  w.EndOfSheets().EndOfFile();
  return w.data;
}

Bytes Fixed75(uint16_t stated) {
  NotebookWriter w;
  w.RecordStated(rec::kFixed75, stated, Bytes(75, 0));
  return w.data;
}

// The notebook with the length word of its record 717 set to 0, so that
// the record 730 it holds follows it as a record of its own.
Bytes EmptyPropertyStream(Bytes b) {
  for (size_t i = 0; i + 6 <= b.size(); ++i) {
    if (b[i] == 0xCD && b[i + 1] == 0x02 && b[i + 4] == 0xDA && b[i + 5] == 0x02) {
      b[i + 2] = b[i + 3] = 0;
      return b;
    }
  }
  ADD_FAILURE() << "no record 717 holding a 730";
  return b;
}

TEST(Framing, RecordsFramedTheirOwnWayConvertAsTheirPlainTwins) {
  struct Case {
    std::string what;
    Bytes bytes;
    int objects;
  };
  std::vector<Case> cases;
  for (const int objects : {0, 1, 2, 3}) {
    const uint16_t exact = static_cast<uint16_t>(objects * (80 + 12));
    for (const uint16_t word : {uint16_t{0}, uint16_t{2}, uint16_t{40}, exact, uint16_t(exact + 4), uint16_t{0xFFFF}})
      cases.push_back({Numbered("799 of length word ", word) + Numbered(" with ", objects) + " objects",
                       OneChart(word, objects), objects});
  }
  for (const uint16_t word : {0, 10, 74, 76, 182, 0xFFFF}) {
    Bytes front = OneChart(0, 1);
    const Bytes fixed = Fixed75(static_cast<uint16_t>(word));
    front.insert(front.begin() + 6, fixed.begin(), fixed.end());  // after the version record
    cases.push_back({Numbered("833 of length word ", word) + " ahead of the graph", front, 1});
    cases.push_back({Numbered("833 of length word ", word) + " among the graph's records",
                     OneChart(0, 1, fixed), 1});
  }
  cases.push_back({"717 holding its 730", OneChart(0, 2), 2});
  cases.push_back({"717 of length 0, its 730 after it", EmptyPropertyStream(OneChart(0, 2)), 2});

  for (const Case& c : cases) {
    Read plain, framed;
    ReadAll(OneChart(0, c.objects), plain);
    ASSERT_TRUE(plain.err.ok()) << plain.err.message;
    ReadAll(c.bytes, framed);
    EXPECT_TRUE(framed.err.ok()) << c.what << ": " << framed.err.message;
    EXPECT_EQ(framed.t.charts, 1) << c.what;
    EXPECT_EQ(framed.t.out.str(), plain.t.out.str()) << c.what;
  }
}

// Generated notebooks with charts of every family: each converts and gives
// what its plain twin gives; every cut of it is truncated.
TEST(Framing, GeneratedChartNotebooksConvertAndEveryCutIsTruncated) {
  size_t cutsTried = 0;
  for (uint32_t seed = 1; seed <= 150; ++seed) {
    const qpwtest::FramedNotebook nb = qpwtest::FramedChartNotebook(seed);
    Read plain, framed;
    ReadAll(nb.Plain, plain);
    ASSERT_TRUE(plain.err.ok()) << "seed " << seed << ": " << plain.err.message;
    ReadAll(nb.Data, framed);
    ASSERT_TRUE(framed.err.ok()) << "seed " << seed << ": " << framed.err.message;
    EXPECT_EQ(framed.t.sheets, nb.Sheets) << "seed " << seed;
    EXPECT_EQ(framed.t.charts, nb.Charts) << "seed " << seed;
    EXPECT_EQ(framed.t.out.str(), plain.t.out.str()) << "seed " << seed;

    for (size_t cut = 1; cut < nb.Data.size(); ++cut) {
      const std::span<const uint8_t> bytes(nb.Data.data(), cut);
      uint16_t type = 0;
      const qpwhost::Error e = qpwhost::CheckMemory(bytes, "cut.wb2", 0, type);
      ++cutsTried;
      if (e.status != Status::Truncated) {
        ADD_FAILURE() << "seed " << seed << ", cut at " << cut << ": " << e.message;
        break;
      }
    }
  }
  EXPECT_GT(cutsTried, 150u * 1000u);
}

}  // namespace
