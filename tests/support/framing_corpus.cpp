/*
 * Writes two notebooks side by side from one seed, the first with misleading framing and the
 * second plain. All random choices come from one generator, so the order of the draws is part of
 * the result: adding, removing or moving a draw changes the later choices for the same seed.
 * Shared content goes to both writers, while records 833 and false length words go to the first
 * alone.
 */
#include "framing_corpus.h"

#include <string>
#include <vector>

#include "graph_writer.h"

namespace qpwtest {

namespace {

// xorshift32: small, and the same on every platform.
struct Rng {
  uint32_t state;
  uint32_t Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  // The result lies in 0 to n - 1; n must not be 0.
  uint32_t Below(uint32_t n) { return Next() % n; }
  bool OneIn(uint32_t n) { return Below(n) == 0; }
  template <typename T, size_t N>
  T Pick(const T (&from)[N]) {
    // N is deduced from the table, so adding an entry to a table changes what existing seeds
    // produce.
    return from[Below(N)];
  }
};

constexpr uint16_t kFamilies[] = {chart::kBars,  chart::kBars3D,  chart::kStacked, chart::kStacked3D,
                                  chart::kLines, chart::kMarkers, chart::kAreas,   chart::kPie,
                                  chart::kPie3D, chart::kPiePerSeries, chart::kPiePerSeries3D};
// Length words a record 833 may carry besides its 75.
constexpr uint16_t kFixed75Words[] = {0, 10, 74, 76, 182, 0x7FFF, 0xFFFF};

// A record 833 of 75 bytes whose length word says `stated`.
Bytes Fixed75(uint16_t stated) {
  // The body stays 75 bytes whatever the word says. With 10 stated, a reader that trusts the word
  // stops 65 bytes short of the next record.
  NotebookWriter w;
  w.RecordStated(rec::kFixed75, stated, Bytes(75, 0));
  return w.data;
}

// The active chart's records, kept inside a record 833 as notebooks keep it.
Bytes ActiveChartRecords() {
  NotebookWriter w;
  w.GraphName("<Active Graph>");
  w.Record(rec::kSeriesCount, Body().I16(1));
  w.Record(rec::kSeriesRange, RangeBody(RangeRef::Column(1, 1, 3)));
  ChartProps props;
  w.Record(rec::kChartProperties, props.PropertyRecord());
  return w.data;
}

}  // namespace

FramedNotebook FramedChartNotebook(uint32_t seed) {
  // The multiplication wraps at 32 bits, and as the factor is odd, different seeds start from
  // different states.
  Rng rng{seed * 2654435761u + 1u};
  NotebookWriter w, plain;
  // The callback runs twice, so it must not draw from rng itself, or the twins would get different
  // content.
  auto both = [&](auto write) {
    write(w);
    write(plain);
  };
  FramedNotebook out;

  both([](NotebookWriter& n) { n.Version(0x1002).Font(0x00).Font(0x01).Style(0x00, 0, 1).Style(0x32, 3, 2); });
  if (rng.OneIn(2)) w.RawBytes(Fixed75(rng.Pick(kFixed75Words)));
  if (rng.OneIn(3)) w.ActiveChart(ActiveChartRecords());

  // Gives 3 to 8 data rows; row 0 is left to the column heads, so ranges start at row 1.
  const auto rows = static_cast<int16_t>(3 + rng.Below(6));
  const int charts = 1 + static_cast<int>(rng.Below(4));
  for (int c = 0; c < charts; ++c) {
    GraphSpec g;
    g.Name = Numbered("Chart ", c + 1);
    const uint16_t family = rng.Pick(kFamilies);
    g.Props.Type(family).Title(Numbered("Title ", seed)).XTitle("Quarter").YTitle("Units");
    if (rng.OneIn(2)) g.Props.LegendRight();
    if (rng.OneIn(3)) g.Props.ManualScale(100, 0, 25);
    const int series = 1 + static_cast<int>(rng.Below(3));
    for (int s = 0; s < series; ++s)
      g.Series.push_back({RangeRef::Column(static_cast<uint8_t>(1 + s), 1, rows), Numbered("Series ", s)});
    g.Categories = RangeRef::Column(0, 1, rows);
    // Up to three pattern objects follow the record 799.
    const int objects = static_cast<int>(rng.Below(static_cast<uint32_t>(series) + 1));
    for (int s = 0; s < objects; ++s) g.Props.PatternObject(s);
    g.EmbeddedDataSize = rng.Below(48);
    // The true size of the objects: two with 12 data bytes make 2 * (80 + 12) = 184. The variant 4
    // bytes longer also spans the empty record after them.
    const uint16_t objectBytes = static_cast<uint16_t>(objects * (80 + g.EmbeddedDataSize));
    const uint16_t words[] = {0, 2, 16, 40, objectBytes, static_cast<uint16_t>(objectBytes + 4), 0xFFFF};
    // Copied before the false length and the extra record are set; taken later, the plain twin
    // would carry them too.
    GraphSpec plainGraph = g;
    g.EndOfChartLength = rng.Pick(words);
    if (rng.OneIn(3)) g.RecordsBeforeProperties = Fixed75(rng.Pick(kFixed75Words));
    WriteGraph(w, g);
    WriteGraph(plain, plainGraph);
  }
  out.Charts = charts;

  std::vector<DataColumn> columns;
  std::vector<std::string> labels;
  for (int16_t r = 1; r <= rows; ++r) labels.push_back(Numbered("Q", r));
  columns.emplace_back("", labels);
  // Three value columns are written even when the graphs use fewer, so a range in columns 1 to 3
  // finds numbers.
  for (int s = 0; s < 3; ++s) {
    std::vector<double> values;
    for (int16_t r = 1; r <= rows; ++r) values.push_back(static_cast<double>(rng.Below(200)) - 40);
    columns.emplace_back(Numbered("Series ", s), values);
  }
  both([&](NotebookWriter& n) { WriteDataSheet(n, 0, "Data", columns); });
  out.Sheets = 1;
  if (rng.OneIn(2)) {
    both([](NotebookWriter& n) {
      n.SheetStart(1).SheetName("Notes").Extent({{1, 2}});
      n.Label(0, 0, "Checked").Label(0, 1, "by").Integer(1, 0, 7, 0, 1).Number(1, 2, 2.5, 0, 1).CellAreaEnd();
    });
    out.Sheets = 2;
  }
  both([](NotebookWriter& n) { n.EndOfSheets().EndOfFile(); });
  out.Data = std::move(w.data);
  out.Plain = std::move(plain.data);
  return out;
}

}  // namespace qpwtest
