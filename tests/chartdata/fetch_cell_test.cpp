// The chart's cell fetch: each cell type with its value at the scale, a
// formula with a text result taken as one cell, records whose length word is
// too short, records of other types, and the range rules of a series
// (position and legend text).
#include "chartdata/fetch_cell.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "filter/parts.h"
#include "filter/vwproc.h"
#include "recording_host.h"

namespace {

using qpwtest::Body;
using qpwtest::NotebookWriter;

struct Fetched {
  uint16_t Result;
  CellPlace At;
  double Value;
  int32_t Int;
  std::string Text;
};

struct FetchFixture : ::testing::Test {
  std::unique_ptr<qpwtest::RecordingHost> host;
  VwProc* p = nullptr;

  // Every fetch over the records until FetchEnd, at scale exponent `exp`.
  std::vector<Fetched> FetchAll(const NotebookWriter& w, int32_t exp = 0) {
    host = std::make_unique<qpwtest::RecordingHost>(qpwtest::ModuleApi::Linked());
    host->Load(w.data);
    p = host->Proc;
    p->Doc.Stream = host->Stream;
    p->Section.Chart.ScaleExp = exp;
    std::vector<Fetched> out;
    for (int i = 0; i < 100; ++i) {
      Fetched f{};
      f.Result = FetchCell(ChartDataOf(p), f.At);
      f.Value = p->Doc.ChartCell.CellValue;
      f.Int = p->Doc.ChartCell.CellValueInt;
      if (f.Result == FetchLabel) f.Text = p->Doc.ChartCell.Text;
      out.push_back(f);
      if (f.Result == FetchEnd) break;
    }
    return out;
  }
};

TEST_F(FetchFixture, CellTypesAndTheirValues) {
  NotebookWriter w;
  w.Integer(1, 5, 7, 0, 2).Number(2, 6, -2.75).Number(3, 7, 5).Blank(0, 1);
  w.Label(0, 2, std::string(30, 'z')).Formula(0, 3, 12.9);
  w.CellAreaEnd();
  const auto f = FetchAll(w, 2);
  ASSERT_EQ(f.size(), 7u);
  EXPECT_EQ(f[0].Result, FetchValue);
  EXPECT_EQ(f[0].At.Row, 5);
  EXPECT_EQ(f[0].At.Col, 1);
  EXPECT_EQ(f[0].At.Sheet, 2);
  EXPECT_EQ(f[0].Int, 7);
  EXPECT_EQ(f[0].Value, 700.0);
  EXPECT_EQ(f[1].Int, -2);
  EXPECT_EQ(f[1].Value, -275.0);
  EXPECT_EQ(f[3].Result, FetchBlank);
  EXPECT_EQ(f[3].Value, 0.0);
  EXPECT_EQ(f[4].Result, FetchLabel);
  EXPECT_EQ(f[4].Text, std::string(17, 'z'));
  EXPECT_EQ(f[5].Int, 12);
  EXPECT_EQ(f[5].Value, 1290.0);
  EXPECT_EQ(f[6].Result, FetchEnd);
}

TEST_F(FetchFixture, TheIntegerViewIsTheStoredValueTruncated) {
  NotebookWriter w;
  w.Number(0, 0, 5).Number(0, 1, 0.3).Number(0, 2, 1e10).Formula(0, 3, -1e10);
  const auto f = FetchAll(w, -1);
  EXPECT_EQ(f[0].Int, 5);  // not 4, as 0.5 scaled back would give
  EXPECT_EQ(f[0].Value, static_cast<double>(static_cast<long double>(0.1) * 5));
  EXPECT_EQ(f[1].Int, 0);
  EXPECT_EQ(f[2].Int, INT32_MIN);
  EXPECT_EQ(f[3].Int, INT32_MIN);
}

TEST_F(FetchFixture, AFormulaWithATextResultIsOneBlankCell) {
  NotebookWriter w;
  w.FormulaRaw(0, 0, NotebookWriter::StringResultMarker()).FormulaString("North");
  w.Integer(0, 1, 3);
  w.FormulaRaw(0, 2, {0x34, 0x12, 0, 0, 0, 0, 0xF0, 0x7F});  // no number, no text record
  w.Integer(0, 3, 4);
  const auto f = FetchAll(w);
  ASSERT_EQ(f.size(), 5u);
  EXPECT_EQ(f[0].Result, FetchBlank);
  EXPECT_EQ(f[1].Result, FetchValue);
  EXPECT_EQ(f[1].Int, 3);
  EXPECT_EQ(f[2].Int, 0x1234);
  EXPECT_EQ(f[3].Int, 4);
  EXPECT_EQ(f[4].Result, FetchEnd);
}

// A cell record whose length word says less than its fields hold keeps its
// fields as they lie in the file; the fetch after it reads the record where
// the stated length puts it.
TEST_F(FetchFixture, ShortRecordsKeepTheirFieldsAndTheNextRecordIsWhereTheLengthSays) {
  using qpwtest::rec::kFormula, qpwtest::rec::kInteger, qpwtest::rec::kLabel, qpwtest::rec::kNumber;
  struct ShortCase {
    const char* Name;
    std::function<void(NotebookWriter&)> Write;
    Fetched First;
    uint32_t NextAt;  // offset of the record the stated length names
    Fetched Second;
  };
  const auto head = [](uint8_t col, uint8_t sheet, uint16_t row) { return Body().U8(col).U8(sheet).U16(row).U16(0); };
  const ShortCase cases[] = {
      {"a number whose length says 0",
       [&](NotebookWriter& w) { w.RecordStated(kNumber, 0, head(5, 1, 50).F64(0.25)); },
       {FetchValue, {50, 5, 1}, 0.25, 0, ""}, 4,
       {FetchEnd, {}, 0, 0, ""}},  // the body's first word, 0x0105, is no cell type
      {"a number one byte short: its last byte is the next record's first",
       [&](NotebookWriter& w) {
         w.RecordStated(kNumber, 13, head(2, 0, 7).Zeros(6).U8(0x08));  // 3.0 but its top byte 0x40
         w.Record(0x0040, {});
       },
       {FetchValue, {7, 2, 0}, 3.0, 3, ""}, 17,
       {FetchEnd, {}, 0, 0, ""}},
      {"an integer without its value",
       [&](NotebookWriter& w) { w.RecordStated(kInteger, 6, head(2, 0, 7)).Integer(0, 3, 9); },
       {FetchValue, {7, 2, 0}, 13.0, 13, ""}, 10,  // the next record's type, 13
       {FetchValue, {3, 0, 0}, 9.0, 9, ""}},
      {"a label shorter than its cell head",
       [&](NotebookWriter& w) { w.RecordStated(kLabel, 5, Body().U8(1).U8(0).U16(2).U8(0)).Integer(0, 3, 9); },
       {FetchLabel, {2, 1, 0}, 0, 0, ""}, 9,
       {FetchValue, {3, 0, 0}, 9.0, 9, ""}},
      {"a formula whose no-number mark lies past its length",
       [&](NotebookWriter& w) {
         w.RecordStated(kFormula, 12, head(4, 0, 6).U16(0x1234).Zeros(4));
         w.Record(0x7FF0, {});  // the mark's two bytes, then no text record
       },
       {FetchValue, {6, 4, 0}, 0x1234, 0x1234, ""}, 16,
       {FetchEnd, {}, 0, 0, ""}},
  };
  for (const ShortCase& sc : cases) {
    SCOPED_TRACE(sc.Name);
    NotebookWriter w;
    sc.Write(w);
    const auto f = FetchAll(w);
    ASSERT_GE(f.size(), 2u);
    EXPECT_EQ(f[0].Result, sc.First.Result);
    EXPECT_EQ(f[0].At.Row, sc.First.At.Row);
    EXPECT_EQ(f[0].At.Col, sc.First.At.Col);
    EXPECT_EQ(f[0].At.Sheet, sc.First.At.Sheet);
    EXPECT_EQ(f[0].Value, sc.First.Value);
    EXPECT_EQ(f[0].Int, sc.First.Int);
    EXPECT_EQ(f[0].Text, sc.First.Text);
    EXPECT_EQ(f[1].Result, sc.Second.Result);
    if (sc.Second.Result == FetchValue) {
      EXPECT_EQ(f[1].At.Row, sc.Second.At.Row);
      EXPECT_EQ(f[1].Int, sc.Second.Int);
    }
    // Fetched once more from the named record: the first fetch ended on it.
    StreamSeek(host->Stream, 0, kSeekSet);
    CellPlace at{};
    FetchCell(ChartDataOf(p), at);
    EXPECT_EQ(StreamTell(host->Stream), sc.NextAt);
  }
}

TEST_F(FetchFixture, RecordsOfOtherTypesAndLongBodiesArePassedOverByTheirLength) {
  NotebookWriter w;
  w.Integer(0, 3, 9);
  w.Record(900, Body().Zeros(40000));
  w.Integer(0, 4, 10);
  const auto f = FetchAll(w);
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0].Int, 9);
  EXPECT_EQ(f[1].Result, FetchEnd);
  EXPECT_EQ(StreamTell(host->Stream), w.Offset() - 12) << "behind the record that ended the scan";
}

