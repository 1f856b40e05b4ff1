// Graph writer: the records of a graph in the order a notebook holds them,
// and chart properties written into the decoded image at the offsets of
// the image layout.
#include "graph_writer.h"

#include <algorithm>

#include "chartdecode/chart_defaults.h"

namespace qpwtest {

namespace ci = chartimage;

namespace {

// The last two bytes of a 20-byte series fill, which is the step between series fills below.
constexpr uint32_t kPatternIdAt = 18;  // in a fill record
constexpr uint32_t kFontPatternIdAt = 46;  // in a font block

// Image offsets of the 35 pattern ids a chart names (the two patch blocks'
// fonts are not in the image and are 0).
std::vector<uint32_t> PatternIdOffsets() {
  // Each entry is the offset of a 16-bit id. PatternObjects only counts over this list, so the
  // order is free, but a missing or doubled entry changes how many embedded objects WriteGraph
  // adds.
  std::vector<uint32_t> at;
  for (uint32_t axis : ci::kAxis) at.push_back(axis + 112 + kFontPatternIdAt);
  at.push_back(ci::kBox + 18 + kPatternIdAt);
  for (uint32_t text : ci::kText) at.push_back(text + 94 + kFontPatternIdAt);
  at.push_back(ci::kFrame + kPatternIdAt);
  at.push_back(ci::kPlot + 22 + kPatternIdAt);
  at.push_back(ci::kLegend + 64 + kPatternIdAt);
  at.push_back(ci::kLegend + 14 + kFontPatternIdAt);
  for (uint32_t i = 0; i < 3; ++i) at.push_back(ci::kWalls + 6 + 20 * i + kPatternIdAt);
  at.push_back(ci::kMarkerFont + 2 + kFontPatternIdAt);
  for (uint32_t n = 0; n < 16; ++n) at.push_back(ci::kSeriesFill + 20 * n + kPatternIdAt);
  return at;
}

void Rect(ChartImageBuilder& image, uint32_t at, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  // Four words in a row, x before y. The casts keep the bits of negative coordinates, so -1 is
  // stored as 0xFFFF.
  image.U16(at, static_cast<uint16_t>(x1)).U16(at + 2, static_cast<uint16_t>(y1));
  image.U16(at + 4, static_cast<uint16_t>(x2)).U16(at + 6, static_cast<uint16_t>(y2));
}

}  // namespace

Bytes RangeBody(const RangeRef& r) {
  // Both corners name the same sheet, so a range can't span sheets. Column(1, 1, 3) on sheet 0
  // gives the bytes 00 00 01 00 01 00 01 00 03 00.
  return Body().U16(0).U8(r.Col1).U8(r.Sheet).I16(r.Row1).U8(r.Col2).U8(r.Sheet).I16(r.Row2);
}

ChartProps& ChartProps::Type(uint16_t code) {
  Image.U16(ci::kTypeWord, code);
  return *this;
}

ChartProps& ChartProps::ManualScale(double high, double low, double step) {
  const uint32_t a = ci::kAxis[0];
  // The word at +4 is the one AutoScale sets to 1, so of the two setters the last one called wins.
  // The limits are stored high before low.
  Image.U16(a + 2, 1).U16(a + 4, 0).F64(a + 6, high).F64(a + 14, low).F64(a + 22, step);
  return *this;
}

ChartProps& ChartProps::AutoScale() {
  // High, low and step from an earlier ManualScale stay in the image; only the switch changes.
  Image.U16(ci::kAxis[0] + 4, 1);
  return *this;
}

ChartProps& ChartProps::Text(int index, const std::string& text, uint16_t pointSize) {
  // The index isn't checked and must name one of the texts 0 to 3.
  const uint32_t b = ci::kText[index];
  // At most 38 characters are copied, so the field keeps a closing NUL; a text of 45 loses its
  // last 7. Writing all 39 bytes also clears what a longer earlier text left behind.
  Bytes t(39, 0);
  for (size_t i = 0; i < text.size() && i < 38; ++i) t[i] = static_cast<uint8_t>(text[i]);
  Image.Raw(b + 16, t).U16(b + 94, pointSize);
  return *this;
}

ChartProps& ChartProps::TextAt(int index, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  const uint32_t b = ci::kText[index];
  // The words 1 and 0 select the stored position, the same pair PlotAt and LegendAt use. The
  // rectangle starts at +8 here, but at +4 for the plot and the legend.
  Image.U16(b + 0, 1).U16(b + 2, 0);
  Rect(Image, b + 8, x1, y1, x2, y2);
  return *this;
}

ChartProps& ChartProps::PlotAt(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  Image.U16(ci::kPlot + 0, 1).U16(ci::kPlot + 2, 0);
  Rect(Image, ci::kPlot + 4, x1, y1, x2, y2);
  return *this;
}

ChartProps& ChartProps::LegendBelow(uint16_t pointSize) {
  // The first two words choose the placement: 0 and 1 computed, 1 and 0 stored, 0 and 0 no legend.
  // For a computed one, the byte at +62 picks below (0) or right (1).
  Image.U16(ci::kLegend + 0, 0).U16(ci::kLegend + 2, 1).U8(ci::kLegend + 62, 0).U16(ci::kLegend + 14, pointSize);
  return *this;
}

ChartProps& ChartProps::LegendRight(uint16_t pointSize) {
  Image.U16(ci::kLegend + 0, 0).U16(ci::kLegend + 2, 1).U8(ci::kLegend + 62, 1).U16(ci::kLegend + 14, pointSize);
  return *this;
}

ChartProps& ChartProps::LegendAt(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  // The side byte and the font size keep their values, so a font size set earlier by LegendBelow
  // or LegendRight still holds.
  Image.U16(ci::kLegend + 0, 1).U16(ci::kLegend + 2, 0);
  Rect(Image, ci::kLegend + 4, x1, y1, x2, y2);
  return *this;
}

ChartProps& ChartProps::NoLegend() {
  // Any of the other legend setters called later turns the legend on again.
  Image.U16(ci::kLegend + 0, 0).U16(ci::kLegend + 2, 0);
  return *this;
}

ChartProps& ChartProps::XAxisFontSize(uint16_t pointSize) {
  // The axis font block starts at +112 with its point size; PatternIdOffsets counts from the same
  // start.
  Image.U16(ci::kAxis[2] + 112, pointSize);
  return *this;
}

ChartProps& ChartProps::PieLabels(uint8_t mode) {
  Image.U8(ci::kPie + 82, mode);
  return *this;
}

ChartProps& ChartProps::MarkerFont(uint16_t pointSize) {
  // The font block begins after the leading word, hence the size at +2.
  Image.U16(ci::kMarkerFont + 0, 1).U16(ci::kMarkerFont + 2, pointSize);
  return *this;
}

ChartProps& ChartProps::SeriesStyle(int n, uint32_t colour, uint16_t pattern, uint16_t marker, uint8_t lineStyle,
                                    uint32_t lineColour) {
  // The three tables have steps of 20, 8 and 4 bytes, so series 2 starts at +40, +16 and +8.
  // Nothing checks n, which must be 0 to 15. The pattern id at +18 of the fill isn't touched, so
  // this and PatternObject may be called in either order.
  const auto i = static_cast<uint32_t>(n);
  Image.U16(ci::kSeriesFill + 20 * i, pattern).U32(ci::kSeriesFill + 20 * i + 2, colour);
  Image.U16(ci::kSeriesLine + 8 * i, lineStyle).U32(ci::kSeriesLine + 8 * i + 4, lineColour);
  Image.U16(ci::kSeriesMarker + 4 * i, marker);
  return *this;
}

ChartProps& ChartProps::PatternObject(int n) {
  // Series 0 gets 4097, the lowest id that PatternObjects counts. A second call for the same
  // series rewrites the same id and adds no object.
  Image.U16(ci::kSeriesFill + 20 * static_cast<uint32_t>(n) + kPatternIdAt, static_cast<uint16_t>(4097 + n));
  return *this;
}

int ChartProps::PatternObjects() const {
  const Bytes& d = Image.Decoded();
  int count = 0;
  for (uint32_t at : PatternIdOffsets()) {
    // Read as signed, so an id with its top bit set is negative and isn't counted.
    const auto id = static_cast<int16_t>(d[at] | (d[at + 1] << 8));
    if (id > 4096) ++count;
  }
  return count;
}

Bytes EmbeddedObject(uint32_t dataSize) {
  // The fixed part is 2 + 2 + 68 + 2 + 2 + 4 = 80 bytes; with 12 data bytes the object takes 92.
  // It has no type and length of its own.
  return Body().U16(1).U16(0).Zeros(68).U16(0).U16(0).U32(dataSize).Zeros(dataSize);
}

Bytes ChartPatchBody(uint16_t subRecordType, const Bytes& data) {
  // The data starts at offset 14. Its count is a 16-bit word, so the data must not exceed 65535
  // bytes.
  return Body().U16(0).Zeros(8).U16(subRecordType).U16(static_cast<uint16_t>(data.size())).Raw(data);
}

Bytes ChartTypePatch(uint32_t typeCode) {
  // Type 730 + 2 = 732, with 4 + 4 + 6 = 14 bytes of data.
  return ChartPatchBody(rec::kPropertyImage + 2, Body().U32(typeCode).U32(0).Zeros(6));
}

NotebookWriter& WriteGraph(NotebookWriter& w, const GraphSpec& g) {
  w.GraphName(g.Name);
  // A set SeriesCount is written as it is, even when it disagrees with the ranges that follow.
  const auto count = g.SeriesCount ? *g.SeriesCount : static_cast<int16_t>(g.Series.size());
  w.Record(rec::kSeriesCount, Body().I16(count));
  for (size_t i = 0; i < g.Series.size(); ++i) {
    // Separates series, so none comes before the first: two named series give 710, 712, 708, 710,
    // 712.
    if (i > 0) w.Record(rec::kNextSeries, {});
    w.Record(rec::kSeriesRange, RangeBody(g.Series[i].Range));
    if (!g.Series[i].LegendText.empty()) w.Record(rec::kLegendText, Body().Cstr(g.Series[i].LegendText));
  }
  if (g.Categories) w.Record(rec::kCategoryRange, RangeBody(*g.Categories));
  if (g.LegendLabels) w.Record(rec::kLegendRange, RangeBody(*g.LegendLabels));
  if (!g.Patch.empty() && !g.PatchAfterProperties) w.Record(rec::kChartPatch, g.Patch);
  // These bytes must already be framed; an empty value adds nothing.
  w.RawBytes(g.RecordsBeforeProperties);
  w.Record(rec::kChartProperties, g.Props.PropertyRecord());
  if (!g.Patch.empty() && g.PatchAfterProperties) w.Record(rec::kChartPatch, g.Patch);
  // The end-of-chart record's length is not used: its embedded objects
  // follow its header, and a record 804 follows them.
  w.RecordStated(rec::kEndOfChart, g.EndOfChartLength, {});
  // An explicit count, 0 included, overrides the properties, so a graph can carry more or fewer
  // objects than its ids call for.
  const int objects = g.EmbeddedObjects >= 0 ? g.EmbeddedObjects : g.Props.PatternObjects();
  for (int i = 0; i < objects; ++i) w.RawBytes(EmbeddedObject(g.EmbeddedDataSize));
  return w.Record(rec::kAfterObjects, {});
}

NotebookWriter& WriteDataSheet(NotebookWriter& w, uint8_t sheet, const std::string& name,
                               const std::vector<DataColumn>& columns) {
  size_t rows = 1;
  // Counts the head row too: four values make 5 rows, and the extent names row 4 as the last.
  // Without columns it stays at 1, giving row 0.
  for (const DataColumn& c : columns) rows = std::max(rows, 1 + std::max(c.Values.size(), c.Labels.size()));
  w.SheetStart(sheet).SheetName(name);
  // With no columns, size() - 1 would wrap around, hence the separate case.
  const auto lastCol = static_cast<uint16_t>(columns.empty() ? 0 : columns.size() - 1);
  w.Extent({{lastCol, static_cast<uint16_t>(rows - 1)}});
  for (size_t c = 0; c < columns.size(); ++c) {
    const auto col = static_cast<uint8_t>(c);
    const DataColumn& column = columns[c];
    if (!column.Head.empty()) w.Label(col, 0, column.Head, '\'', 0, sheet);
    for (size_t r = 0; r < column.Values.size(); ++r)
      w.Number(col, static_cast<uint16_t>(r + 1), column.Values[r], 0, sheet);
    for (size_t r = 0; r < column.Labels.size(); ++r)
      w.Label(col, static_cast<uint16_t>(r + 1), column.Labels[r], '\'', 0, sheet);
  }
  return w.CellAreaEnd();
}

Bytes EveryChartFamily() {
  NotebookWriter w;
  w.Version();
  const uint16_t types[] = {chart::kBars,   chart::kBars3D, chart::kStacked, chart::kStacked3D,
                            chart::kLines,  chart::kMarkers, chart::kAreas,  chart::kPie,
                            chart::kPie3D,  chart::kPiePerSeries, chart::kPiePerSeries3D};
  for (uint16_t type : types) {
    // A fresh spec for each type, so no setting carries over from the graph before.
    GraphSpec g;
    g.Name = "Type" + std::to_string(type);
    g.Props.Type(type).Title("Sales " + std::to_string(type)).XTitle("Quarter").YTitle("Units");
    g.Props.PieLabels(2).LegendRight();
    // Columns 1 and 2, rows 1 to 4, must match the sheet written after the loop.
    g.Series = {{RangeRef::Column(1, 1, 4), "North"}, {RangeRef::Column(2, 1, 4), "South"}};
    g.Categories = RangeRef::Column(0, 1, 4);
    WriteGraph(w, g);
  }
  WriteDataSheet(w, 0, "Data",
                 {{"", std::vector<std::string>{"Q1", "Q2", "Q3", "Q4"}}, {"North", {10, 20, 30, 40}}, {"South", {40, -30, 20, 10}}});
  w.EndOfSheets().EndOfFile();
  return w.data;
}

}  // namespace qpwtest
