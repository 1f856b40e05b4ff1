// The cell loop reads most cells straight from the window that holds them
// and falls back to the field-by-field fetches for a record the window does
// not hold whole.  Which of the two reads a cell depends only on where the
// windows happen to end, so a host whose reads come back short (every
// window then ends early, and nearly every record straddles one) must see
// exactly the events of a host that serves whole reads.  The sheet holds
// the records where the two readers could part: labels of every length
// around the word, window and piece sizes, with and without their NUL,
// records longer than their fields, formulas with a string result or one
// that is no number, time formats, blanks, missing cells and records too
// short for their fields.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "notebook_writer.h"
#include "trace_drive.h"

namespace {

using qpwtest::Body;
using qpwtest::Bytes;
using qpwtest::DrivePlan;
using qpwtest::DriveResult;
using qpwtest::NotebookWriter;
namespace rec = qpwtest::rec;

constexpr uint16_t kRows = 160;
constexpr uint8_t kCols = 6;

Bytes Place(uint8_t col, uint16_t row, uint16_t style) {
  return Body().U8(col).U8(0).U16(row).U16(NotebookWriter::StyleWord(style)).bytes();
}

// One cell of the mix; the kind turns with the row and the column.
void Cell(NotebookWriter& w, uint8_t col, uint16_t row) {
  const uint16_t style = static_cast<uint16_t>((row + col) % 4);  // 0: none; 3 is a time format
  static const size_t kLengths[] = {0, 1, 7, 8, 9, 31, 32, 33, 126, 127, 128, 129, 200, 255, 256, 257, 300};
  const std::string text(kLengths[(row / 7 + col) % std::size(kLengths)], static_cast<char>('a' + row % 26));
  switch ((row * 7 + col * 3) % 13) {
    case 0: w.Number(col, row, row * 1.25 + 0.5, style); break;
    case 1: w.Integer(col, row, static_cast<int16_t>(row * 37 - 3000), style); break;
    case 2: w.Label(col, row, text, "'\"^\\"[row % 4], style); break;
    case 3: w.Label(col, row, text, 0, style); break;  // no prefix
    case 4:  // no NUL: the text runs to the body's end
      w.Record(rec::kLabel, Body().Raw(Place(col, row, style)).U8('\'').Text(text).bytes());
      break;
    case 5:  // a NUL inside, then bytes that are no text
      w.Record(rec::kLabel, Body().Raw(Place(col, row, style)).U8('^').Cstr(text).Text("junk").bytes());
      break;
    case 6:  // fields followed by bytes the cell does not use
      w.Record(rec::kNumber, Body().Raw(Place(col, row, style)).F64(row + 0.75).Zeros(row % 5).bytes());
      break;
    case 7:
      w.Record(rec::kInteger, Body().Raw(Place(col, row, style)).I16(static_cast<int16_t>(-row)).Zeros(3).bytes());
      break;
    case 8:
      w.FormulaRaw(col, row, NotebookWriter::StringResultMarker(), style);
      w.FormulaString(text, '"');
      break;
    case 9:  // a result that is no number, with no string after it
      w.FormulaRaw(col, row, {0x2A, 0x00, 0, 0, 0, 0, 0xF0, 0x7F}, style);
      break;
    case 10: w.Formula(col, row, row / 3.0 + 1.5, 3); break;  // past a whole day, in a time format
    case 11: w.Blank(col, row, style); break;
    default:
      if (row % 2 == 0) break;  // a missing cell
      // Too short for a number's fields.
      w.Record(rec::kNumber, Body().Raw(Place(col, row, style)).U16(0xBEEF).bytes());
      break;
  }
}

Bytes MixedSheet() {
  NotebookWriter w;
  w.Version();
  w.Font(0x01);
  w.Style(0x12, 1, 1);   // fixed, 2 places, left
  w.Style(0x00, 3, 0);   // general, right
  w.Style(0x0B, 2, 1);   // a time of day, centred
  w.SheetStart(0).SheetName("Mixed").Extent({{kCols - 1, kRows - 1}});
  for (uint8_t col = 0; col < kCols; ++col)
    for (uint16_t row = 0; row < kRows; ++row) Cell(w, col, row);
  w.CellAreaEnd().EndOfSheets().EndOfFile();
  return w.data;
}

TEST(HeldCells, ReadsThatComeBackShortGiveTheEventsOfWholeReads) {
  const Bytes nb = MixedSheet();
  ASSERT_GT(nb.size(), 4u * 2048u);  // several windows a column
  struct Case {
    const char* Name;
    uint32_t Chunk;
    uint32_t ReplayEvery;
  };
  for (const Case c : {Case{"one read", 0, 0}, Case{"a read per cell", 1, 0}, Case{"reads of 5, replayed", 5, 2}}) {
    SCOPED_TRACE(c.Name);
    DrivePlan whole;
    whole.Chunk = c.Chunk;
    whole.ReplayEvery = c.ReplayEvery;
    const DriveResult expected = qpwtest::DriveDocument(nb, whole);
    ASSERT_TRUE(expected.Finished);
    ASSERT_GT(expected.Events.size(), static_cast<size_t>(kCols) * kRows);
    EXPECT_LT(expected.ReplayMismatchAt, 0);
    for (const uint32_t cap : {5u, 23u, 61u, 700u}) {
      SCOPED_TRACE("reads capped at " + std::to_string(cap));
      DrivePlan capped = whole;
      capped.ReadCap = cap;
      const DriveResult got = qpwtest::DriveDocument(nb, capped);
      EXPECT_TRUE(got.Finished);
      EXPECT_EQ(got.SavedPositions, expected.SavedPositions);
      ASSERT_EQ(got.Events.size(), expected.Events.size());
      for (size_t i = 0; i < got.Events.size(); ++i)
        ASSERT_EQ(qpwtest::EventText(got.Events[i]), qpwtest::EventText(expected.Events[i])) << "event " << i;
    }
  }
}

}  // namespace
