// Driving the real module through the host library: notebooks made by the
// writer are read section by section, rows come out whole with empty cells
// kept, label pieces are re-joined and converted, formats reach the
// formatting engine, and sheets can be visited in any order.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "notebook_writer.h"
#include "qpwhost/host.h"
#include "temp_dir.h"

namespace {

using qpwhost::Cell;
using qpwhost::CellType;
using qpwhost::Status;
using qpwtest::NotebookWriter;

// Writes every call as one line of text, so whole passes can be compared.
class Transcript : public qpwhost::Visitor {
 public:
  std::ostringstream out;
  std::vector<std::vector<Cell>> rows;
  std::vector<qpwhost::SheetInfo> sheets;

  void BeginSheet(const qpwhost::SheetInfo& s) override {
    sheets.push_back(s);
    out << "sheet " << s.index << " '" << s.name << "' base " << s.dateBase << " cols";
    for (const auto& c : s.columns) out << ' ' << c.letters << '=' << c.width;
    out << '\n';
  }
  void Row(uint32_t row, const std::vector<Cell>& cells) override {
    rows.push_back(cells);
    out << "row " << row << ':';
    for (const Cell& c : cells) out << " [" << static_cast<int>(c.type) << ' ' << c.display << '|' << c.raw << ']';
    out << '\n';
  }
  void EndSheet() override { out << "end sheet\n"; }
  void BeginChart(const qpwhost::ChartInfo& c) override { out << "chart " << c.index << ' ' << c.name << '\n'; }
  void EndChart() override { out << "end chart\n"; }
};

constexpr uint16_t kGeneral = 1, kCurrency = 2, kDate = 3, kBoldCentre = 4, kPercent = 5, kTime = 6;

// Three sheets: formats, missing cells, a long label in Windows-1252; a
// second sheet of integers; a third without a name record.
NotebookWriter ThreeSheets(std::string* longLabel = nullptr) {
  std::string label;
  for (int i = 0; i < 30; ++i) label += "caf\xE9 " + std::to_string(i) + " ";  // 8-bit text, over 128 bytes
  if (longLabel != nullptr) *longLabel = label;
  NotebookWriter w;
  w.Version(0x1002);
  w.Font(0x00).Font(0x01);  // font 2 is bold
  w.Style(0x00, 0, 0)       // 1 general
      .Style(0x32, 0, 0)    // 2 currency, 2 decimals
      .Style(0x05, 0, 0)    // 3 date D1
      .Style(0x00, 2, 2)    // 4 centred, bold font
      .Style(0x41, 0, 0)    // 5 percent, 1 decimal
      .Style(0x0C, 0, 0);   // 6 time, 24 hours with seconds
  w.SheetStart(0).SheetName("Numbers").DefaultWidth(1440).ColumnWidth(1, 2880).Extent({{3, 2}});
  w.Label(0, 0, "Item", '^', kBoldCentre).Label(0, 1, "caf\xE9").Label(0, 2, label);
  w.Label(1, 0, "Amount").Number(1, 1, 1234.5, kCurrency);
  w.Label(2, 0, "When").Number(2, 1, 34700, kDate).Formula(2, 2, 0.125, kPercent);
  w.Number(3, 0, 0.75, kTime).Integer(3, 1, -2, kGeneral).Blank(3, 2);
  w.CellAreaEnd();
  w.SheetStart(1).SheetName("Second").Extent({{0, 1}});
  w.Integer(0, 0, 1, 0, 1).Integer(0, 1, 2, 0, 1).CellAreaEnd();
  w.SheetStart(2).Extent({{1, 0}}).Number(1, 0, 2.5, 0, 2).CellAreaEnd();
  w.EndOfSheets().EndOfFile();
  return w;
}

qpwhost::Document OpenBytes(const qpwtest::TempDir& dir, const qpwtest::Bytes& bytes, qpwhost::Error& err) {
  return qpwhost::Document::Open(dir.Write("book.wb2", bytes), {QPW_MODULE_FILE, 0}, err);
}

TEST(Drive, EverySectionInOrder) {
  qpwtest::TempDir dir;
  std::string longLabel;
  qpwhost::Error err;
  qpwhost::Document doc = OpenBytes(dir, ThreeSheets(&longLabel).data, err);
  ASSERT_TRUE(doc.IsOpen()) << err.message;
  Transcript t;
  err = doc.Visit(t);
  ASSERT_TRUE(err.ok()) << err.message;

  ASSERT_EQ(t.sheets.size(), 3u);
  EXPECT_EQ(t.sheets[0].name, "Numbers");
  EXPECT_EQ(t.sheets[1].name, "Second");
  EXPECT_EQ(t.sheets[2].name, "Sheet C");
  EXPECT_EQ(t.sheets[0].dateBase, 2415019u);
  ASSERT_EQ(t.sheets[0].columns.size(), 4u);
  EXPECT_EQ(t.sheets[0].columns[0].letters, "A");
  EXPECT_EQ(t.sheets[0].columns[0].width, 10u);
  EXPECT_EQ(t.sheets[0].columns[1].width, 20u);
  EXPECT_EQ(t.sheets[0].columns[3].letters, "D");

  // 3 + 2 + 1 rows, each as wide as its sheet.
  ASSERT_EQ(t.rows.size(), 6u) << t.out.str();
  for (size_t r = 0; r < 3; ++r) EXPECT_EQ(t.rows[r].size(), 4u) << "row " << r;
  EXPECT_EQ(t.rows[3].size(), 1u);
  EXPECT_EQ(t.rows[5].size(), 2u);

  const auto& head = t.rows[0];
  EXPECT_EQ(head[0].type, CellType::Label);
  EXPECT_EQ(head[0].text, "Item");
  EXPECT_EQ(head[0].format.align, 2u);
  EXPECT_EQ(head[0].format.fontBits, 1u);  // bold
  EXPECT_EQ(head[3].display, "18:00:00");
  EXPECT_EQ(head[3].raw, "18:00:00");

  const auto& r1 = t.rows[1];
  EXPECT_EQ(r1[0].text, "caf\xC3\xA9");  // UTF-8
  EXPECT_EQ(r1[1].type, CellType::Number);
  EXPECT_EQ(r1[1].display, "$1,234.50");
  EXPECT_EQ(r1[1].raw, "1234.5");
  EXPECT_EQ(r1[1].format.kind, 1u);
  EXPECT_EQ(r1[1].format.detail, 2u);
  EXPECT_EQ(r1[2].display, "01-Jan-95");
  EXPECT_EQ(r1[2].raw, "1995-01-01");
  EXPECT_EQ(r1[3].type, CellType::Integer);
  EXPECT_EQ(r1[3].integer, -2);
  EXPECT_EQ(r1[3].display, "-2");

  const auto& r2 = t.rows[2];
  EXPECT_EQ(r2[0].type, CellType::Label);
  EXPECT_EQ(r2[0].text, qpwhost::Utf8FromWindows1252(longLabel));  // pieces re-joined
  EXPECT_EQ(r2[1].type, CellType::Empty);                          // no record: kept as empty
  EXPECT_EQ(r2[2].display, "12.5%");                               // formula result
  EXPECT_EQ(r2[3].type, CellType::Empty);                          // blank record

  EXPECT_EQ(t.rows[3][0].integer, 1);
  EXPECT_EQ(t.rows[4][0].integer, 2);
  EXPECT_EQ(t.rows[5][0].type, CellType::Empty);
  EXPECT_EQ(t.rows[5][1].display, "2.5");
}

// Each sheet visited alone, out of order, gives what the full pass gave.
// A visitor gets only the texts it asks for; every other part of a cell is
// delivered as before, and an empty cell holds nothing left over from the
// cells that came before it in the host's reused rows.
TEST(Drive, OnlyTheTextsTheVisitorAsksFor) {
  struct Asking : Transcript {
    qpwhost::CellTexts wanted;
    qpwhost::CellTexts Texts() const override { return wanted; }
  };
  qpwtest::TempDir dir;
  qpwhost::Error err;
  qpwhost::Document doc = OpenBytes(dir, ThreeSheets().data, err);
  ASSERT_TRUE(doc.IsOpen()) << err.message;
  Transcript both;
  ASSERT_TRUE(doc.Visit(both).ok());
  for (const qpwhost::CellTexts wanted : {qpwhost::CellTexts{true, false}, qpwhost::CellTexts{false, true},
                                          qpwhost::CellTexts{false, false}}) {
    Asking a;
    a.wanted = wanted;
    ASSERT_TRUE(doc.Visit(a).ok());
    ASSERT_EQ(a.rows.size(), both.rows.size());
    for (size_t r = 0; r < a.rows.size(); ++r) {
      ASSERT_EQ(a.rows[r].size(), both.rows[r].size()) << "row " << r;
      for (size_t c = 0; c < a.rows[r].size(); ++c) {
        const Cell& got = a.rows[r][c];
        const Cell& full = both.rows[r][c];
        EXPECT_EQ(got.type, full.type) << r << ',' << c;
        EXPECT_EQ(got.text, full.text) << r << ',' << c;
        EXPECT_EQ(got.integer, full.integer) << r << ',' << c;
        EXPECT_EQ(got.format.kind, full.format.kind) << r << ',' << c;
        EXPECT_EQ(got.display, wanted.display ? full.display : "") << r << ',' << c;
        EXPECT_EQ(got.raw, wanted.raw ? full.raw : "") << r << ',' << c;
        if (full.type == CellType::Empty) {
          EXPECT_EQ(full.text, "") << r << ',' << c;
          EXPECT_EQ(full.display, "") << r << ',' << c;
          EXPECT_EQ(full.raw, "") << r << ',' << c;
        }
      }
    }
  }
  EXPECT_EQ(both.rows[1][1].display, "$1,234.50");  // the full pass did make the texts
  EXPECT_EQ(both.rows[1][1].raw, "1234.5");
}

TEST(Drive, SheetsOutOfOrderMatchTheFullPass) {
  qpwtest::TempDir dir;
  qpwhost::Error err;
  const qpwtest::Bytes bytes = ThreeSheets().data;

  std::vector<std::string> expected;
  {
    qpwhost::Document doc = OpenBytes(dir, bytes, err);
    ASSERT_TRUE(doc.IsOpen()) << err.message;
    for (int i = 0; i < 3; ++i) {
      Transcript t;
      ASSERT_TRUE(doc.VisitSheet(i, t).ok());
      expected.push_back(t.out.str());
    }
    EXPECT_NE(expected[0].find("sheet 0 'Numbers'"), std::string::npos) << expected[0];
    EXPECT_NE(expected[1].find("sheet 1 'Second'"), std::string::npos) << expected[1];
  }
  for (const std::vector<int>& order : {std::vector<int>{2, 0, 1}, {1, 1, 0, 2, 0}, {0, 2, 2, 1}}) {
    qpwhost::Document doc = OpenBytes(dir, bytes, err);
    ASSERT_TRUE(doc.IsOpen()) << err.message;
    for (int i : order) {
      Transcript t;
      err = doc.VisitSheet(i, t);
      ASSERT_TRUE(err.ok()) << err.message;
      EXPECT_EQ(t.out.str(), expected[static_cast<size_t>(i)]) << "sheet " << i;
    }
    Transcript all;
    ASSERT_TRUE(doc.Visit(all).ok());  // a full pass after jumping about starts from the first sheet
    EXPECT_EQ(all.out.str(), expected[0] + expected[1] + expected[2]);
  }
}

TEST(Drive, SheetCountAndSheetsThatDoNotExist) {
  qpwtest::TempDir dir;
  qpwhost::Error err;
  qpwhost::Document doc = OpenBytes(dir, ThreeSheets().data, err);
  ASSERT_TRUE(doc.IsOpen()) << err.message;
  Transcript t;
  EXPECT_EQ(doc.VisitSheet(7, t).status, Status::NoSheet);
  EXPECT_EQ(doc.VisitSheet(-1, t).status, Status::NoSheet);
  EXPECT_EQ(doc.SheetCount(err), 3);
  EXPECT_TRUE(err.ok()) << err.message;
  EXPECT_EQ(t.rows.size(), 0u);  // nothing went to the visitor on the way
  ASSERT_TRUE(doc.VisitSheet(1, t).ok());
  EXPECT_EQ(t.rows.size(), 2u);
}

TEST(Drive, ASheetWithoutItsColumnExtentIsTruncated) {
  NotebookWriter w;
  w.Version(0x1002).SheetStart(0).SheetName("Cut").EndOfFile();
  qpwtest::TempDir dir;
  qpwhost::Error err;
  qpwhost::Document doc = OpenBytes(dir, w.data, err);
  ASSERT_TRUE(doc.IsOpen()) << err.message;
  Transcript t;
  err = doc.Visit(t);
  EXPECT_EQ(err.status, Status::Truncated) << err.message;
  EXPECT_NE(err.message.find("book.wb2: "), std::string::npos) << err.message;
}

TEST(Drive, ASheetWithNoRows) {
  NotebookWriter w;
  w.Version(0x1001).SheetStart(0).Extent({}).CellAreaEnd().EndOfFile();
  qpwtest::TempDir dir;
  qpwhost::Error err;
  qpwhost::Document doc = OpenBytes(dir, w.data, err);
  ASSERT_TRUE(doc.IsOpen()) << err.message;
  Transcript t;
  ASSERT_TRUE(doc.Visit(t).ok());
  EXPECT_EQ(t.out.str(), "sheet 0 'Sheet A' base 2415019 cols A=9\nend sheet\n");
}

// A sheet larger than the host's read-ahead buffer streams through it row by row.
TEST(Drive, LargeSheetStreams) {
  constexpr uint16_t kRows = 20000;
  NotebookWriter w;
  w.Version(0x1002).SheetStart(0).Extent({{2, kRows - 1}});
  for (uint8_t c = 0; c < 3; ++c)
    for (uint16_t r = 0; r < kRows; ++r) w.Number(c, r, r * 3 + c);
  w.CellAreaEnd().EndOfFile();
  ASSERT_GT(w.data.size(), 256u * 1024 * 2);
  qpwtest::TempDir dir;
  qpwhost::Error err;
  qpwhost::Document doc = OpenBytes(dir, w.data, err);
  ASSERT_TRUE(doc.IsOpen()) << err.message;

  struct Check : qpwhost::Visitor {
    uint32_t rows = 0, bad = 0;
    void Row(uint32_t row, const std::vector<Cell>& cells) override {
      if (row != rows || cells.size() != 3) ++bad;
      for (size_t c = 0; c < cells.size(); ++c)
        if (cells[c].number != row * 3.0 + static_cast<double>(c)) ++bad;
      ++rows;
    }
  } check;
  ASSERT_TRUE(doc.Visit(check).ok());
  EXPECT_EQ(check.rows, kRows);
  EXPECT_EQ(check.bad, 0u);
}

}  // namespace
