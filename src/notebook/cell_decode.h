// The cell decoder: the one reader of the cell records (12..16) and of the
// string record (51) that follows a formula whose result is a string.  It
// turns a record's fixed fields into a plain record of what the cell holds
// and leaves a label's text where it starts.
//
// Its core decodes the fields from their bytes; the readers on top take
// the bytes through a RecordBody, never past the stated length (a field
// that length cuts off comes as 0).  A caller with other rules for where
// the bytes come from (the chart's fetch reads a cell's fields whole, past
// a too-short length) reads them itself and hands them to the core.  The
// reading steps are separate because the callers look a cell's style up at
// different points between them, and a lookup moves the stream.
#pragma once

#include <cstdint>
#include <cstring>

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
  uint16_t Low16;   // record 16's first 16 bits: what a result that is no number stands for
  uint8_t Prefix;   // record 15's (or 51's) prefix byte; the text follows it
};

// Field by field: an aggregate's zeroing becomes a string store, which
// costs more than the cell's whole decoding.
inline CellFields CellFieldsOf(uint16_t type, uint16_t len) {
  CellFields c;
  c.Type = type;
  c.Len = len;
  c.Place = CellPlace{0, 0, 0};
  c.Style = 0;
  c.Integer = 0;
  std::memset(c.Raw, 0, sizeof c.Raw);
  c.Number = 0;
  c.NoNumber = false;
  c.Low16 = 0;
  c.Prefix = 0;
  return c;
}

// The stated length is shorter than the type's fixed fields
// (CellFieldsSize): read within that length, the missing bytes come as 0.
inline bool FieldsCut(const CellFields& c) { return c.Len < CellFieldsSize(c.Type); }

// ---- The fields from their bytes ------------------------------------------

// The place from a cell body's first four bytes.
inline CellPlace CellPlaceOf(const uint8_t* place) {
  static_assert(kCellColAt == 0 && kCellSheetAt == 1 && kCellRowAt == 2 && kCellPlaceSize == 4);
  return CellPlace{static_cast<int16_t>(place[kCellRowAt] | (place[kCellRowAt + 1] << 8)), place[kCellColAt],
                   place[kCellSheetAt]};
}

// The value from the bytes after the style word (in Raw for a number or a
// formula result): record 13's two bytes, record 14's eight, record 16's
// eight, record 15's prefix byte.
inline void DecodeCellInteger(const uint8_t* value, CellFields& c) {
  c.Integer = static_cast<int16_t>(Le16(value, 0));
}
inline void DecodeCellNumber(CellFields& c) { c.Number = LeF64(c.Raw, 0); }
inline void DecodeCellResult(CellFields& c) {
  c.Number = LeF64(c.Raw, 0);
  c.NoNumber = IsNotFinite(c.Raw);
  c.Low16 = Le16(c.Raw, 0);
}
inline void DecodeCellPrefix(const uint8_t* value, CellFields& c) { c.Prefix = value[0]; }

// ---- Reading within a record body ------------------------------------------

inline CellPlace ReadCellPlace(RecordBody& body) {
  uint8_t place[kCellPlaceSize];
  BodyBytes(body, place, kCellPlaceSize);
  return CellPlaceOf(place);
}

// The style word, after the place.
inline void ReadCellStyle(RecordBody& body, CellFields& c) { c.Style = StyleNumberOf(BodyWord(body)); }

// The value after the style word (a label's text then starts at the body's
// position).  Reads nothing for a blank cell or a record that is no cell.
inline void ReadCellValue(RecordBody& body, CellFields& c) {
  switch (c.Type) {
    case kRecInteger: {
      uint8_t v[2];
      BodyBytes(body, v, sizeof v);
      DecodeCellInteger(v, c);
      break;
    }
    case kRecNumber:
      BodyBytes(body, c.Raw, sizeof c.Raw);
      DecodeCellNumber(c);
      break;
    case kRecFormula:
      BodyBytes(body, c.Raw, sizeof c.Raw);
      DecodeCellResult(c);
      break;
    case kRecLabel: {
      const uint8_t prefix = BodyByte(body);
      DecodeCellPrefix(&prefix, c);
      break;
    }
    default:
      break;
  }
}

// After a formula whose result is no number, with the stream after its
// record: when the next record is a 51, opens `text` on its body and reads
// up to its prefix byte (true); otherwise leaves the stream where it was
// (false).
bool OpenFormulaString(StreamBuffer* s, RecordBody& text, uint8_t& prefix);

// A text that the window holds whole and that fits one piece of `max`
// bytes is handed over where it lies: points `text` at it, consumes it as
// ReadCellText would and returns its length up to the NUL or the body's
// end, the text then complete.  Otherwise sets `text` to null and consumes
// nothing.
inline uint16_t TextInWindow(RecordBody& body, uint16_t max, const char*& text) {
  text = nullptr;
  if (body.Used >= body.Len || body.DataEnded) return 0;
  const uint16_t rest = static_cast<uint16_t>(body.Len - body.Used);
  if (rest > max || BodyWindowLeft(body) < rest) return 0;
  const uint8_t* from = body.Stream->Cursor;
  const auto* nul = static_cast<const uint8_t*>(std::memchr(from, 0, rest));
  const uint16_t count = nul != nullptr ? static_cast<uint16_t>(nul - from) : rest;
  BodyTake(body, nul != nullptr ? static_cast<uint16_t>(count + 1u) : rest);
  text = reinterpret_cast<const char*>(from);
  return count;
}

// One piece of label text into `out`: up to `max` bytes, ending early at a
// NUL (consumed, not stored) or at the end of the body or of the data.
// Returns the count; `complete` tells whether the text ends with it (a
// body without a NUL is all text).
uint16_t ReadCellText(RecordBody& body, char* out, uint16_t max, bool& complete);
