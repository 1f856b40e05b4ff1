// The cell decoder: the one reader of the cell records (12..16) and of the
// string record (51) that follows a formula whose result is a string.  It
// turns a record's fixed fields into a plain record of what the cell holds
// and leaves a label's text where it starts.  Every read goes through a
// RecordBody the caller opened, so the caller alone decides how far a body
// reaches (its stated length, or as far as the fields go) and what a cell
// means to it: the sheet's cell output, the chart's data fetch and the
// chart's label scan each keep their own rules.  The steps are separate
// because the callers look a cell's style up at different points between
// them, and a lookup moves the stream.
#pragma once

#include <cstdint>

#include "notebook/records.h"
#include "stream/le_read.h"
#include "stream/numeric.h"
#include "stream/record_body.h"
#include "stream/stream.h"

// Where a cell lies.
struct CellPlace {
  int16_t Row;
  uint8_t Col;
  uint8_t Sheet;
};

// What a cell record holds.  The value fields that the type does not have
// stay 0.
struct CellFields {
  uint16_t Type;  // the record type; a type outside 12..16 is no cell
  uint16_t Len;   // the stated body length
  CellPlace Place;
  uint16_t Style;   // the style number, 0 for none
  int16_t Integer;  // record 13's value
  uint8_t Raw[8];   // record 14's number or record 16's result, as stored
  double Number;    // Raw as a double
  bool NoNumber;    // record 16's result is no number (all exponent bits set)
  uint16_t Low16;   // the first 16 bits of Raw: what a formula result that is no number stands for
  uint8_t Prefix;   // record 15's (or 51's) prefix byte; the text follows it
};

inline CellFields CellFieldsOf(uint16_t type, uint16_t len) {
  CellFields c{};
  c.Type = type;
  c.Len = len;
  return c;
}

// The stated length is shorter than the type's fixed fields
// (CellFieldsSize): read within that length, the missing bytes come as 0.
inline bool FieldsCut(const CellFields& c) { return c.Len < CellFieldsSize(c.Type); }

// The place from a cell body's first four bytes.
inline CellPlace CellPlaceOf(const uint8_t* place) {
  static_assert(kCellColAt == 0 && kCellSheetAt == 1 && kCellRowAt == 2 && kCellPlaceSize == 4);
  return CellPlace{static_cast<int16_t>(place[kCellRowAt] | (place[kCellRowAt + 1] << 8)), place[kCellColAt],
                   place[kCellSheetAt]};
}

inline CellPlace ReadCellPlace(RecordBody& body) {
  uint8_t place[kCellPlaceSize];
  BodyBytes(body, place, kCellPlaceSize);
  return CellPlaceOf(place);
}

// The style word, after the place.
inline void ReadCellStyle(RecordBody& body, CellFields& c) { c.Style = StyleNumberOf(BodyWord(body)); }

// The value after the style word: an integer, the 8 bytes of a number or
// formula result, or a label's prefix byte (its text then starts at the
// body's position).  Reads nothing for a blank cell or a record that is no
// cell.
inline void ReadCellValue(RecordBody& body, CellFields& c) {
  switch (c.Type) {
    case kRecInteger:
      c.Integer = static_cast<int16_t>(BodyWord(body));
      break;
    case kRecNumber:
    case kRecFormula:
      BodyBytes(body, c.Raw, sizeof c.Raw);
      c.Number = LeF64(c.Raw, 0);
      c.Low16 = Le16(c.Raw, 0);
      c.NoNumber = c.Type == kRecFormula && IsNotFinite(c.Raw);
      break;
    case kRecLabel:
      c.Prefix = BodyByte(body);
      break;
    default:
      break;
  }
}

// After a formula whose result is no number, with the stream after its
// record: when the next record is a 51, opens `text` on its body and reads
// up to its prefix byte (true); otherwise leaves the stream where it was
// (false).
bool OpenFormulaString(StreamBuffer* s, RecordBody& text, uint8_t& prefix);

// One piece of label text into `out`: up to `max` bytes, ending early at a
// NUL (consumed, not stored) or at the end of the body or of the data.
// Returns the count; `complete` tells whether the text ends with it (a
// body without a NUL is all text).
uint16_t ReadCellText(RecordBody& body, char* out, uint16_t max, bool& complete);
