// Whole notebooks with damaged records, read through the module as a host
// reads them, and the one shape of each chart that the damage puts at stake:
// cell records whose length word is 0 or one byte short, which still hold
// their cell (a stacked segment, a stack's sum that moves the zero line, a
// point of an area band, the top of an automatic axis), and a next-series
// record with a length word, after which the series ranges still follow.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "drawing_reader.h"
#include "trace_drive.h"

namespace {

using qpwtest::DrawOp;

const std::filesystem::path kCases = std::filesystem::path(QPW_SOURCE_DIR) / "tests/chartdraw/cases";

// The drawing of the chart section named `name`.
std::vector<DrawOp> ChartDrawing(const std::string& file, const std::string& name) {
  std::ifstream in(kCases / file, std::ios::binary);
  const qpwtest::Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_FALSE(bytes.empty()) << file;
  const qpwtest::DriveResult run = qpwtest::DriveDocument(bytes, {}, qpwtest::ModuleApi::Linked());
  EXPECT_TRUE(run.Finished) << file;
  std::vector<qpwtest::Call> section;
  bool chart = false, named = false;
  for (const qpwtest::Call& c : run.Events) {
    if (c.Index == SO_SECTIONTYPE) {
      if (named) break;
      chart = c.Args.at(0) == SECTION_CHART;
      section.clear();
    } else if (chart && c.Index == SO_SECTIONNAME) {
      named = c.Text == name;
    } else if (chart) {
      section.push_back(c);
    }
  }
  EXPECT_TRUE(named) << "no chart " << name << " in " << file;
  return named ? qpwtest::DrawingOf(section) : std::vector<DrawOp>{};
}

bool Has(const std::vector<DrawOp>& ops, uint16_t code, const std::vector<int>& words) {
  for (const DrawOp& op : ops)
    if (op.Is(code) && op.Words == words) return true;
  return false;
}

struct DamagedCase {
  const char* File;
  const char* Chart;
  uint16_t Code;
  std::vector<int> Drawn;     // what the chart's data give
  std::vector<int> NotDrawn;  // what reading the damaged record otherwise gives
};

TEST(DamagedNotebooks, TheDamagedRecordsStillGiveTheirShapes) {
  const DamagedCase cases[] = {
      // Stacked bars: the cell of the 50th category lies in a number record
      // of length 0; its segment, one unit high, is drawn.
      {"stacked-bars-cell-record-length-zero.wb2", "(Ry fcC", VoRectangle, {1820, 1400, 1844, 1399}, {}},
      // A next-series record whose length word claims 244 bytes: the ten
      // series ranges inside them are read, the fourth series is column 4.
      {"next-series-record-with-a-length.wb2", "Graph3", VoRectangle, {211, 1282, 227, 1175},
       {211, 1282, 227, 1282}},
      // 3-D stacked bars whose negative cell in a record of length 0 takes
      // the axis down to -0.07: the zero line sits at 1995 - (7 x 290) / 13.
      {"stacked-3d-cell-record-length-zero.wb2", "Graph1", VoLine, {1114, 1839, 1937, 1839},
       {1114, 1850, 1937, 1850}},
      // Areas: the third point of the eighth series comes from a record of
      // length 0.
      {"areas-cell-record-length-zero.wb2", "Graph1", VoPolyPoints,
       {-299, 205, -244, 64, -189, 283, -134, -71, -79, -71, -24, -71, 31, -71, 86, -71,
        86, -71, 31, -71, -24, -71, -79, -71, -134, -71, -189, -434, -244, -325, -299, -165},
       {-299, 205, -244, 64, -189, -71, -134, -71, -79, -71, -24, -71, 31, -71, 86, -71,
        86, -71, 31, -71, -24, -71, -79, -71, -134, -71, -189, -434, -244, -325, -299, -165}},
      // A number record one byte short, its top byte the next record's
      // first: the axis goes up to 0.08, so the first tick lies at 1400 - 1300 / 8.
      {"stacked-number-record-one-byte-short.wb2", "6g^tXtsavQt u5imA", VoLine, {100, 1238, 143, 1238},
       {100, 1184, 143, 1184}},
      // An integer record of length 0: its cell fields are the bytes after
      // its header, which place it at column 5, row 12, in the second
      // series, so a bar of that series is drawn there (of no height).
      {"bars-integer-record-length-zero.wb2", "neO3", VoRectangle, {218, 1400, 226, 1400}, {}},
      // A number record whose length word alone was lost: its body still
      // holds column 12, row 7 and 175.97, the segment of the first series
      // in the seventh category.
      {"stacked-number-record-length-word-lost.wb2", "' $MSvWBUmTfgi", VoRectangle, {1869, 1400, 2061, 1285}, {}},
  };
  for (const DamagedCase& dc : cases) {
    SCOPED_TRACE(dc.File);
    const std::vector<DrawOp> ops = ChartDrawing(dc.File, dc.Chart);
    EXPECT_TRUE(Has(ops, dc.Code, dc.Drawn)) << qpwtest::Describe(qpwtest::ObjectsOf(ops, dc.Code));
    if (!dc.NotDrawn.empty()) {
      EXPECT_FALSE(Has(ops, dc.Code, dc.NotDrawn));
    }
  }
}

}  // namespace
