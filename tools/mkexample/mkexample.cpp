// mkexample: writes the bundled example notebook examples/example.wb2 (file
// type 1429) with the notebook writer of the tests, so that anyone can
// re-create it:  mkexample [OUTPUT]
//
// It shows what the viewer handles: several sheets, every cell type
// (blank, integer, number, label, formula results as number and as text),
// a number format of every class including the built-in dates and times and
// custom formats, fonts, column widths and long labels; and charts of every
// family (bars, stacked bars, lines, areas, pies, 3-D bars, a tilted pie)
// with titles, legends, hatched series, and manual and automatic scales,
// drawn from a data sheet of their own.  Its front records hold the active
// chart in a record 833 container, as notebooks keep it.
#include <cstdio>
#include <string>

#include "graph_writer.h"
#include "notebook_writer.h"

using qpwtest::NotebookWriter;

namespace {

// Format byte: class in bits 4..6, code in bits 0..3.
constexpr uint8_t Fmt(int cls, int code) { return static_cast<uint8_t>(cls << 4 | code); }

// Alignment codes of a style record.
constexpr uint8_t kAsIs = 0, kLeft = 1, kCentre = 2, kRight = 3;

// Fonts, numbered from 1 in the order written.
enum Font : uint8_t { kPlain = 1, kBold, kItalic, kUnderline, kStrike, kBoldItalic, kTitle };

// Custom formats, by number.
enum Custom : uint8_t { kCustomMoney = 1, kCustomDate, kCustomClock, kCustomWeekday, kCustomPercent };

// Styles, numbered from 1 in the order written.
enum Style : uint16_t {
  sDefault = 1,
  sTitle,
  sHeading,
  sItalic,
  sUnderline,
  sStrike,
  sBoldItalic,
  sRight,
  sCentre,
  sFixed0,
  sFixed2,
  sExp3,
  sCurrency2,
  sPercent1,
  sComma0,
  sDate5,
  sDate6,
  sDate7,
  sDate8,
  sDate9,
  sTime10,
  sTime11,
  sTime12,
  sTime13,
  sCustomMoney,
  sCustomDate,
  sCustomClock,
  sCustomWeekday,
  sCustomPercent,
  sCurrency0Bold,
};

void FrontRecords(NotebookWriter& w) {
  w.Version(0x1002);
  w.Font(0x00, 10);         // plain
  w.Font(0x01, 10);         // bold
  w.Font(0x02, 10);         // italic
  w.Font(0x04, 10);         // underline
  w.Font(0x20, 10);         // strikeout
  w.Font(0x03, 10);         // bold italic
  w.Font(0x05, 14, "Times New Roman");  // bold underlined title
  w.CustomFormat(kCustomMoney, "N$,0.00");
  w.CustomFormat(kCustomDate, "Tdd-mon-yyyy");
  w.CustomFormat(kCustomClock, "Thh:mm:ss AMPM");
  w.CustomFormat(kCustomWeekday, "Tweekday, month d, yyyy");
  w.CustomFormat(kCustomPercent, "N0.000%");

  // Style records lie one after another: style k is the k-th.
  w.Style(Fmt(0, 15), kAsIs, kPlain);   // sDefault
  w.Style(Fmt(0, 15), kCentre, kTitle);  // sTitle
  w.Style(Fmt(0, 15), kLeft, kBold);     // sHeading
  w.Style(Fmt(0, 15), kAsIs, kItalic);   // sItalic
  w.Style(Fmt(0, 15), kAsIs, kUnderline);
  w.Style(Fmt(0, 15), kAsIs, kStrike);
  w.Style(Fmt(0, 15), kAsIs, kBoldItalic);
  w.Style(Fmt(0, 15), kRight, kPlain);   // sRight
  w.Style(Fmt(0, 15), kCentre, kPlain);  // sCentre
  w.Style(Fmt(1, 0), kAsIs, kPlain);     // sFixed0
  w.Style(Fmt(1, 2), kAsIs, kPlain);     // sFixed2
  w.Style(Fmt(2, 3), kAsIs, kPlain);     // sExp3
  w.Style(Fmt(3, 2), kAsIs, kPlain);     // sCurrency2
  w.Style(Fmt(4, 1), kAsIs, kPlain);     // sPercent1
  w.Style(Fmt(5, 0), kAsIs, kPlain);     // sComma0
  for (int d = 5; d <= 13; ++d) w.Style(Fmt(6, d), kAsIs, kPlain);  // sDate5 .. sTime13
  w.Style(Fmt(7, kCustomMoney), kAsIs, kPlain);
  w.Style(Fmt(7, kCustomDate), kAsIs, kPlain);
  w.Style(Fmt(7, kCustomClock), kAsIs, kPlain);
  w.Style(Fmt(7, kCustomWeekday), kAsIs, kPlain);
  w.Style(Fmt(7, kCustomPercent), kAsIs, kPlain);
  w.Style(Fmt(3, 0), kAsIs, kBold);  // sCurrency0Bold
}

// The active chart: a record 833 whose head is followed by the chart's own
// records.  Its name is the placeholder for which no chart section is made.
void ActiveChartRecords(NotebookWriter& w) {
  NotebookWriter chart;
  chart.GraphName("<Active Graph>");
  w.ActiveChart(chart.data);
}

// Sheet A: a small priced list with formulas.  Cells go column by column,
// each column's cells in rising row order, as notebooks store them.
void SummarySheet(NotebookWriter& w) {
  const uint8_t s = 0;
  w.SheetStart(s).SheetName("Summary").DefaultWidth(9 * 144);
  w.ColumnWidth(0, 14 * 144).ColumnWidth(1, 8 * 144).ColumnWidth(2, 11 * 144).ColumnWidth(3, 12 * 144);
  w.Extent({{0, 0}, {4, 7}});

  // A: titles and item names
  w.Label(0, 0, "Quarterly stock", '\'', sTitle, s);
  w.Label(0, 2, "Item", '\'', sHeading, s);
  w.Label(0, 3, "Widgets", '\'', 0, s);
  w.Label(0, 4, "Gadgets", '\'', 0, s);
  w.Label(0, 5, "Gizmos", '\'', 0, s);
  w.Label(0, 7, "Total", '\'', sHeading, s);
  // B: quantities (integers)
  w.Label(1, 2, "Count", '"', sHeading, s);
  w.Integer(1, 3, 120, 0, s);
  w.Integer(1, 4, -15, 0, s);
  w.Integer(1, 5, 3000, sComma0, s);
  w.Formula(1, 7, 3105, sComma0, s);
  // C: unit prices (numbers in currency)
  w.Label(2, 2, "Price", '"', sHeading, s);
  w.Number(2, 3, 2.5, sCurrency2, s);
  w.Number(2, 4, 19.99, sCurrency2, s);
  w.Number(2, 5, 0.125, sCurrency2, s);
  w.Blank(2, 7, sCurrency2, s);
  // D: line totals (formulas with stored results)
  w.Label(3, 2, "Value", '"', sHeading, s);
  w.Formula(3, 3, 300, sCurrency2, s);
  w.Formula(3, 4, -299.85, sCurrency2, s);
  w.Formula(3, 5, 375, sCurrency2, s);
  w.Formula(3, 7, 375.15, sCurrency0Bold, s);
  // E: a text result of a formula and a share in percent
  w.Label(4, 2, "Note", '^', sHeading, s);
  w.FormulaRaw(4, 3, NotebookWriter::StringResultMarker(), 0, {0x03, 0x00}, s);
  w.FormulaString("in stock");
  w.Number(4, 4, -0.0496, sPercent1, s);
  w.FormulaRaw(4, 5, NotebookWriter::StringResultMarker(), 0, {0x03, 0x00}, s);
  w.FormulaString("reorder");
  w.CellAreaEnd();
}

// Sheet B: one value per number format, with the format's name beside it.
void FormatsSheet(NotebookWriter& w) {
  const uint8_t s = 1;
  w.SheetStart(s).SheetName("Formats");
  w.ColumnWidth(0, 30 * 144).ColumnWidth(1, 24 * 144).ColumnWidth(2, 16 * 144);
  struct Row {
    const char* name;
    double value;
    uint16_t style;
  };
  const Row rows[] = {
      {"General", 1234.5678, 0},
      {"General, large", 12345678901234.0, 0},
      {"General, small", 0.000012, 0},
      {"Fixed, 0 decimals", 1234.5678, sFixed0},
      {"Fixed, 2 decimals", -1234.5678, sFixed2},
      {"Scientific, 3 decimals", 1234.5678, sExp3},
      {"Currency, 2 decimals", 1234567.891, sCurrency2},
      {"Currency, negative", -42.5, sCurrency2},
      {"Percent, 1 decimal", 0.4567, sPercent1},
      {"Comma, 0 decimals", 9876543.21, sComma0},
      {"Date DD-MMM-YY", 36526, sDate5},
      {"Date DD-MMM", 36526, sDate6},
      {"Date MMM-YY", 45291, sDate7},
      {"Date long international", 44000, sDate8},
      {"Date short international", 44000, sDate9},
      {"Time HH:MM:SS AM/PM", 0.75, sTime10},
      {"Time HH:MM AM/PM", 0.3125, sTime11},
      {"Time long international", 36526.6543, sTime12},
      {"Time short international", 0.999, sTime13},
      {"Custom N$,0.00", 98765.4321, sCustomMoney},
      {"Custom Tdd-mon-yyyy", 40000, sCustomDate},
      {"Custom Thh:mm:ss AMPM", 0.5625, sCustomClock},
      {"Custom weekday, month d, yyyy", 42000, sCustomWeekday},
      {"Custom N0.000%", 0.12345, sCustomPercent},
  };
  const uint16_t count = sizeof rows / sizeof rows[0];
  w.Extent({{2, count}});
  w.Label(0, 0, "Format", '\'', sHeading, s);
  for (uint16_t i = 0; i < count; ++i) w.Label(0, static_cast<uint16_t>(i + 1), rows[i].name, '\'', 0, s);
  w.Label(1, 0, "Shown", '"', sHeading, s);
  for (uint16_t i = 0; i < count; ++i) w.Number(1, static_cast<uint16_t>(i + 1), rows[i].value, rows[i].style, s);
  w.Label(2, 0, "Integer", '"', sHeading, s);
  w.Integer(2, 1, 1234, 0, s);
  w.Integer(2, 4, -32768, sFixed2, s);
  w.Integer(2, 5, 32767, sExp3, s);
  w.Integer(2, 7, -7, sCurrency2, s);
  w.Integer(2, 9, 30000, sComma0, s);
  w.Integer(2, 11, 366, sDate5, s);
  w.CellAreaEnd();
}

// Sheet C: labels: long ones, alignment prefixes, fonts, characters that
// CSV and HTML must quote, and Windows-1252 letters.
void TextSheet(NotebookWriter& w) {
  const uint8_t s = 2;
  w.SheetStart(s).SheetName("Text & fonts");
  w.DefaultWidth(12 * 144);
  w.ColumnWidth(0, 20 * 144);
  w.Extent({{1, 11}});
  std::string long200;
  for (int i = 0; long200.size() < 200; ++i) long200 += "word" + std::to_string(i) + " ";
  long200.resize(200);
  w.Label(0, 0, "Left (apostrophe prefix)", '\'', 0, s);
  w.Label(0, 1, "Right (quote prefix)", '"', 0, s);
  w.Label(0, 2, "Centred (caret prefix)", '^', 0, s);
  w.Label(0, 3, "Bold", '\'', sHeading, s);
  w.Label(0, 4, "Italic", '\'', sItalic, s);
  w.Label(0, 5, "Underlined", '\'', sUnderline, s);
  w.Label(0, 6, "Struck out", '\'', sStrike, s);
  w.Label(0, 7, "Bold italic", '\'', sBoldItalic, s);
  w.Label(0, 8, "Quotes \"and\", commas; <tags> & ampersands", '\'', 0, s);
  w.Label(0, 9, "Caf\xE9 cr\xE8me \x80 5, na\xEFve \x93quoted\x94 \xFC", '\'', 0, s);
  w.Label(0, 10, std::string(127, 'x'), '\'', 0, s);
  w.Label(0, 11, long200, '\'', 0, s);
  w.Label(1, 0, "A prefix overruled by the style: right", '^', sRight, s);
  w.Label(1, 1, "Style centres this", '\'', sCentre, s);
  w.Label(1, 10, std::string(128, 'y'), '\'', 0, s);
  w.CellAreaEnd();
}

// Sheet D: a sheet with nothing in it.
void EmptySheet(NotebookWriter& w) {
  w.SheetStart(3).SheetName("Empty").Extent({});
  w.CellAreaEnd();
}

// The charts' data, the last sheet: quarterly sales of three regions, and
// the share of four products.
constexpr uint8_t kChartSheet = 4;

void ChartDataSheet(NotebookWriter& w) {
  qpwtest::WriteDataSheet(w, kChartSheet, "Chart data",
                          {{"Quarter", std::vector<std::string>{"Q1", "Q2", "Q3", "Q4"}},
                           {"North", {120, 135, 150, 170}},
                           {"South", {90, 110, 95, 130}},
                           {"East", {60, 75, 100, 90}},
                           {"Product", std::vector<std::string>{"Widgets", "Gadgets", "Gizmos", "Doohickeys"}},
                           {"Share", {45, 25, 20, 10}}});
}

// The graphs, which a notebook keeps ahead of its first sheet.
void Charts(NotebookWriter& w) {
  using qpwtest::GraphSpec;
  using qpwtest::RangeRef;
  namespace chart = qpwtest::chart;
  auto regions = [](GraphSpec& g) {
    g.Series = {{RangeRef::Column(1, 1, 4, kChartSheet), "North"},
                {RangeRef::Column(2, 1, 4, kChartSheet), "South"},
                {RangeRef::Column(3, 1, 4, kChartSheet), "East"}};
    g.Categories = RangeRef::Column(0, 1, 4, kChartSheet);
  };
  auto products = [](GraphSpec& g) {
    g.Series = {{RangeRef::Column(5, 1, 4, kChartSheet), "Share"}};
    g.Categories = RangeRef::Column(4, 1, 4, kChartSheet);
  };

  GraphSpec bars;
  bars.Name = "Sales";
  // The README's picture: the plot, the axis titles and the legend each in a
  // place of its own, so that no text runs over a tick label or the legend.
  bars.Props.Type(chart::kBars).Title("Sales by region").Subtitle("2024, in units").XTitle("Quarter").YTitle("Units");
  bars.Props.PlotAt(100, 100, 2600, 1300)
      .TextAt(2, 100, 1370, 2600, 1450)
      .TextAt(3, -220, 100, -120, 1300)
      .LegendAt(100, 1500, 2600, 1640);
  regions(bars);
  qpwtest::WriteGraph(w, bars);

  GraphSpec stacked;
  stacked.Name = "Stacked";
  stacked.Props.Type(chart::kStacked).Title("All regions").ManualScale(400, 0, 100).LegendRight();
  stacked.Props.SeriesStyle(2, 0x00C08000, 3);  // East hatched
  regions(stacked);
  qpwtest::WriteGraph(w, stacked);

  GraphSpec lines;
  lines.Name = "Trend";
  lines.Props.Type(chart::kLines).Title("Trend").YTitle("Units").ManualScale(200, 0, 50);
  regions(lines);
  qpwtest::WriteGraph(w, lines);

  GraphSpec areas;
  areas.Name = "Areas";
  areas.Props.Type(chart::kAreas).Title("Areas");
  regions(areas);
  qpwtest::WriteGraph(w, areas);

  GraphSpec pie;
  pie.Name = "Share";
  pie.Props.Type(chart::kPie).Title("Product share").PieLabels(2);
  products(pie);
  qpwtest::WriteGraph(w, pie);

  GraphSpec bars3d;
  bars3d.Name = "Bars 3-D";
  bars3d.Props.Type(chart::kBars3D).Title("Sales in 3-D");
  regions(bars3d);
  qpwtest::WriteGraph(w, bars3d);

  GraphSpec tilted;
  tilted.Name = "Tilted pie";
  tilted.Props.Type(chart::kPie3D).Title("Product share, tilted").PieLabels(2);
  products(tilted);
  qpwtest::WriteGraph(w, tilted);
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : "examples/example.wb2";
  NotebookWriter w;
  FrontRecords(w);
  ActiveChartRecords(w);
  Charts(w);
  SummarySheet(w);
  FormatsSheet(w);
  TextSheet(w);
  EmptySheet(w);
  ChartDataSheet(w);
  w.EndOfSheets().EndOfFile();

  std::FILE* f = std::fopen(path, "wb");
  if (!f) {
    std::perror(path);
    return 1;
  }
  bool ok = std::fwrite(w.data.data(), 1, w.data.size(), f) == w.data.size();
  ok = std::fclose(f) == 0 && ok;
  if (!ok) {
    std::perror(path);
    return 1;
  }
  std::printf("%s: %zu bytes\n", path, w.data.size());
  return 0;
}
