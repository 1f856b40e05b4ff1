// Reading a chart's data: the next cell record of the data sheet with its
// value at the chart's scale, and the two range rules every chart body
// applies to the cells it reads (a cell's place in a series range, and a
// label above the range that names the series).  Chart setup scans the data
// for the axis scale with it, and every chart body draws from it.
#pragma once

#include <cstdint>

#include "chartdata/chart_state.h"
#include "notebook/cell_decode.h"
#include "stream/stream.h"

// FetchCell results.
inline constexpr uint16_t FetchValue = 0;  // a number: CellValue and CellValueInt
inline constexpr uint16_t FetchEnd = 1;    // no cell record: the scan is over
inline constexpr uint16_t FetchBlank = 2;  // a blank cell, or a formula with a text result
inline constexpr uint16_t FetchLabel = 3;  // a label: its text in Text

inline constexpr uint16_t kFetchTextMax = 17;  // of a label's text, no more is kept

// What the last fetch read; part of the working record, since the drawing
// steps that follow a fetch read it.
struct FetchedCell {
  double CellValue;      // the value × Pow10(ScaleExp)
  int32_t CellValueInt;  // the value truncated toward zero
  char Text[kFetchTextMax + 1];
};

// What the fetch and the range rules work on: the stream, the chart state,
// the fetched cell and where each sheet's cells start (kMaxSheets entries,
// filled by the sheet section starts).
struct ChartData {
  StreamBuffer* Stream;
  ChartState* Chart;
  FetchedCell* Cell;
  const uint32_t* SheetCellStart;
};

// Puts the stream on the first cell record of the chart's data sheet.
inline void StartDataScan(const ChartData& p) {
  const auto sheet = static_cast<uint8_t>(p.Chart->ChartSheet);
  StreamSeek(p.Stream, p.SheetCellStart[sheet], kSeekSet);
}

// Reads the record at the stream position and leaves the stream on the next
// one, where the stated length puts it even when the cell's fields reach
// past that length.  Sets CellValue and CellValueInt (for a formula result
// that is no number, its first 16 bits), both 0 for anything but
// FetchValue; a label's text (at most 17 characters and a zero) goes to
// Text.  A formula whose result is a text is taken together with the text
// record after it.
uint16_t FetchCell(const ChartData& p, CellPlace& at);

// Whether the cell lies in the range of series slot `slot` (0 to 15), and
// then its position k: down the range's first column, then down the next,
// in 16-bit arithmetic.
bool SeriesPosition(const ChartState& c, int16_t slot, const CellPlace& at, int16_t& k);

// After a FetchLabel: a label in the row just above the slot's range, within
// its columns, becomes the slot's legend text (15 characters at most) when
// that is still empty.  The sheet is not compared.
void CaptureLegendText(const ChartData& p, int16_t slot, int16_t row, uint8_t col);

// The scan of one series: fetches cells until one lies in slot `slot`'s
// range (true, with its place and position k) or the scan is over (false).
// Labels on the way are offered to CaptureLegendText for the slot.
bool NextSeriesCell(const ChartData& p, int16_t slot, CellPlace& at, int16_t& k);
