// The sheet part of the working record: the columns the host asked for,
// where each column's cells lie in the sheet being read, where every
// started sheet's cells begin, and the cell records handed to the host.
// Not part of the saved blocks: a restored position rebuilds the column
// tables from the sheet's cell area.
#pragma once

#include <cstdint>

#include "notebook/records.h"
#include "qpwfilter/filter.h"

inline constexpr uint16_t kNoSheetLoaded = 0xFFFF;  // no sheet number is above 255
inline constexpr uint16_t kTextPieceSize = 128;     // a label goes to the host in pieces of this many bytes

struct SheetState {
  uint16_t ReqFirstCol;
  uint16_t ReqLastCol;
  uint16_t DeliverLastCol;
  uint16_t RecType;
  uint16_t RecLen;
  uint16_t LoadedSheet;  // the sheet whose column tables are loaded
  uint8_t SheetEnded;    // set by the cell reader when the sheet is done
  uint32_t ColFirstCell[kMaxColumns];
  uint32_t ColHintPos[kMaxColumns];
  uint16_t ColHintRow[kMaxColumns];
  uint32_t SheetCellStart[kMaxSheets];  // the chart sections read their data from here
  // The cell records keep their fields from one cell to the next (an empty
  // cell goes out with the format fields of the cell before it).
  CellRec Cell;
  TextCellRec TextCell;
  char TextBuf[kTextPieceSize];
};
