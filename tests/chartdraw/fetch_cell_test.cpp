// The chart's cell fetch: each cell type with its value at the scale, a
// formula with a text result taken as one cell, records cut short or of
// other types, and the range rules of a series (position and legend text).
#include "chartdraw/fetch_cell.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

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
      f.Result = FetchCell(p, f.At);
      f.Value = p->Doc.CellValue;
      f.Int = p->Doc.CellValueInt;
      if (f.Result == FetchLabel) f.Text = p->Doc.TextBuf;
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

TEST_F(FetchFixture, ShortRecordsEndOnTheNextRecord) {
  NotebookWriter w;
  w.RecordStated(qpwtest::rec::kFormula, 10, Body().U8(0).U8(0).U16(0).U16(0).U8(0).U8(0).U8(0xF0).U8(0x7F));
  w.RecordStated(qpwtest::rec::kNumber, 8, Body().U8(1).U8(0).U16(1).U16(0).U16(0x4000));
  w.RecordStated(qpwtest::rec::kLabel, 5, Body().U8(0).U8(0).U16(2).U8(0));
  w.Integer(0, 3, 9);
  w.Record(900, Body().Zeros(40000));
  w.Integer(0, 4, 10);
  const auto f = FetchAll(w);
  ASSERT_EQ(f.size(), 5u);
  EXPECT_EQ(f[0].Result, FetchValue);  // the marker's first word, 0
  EXPECT_EQ(f[1].Result, FetchValue);
  EXPECT_EQ(f[1].Int, 0);  // the value's missing bytes read as 0
  EXPECT_EQ(f[2].Result, FetchLabel);
  EXPECT_EQ(f[2].Text, "");
  EXPECT_EQ(f[3].Int, 9);
  EXPECT_EQ(f[4].Result, FetchEnd);
  EXPECT_EQ(StreamTell(host->Stream), w.Offset() - 12) << "behind the record that ended the scan";
}

// A cell record that states a length of 0 has no place and no value of its
// own.  The bytes behind its header belong to whatever follows (the next
// record's header, or the body a damaged length word no longer counts):
// none of them is taken as this cell's place or value, and the next fetch
// starts right behind the header.
TEST_F(FetchFixture, ACellRecordOfLength0TakesNothingFromTheBytesBehindIt) {
  const struct {
    const char* Name;
    uint16_t Type;
    Body Behind;  // the bytes after the record's header
  } cases[] = {
      // Read as a cell head, this record's header would be column 5, row
      // 12, and the words behind it a style word and the value 19.
      {"the next record's header", qpwtest::rec::kInteger, Body().U16(5).U16(12).U16(3).I16(19).Zeros(8)},
      // The cell at column 12, row 7 holding 175.5, its length word lost.
      {"a body its length no longer counts", qpwtest::rec::kNumber, Body().U8(12).U8(0).U16(7).U16(8).F64(175.5)},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.Name);
    NotebookWriter w;
    w.RecordStated(k.Type, 0, k.Behind);
    const auto f = FetchAll(w);
    ASSERT_GE(f.size(), 2u);
    EXPECT_EQ(f[0].Result, FetchValue);
    EXPECT_EQ(f[0].At.Col, 0);
    EXPECT_EQ(f[0].At.Row, 0);
    EXPECT_EQ(f[0].Int, 0);
    EXPECT_EQ(f[0].Value, 0.0);
    EXPECT_EQ(f[1].At.Col, k.Behind.bytes()[4]) << "the second fetch reads the bytes behind the header as a record";
  }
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
    ASSERT_TRUE(SeriesPosition(p, 0, {r, 2, 1}, k));
    EXPECT_EQ(k, r - 5);
  }
  for (uint8_t c = 4; c <= 6; ++c) {
    ASSERT_TRUE(SeriesPosition(p, 1, {3, c, 1}, k));
    EXPECT_EQ(k, c - 4);
  }
  EXPECT_FALSE(SeriesPosition(p, 0, {10, 2, 1}, k));
  EXPECT_FALSE(SeriesPosition(p, 0, {5, 2, 0}, k));
  EXPECT_FALSE(SeriesPosition(p, 0, {5, 3, 1}, k));
  EXPECT_FALSE(SeriesPosition(p, 16, {5, 2, 1}, k));

  std::strcpy(p->Doc.TextBuf, "A rather long series name");
  CaptureLegendText(p, 0, 5, 2);  // not above the range
  EXPECT_STREQ(p->Section.Chart.LegendText[0], "");
  CaptureLegendText(p, 0, 4, 2);
  EXPECT_STREQ(p->Section.Chart.LegendText[0], "A rather long s");
  std::strcpy(p->Doc.TextBuf, "Other");
  CaptureLegendText(p, 0, 4, 2);  // only an empty text is filled
  EXPECT_STREQ(p->Section.Chart.LegendText[0], "A rather long s");
  CaptureLegendText(p, 1, 2, 7);  // right of the range
  EXPECT_STREQ(p->Section.Chart.LegendText[1], "");
  CaptureLegendText(p, 1, 2, 6);
  EXPECT_STREQ(p->Section.Chart.LegendText[1], "Other");
}

}  // namespace
