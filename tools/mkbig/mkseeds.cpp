// qpw_mkseeds DIR: writes the seed corpus of the module fuzz target, small
// notebooks made with the test writer, each behind a few host scripts (the
// 16 bytes the fuzz target reads first: flags, column range, short reads,
// failing reads and seeks, break answers, save and restore points).
// Regenerate with: qpw_mkseeds fuzz/seeds/fuzz_module
#include <cstdio>
#include <string>
#include <vector>

#include "graph_writer.h"
#include "notebook_writer.h"

namespace {

using qpwtest::Body;
using qpwtest::Bytes;
using qpwtest::NotebookWriter;
namespace rec = qpwtest::rec;

// The front most notebooks share: version, fonts, styles, custom formats.
NotebookWriter Front(int styleBody = 12) {
  NotebookWriter w;
  w.Version(0x1002);
  w.Font(0).Font(1).Font(2 | 4).Font(0x20);
  w.CustomFormat(1, "Tdd.mm.yy").CustomFormat(2, "Thh:mm:ss AMPM");
  w.Style(0x00, 0, 0, styleBody)
      .Style(0x12, 3, 1, styleBody)
      .Style(0x32, 2, 2, styleBody)
      .Style(0x0A, 1, 3, styleBody)
      .Style(0x71, 6, 4, styleBody)
      .Style(0x05, 0, 0, styleBody);
  return w;
}

void SheetOf(NotebookWriter& w, uint8_t sheet, uint16_t cols, uint16_t rows) {
  w.SheetStart(sheet).SheetName("Sheet" + std::to_string(sheet)).DefaultWidth(1440);
  w.ColumnWidth(0, 1440 + 72).ColumnWidth(2, 0x4000 + 2000);
  w.Extent({{static_cast<uint16_t>(cols - 1), static_cast<uint16_t>(rows - 1)}});
  for (uint16_t c = 0; c < cols; ++c) {
    const auto col = static_cast<uint8_t>(c);
    for (uint16_t r = 0; r < rows; ++r) {
      const auto style = static_cast<uint16_t>((c + r) % 7);
      switch ((c * 3 + r) % 6) {
        case 0: w.Number(col, r, 3.25 + r, style, sheet); break;
        case 1: w.Integer(col, r, static_cast<int16_t>(-2 - r), style, sheet); break;
        case 2: w.Label(col, r, std::string(r == 1 ? 200 : 5, 'a' + static_cast<char>(c)), "'\"^"[r % 3], style, sheet); break;
        case 3: w.Formula(col, r, 0.5, style, sheet); break;
        case 4:
          w.FormulaRaw(col, r, NotebookWriter::StringResultMarker(), style, {0x03, 0x00}, sheet);
          w.FormulaString("text", '^');
          break;
        default: if (r % 2) w.Blank(col, r, style, sheet); break;  // every other one missing
      }
    }
  }
  w.CellAreaEnd();
}

Bytes Basic() {
  NotebookWriter w = Front();
  SheetOf(w, 0, 4, 5);
  return w.EndOfSheets().EndOfFile().data;
}

Bytes TwoSheetsAndGraphs() {
  NotebookWriter w = Front();
  w.GraphName("<Active Graph>").GraphName("Sales").GraphName("Costs");
  SheetOf(w, 0, 3, 3);
  SheetOf(w, 1, 5, 4);
  return w.EndOfSheets().EndOfFile().data;
}

Bytes Type1420() {
  NotebookWriter w = Front(8);
  SheetOf(w, 0, 3, 4);
  return w.EndOfSheets().EndOfFile().data;
}

// Records that do not follow their length, and long records in the header.
Bytes OddRecords() {
  NotebookWriter w = Front();
  w.Record(rec::kEndOfChart, Body().Zeros(12)).RawBytes({1, 2, 3}).Record(804, Body().Zeros(16));
  w.Record(rec::kFixed75, Body().Zeros(75));
  w.SheetStart(0).Record(rec::kLongRecord, Body().Zeros(8)).Record(rec::kLongRecordEnd, Body().Zeros(2));
  w.Extent({{2, 2}, {1, 5}});
  w.Integer(0, 0, 1).Integer(0, 3, 2).Number(1, 1, 1.5, 3).Label(2, 2, "x", 0, 0).Label(3, 0, "beyond");
  w.CellAreaEnd();
  w.SheetStart(1).Extent({}).CellAreaEnd();
  return w.EndOfSheets(405).EndOfFile().data;
}

// Damage a reader must survive: short cell records, a label without NUL,
// columns out of order, a style number past the styles, a width record out
// of order.
Bytes Damaged() {
  NotebookWriter w = Front();
  w.SheetStart(2).SheetName(std::string(30, 'n')).ColumnWidth(3, 2000).ColumnWidth(1, 2000);
  w.Extent({{3, 3}});
  w.RecordStated(rec::kNumber, 2, Body().U8(0).U8(0));
  w.Record(rec::kLabel, Body().U8(0).U8(0).U16(1).U16(0).U8('\'').Text("no terminator"));
  w.Integer(2, 0, 7, 4000).Integer(1, 0, 8).Number(1, 2, 1e300, 1);
  w.RecordStated(rec::kFormula, 12, Body().U8(3).U8(0).U16(0).U16(8).Zeros(6));
  w.Record(rec::kFormulaString, Body().Zeros(6).U8('\''));
  w.CellAreaEnd();
  return w.EndOfFile().data;
}

// Charts of every family over one data sheet: bars, stacked bars, lines,
// markers, areas, single pies and pies per series, flat and 3-D, with
// titles, a legend and percentage labels.
Bytes ChartFamilies() {
  namespace chart = qpwtest::chart;
  using qpwtest::RangeRef;
  NotebookWriter w = Front();
  const uint16_t types[] = {chart::kBars,  chart::kBars3D, chart::kStacked, chart::kStacked3D,
                            chart::kLines, chart::kMarkers, chart::kAreas,  chart::kPie,
                            chart::kPie3D, chart::kPiePerSeries, chart::kPiePerSeries3D, chart::kNothing};
  for (uint16_t type : types) {
    qpwtest::GraphSpec g;
    g.Name = "Type" + std::to_string(type);
    g.Props.Type(type).Title("Sales").Subtitle("by quarter").XTitle("Quarter").YTitle("Units");
    g.Props.PieLabels(type == chart::kPie3D ? 1 : 2).LegendRight().SeriesStyle(1, 0x000000FFu, 3, 9);
    g.Series = {{RangeRef::Column(1, 1, 4), "North"}, {RangeRef::Column(2, 1, 4), ""}};
    g.Categories = RangeRef::Column(0, 1, 4);
    qpwtest::WriteGraph(w, g);
  }
  qpwtest::WriteDataSheet(w, 0, "Data",
                          {{"", std::vector<std::string>{"Q1", "Q2", "Q3", "Q4"}},
                           {"North", {10, 20, 30, 40}},
                           {"South", {40, -30, 20, 10}}});
  return w.EndOfSheets().EndOfFile().data;
}

// Category labels in rows and strides, many slices, a legend below, manual
// scales whose step is 0 or whose high lies below the low.
Bytes ChartLabelRows() {
  namespace chart = qpwtest::chart;
  using qpwtest::RangeRef;
  NotebookWriter w = Front();
  struct Graph {
    uint16_t Type;
    double High, Low, Step;  // a manual scale when High != Low
  };
  const Graph graphs[] = {{chart::kBars, 0, 0, 0}, {chart::kLines, 100, 0, 0},
                          {chart::kStacked, 0, 100, 10}, {chart::kPie3D, 0, 0, 0}};
  for (const Graph& gr : graphs) {
    qpwtest::GraphSpec g;
    g.Props.Type(gr.Type).XAxisFontSize(14).LegendBelow().PieLabels(2);
    if (gr.High != gr.Low) g.Props.ManualScale(gr.High, gr.Low, gr.Step);
    g.Series = {{RangeRef::Column(1, 1, 20), "Long series name"}};
    g.Categories = RangeRef::Column(0, 1, 20);
    qpwtest::WriteGraph(w, g);
  }
  std::vector<std::string> labels;
  std::vector<double> values;
  for (int i = 0; i < 20; ++i) {
    labels.push_back("Category " + std::to_string(i));
    values.push_back(i % 3 == 0 ? -i : i * 1.5);
  }
  qpwtest::WriteDataSheet(w, 0, "Data", {{"", labels}, {"Values", values}});
  return w.EndOfSheets().EndOfFile().data;
}

// Graphs of every family over one data sheet: automatic and manual
// scales, titles, legends placed every way, category and legend label
// ranges, series of more than one column.
Bytes Charts() {
  using namespace qpwtest;
  NotebookWriter w = Front();
  const uint16_t types[] = {chart::kBars,   chart::kStacked,   chart::kLines, chart::kMarkers,
                            chart::kAreas,  chart::kPie,       chart::kBars3D, chart::kStacked3D,
                            chart::kPie3D,  chart::kPiePerSeries, chart::kPiePerSeries3D, chart::kNothing};
  int n = 0;
  for (uint16_t t : types) {
    GraphSpec g;
    g.Name = "Chart" + std::to_string(t);
    g.Props.Type(t).Title("Sales " + std::to_string(t)).XTitle("Quarter").YTitle("Units");
    if (n % 3 == 1) g.Props.ManualScale(100, -20, 20);
    if (n % 4 == 2) g.Props.LegendRight(10);
    if (n % 4 == 3) g.Props.LegendAt(2500, 200, 2900, 800);
    g.Props.SeriesStyle(0, 0x000000FFu, 154, 2).SeriesStyle(1, 0x0000FF00u, 3, 9, 2);
    g.Series = {{RangeRef::Column(1, 1, 4), "North"}, {RangeRef::Column(2, 1, 4), ""}};
    if (n % 2 == 0) g.Series.push_back({RangeRef::Block(3, 1, 4, 4), "Rest"});
    g.Categories = RangeRef::Column(0, 1, 4);
    g.LegendLabels = RangeRef::Row(0, 1, 4);
    WriteGraph(w, g);
    ++n;
  }
  WriteDataSheet(w, 0, "Data",
                 {{"", std::vector<std::string>{"Q1", "Q2", "Q3", "Q4"}},
                  {"North", {10, 20.5, -5, 40}},
                  {"South", {3, 0.25, 7, 1e6}},
                  {"East", {1, 1, 1, 1}},
                  {"West", {-3, -2, -1, 0}}});
  return w.EndOfSheets().EndOfFile().data;
}

// Graphs that reach the odd corners of the chart start: patches before and
// after the properties, pattern objects after the end of chart, label cells
// of every kind and format, overlong ranges and texts, more series records
// than slots, a graph whose data end early.
Bytes ChartCorners() {
  using namespace qpwtest;
  NotebookWriter w = Front();
  GraphSpec patched;
  patched.Name = std::string(40, 'p');
  patched.Props.Type(chart::kBars).ManualScale(1, 0, 0.25).PatternObject(0).PatternObject(5).MarkerFont(9);
  patched.Patch = ChartTypePatch(chart::kPie3D);
  patched.Series = {{RangeRef::Column(1, 0, 99), std::string(20, 'L')}, {RangeRef::Block(1, 0, 8, 19), ""}};
  patched.Categories = RangeRef::Block(0, 0, 3, 20);
  patched.LegendLabels = RangeRef::Column(0, 0, 30);
  WriteGraph(w, patched);
  GraphSpec early;
  early.Name = "Early";
  early.Props.Type(chart::kStacked).PlotAt(300, 300, 2000, 1200).TextAt(3, 10, 400, 60, 900);
  early.Patch = ChartTypePatch(chart::kLines);
  early.PatchAfterProperties = false;
  early.SeriesCount = 40;
  for (int i = 0; i < 18; ++i) early.Series.push_back({RangeRef::Column(static_cast<uint8_t>(i % 4), 1, 6), ""});
  WriteGraph(w, early);
  // A graph without its end-of-chart record: its chart start reads on to
  // the end of the data.
  w.GraphName("Cut").Record(rec::kSeriesRange, RangeBody(RangeRef::Column(0, 0, 5)));
  w.SheetStart(0).SheetName("Cells").Extent({{3, 20}});
  w.Label(0, 0, "Jan").Number(0, 1, 2.9, 2).Number(0, 2, 34700, 6).Integer(0, 3, 12, 4);
  w.FormulaRaw(0, 4, NotebookWriter::StringResultMarker()).FormulaString("North", '^');
  w.FormulaRaw(0, 5, {7, 0, 0, 0, 0, 0, 0xF0, 0x7F}).Formula(0, 6, 1e300).Blank(0, 7);
  for (uint16_t r = 0; r < 20; ++r) w.Number(1, r, r * 1.5 - 7, r % 7);
  w.Number(2, 0, 1e-300).Number(2, 1, -1e300).Integer(3, 0, -32768);
  w.CellAreaEnd();
  // The last graph's records run into the end of the data.
  w.SheetStart(1).SheetName("Tail").Extent({{0, 0}}).Integer(0, 0, 1).CellAreaEnd();
  return w.EndOfSheets().EndOfFile().data;
}

struct Script {
  const char* Name;
  uint8_t Bytes[16];
};

// flags, first, last, chunk, failRead, failSeek, break0, break1, flags2,
// saveAt, restoreAfter, rangeStep
const Script kScripts[] = {
    {"plain", {0x01, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"chunked", {0x01, 0, 255, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0}},
    {"short-reads", {0x03, 0, 255, 6, 0, 0, 0x55, 0x55, 0x04, 0, 0, 0}},
    {"save-restore", {0x21 | 0x80, 1, 3, 0, 0, 0, 0xFF, 0xFF, 0, 3, 4, 0}},
    {"ranges", {0x41, 2, 10, 0, 0, 0, 0x0F, 0xF0, 0, 0, 0, 3}},
    {"faults", {0x0D, 0, 255, 0, 9, 20, 0xFF, 0x00, 0x18, 0, 0, 0}},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qpw_mkseeds DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  struct Notebook {
    const char* Name;
    Bytes Data;
    bool Is1420;
  };
  const Notebook notebooks[] = {
      {"basic", Basic(), false},       {"graphs", TwoSheetsAndGraphs(), false}, {"type1420", Type1420(), true},
      {"odd-records", OddRecords(), false}, {"damaged", Damaged(), false},
      {"charts", Charts(), false},          {"chart-corners", ChartCorners(), false},
      {"chart-families", ChartFamilies(), false}, {"chart-label-rows", ChartLabelRows(), false},
  };
  int written = 0;
  for (const Notebook& nb : notebooks) {
    for (const Script& s : kScripts) {
      Bytes file(s.Bytes, s.Bytes + 16);
      if (nb.Is1420) file[0] = static_cast<uint8_t>(file[0] & ~0x01u);
      file.insert(file.end(), nb.Data.begin(), nb.Data.end());
      const std::string path = dir + "/" + nb.Name + "-" + s.Name + ".bin";
      FILE* f = std::fopen(path.c_str(), "wb");
      if (f == nullptr || std::fwrite(file.data(), 1, file.size(), f) != file.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "qpw_mkseeds: cannot write %s\n", path.c_str());
        return 1;
      }
      ++written;
    }
  }
  std::printf("%d seeds in %s\n", written, dir.c_str());
  return 0;
}