// The data end inside the fields of a record that says it is empty: the
// scan ends, and never goes back before that record.
TEST_F(FetchFixture, ARecordCutOffByTheEndOfTheDataEndsTheScan) {
  NotebookWriter w;
  w.Integer(0, 1, 5);
  const uint32_t cut = w.Offset();
  for (const uint8_t b : {0x0E, 0x00, 0x00, 0x00, 0x05, 0x01}) w.data.push_back(b);
  const auto f = FetchAll(w);
  ASSERT_LE(f.size(), 3u);
  EXPECT_EQ(f[0].Int, 5);
  EXPECT_EQ(f.back().Result, FetchEnd);
  EXPECT_GT(StreamTell(host->Stream), cut);
}

TEST_F(FetchFixture, SeriesPositionsAndLegendTexts) {
  NotebookWriter w;
  FetchAll(w);
  SeriesSlot& column = p->Section.Chart.Series[0];
  column.Row1 = 5, column.Row2 = 9, column.Col1 = column.Col2 = 2, column.Sheet1 = 1;
  SeriesSlot& row = p->Section.Chart.Series[1];
  row.Row1 = row.Row2 = 3, row.Col1 = 4, row.Col2 = 6, row.Sheet1 = 1;
  int16_t k = -1;
  for (int16_t r = 5; r <= 9; ++r) {
    ASSERT_TRUE(SeriesPosition(p->Section.Chart, 0, {r, 2, 1}, k));
    EXPECT_EQ(k, r - 5);
  }
  for (uint8_t c = 4; c <= 6; ++c) {
    ASSERT_TRUE(SeriesPosition(p->Section.Chart, 1, {3, c, 1}, k));
    EXPECT_EQ(k, c - 4);
  }
  EXPECT_FALSE(SeriesPosition(p->Section.Chart, 0, {10, 2, 1}, k));
  EXPECT_FALSE(SeriesPosition(p->Section.Chart, 0, {5, 2, 0}, k));
  EXPECT_FALSE(SeriesPosition(p->Section.Chart, 0, {5, 3, 1}, k));
  EXPECT_FALSE(SeriesPosition(p->Section.Chart, 16, {5, 2, 1}, k));

  std::strcpy(p->Doc.ChartCell.Text, "A rather long ser");  // as long as a fetch keeps
  CaptureLegendText(ChartDataOf(p), 0, 5, 2);  // not above the range
  EXPECT_STREQ(p->Section.Chart.LegendText[0], "");
  CaptureLegendText(ChartDataOf(p), 0, 4, 2);
  EXPECT_STREQ(p->Section.Chart.LegendText[0], "A rather long s");
  std::strcpy(p->Doc.ChartCell.Text, "Other");
  CaptureLegendText(ChartDataOf(p), 0, 4, 2);  // only an empty text is filled
  EXPECT_STREQ(p->Section.Chart.LegendText[0], "A rather long s");
  CaptureLegendText(ChartDataOf(p), 1, 2, 7);  // right of the range
  EXPECT_STREQ(p->Section.Chart.LegendText[1], "");
  CaptureLegendText(ChartDataOf(p), 1, 2, 6);
  EXPECT_STREQ(p->Section.Chart.LegendText[1], "Other");
}

}  // namespace
