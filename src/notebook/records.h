// The record catalogue: every record type the module reads, and the layout
// of the record bodies that more than one part of the module reads (the
// cell records, the string result of a formula, the style records).  A
// record is a 16-bit type, a 16-bit body length and the body; every number
// in it is little-endian.
#pragma once

#include <cstdint>

#include "stream/framing.h"  // the header, the end of the data and the records framed their own way

// ---- Ahead of the first sheet: what the open scan acts on ------------------

inline constexpr uint16_t kRecVersion = 0;        // the first record: the version word (VW_VERSION_*)
inline constexpr uint16_t kVersionBodySize = 2;
inline constexpr uint16_t kRecProtected = 75;     // the notebook is password-protected
inline constexpr uint16_t kRecStyle = 206;        // a cell style (layout below)
inline constexpr uint16_t kRecFont = 207;         // word, attribute byte
inline constexpr uint16_t kRecCustomFormat = 230; // format number word, NUL-terminated format text
inline constexpr uint16_t kRecGraphName = 601;    // a graph's name, its first record

// ---- A sheet ----------------------------------------------------------------

inline constexpr uint16_t kRecBlank = 12;           // cell records 12..16: layout below
inline constexpr uint16_t kRecInteger = 13;
inline constexpr uint16_t kRecNumber = 14;
inline constexpr uint16_t kRecLabel = 15;
inline constexpr uint16_t kRecFormula = 16;
inline constexpr uint16_t kRecFormulaString = 51;   // a formula's string result, after its record 16
inline constexpr uint16_t kRecCellAreaEnd = 203;
inline constexpr uint16_t kRecSheetName = 204;      // NUL-terminated name
inline constexpr uint16_t kRecDefaultWidth = 212;   // signed stored width
inline constexpr uint16_t kRecColumnWidth = 216;    // column word, width word

// A sheet number and a column number are one byte each.
inline constexpr int kMaxSheets = 256;
inline constexpr int kMaxColumns = 256;

// ---- After the sheets: the graphs --------------------------------------------

// Records that end the sheets: the chart records that follow the last one.
inline bool IsEndOfSheets(uint16_t type) {
  switch (type) {
    case 401: case 403: case 404: case 405: case 406: case 407: case 409: case 412: case 414:
      return true;
    default:
      return false;
  }
}

inline constexpr uint16_t kRecCategoryRange = 703;  // range reference
inline constexpr uint16_t kRecLegendRange = 705;    // range reference
inline constexpr uint16_t kRecSeriesCount = 706;    // word
inline constexpr uint16_t kRecNextSeries = 708;     // no body, whatever its length word says
inline constexpr uint16_t kRecSeriesRange = 710;    // range reference
inline constexpr uint16_t kRecLegendText = 712;     // text
inline constexpr uint16_t kRecPropertyPatch = 715;  // a partial property sub-record
inline constexpr uint16_t kRecPropertyStream = 717; // holds an embedded record 730
inline constexpr uint16_t kRecChartProperties = 730; // the compressed chart image

// ---- Cell records 12..16 ---------------------------------------------------
//
// Body: column byte, sheet byte, row word (the place), style word (the
// style number in bits 3..14, 0 for none), then by type:
//   12 blank    nothing more
//   13 integer  a signed 16-bit word
//   14 number   an 8-byte IEEE double
//   15 label    a prefix byte (" right, ^ centre), the text and its zero
//   16 formula  the result as an 8-byte double (all exponent bits set: no
//               number; a string result then follows in a record 51), and
//               the formula itself
// Record 51: the cell's place and style word, a prefix byte, the text and
// its zero.

inline constexpr uint16_t kCellColAt = 0;
inline constexpr uint16_t kCellSheetAt = 1;
inline constexpr uint16_t kCellRowAt = 2;
inline constexpr uint16_t kCellStyleAt = 4;
inline constexpr uint16_t kCellValueAt = 6;
inline constexpr uint16_t kCellPlaceSize = kCellStyleAt;   // column, sheet, row
inline constexpr uint16_t kCellHeadSize = kCellValueAt;    // the place and the style word
inline constexpr uint16_t kFormulaStringHead = kCellHeadSize;  // before a record 51's prefix byte

inline bool IsCellRecord(uint16_t type) { return type >= kRecBlank && type <= kRecFormula; }

// Bytes of fixed fields a record of `type` holds: the head and the value
// (for a label, the prefix byte); 0 for a record that is no cell.
inline constexpr uint16_t CellFieldsSize(uint16_t type) {
  switch (type) {
    case kRecBlank: return kCellHeadSize;
    case kRecInteger: return kCellHeadSize + 2;
    case kRecNumber: return kCellHeadSize + 8;
    case kRecLabel: return kCellHeadSize + 1;
    case kRecFormula: return kCellHeadSize + 8;
    default: return 0;
  }
}

// Style number in bits 3..14 of a cell's style word; 0 means none.
inline uint16_t StyleNumberOf(uint16_t word) { return static_cast<uint16_t>((word & 0x7FF8u) >> 3); }

// ---- Style records 206 -------------------------------------------------------
//
// Body: number format byte (class in bits 4..6, code in bits 0..3),
// alignment code (bits 0..2), a word not used, font number (1..128).  The
// body is 8 bytes long, 12 in type 1429 and in some later type-1420 files;
// cells name a style by its place among the style records, from 1.

inline constexpr uint16_t kStyleFormatAt = 0;
inline constexpr uint16_t kStyleAlignAt = 1;
inline constexpr uint16_t kStyleFontAt = 4;
inline constexpr uint16_t kStyleBodySize = 8;
inline constexpr uint16_t kStyleBodySize1429 = 12;
