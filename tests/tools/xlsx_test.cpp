// qpwview --format xlsx read back with a real reader (openpyxl, through
// xlsx_dump.py): the example notebook against qpwview's own JSON of it, a
// writer-made notebook of every cell type and format class against a table,
// worksheet names, errors, and the writer's chart worksheets.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <functional>
#include <nlohmann/json.hpp>

#include "framing_corpus.h"
#include "graph_writer.h"
#include "notebooks.h"
#include "tool_run.h"
#include "xlsx_writer.h"

namespace qpwtest {
namespace {

using nlohmann::json;

// Debian's openpyxl is installed for Debian's own python, which need not be
// the first python3 on PATH.
const char* const kPython = "/usr/bin/python3";

json ReadBack(const fs::path& xlsx) {
  RunResult r = RunProgram({kPython, (kSourceDir / "tests" / "tools" / "xlsx_dump.py").string(), xlsx.string()});
  if (r.exitCode != 0) {
    ADD_FAILURE() << "openpyxl could not read " << xlsx << " (python3-openpyxl installed?): " << r.err;
    return json::object({{"sheets", json::array()}});
  }
  return json::parse(r.out);
}

RunResult ToXlsx(const fs::path& notebook, const fs::path& out, const std::string& formats = "xlsx",
                 const std::string& charts = "native") {
  return RunProgram(
      {kQpwview, "-q", "--format", formats, "--xlsx-charts", charts, "-o", out.string(), notebook.string()});
}

// The horizontal alignment openpyxl reports for a cell of the notebook:
// only what differs from the type's own (labels left, numbers right).
std::string ExpectedAlign(bool label, const std::string& align) {
  if (align == "centre") return "center";
  if (label) return align == "right" ? "right" : "general";
  return align == "left" ? "left" : "general";
}

void ExpectWidth(const json& sheet, const std::string& letters, double chars) {
  SCOPED_TRACE(letters);
  ASSERT_TRUE(sheet["widths"].contains(letters));
  // The file holds the width with the cell padding a program adds.
  const double w = sheet["widths"][letters].get<double>();
  if (chars == 0) EXPECT_EQ(w, 0);
  else EXPECT_EQ(std::floor(w), chars) << w;
}

// ---- The example notebook ---------------------------------------------------

// The number format code of every number cell of the example.
const std::map<std::string, std::string> kExampleCodes = {
    {"Summary!B4", "General"}, {"Summary!B5", "General"}, {"Summary!B6", "#,##0"}, {"Summary!B8", "#,##0"},
    {"Summary!C4", "$#,##0.00;($#,##0.00)"}, {"Summary!C5", "$#,##0.00;($#,##0.00)"},
    {"Summary!C6", "$#,##0.00;($#,##0.00)"}, {"Summary!D4", "$#,##0.00;($#,##0.00)"},
    {"Summary!D5", "$#,##0.00;($#,##0.00)"}, {"Summary!D6", "$#,##0.00;($#,##0.00)"},
    {"Summary!D8", "$#,##0;($#,##0)"}, {"Summary!E5", "0.0%"},
    {"Formats!B2", "General"}, {"Formats!B3", "General"}, {"Formats!B4", "General"}, {"Formats!B5", "0"},
    {"Formats!B6", "0.00"}, {"Formats!B7", "0.000E+00"}, {"Formats!B8", "$#,##0.00;($#,##0.00)"},
    {"Formats!B9", "$#,##0.00;($#,##0.00)"}, {"Formats!B10", "0.0%"}, {"Formats!B11", "#,##0"},
    {"Formats!B12", "dd-mmm-yy"}, {"Formats!B13", "dd-mmm"}, {"Formats!B14", "mmm-yy"},
    {"Formats!B15", "mm/dd/yy"}, {"Formats!B16", "mm/dd"}, {"Formats!B17", "hh:mm:ss AM/PM"},
    {"Formats!B18", "hh:mm AM/PM"}, {"Formats!B19", "hh:mm:ss"}, {"Formats!B20", "hh:mm"},
    {"Formats!B21", "$#,##0.00;($#,##0.00)"}, {"Formats!B22", "dd-mmm-yyyy"}, {"Formats!B23", "hh:mm:ss AM/PM"},
    {"Formats!B24", "dddd, mmmm d, yyyy"}, {"Formats!B25", "0.000%"},
    {"Formats!C2", "General"}, {"Formats!C5", "0.00"}, {"Formats!C6", "0.000E+00"},
    {"Formats!C8", "$#,##0.00;($#,##0.00)"}, {"Formats!C10", "#,##0"}, {"Formats!C12", "dd-mmm-yy"},
};

// Every cell qpwview's JSON lists is in the workbook with the same value,
// font bits and alignment, and nothing else is; every number has the code
// the table gives; every column has its width; every chart has its picture.
TEST(QpwviewXlsx, ExampleReadsBackAsTheNotebookHoldsIt) {
  TempDir tmp;
  RunResult r = ToXlsx(kExample, tmp.path(), "json,xlsx", "picture");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const json notebook = json::parse(ReadFile(tmp / "example.json"));
  const json book = ReadBack(tmp / "example.xlsx");
  // The sheets, then a worksheet per chart.
  const size_t charts = notebook.contains("charts") ? notebook["charts"].size() : 0;
  ASSERT_EQ(book["sheets"].size(), notebook["sheets"].size() + charts);
  for (size_t c = 0; c < charts; ++c) {
    const json& chart = book["sheets"][notebook["sheets"].size() + c];
    SCOPED_TRACE(chart["name"]);
    EXPECT_TRUE(chart["cells"].empty());
    ASSERT_EQ(chart["images"].size(), 1u);
    EXPECT_EQ(chart["images"][0]["width"], 1200);  // the default --png-width
  }
  size_t numbers = 0;
  for (size_t s = 0; s < notebook["sheets"].size(); ++s) {
    const json& want = notebook["sheets"][s];
    const json& got = book["sheets"][s];
    const std::string name = want["name"];
    SCOPED_TRACE(name);
    EXPECT_EQ(got["name"], name);
    EXPECT_TRUE(got["images"].empty());
    for (const json& col : want["columns"]) ExpectWidth(got, col["letters"], col["width"]);
    size_t cells = 0;
    for (const json& row : want["rows"]) {
      for (const json& cell : row["cells"]) {
        const std::string ref = cell["ref"];
        SCOPED_TRACE(ref);
        ++cells;
        ASSERT_TRUE(got["cells"].contains(ref));
        const json& back = got["cells"][ref];
        const bool label = cell["type"] == "label";
        if (label) {
          EXPECT_EQ(back["type"], "s");
          EXPECT_EQ(back["value"], cell["value"]);
          EXPECT_EQ(back["format"], "General");
        } else {
          EXPECT_EQ(back["type"], "n");
          EXPECT_NEAR(back["value"].get<double>(), cell["value"].get<double>(), 1e-8);  // dates come back as dates
          // Cells the table leaves out must be of the general format (the
          // chart data sheet); every other code is fixed by the table.
          const auto code = kExampleCodes.find(name + "!" + ref);
          if (code == kExampleCodes.end()) {
            ASSERT_EQ(cell["format"]["kind"], "general") << "no code in the table";
            EXPECT_EQ(back["format"], "General");
          } else {
            EXPECT_EQ(back["format"], code->second);
            ++numbers;
          }
        }
        EXPECT_EQ(back["font"], cell["fontBits"]);
        EXPECT_EQ(back["align"], ExpectedAlign(label, cell["align"]));
      }
    }
    EXPECT_EQ(got["cells"].size(), cells);
  }
  EXPECT_EQ(numbers, kExampleCodes.size());  // every entry of the table was met
}

TEST(QpwviewXlsx, SameNotebookGivesTheSameBytes) {
  TempDir tmp;
  ASSERT_EQ(ToXlsx(kExample, tmp / "a").exitCode, 0);
  ASSERT_EQ(ToXlsx(kExample, tmp / "b").exitCode, 0);
  EXPECT_EQ(ReadFile(tmp / "a" / "example.xlsx"), ReadFile(tmp / "b" / "example.xlsx"));
  EXPECT_EQ(FileNames(tmp / "a"), std::vector<std::string>{"example.xlsx"});
}

// ---- Every cell type and format class -----------------------------------------

constexpr uint8_t Fmt(int cls, int code) { return static_cast<uint8_t>(cls << 4 | code); }
constexpr uint8_t kGeneral = Fmt(0, 15);
// Style alignment codes and fonts (numbered from 1 as written below).
constexpr uint8_t kAsIs = 0, kLeft = 1, kCentre = 2, kRight = 3;
enum : uint8_t { kNoFont = 0, kPlain, kBold, kItalic, kUnderline, kStrike, kEveryBit };
enum : uint8_t { cMoney = 1, cPercent, cExp, cThousands, cDotDate, cClock, cWeekday, cPlainN };

struct CellCase {
  const char* what;
  uint8_t styleFormat, styleAlign, styleFont;  // the style the cell names
  std::function<void(NotebookWriter&, uint8_t col, uint16_t row, uint16_t style)> write;
  // Expected: "n" or "s", the value, the format code, font bits, alignment.
  std::string type;
  json value;
  std::string code;
  int fontBits;
  std::string align;
};

auto Int(int16_t v) {
  return [=](NotebookWriter& w, uint8_t c, uint16_t r, uint16_t s) { w.Integer(c, r, v, s); };
}
auto Num(double v) {
  return [=](NotebookWriter& w, uint8_t c, uint16_t r, uint16_t s) { w.Number(c, r, v, s); };
}
auto Text(const std::string& t, char prefix = '\'') {
  return [=](NotebookWriter& w, uint8_t c, uint16_t r, uint16_t s) { w.Label(c, r, t, prefix, s); };
}

const std::string kLong(40000, 'L');

std::vector<CellCase> CellCases() {
  const double inf = std::numeric_limits<double>::infinity();
  const std::string money = "$#,##0.00;($#,##0.00)";
  return {
      {"integer, general", kGeneral, kAsIs, kNoFont, Int(7), "n", 7, "General", 0, "general"},
      {"integer, fixed 2", Fmt(1, 2), kAsIs, kNoFont, Int(-2), "n", -2, "0.00", 0, "general"},
      {"number, fixed 0", Fmt(1, 0), kAsIs, kNoFont, Num(3.14159), "n", 3.14159, "0", 0, "general"},
      {"number, comma 2", Fmt(5, 2), kAsIs, kNoFont, Num(1234.5), "n", 1234.5, "#,##0.00", 0, "general"},
      {"number, currency 2", Fmt(3, 2), kAsIs, kNoFont, Num(-42.5), "n", -42.5, money, 0, "general"},
      {"number, percent 0", Fmt(4, 0), kAsIs, kNoFont, Num(0.25), "n", 0.25, "0%", 0, "general"},
      {"number, exponential 2", Fmt(2, 2), kAsIs, kNoFont, Num(12345.678), "n", 12345.678, "0.00E+00", 0, "general"},
      {"date 5", Fmt(6, 5), kAsIs, kNoFont, Num(36526), "n", 36526, "dd-mmm-yy", 0, "general"},
      {"date 6", Fmt(6, 6), kAsIs, kNoFont, Num(36526), "n", 36526, "dd-mmm", 0, "general"},
      {"date 7", Fmt(6, 7), kAsIs, kNoFont, Num(36526), "n", 36526, "mmm-yy", 0, "general"},
      {"date 8", Fmt(6, 8), kAsIs, kNoFont, Int(20000), "n", 20000, "mm/dd/yy", 0, "general"},
      {"date 9", Fmt(6, 9), kAsIs, kNoFont, Num(44000.5), "n", 44000.5, "mm/dd", 0, "general"},
      // A time of day holds only the fraction of the day.
      {"time 10", Fmt(6, 10), kAsIs, kNoFont, Num(3.25), "n", 0.25, "hh:mm:ss AM/PM", 0, "general"},
      {"time 11", Fmt(6, 11), kAsIs, kNoFont, Num(0.75), "n", 0.75, "hh:mm AM/PM", 0, "general"},
      {"time 12", Fmt(6, 12), kAsIs, kNoFont, Num(1.5), "n", 0.5, "hh:mm:ss", 0, "general"},
      {"time 13", Fmt(6, 13), kAsIs, kNoFont, Num(0.125), "n", 0.125, "hh:mm", 0, "general"},
      {"custom currency", Fmt(7, cMoney), kAsIs, kNoFont, Num(98765.4321), "n", 98765.4321, money, 0, "general"},
      {"custom percent", Fmt(7, cPercent), kAsIs, kNoFont, Num(0.12345), "n", 0.12345, "0.000%", 0, "general"},
      {"custom exponential", Fmt(7, cExp), kAsIs, kNoFont, Num(0.5), "n", 0.5, "0.00E+00", 0, "general"},
      {"custom thousands", Fmt(7, cThousands), kAsIs, kNoFont, Num(-9999.25), "n", -9999.25, "#,##0.0", 0, "general"},
      {"custom dotted date", Fmt(7, cDotDate), kAsIs, kNoFont, Num(40000), "n", 40000, "dd\\.mm\\.yy", 0, "general"},
      {"custom clock", Fmt(7, cClock), kAsIs, kNoFont, Num(0.5625), "n", 0.5625, "hh:mm", 0, "general"},
      {"custom weekday", Fmt(7, cWeekday), kAsIs, kNoFont, Num(42000), "n", 42000, "ddd dd", 0, "general"},
      {"custom plain number", Fmt(7, cPlainN), kAsIs, kNoFont, Num(2.5), "n", 2.5, "General", 0, "general"},
      // A date before 1900 or a time of a negative serial has no serial in the
      // workbook's calendar: the notebook's text, its serial in the comment
      // (kComments).  Serial 2 is 1 January 1900.
      {"date before 1900", Fmt(6, 5), kAsIs, kNoFont, Num(-5), "s", "25-Dec-99", "General", 0, "right"},
      {"date of serial 0", Fmt(6, 5), kAsIs, kBold, Num(0), "s", "30-Dec-99", "General", 1, "right"},
      {"date of serial 1, an integer", Fmt(6, 8), kAsIs, kNoFont, Int(1), "s", "12/31/99", "General", 0, "right"},
      {"date in 1870 (14 September), weekday", Fmt(7, cWeekday), kLeft, kNoFont, Num(-10698.75), "s", "Wed 14",
       "General", 0, "general"},
      {"time of a negative serial", Fmt(6, 10), kAsIs, kNoFont, Num(-0.5263), "s", "11:22:08 AM", "General", 0,
       "right"},
      {"date of serial 2", Fmt(6, 5), kAsIs, kNoFont, Num(2), "n", 2, "dd-mmm-yy", 0, "general"},
      {"time of serial 0", Fmt(6, 13), kAsIs, kNoFont, Num(0), "n", 0, "hh:mm", 0, "general"},
      // A date format on a value that the notebook shows as a number keeps
      // the number readable.
      {"date before the year 1", Fmt(6, 5), kAsIs, kNoFont, Num(-700000), "n", -700000, "General", 0, "general"},
      {"date after 9999", Fmt(6, 8), kAsIs, kNoFont, Num(3000000), "n", 3000000, "General", 0, "general"},
      {"NaN", Fmt(1, 2), kAsIs, kNoFont, Num(std::nan("")), "s", "ERR", "General", 0, "right"},
      {"infinity", kGeneral, kAsIs, kBold, Num(-inf), "s", "ERR", "General", 1, "right"},
      {"number left", Fmt(1, 1), kLeft, kNoFont, Num(1.5), "n", 1.5, "0.0", 0, "left"},
      {"number centred", kGeneral, kCentre, kNoFont, Int(3), "n", 3, "General", 0, "center"},
      {"number right", kGeneral, kRight, kNoFont, Int(4), "n", 4, "General", 0, "general"},
      {"label", kGeneral, kAsIs, kNoFont, Text("plain"), "s", "plain", "General", 0, "general"},
      {"label right", kGeneral, kAsIs, kNoFont, Text("right", '"'), "s", "right", "General", 0, "right"},
      {"label centred", kGeneral, kAsIs, kNoFont, Text("centre", '^'), "s", "centre", "General", 0, "center"},
      {"label, the style's left over its prefix", kGeneral, kLeft, kNoFont, Text("style", '^'), "s", "style",
       "General", 0, "general"},
      {"label, a number format on it", Fmt(3, 2), kAsIs, kNoFont, Text("text"), "s", "text", "General", 0, "general"},
      {"bold", kGeneral, kAsIs, kBold, Text("b"), "s", "b", "General", 1, "general"},
      {"italic", kGeneral, kAsIs, kItalic, Num(1), "n", 1, "General", 2, "general"},
      {"underline", kGeneral, kAsIs, kUnderline, Text("u"), "s", "u", "General", 4, "general"},
      {"strike-out", kGeneral, kAsIs, kStrike, Text("s"), "s", "s", "General", 8, "general"},
      {"every font bit", Fmt(3, 0), kRight, kEveryBit, Int(5), "n", 5, "$#,##0;($#,##0)", 15, "general"},
      {"Windows-1252 letters", kGeneral, kAsIs, kNoFont, Text("Caf\xE9 \x80 \x93q\x94"), "s",
       "Caf\u00E9 \u20AC \u201Cq\u201D", "General", 0, "general"},
      // Written as the XML escape for it, which openpyxl leaves as it stands.
      {"control character", kGeneral, kAsIs, kNoFont, Text("a\x01z"), "s", "a_x0001_z", "General", 0, "general"},
      {"longer than a cell holds", kGeneral, kAsIs, kNoFont, Text(kLong), "s", kLong.substr(0, 32767), "General",
       0, "general"},
      {"formula, number result", Fmt(3, 2), kAsIs, kNoFont,
       [](NotebookWriter& w, uint8_t c, uint16_t r, uint16_t s) { w.Formula(c, r, 375.15, s); }, "n", 375.15, money,
       0, "general"},
      {"formula, string result", kGeneral, kAsIs, kNoFont,
       [](NotebookWriter& w, uint8_t c, uint16_t r, uint16_t s) {
         w.FormulaRaw(c, r, NotebookWriter::StringResultMarker(), s).FormulaString("done", '"');
       },
       "s", "done", "General", 0, "right"},
      {"formula, neither number nor string", kGeneral, kAsIs, kNoFont,
       [](NotebookWriter& w, uint8_t c, uint16_t r, uint16_t s) {
         w.FormulaRaw(c, r, {0x34, 0x12, 0, 0, 0, 0, 0xF0, 0x7F}, s);
       },
       "n", 0x1234, "General", 0, "general"},
  };
}

// The cells that have a comment: each the serial of a date written as text.
const std::map<std::string, std::string> kComments = {
    {"date before 1900", "serial -5"},
    {"date of serial 0", "serial 0"},
    {"date of serial 1, an integer", "serial 1"},
    {"date in 1870 (14 September), weekday", "serial -10698.75"},
    {"time of a negative serial", "serial -0.5263"},
};

// Sheet names and what the workbook calls them.
const std::vector<std::pair<std::string, std::string>> kSheetNames = {
    {"Cells", "Cells"},       {"A/B:C", "A_B_C"},    {"'quoted'", "_quoted_"}, {"[x]*?\\", "_x____"},
    {"Dup", "Dup"},           {"DUP", "DUP (2)"},    {"History", "History (2)"}, {"", "Sheet 8"},
    {"Caf\xE9", "Caf\u00E9"}, {"CAF\xC9", "CAF\u00C9 (2)"}, {"   ", "Sheet 11"},
};

Bytes EveryCellNotebook(const std::vector<CellCase>& cases) {
  NotebookWriter w;
  w.Version(0x1002);
  w.Font(0x00).Font(0x01).Font(0x02).Font(0x04).Font(0x20).Font(0x27);
  w.CustomFormat(cMoney, "N$,0.00").CustomFormat(cPercent, "N0.000%").CustomFormat(cExp, "N0.00E+00");
  w.CustomFormat(cThousands, "N,0.0").CustomFormat(cDotDate, "Tdd.mm.yy").CustomFormat(cClock, "Thh:mi");
  w.CustomFormat(cWeekday, "Twday dd").CustomFormat(cPlainN, "N0");
  for (const CellCase& c : cases) w.Style(c.styleFormat, c.styleAlign, c.styleFont);  // style k is case k - 1
  // Column A: one case per row; B: a blank cell with a style (not written);
  // C: width 0.
  w.SheetStart(0).SheetName(kSheetNames[0].first).DefaultWidth(11 * 144).ColumnWidth(0, 30 * 144);
  w.ColumnWidth(1, 0x4000 + 7 * 144).ColumnWidth(2, 0);
  w.Extent({{2, static_cast<uint16_t>(cases.size() - 1)}});
  for (size_t i = 0; i < cases.size(); ++i) cases[i].write(w, 0, static_cast<uint16_t>(i), static_cast<uint16_t>(i + 1));
  w.Blank(1, 0, 2);
  w.CellAreaEnd();
  for (size_t s = 1; s < kSheetNames.size(); ++s) {
    w.SheetStart(static_cast<uint8_t>(s)).SheetName(kSheetNames[s].first).Extent({{0, 0}});
    w.Integer(0, 0, static_cast<int16_t>(s), 0, static_cast<uint8_t>(s)).CellAreaEnd();
  }
  w.EndOfSheets().EndOfFile();
  return w.data;
}

TEST(QpwviewXlsx, EveryCellTypeAndFormatClassReadsBack) {
  const std::vector<CellCase> cases = CellCases();
  TempDir tmp;
  WriteFile(tmp / "every.wb2", EveryCellNotebook(cases));
  RunResult r = ToXlsx(tmp / "every.wb2", tmp / "out");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const json book = ReadBack(tmp / "out" / "every.xlsx");
  ASSERT_EQ(book["sheets"].size(), kSheetNames.size());
  const json& sheet = book["sheets"][0];
  ExpectWidth(sheet, "A", 30);
  ExpectWidth(sheet, "B", 7);  // the top bits of the stored width are not part of it
  ExpectWidth(sheet, "C", 0);
  EXPECT_EQ(sheet["cells"].size(), cases.size()) << "the blank cell holds nothing";
  for (size_t i = 0; i < cases.size(); ++i) {
    const CellCase& c = cases[i];
    SCOPED_TRACE(c.what);
    const std::string ref = std::string("A").append(std::to_string(i + 1));
    ASSERT_TRUE(sheet["cells"].contains(ref));
    const json& back = sheet["cells"][ref];
    EXPECT_EQ(back["type"], c.type);
    if (back["type"] == "n") {
      EXPECT_NEAR(back["value"].get<double>(), c.value.get<double>(), 1e-8);
    } else {
      EXPECT_EQ(back["value"], c.value);
    }
    EXPECT_EQ(back["format"], c.code);
    EXPECT_EQ(back["font"], c.fontBits);
    EXPECT_EQ(back["underline"], c.fontBits & 4 ? "single" : "");
    EXPECT_EQ(back["align"], c.align);
    const auto comment = kComments.find(c.what);
    EXPECT_EQ(back.value("comment", ""), comment == kComments.end() ? "" : comment->second);
  }
  for (size_t s = 0; s < kSheetNames.size(); ++s) {
    EXPECT_EQ(book["sheets"][s]["name"], kSheetNames[s].second) << "sheet " << s + 1;
    if (s > 0) {
      EXPECT_EQ(book["sheets"][s]["cells"]["A1"]["value"], s);
    }
  }
}

// ---- Errors -------------------------------------------------------------------

// A notebook whose second sheet cannot start: the first sheet's rows had
// been handed to the workbook when the failure came.
Bytes SecondSheetBroken() {
  NotebookWriter w;
  w.Version(0x1002);
  w.SheetStart(0).SheetName("Fine").Extent({{1, 2}});
  for (uint16_t r = 0; r < 3; ++r) w.Integer(0, r, static_cast<int16_t>(r));
  w.CellAreaEnd();
  w.SheetStart(1).SheetName("Broken").EndOfFile();  // no extent record before the data ends
  return w.data;
}

TEST(QpwviewXlsx, FailuresLeaveNoFileAndSayWhyInOneLine) {
  struct Case {
    const char* what;
    Bytes notebook;
    int exitCode;
    const char* says;
  } cases[] = {
      {"truncated", TruncatedNotebook(), 11, "truncated"},
      {"protected", ProtectedNotebook(), 10, "password"},
      {"fails after a sheet", SecondSheetBroken(), 11, "truncated"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir tmp;
    WriteFile(tmp / "nb.wb2", c.notebook);
    RunResult r = ToXlsx(tmp / "nb.wb2", tmp / "out");
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    ASSERT_EQ(Lines(r.err).size(), 1u) << r.err;
    EXPECT_EQ(r.err.rfind("qpwview: " + (tmp / "nb.wb2").string() + ": ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_TRUE(FileNames(tmp / "out").empty()) << "left behind: " << FileNames(tmp / "out").front();
  }
}

// The workbook cannot be written where it must go (its part file's name is
// taken by a folder): exit code 20, one line, no workbook.
TEST(QpwviewXlsx, UnwritableWorkbookIsAnOutputFailure) {
  TempDir tmp;
  WriteFile(tmp / "one.wb2", OneCell());
  fs::create_directories(tmp / "out" / "one.xlsx.part");
  RunResult r = ToXlsx(tmp / "one.wb2", tmp / "out");
  EXPECT_EQ(r.exitCode, 20);
  ASSERT_EQ(Lines(r.err).size(), 1u) << r.err;
  EXPECT_NE(r.err.find("one.wb2: cannot write " + (tmp / "out" / "one.xlsx").string() + ": "), std::string::npos)
      << r.err;
  EXPECT_EQ(FileNames(tmp / "out"), std::vector<std::string>{"one.xlsx.part"});
}

// ---- The writer on its own: names and chart worksheets -----------------------------

TEST(XlsxWriter, WorksheetNamesAreValidAndUnique) {
  const std::string name31(31, 'n'), e40 = [] {
    std::string s;
    for (int i = 0; i < 40; ++i) s += "\u00E9";
    return s;
  }();
  std::string e31;
  for (int i = 0; i < 31; ++i) e31 += "\u00E9";
  struct Case {
    std::string name, want;
  } cases[] = {
      {name31, name31},
      {name31, std::string(27, 'n') + " (2)"},  // the suffix fits inside 31 characters
      {name31 + "tail", std::string(27, 'n') + " (3)"},
      {e40, e31},  // characters, not bytes, and none cut in two
      {"'ab'" + std::string(26, 'c') + "'", "_ab'" + std::string(26, 'c') + "_"},
      {std::string(30, 'x') + "'yz", std::string(30, 'x') + "_"},  // an apostrophe left at the end by the cut
      {"history", "history (2)"},
      {"", "Fallback"},
      {"fallback", "fallback (2)"},
      {"a\xC3(b\xED\xA0\x80", "a_(b___"},  // bytes that are not UTF-8 (a cut character, a surrogate)
      {"\xC0\xAF\xC3\xA9t\xC3\xA9", "__\xC3\xA9t\xC3\xA9"},  // an overlong "/", then "été"
  };
  std::vector<std::string> used;
  for (const Case& c : cases) {
    EXPECT_EQ(qpwview::UniqueWorksheetName(c.name, "Fallback", used), c.want) << c.name;
  }
}

// A PNG of w x h pixels, grey.
Bytes Png(uint32_t w, uint32_t h) {
  auto be32 = [](Bytes& b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
  };
  auto chunk = [&](Bytes& out, const char* type, const Bytes& data) {
    be32(out, static_cast<uint32_t>(data.size()));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    be32(out, static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
  };
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  be32(ihdr, w);
  be32(ihdr, h);
  ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});  // 8-bit greyscale
  chunk(png, "IHDR", ihdr);
  Bytes raw;
  for (uint32_t y = 0; y < h; ++y) {
    raw.push_back(0);  // no filter
    raw.insert(raw.end(), w, 0x80);
  }
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes z(size);
  compress(z.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
  z.resize(size);
  chunk(png, "IDAT", z);
  chunk(png, "IEND", {});
  return png;
}

std::string AsString(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Each chart gets a worksheet named after it (unique among the sheets'
// names too) with its one picture at the PNG's own size; a renderer that
// fails fails the workbook.
TEST(XlsxWriter, ChartWorksheetHoldsItsPictureAtItsOwnSize) {
  TempDir tmp;
  WriteFile(tmp / "nb.wb2", OneCell());
  qpwview::DocumentInfo info;
  info.sourceName = "nb.wb2";
  info.outDir = tmp.path().string();
  info.stem = "nb";
  auto renderer = [](const qpwhost::ChartDrawing& chart, std::string& png, std::string&) {
    png = AsString(chart.info.index == 0 ? Png(400, 300) : Png(120, 240));
    return true;
  };
  auto writer = qpwview::MakeXlsxWriter(info, (tmp / "nb.wb2").string(), renderer);
  qpwhost::SheetInfo sheet;
  sheet.name = "Sales";
  sheet.columns = {{"A", 9}};
  writer->BeginSheet(sheet);
  writer->EndSheet();
  for (int i = 0; i < 2; ++i) {
    qpwhost::ChartDrawing drawing;
    drawing.info = {i, i == 0 ? "Sales" : "", {}};
    qpwview::ChartPicture picture(drawing, 400);
    writer->Chart(picture);
  }
  std::vector<std::string> written;
  std::string why;
  ASSERT_TRUE(writer->Commit(written, why)) << why;
  ASSERT_EQ(written, std::vector<std::string>{(tmp / "nb.xlsx").string()});
  const json book = ReadBack(tmp / "nb.xlsx");
  ASSERT_EQ(book["sheets"].size(), 3u);
  EXPECT_EQ(book["sheets"][0]["images"].size(), 0u);
  EXPECT_EQ(book["sheets"][1]["name"], "Sales (2)");
  EXPECT_EQ(book["sheets"][1]["images"], json::parse(R"([{"width": 400, "height": 300}])"));
  EXPECT_EQ(book["sheets"][2]["name"], "Chart 2");
  EXPECT_EQ(book["sheets"][2]["images"], json::parse(R"([{"width": 120, "height": 240}])"));

  info.stem = "bad";
  auto failing = qpwview::MakeXlsxWriter(info, "", [](const qpwhost::ChartDrawing&, std::string&, std::string& w) {
    w = "no picture today";
    return false;
  });
  failing->BeginSheet(sheet);
  failing->EndSheet();
  const qpwhost::ChartDrawing none;
  qpwview::ChartPicture nothing(none, 400);
  failing->Chart(nothing);
  EXPECT_FALSE(failing->Commit(written, why));
  EXPECT_NE(why.find("chart 1: no picture today"), std::string::npos) << why;
  EXPECT_FALSE(fs::exists(tmp / "bad.xlsx"));
  EXPECT_FALSE(fs::exists(tmp / "bad.xlsx.part"));
}

// Width and height of a PNG file, from its header.
std::pair<int, int> PngSize(const std::string& png) {
  auto be32 = [&](size_t at) {
    return static_cast<int>(static_cast<uint8_t>(png.at(at)) << 24 | static_cast<uint8_t>(png.at(at + 1)) << 16 |
                            static_cast<uint8_t>(png.at(at + 2)) << 8 | static_cast<uint8_t>(png.at(at + 3)));
  };
  return {be32(16), be32(20)};
}

// A notebook with two charts through qpwview: a worksheet per chart after
// the sheets, holding the picture the PNG files show, at their size.
TEST(QpwviewXlsx, ChartWorksheetsHoldThePngPictures) {
  NotebookWriter w;
  w.Version();
  GraphSpec bars;
  bars.Name = "Sales";
  bars.Props.Type(chart::kBars).Title("Sales").ManualScale(8, 0, 2);
  bars.Series = {{RangeRef::Column(1, 1, 4), "North"}};
  bars.Categories = RangeRef::Column(0, 1, 4);
  WriteGraph(w, bars);
  GraphSpec pie = bars;
  pie.Name = "Data";  // the sheet's name too
  pie.Props.Type(chart::kPie).LegendRight();
  WriteGraph(w, pie);
  WriteDataSheet(w, 0, "Data",
                 {DataColumn("", std::vector<std::string>{"Q1", "Q2", "Q3", "Q4"}),
                  DataColumn("North", std::vector<double>{1, 2, 3, 4})});
  w.EndOfSheets().EndOfFile();
  TempDir tmp;
  WriteFile(tmp / "charts.wb2", w.data);
  for (const int width : {1200, 500}) {
    SCOPED_TRACE(width);
    const fs::path out = tmp / std::to_string(width);
    RunResult r = RunProgram({kQpwview, "-q", "--format", "png,xlsx", "--xlsx-charts", "picture", "--png-width",
                              std::to_string(width), "-o", out.string(), (tmp / "charts.wb2").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json book = ReadBack(out / "charts.xlsx");
    ASSERT_EQ(book["sheets"].size(), 3u);
    EXPECT_EQ(book["sheets"][0]["name"], "Data");
    EXPECT_TRUE(book["sheets"][0]["images"].empty());
    const char* files[] = {"charts-chart-1-Sales.png", "charts-chart-2-Data.png"};
    const char* names[] = {"Sales", "Data (2)"};
    for (int c = 0; c < 2; ++c) {
      const json& sheet = book["sheets"][c + 1];
      EXPECT_EQ(sheet["name"], names[c]);
      EXPECT_TRUE(sheet["cells"].empty());
      ASSERT_EQ(sheet["images"].size(), 1u);
      const auto [pw, ph] = PngSize(ReadFile(out / files[c]));
      EXPECT_EQ(pw, width);
      EXPECT_EQ(sheet["images"][0]["width"], pw);
      EXPECT_EQ(sheet["images"][0]["height"], ph);
    }
  }
}


// ---- Native charts --------------------------------------------------------------

// The workbook chart's reference to a series' cells, as the description gives them.
std::string ExpectedRef(const std::string& sheet, const json& series) {
  std::string quoted = "'";
  for (char c : sheet) quoted.append(c == '\'' ? 2 : 1, c);
  quoted += "'!";
  const std::string range = series["range"];
  std::string ref;
  size_t colon = range.find(':');
  auto absolute = [](const std::string& cell) {
    const size_t digit = cell.find_first_of("0123456789");
    std::string out = "$";
    return out.append(cell, 0, digit).append("$").append(cell, digit);
  };
  if (colon == std::string::npos) return quoted + absolute(range);
  const std::string a = range.substr(0, colon), b = range.substr(colon + 1);
  const std::string colA = a.substr(0, a.find_first_of("0123456789")), colB = b.substr(0, b.find_first_of("0123456789"));
  const std::string rowA = a.substr(colA.size()), rowB = b.substr(colB.size());
  if (colA == colB || rowA == rowB) return quoted + absolute(a) + ":" + absolute(b);
  return "(" + quoted + "...)";  // a block: its columns joined (checked by its cells below)
}

const std::map<std::string, std::pair<std::string, std::string>> kChartTypes = {
    {"bars", {"barChart", "clustered"}},       {"stacked-bars", {"barChart", "stacked"}},
    {"lines", {"lineChart", "standard"}},      {"markers", {"lineChart", "standard"}},
    {"areas", {"areaChart", "standard"}},      {"pie", {"pieChart", ""}},
    {"pie-per-series", {"doughnutChart", ""}},
};

// Converts `notebook` to JSON and XLSX and checks every native chart
// against the chart's description: type, series names, references and
// cached values (equal to the cells they name), titles, axis and legend.
// Returns the number of charts checked.
size_t ExpectNativeCharts(const fs::path& notebook, const fs::path& out) {
  RunResult r = ToXlsx(notebook, out, "json,xlsx");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  if (r.exitCode != 0) return 0;
  const std::string stem = notebook.stem().string();
  const json doc = json::parse(ReadFile(out / (stem + ".json")));
  const json book = ReadBack(out / (stem + ".xlsx"));
  std::vector<const json*> natives;
  for (const json& c : doc["charts"])
    if (!c["description"].is_null() && c["description"]["kind"] != "nothing" && !c["description"]["series"].empty())
      natives.push_back(&c["description"]);
  EXPECT_EQ(book["charts"].size(), natives.size());
  for (size_t i = 0; i < natives.size() && i < book["charts"].size(); ++i) {
    const json& d = *natives[i];
    const json& got = book["charts"][i];
    SCOPED_TRACE(stem + " chart " + got["sheet"].get<std::string>());
    const auto& [tag, grouping] = kChartTypes.at(d["kind"]);
    EXPECT_EQ(got["type"], tag);
    if (!grouping.empty()) {
      EXPECT_EQ(got["grouping"], grouping);
    }
    const bool pie = d["kind"] == "pie" || d["kind"] == "pie-per-series";
    std::string title = d["titles"]["title"];
    const std::string subtitle = d["titles"]["subtitle"];
    if (!subtitle.empty()) title += (title.empty() ? "" : "\n") + subtitle;
    EXPECT_EQ(got["title"], title);
    const size_t series = d["kind"] == "pie" ? 1 : d["series"].size();
    EXPECT_EQ(got["series"].size(), series);
    for (size_t k = 0; k < series && k < got["series"].size(); ++k) {
      const json& want = d["series"][k];
      const json& s = got["series"][k];
      SCOPED_TRACE("series " + std::to_string(k));
      const std::string name = want["name"];
      if (name.empty()) EXPECT_TRUE(s["name"].is_null());
      else EXPECT_EQ(s["name"], name);
      const std::string ref = ExpectedRef(want["sheetName"], want);
      if (ref.front() == '(') EXPECT_EQ(s["values"].get<std::string>().front(), '(');
      else EXPECT_EQ(s["values"], ref);
      // The cache is the cells' values, a cell holding no number none.
      EXPECT_EQ(s["cache"].size(), s["cells"].size());
      for (size_t p = 0; p < s["cells"].size() && p < s["cache"].size(); ++p) {
        const json& cell = s["cells"][p];
        if (cell.is_number()) EXPECT_NEAR(s["cache"][p].get<double>(), cell.get<double>(), 1e-9);
        else EXPECT_TRUE(s["cache"][p].is_null());
      }
      if (s.contains("categoryCache")) {
        EXPECT_EQ(s["categoryCache"].size(), d["categories"].size());
        for (size_t p = 0; p < s["categoryCache"].size(); ++p) {
          EXPECT_EQ(s["categoryCache"][p], d["categories"][p]);
          const json& cell = s["categoryCells"][p];
          EXPECT_EQ(cell.is_null() ? std::string() : cell.get<std::string>(), d["categories"][p]);
        }
      } else {
        for (const json& c : d["categories"]) EXPECT_EQ(c, "");
      }
    }
    if (!pie) {
      EXPECT_EQ(got["xTitle"], d["titles"]["x"]);
      EXPECT_EQ(got["yTitle"], d["titles"]["y"]);
      if (d["axis"]["automatic"]) {
        EXPECT_TRUE(got["axis"]["min"].is_null());
        EXPECT_TRUE(got["axis"]["max"].is_null());
      } else {
        const double low = d["axis"]["low"], high = d["axis"]["high"], step = d["axis"]["step"];
        EXPECT_DOUBLE_EQ(got["axis"]["min"].get<double>(), std::min(low, high));
        EXPECT_DOUBLE_EQ(got["axis"]["max"].get<double>(), std::max(low, high));
        EXPECT_DOUBLE_EQ(got["axis"]["step"].get<double>(), std::fabs(step));
      }
    }
    const std::map<std::string, std::string> legends = {{"right", "r"}, {"below", "b"}, {"left", "l"}, {"above", "t"}, {"inside", "r"}};
    if (d["legend"].is_null()) EXPECT_TRUE(got["legend"].is_null());
    else EXPECT_EQ(got["legend"], legends.at(d["legend"]));
  }
  return natives.size();
}

TEST(QpwviewXlsxCharts, EveryChartIsANativeChartBoundToItsCells) {
  TempDir tmp;
  WriteFile(tmp / "families.wb2", EveryChartFamily());
  EXPECT_EQ(ExpectNativeCharts(tmp / "families.wb2", tmp / "families"), 11u);
  EXPECT_EQ(ExpectNativeCharts(kExample, tmp / "example"), 7u);
  size_t charts = 0;
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    const fs::path nb = tmp / ("charts" + std::to_string(seed) + ".wb2");
    const FramedNotebook f = FramedChartNotebook(seed);
    WriteFile(nb, f.Data);
    charts += ExpectNativeCharts(nb, tmp / std::string("g").append(std::to_string(seed)));
  }
  EXPECT_GT(charts, 8u);
}

// The example's manual axis and its chart sheets; the losses counted; and
// "both" adds the pictures beside the chart sheets.
TEST(QpwviewXlsxCharts, ChartSheetsLossesAndBoth) {
  TempDir tmp;
  WriteFile(tmp / "families.wb2", EveryChartFamily());
  RunResult r = RunProgram({kQpwview, "-q", "--format", "xlsx", "--manifest", (tmp / "m.jsonl").string(), "-o",
                            (tmp / "n").string(), (tmp / "families.wb2").string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const json line = json::parse(ReadFile(tmp / "m.jsonl"));
  EXPECT_EQ(line["losses"]["chartPictures"], 0);
  EXPECT_EQ(line["losses"]["chartsFlattened"], 4);  // 3-D bars, stacked bars, pie, pie per series
  EXPECT_EQ(line["losses"]["pieGridsAsRings"], 2);
  EXPECT_NE(line["settings"].get<std::string>().find("xlsx-charts=native"), std::string::npos);
  const json book = ReadBack(tmp / "n" / "families.xlsx");
  ASSERT_EQ(book["sheets"].size(), 2u);  // the data and the hidden categories
  EXPECT_FALSE(book["sheets"][0]["hidden"]);
  EXPECT_TRUE(book["sheets"][1]["hidden"]);
  EXPECT_EQ(book["charts"][0]["sheet"], "Type1");

  r = ToXlsx(kExample, tmp / "both", "xlsx", "both");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const json both = ReadBack(tmp / "both" / "example.xlsx");
  EXPECT_EQ(both["charts"].size(), 7u);
  size_t pictures = 0;
  for (const json& s : both["sheets"]) pictures += s["images"].size();
  EXPECT_EQ(pictures, 7u);
  EXPECT_EQ(both["charts"][2]["axis"], json::parse(R"({"min": 0.0, "max": 200.0, "step": 50.0})"));
}

}  // namespace
}  // namespace qpwtest
