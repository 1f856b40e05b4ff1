// Reading a chart's data: the next cell record of the data sheet with its
// value at the chart's scale, and the two range rules every chart body
// applies to the cells it reads (a cell's place in a series range, and a
// label above the range that names the series).
#pragma once

#include <cstdint>

#include "notebook/cell_decode.h"

struct VwProc;

// FetchCell results.
inline constexpr uint16_t FetchValue = 0;  // a number: CellValue and CellValueInt
inline constexpr uint16_t FetchEnd = 1;    // no cell record: the scan is over
inline constexpr uint16_t FetchBlank = 2;  // a blank cell, or a formula with a text result
inline constexpr uint16_t FetchLabel = 3;  // a label: its text in TextBuf

// Reads the record at the stream position and leaves the stream on the next
// one, where the stated length puts it even when the cell's fields reach
// past that length.  Sets CellValue (the value × Pow10(ScaleExp)) and
// CellValueInt (the value truncated toward zero; the first 16 bits of a
// formula result that is no number), both 0 for anything but FetchValue; a
// label's text (at most 17 characters and a zero) goes to TextBuf.  A formula whose result is a
// text is taken together with the text record after it.
uint16_t FetchCell(VwProc* p, CellPlace& at);

// Whether the cell lies in the range of series slot `slot` (0 to 15), and
// then its position k: down the range's first column, then down the next,
// in 16-bit arithmetic.
bool SeriesPosition(const VwProc* p, int16_t slot, const CellPlace& at, int16_t& k);

// After a FetchLabel: a label in the row just above the slot's range, within
// its columns, becomes the slot's legend text (15 characters at most) when
// that is still empty.  The sheet is not compared.
void CaptureLegendText(VwProc* p, int16_t slot, int16_t row, uint8_t col);

// The scan of one series: fetches cells until one lies in slot `slot`'s
// range (true, with its place and position k) or the scan is over (false).
// Labels on the way are offered to CaptureLegendText for the slot.
bool NextSeriesCell(VwProc* p, int16_t slot, CellPlace& at, int16_t& k);
