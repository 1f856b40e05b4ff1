// mknotebooks: writes the notebooks the Python package's tests read into
// the folder given: the end-to-end tests' small notebooks (good ones and
// one of every kind of failure), a ledger whose sheets exercise every
// value a DataFrame column can hold, and notebooks of charts.
//   mknotebooks OUTDIR
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <limits>
#include <string>

#include "graph_writer.h"
#include "notebooks.h"
#include "notebook_writer.h"

namespace {

using qpwtest::Bytes;
using qpwtest::NotebookWriter;

constexpr uint8_t Fmt(int cls, int code) { return static_cast<uint8_t>(cls << 4 | code); }

// Styles, numbered from 1 in the order written.
enum Style : uint16_t { sPlain = 1, sHeading, sCurrency2, sDate, sTime, sFixed1 };

// Three sheets: "Ledger" as people keep one (a heading row, then dated
// entries), "Data" with one column per kind of content and no heading,
// and "Blank" without a cell.
Bytes Ledger() {
  NotebookWriter w;
  w.Version(0x1002);
  w.Font(0x00).Font(0x01);
  w.Style(Fmt(0, 15), 0, 1);        // sPlain
  w.Style(Fmt(0, 15), 1, 2);        // sHeading: left, bold
  w.Style(Fmt(3, 2), 0, 1);         // sCurrency2
  w.Style(Fmt(6, 5), 0, 1);         // sDate: DD-MMM-YY
  w.Style(Fmt(6, 12), 0, 1);        // sTime: long international
  w.Style(Fmt(1, 1), 3, 1);         // sFixed1, right

  // Ledger: date, payee, amount, balance (formula), category.
  const uint8_t s0 = 0;
  w.SheetStart(s0).SheetName("Ledger").ColumnWidth(0, 11 * 144).ColumnWidth(1, 22 * 144).ColumnWidth(2, 12 * 144);
  const char* payees[] = {"Opening balance", "Rent", "Caf\xe9 Noir", "Salary", "Groceries", "Refund \x80 12"};
  const double amounts[] = {1500, -650, -4.5, 2300.75, -87.2, 12};
  const char* categories[] = {"", "home", "food", "income", "food", "misc"};
  const int n = 6;
  w.Extent({{4, n}});
  w.Label(0, 0, "Date", '\'', sHeading, s0);
  for (int i = 0; i < n; ++i) w.Number(0, static_cast<uint16_t>(i + 1), 44927 + 3 * i, sDate, s0);
  w.Label(1, 0, "Payee", '\'', sHeading, s0);
  for (int i = 0; i < n; ++i) w.Label(1, static_cast<uint16_t>(i + 1), payees[i], '\'', 0, s0);
  w.Label(2, 0, "Amount", '"', sHeading, s0);
  for (int i = 0; i < n; ++i) w.Number(2, static_cast<uint16_t>(i + 1), amounts[i], sCurrency2, s0);
  w.Label(3, 0, "Balance", '"', sHeading, s0);
  double balance = 0;
  for (int i = 0; i < n; ++i) w.Formula(3, static_cast<uint16_t>(i + 1), balance += amounts[i], sCurrency2, s0);
  w.Label(4, 0, "Category", '\'', sHeading, s0);
  for (int i = 1; i < n; ++i) w.Label(4, static_cast<uint16_t>(i + 1), categories[i], '\'', 0, s0);
  w.CellAreaEnd();

  // Data: ten rows, one column per kind of content.
  const uint8_t s1 = 1;
  w.SheetStart(s1).SheetName("Data");
  w.Extent({{10, 9}});
  for (uint16_t r = 0; r < 10; ++r) w.Integer(0, r, static_cast<int16_t>(r + 1), 0, s1);  // A: integers only
  for (uint16_t r = 0; r < 10; ++r) w.Number(1, r, r * 1.25 - 3, sCurrency2, s1);          // B: numbers
  for (uint16_t r = 0; r < 10; ++r) {                                                      // C: integers with gaps
    if (r == 4) w.Blank(2, r, sFixed1, s1);
    else if (r != 7) w.Integer(2, r, static_cast<int16_t>(100 * r - 250), sFixed1, s1);
  }
  for (uint16_t r = 0; r < 10; ++r) w.Number(3, r, 36526 + r + (r == 9 ? 0.75 : 0), sDate, s1);  // D: dates
  const char* texts[] = {"Caf\xe9", "\x80 5", "na\xefve", "plain", "", "x", "y", "z", "last", "quote \""};
  for (uint16_t r = 0; r < 10; ++r) w.Label(4, r, texts[r], '\'', 0, s1);  // E: labels
  w.Integer(5, 0, 1, 0, s1).Label(5, 1, "two", '\'', 0, s1).Number(5, 2, 3.5, 0, s1);  // F: mixed
  for (uint16_t r = 0; r < 10; ++r) w.Formula(6, r, r * 1.5, 0, s1);  // G: formula results
  // H: nothing at all
  const double odd[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity(), 1e300, -0.0, 0.1 + 0.2};
  for (uint16_t r = 0; r < 6; ++r) w.Number(8, r, odd[r], 0, s1);  // I: numbers without a plain value
  for (uint16_t r = 0; r < 10; ++r) w.Number(9, r, r / 10.0 + 0.0001, sTime, s1);  // J: times of day
  w.Number(10, 0, -109000, sDate, s1).Number(10, 1, 36526, sDate, s1);  // K: dates of 1601 and 2000
  w.CellAreaEnd();

  w.SheetStart(2).SheetName("Blank").Extent({}).CellAreaEnd();
  w.EndOfSheets().EndOfFile();
  return w.data;
}

// Two sheets as people lay out a report, and a sheet without a cell:
// "Summary" has a title, a blank row, then a header row with a repeated
// name, an empty name and a number, above entries broken by a blank row;
// "Detail" has its header on the first row, codes kept as labels and a
// repeated name.  read_notebook is checked on it against read_excel.
Bytes Report() {
  NotebookWriter w;
  w.Version(0x1002);
  w.Font(0x00).Font(0x01);
  w.Style(Fmt(0, 15), 0, 1);  // sPlain
  w.Style(Fmt(0, 15), 1, 2);  // sHeading
  w.Style(Fmt(3, 2), 0, 1);   // sCurrency2
  w.Style(Fmt(6, 5), 0, 1);   // sDate
  w.Style(Fmt(6, 12), 0, 1);  // sTime
  w.Style(Fmt(1, 1), 3, 1);   // sFixed1

  const uint8_t s0 = 0;
  w.SheetStart(s0).SheetName("Summary");
  w.Extent({{7, 10}});
  w.Label(0, 0, "Sales by region", '\'', sHeading, s0);
  // Cells go column by column, as the program stores them.
  const char* heads[] = {"Region", "Units", "Price", "Units", nullptr, "Date", nullptr, "Note"};
  const char* regions[] = {"North", "South", "East", "", "West", "Central", "Islands", "Abroad"};
  const char* notes[] = {"new", "", "NA", "", "late", "ok", "", "x"};
  for (uint8_t c = 0; c < 8; ++c) {
    if (c == 0) w.Label(0, 0, "Sales by region", '\'', sHeading, s0);
    if (heads[c]) w.Label(c, 2, heads[c], '\'', sHeading, s0);
    if (c == 6) w.Number(6, 2, 2019, 0, s0);  // a year as a column name
    for (uint16_t i = 0; i < 8; ++i) {
      const uint16_t r = static_cast<uint16_t>(3 + i);
      if (i == 3) continue;  // a blank row among the entries
      switch (c) {
        case 0: w.Label(0, r, regions[i], '\'', 0, s0); break;
        case 1: w.Integer(1, r, static_cast<int16_t>(10 * i + 5), 0, s0); break;
        case 2: if (i != 5) w.Number(2, r, 2.5 * i + 0.25, sCurrency2, s0); break;
        case 3: w.Integer(3, r, static_cast<int16_t>(i - 4), 0, s0); break;
        case 4: w.Number(4, r, i / 8.0, sFixed1, s0); break;
        case 5: w.Number(5, r, 44927 + 31 * i + (i == 6 ? 0.5 : 0), sDate, s0); break;
        case 6: w.Number(6, r, 100.0 * i, 0, s0); break;  // whole numbers stored as numbers
        default: if (notes[i][0]) w.Label(7, r, notes[i], '\'', 0, s0); break;
      }
    }
  }
  w.CellAreaEnd();

  const uint8_t s1 = 1;
  w.SheetStart(s1).SheetName("Detail");
  w.Extent({{5, 6}});
  const char* detail[] = {"id", "value", "value", "code", nullptr, "when"};
  const char* codes[] = {"7", "12", "007", "40", "5", "6"};
  for (uint8_t c = 0; c < 6; ++c) {
    if (detail[c]) w.Label(c, 0, detail[c], '\'', sHeading, s1);
    for (uint16_t i = 0; i < 6; ++i) {
      const uint16_t r = static_cast<uint16_t>(i + 1);
      switch (c) {
        case 0: w.Integer(0, r, static_cast<int16_t>(i + 1), 0, s1); break;
        case 1: w.Number(1, r, i * 1.5, 0, s1); break;
        case 2: w.Label(2, r, i == 2 ? "n/a" : "v", '\'', 0, s1); break;
        case 3: w.Label(3, r, codes[i], '\'', 0, s1); break;  // numbers kept as labels
        case 4: w.Formula(4, r, i * 2.0, 0, s1); break;
        default: w.Number(5, r, (i + 1) / 8.0, sTime, s1); break;
      }
    }
  }
  w.CellAreaEnd();

  w.SheetStart(2).SheetName("Blank").Extent({}).CellAreaEnd();
  w.EndOfSheets().EndOfFile();
  return w.data;
}

// Records that all fit and an end-of-file record, but the second sheet's
// cells are never closed: the file passes the walk, the sheet fails.
Bytes CellsCut() {
  NotebookWriter w;
  w.Version().SheetStart(0).SheetName("First").Extent({{0, 1}}).Integer(0, 0, 1).Integer(0, 1, 2).CellAreaEnd();
  w.SheetStart(1).Extent({{1, 2}}).Integer(0, 0, 3, 0, 1).Integer(1, 0, 4, 0, 1).EndOfFile();
  return w.data;
}

// Labels that a spreadsheet program opening a CSV file would run as
// formulas, and some it would not, in column A; a number beside them.
Bytes Formulaic() {
  NotebookWriter w;
  const char* labels[] = {"=SUM(A1:A9)", "+1", "-x", "@cmd", "plain", "a=b"};
  w.Version(0x1002).SheetStart(0).SheetName("S").Extent({{1, static_cast<uint16_t>(std::size(labels) - 1)}});
  for (size_t i = 0; i < std::size(labels); ++i) w.Label(0, static_cast<uint16_t>(i), labels[i], '\'');
  w.Integer(1, 0, -5).CellAreaEnd().EndOfSheets().EndOfFile();
  return w.data;
}

// The start of an OLE2 compound document, as later versions of the program wrote.
Bytes Ole2() {
  Bytes b(512, 0);
  const uint8_t signature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::copy(std::begin(signature), std::end(signature), b.begin());
  return b;
}

// A line chart whose series read every kind of cell: "Plain" (named by
// the label above its range) holds an integer, a formula's number, a
// label, a cell not stored and a blank cell; "Block" spans two columns,
// read down the first, then down the second; "Elsewhere" lies on another
// sheet than the chart's data, which the drawing does not read.  Five
// category labels for six points; a manual axis and all four titles.
Bytes ChartCells() {
  using qpwtest::RangeRef;
  NotebookWriter w;
  w.Version();
  qpwtest::GraphSpec g;
  g.Name = "Cells";
  g.Props.Type(qpwtest::chart::kLines).Title("Every cell").Subtitle("of a series").XTitle("Month").YTitle("Count");
  g.Props.ManualScale(10, -5, 5).LegendRight().SeriesStyle(1, 0x00336699, 157, 6, 1);
  g.Series = {{RangeRef::Column(1, 1, 5), ""}, {RangeRef::Block(2, 1, 3, 3), "Block"},
              {RangeRef::Column(0, 0, 2, 1), "Elsewhere"}};
  g.Categories = RangeRef::Column(0, 1, 5);
  qpwtest::WriteGraph(w, g);

  w.SheetStart(0).SheetName("Data").Extent({{3, 5}});
  const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May"};
  for (uint16_t r = 0; r < 5; ++r) w.Label(0, static_cast<uint16_t>(r + 1), months[r]);
  w.Label(1, 0, "Plain").Integer(1, 1, 3).Formula(1, 2, 2.5).Label(1, 3, "n/a").Blank(1, 5);  // B5 not stored
  w.Number(2, 1, 1.5).Number(2, 2, -2).Number(2, 3, 4.25);
  w.Number(3, 1, 7).Integer(3, 2, -1).Number(3, 3, 0.5);
  w.CellAreaEnd();
  w.SheetStart(1).SheetName("Other").Extent({{0, 2}});
  for (uint16_t r = 0; r < 3; ++r) w.Integer(0, r, static_cast<int16_t>(r + 10), 0, 1);
  w.CellAreaEnd();
  w.EndOfSheets().EndOfFile();
  return w.data;
}

bool Write(const std::filesystem::path& p, const Bytes& b) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mknotebooks OUTDIR\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  const std::string text = "Dear diary, today";
  const struct {
    const char* name;
    Bytes bytes;
  } files[] = {
      {"ledger.wb2", Ledger()},
      {"report.wb2", Report()},
      {"charts.wb2", qpwtest::EveryChartFamily()},
      {"chart-cells.wb2", ChartCells()},
      {"small.wb1", qpwtest::SmallWb1()},
      {"one.wb2", qpwtest::OneCell()},
      {"formulaic.wb2", Formulaic()},
      {"old.wb1", qpwtest::OneCell(0x1001)},
      {"secret.wb2", qpwtest::ProtectedNotebook()},
      {"nosheet.wb2", qpwtest::NoSheetNotebook()},
      {"cut.wb2", qpwtest::TruncatedNotebook()},
      {"cells-cut.wb2", CellsCut()},
      {"second-cut.wb2", qpwtest::CutInSecondSheet()},
      {"later.wb3", Ole2()},
      {"notes.wb2", Bytes(text.begin(), text.end())},
      {"empty.wb2", Bytes()},
  };
  for (const auto& f : files) {
    if (!Write(dir / f.name, f.bytes)) {
      std::fprintf(stderr, "mknotebooks: cannot write %s\n", (dir / f.name).c_str());
      return 1;
    }
  }
  return 0;
}
