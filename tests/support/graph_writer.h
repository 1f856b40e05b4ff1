// Writes graphs into notebooks for the tests, the examples and the fuzz
// seeds: the graph's records (name, series count and ranges, legend texts,
// category and legend label ranges, the compressed property record, an
// optional property patch, the end-of-chart record with its embedded
// objects and the record after them), chart properties set by what they
// mean, and data sheets of numbers by column.
//
//   NotebookWriter w;
//   w.Version();
//   GraphSpec g;
//   g.Name = "Sales";
//   g.Props.Type(chart::kBars).Title("Sales").ManualScale(100, 0, 25);
//   g.Series = {{RangeRef::Column(1, 1, 4), "North"}, {RangeRef::Column(2, 1, 4), "South"}};
//   g.Categories = RangeRef::Column(0, 1, 4);
//   WriteGraph(w, g);                       // graphs come before the first sheet
//   WriteDataSheet(w, 0, "Data", {{"", {"Q1", "Q2", "Q3", "Q4"}},
//                                 {"North", {1, 2, 3, 4}}, {"South", {4, 3, 2, 1}}});
//   w.EndOfSheets().EndOfFile();
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "chart_image.h"
#include "notebook_writer.h"

namespace qpwtest {

// Chart type codes, one of each family the drawing knows.
namespace chart {
inline constexpr uint16_t kMarkers = 0;   // lines, markers only
inline constexpr uint16_t kBars = 1;
inline constexpr uint16_t kPie = 2;
inline constexpr uint16_t kAreas = 3;
inline constexpr uint16_t kLines = 5;
inline constexpr uint16_t kStacked = 6;
inline constexpr uint16_t kNothing = 10;  // draws no body
inline constexpr uint16_t kBars3D = 18;
inline constexpr uint16_t kPiePerSeries = 20;
inline constexpr uint16_t kPiePerSeries3D = 22;  // tilted pies with rims
inline constexpr uint16_t kStacked3D = 24;
inline constexpr uint16_t kPie3D = 15;  // one tilted pie
}  // namespace chart

// Records of a graph.
namespace rec {
inline constexpr uint16_t kCategoryRange = 703, kLegendRange = 705, kSeriesCount = 706;
inline constexpr uint16_t kNextSeries = 708, kSeriesRange = 710, kLegendText = 712;
inline constexpr uint16_t kChartPatch = 715, kChartProperties = 717, kPropertyImage = 730;
}  // namespace rec

// A range reference (the 10-byte body of records 703, 705 and 710).
struct RangeRef {
  uint8_t Col1 = 0;
  int16_t Row1 = 0;
  uint8_t Col2 = 0;
  int16_t Row2 = 0;
  uint8_t Sheet = 0;

  static RangeRef Column(uint8_t col, int16_t row1, int16_t row2, uint8_t sheet = 0) {
    return {col, row1, col, row2, sheet};
  }
  static RangeRef Row(int16_t row, uint8_t col1, uint8_t col2, uint8_t sheet = 0) {
    return {col1, row, col2, row, sheet};
  }
  static RangeRef Block(uint8_t col1, int16_t row1, uint8_t col2, int16_t row2, uint8_t sheet = 0) {
    return {col1, row1, col2, row2, sheet};
  }
};
Bytes RangeBody(const RangeRef& r);

// Chart properties in the decoded chart image; everything not set keeps its
// default (a bar chart with an automatic value axis, computed placements
// and a legend below the plot).  Point sizes are the fonts' sizes; the
// chart state holds five times them.
class ChartProps {
 public:
  ChartProps& Type(uint16_t code);
  // The value axis set by hand, or scaled from the data (the default).
  ChartProps& ManualScale(double high, double low, double step);
  ChartProps& AutoScale();
  // Texts 0 to 3: title, subtitle, x-axis title, y-axis title.
  ChartProps& Title(const std::string& text, uint16_t pointSize = 24) { return Text(0, text, pointSize); }
  ChartProps& Subtitle(const std::string& text, uint16_t pointSize = 16) { return Text(1, text, pointSize); }
  ChartProps& XTitle(const std::string& text, uint16_t pointSize = 12) { return Text(2, text, pointSize); }
  ChartProps& YTitle(const std::string& text, uint16_t pointSize = 12) { return Text(3, text, pointSize); }
  ChartProps& Text(int index, const std::string& text, uint16_t pointSize);
  // A stored position for text `index` (used for the x- and y-axis titles).
  ChartProps& TextAt(int index, int16_t x1, int16_t y1, int16_t x2, int16_t y2);
  ChartProps& PlotAt(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
  ChartProps& LegendBelow(uint16_t pointSize = 8);
  ChartProps& LegendRight(uint16_t pointSize = 8);
  ChartProps& LegendAt(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
  ChartProps& NoLegend();
  ChartProps& XAxisFontSize(uint16_t pointSize);
  ChartProps& PieLabels(uint8_t mode);
  ChartProps& MarkerFont(uint16_t pointSize);
  // Series n (0 to 15): fill colour and pattern (154 solid, 0 or 1 also
  // solid, others hatched), line style and colour, marker symbol.
  ChartProps& SeriesStyle(int n, uint32_t colour, uint16_t pattern = 154, uint16_t marker = 4,
                          uint8_t lineStyle = 0, uint32_t lineColour = 0x02000000u);
  // Gives series n's fill a pattern id above 4096, which makes the graph
  // carry one more embedded pattern object after its end-of-chart record.
  ChartProps& PatternObject(int n);

  // Pattern ids above 4096 among the 35 the chart names.
  int PatternObjects() const;
  Bytes PropertyRecord() const { return Image.PropertyRecord(); }

  ChartImageBuilder Image;  // for properties without a setter
};

struct SeriesSpec {
  RangeRef Range;
  std::string LegendText;  // record 712 when not empty
};

struct GraphSpec {
  std::string Name = "Graph";
  ChartProps Props;
  std::vector<SeriesSpec> Series;
  std::optional<RangeRef> Categories;    // record 703
  std::optional<RangeRef> LegendLabels;  // record 705
  std::optional<int16_t> SeriesCount;    // record 706; the number of series when not set
  Bytes Patch;                           // record 715 body (ChartPatchBody) when not empty
  int EmbeddedObjects = -1;              // -1: as many as the properties name
  uint32_t EmbeddedDataSize = 12;        // data bytes of each embedded object
  bool PatchAfterProperties = true;      // record 715 after record 717, else before
  Bytes RecordsBeforeProperties;         // framed records written just before record 717
  // Record 799's length word (its body stays empty: the embedded objects
  // follow its header whatever the word says).
  uint16_t EndOfChartLength = 0;
};

// Appends the graph's records, from its name to the record after its
// embedded objects.
NotebookWriter& WriteGraph(NotebookWriter& w, const GraphSpec& g);

// One embedded object: 80 bytes of fixed part (the last 4 the data length)
// and the data.
Bytes EmbeddedObject(uint32_t dataSize);

// A record 715 body: a 0 word, 8 bytes, then the sub-record (type, count,
// data).
Bytes ChartPatchBody(uint16_t subRecordType, const Bytes& data);
// A chart-type patch (sub-record 732 of 14 bytes).
Bytes ChartTypePatch(uint32_t typeCode);

// A data sheet: each column's head label in row 0 (none when empty), then
// its numbers from row 1, or its labels when Labels is given instead.
struct DataColumn {
  std::string Head;
  std::vector<double> Values;
  std::vector<std::string> Labels;

  DataColumn(std::string head, std::vector<double> values) : Head(std::move(head)), Values(std::move(values)) {}
  DataColumn(std::string head, std::vector<std::string> labels) : Head(std::move(head)), Labels(std::move(labels)) {}
};
NotebookWriter& WriteDataSheet(NotebookWriter& w, uint8_t sheet, const std::string& name,
                               const std::vector<DataColumn>& columns);

// A notebook with a titled graph of every family, two series and category
// labels, over one data sheet.
Bytes EveryChartFamily();

}  // namespace qpwtest
