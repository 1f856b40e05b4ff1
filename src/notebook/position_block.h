// The position block: the 32 bytes a host saves to come back to a reading
// position (VwGetData) and restores (VwSetData).  It says where the stream
// stands, which sheet, row and column is read and where that sheet's cells
// lie, and how many of the graphs the open scan found have been started.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qpwfilter/filter.h"

struct VwSaveData {
  uint32_t ResumePos;
  uint16_t CurRow;
  uint16_t CurCol;
  uint16_t LastCol;
  uint16_t RowCount;
  uint8_t SheetNum;
  // 1 when the current sheet's section start found no record 150: the sheet
  // end then ends the document.  Kept here, in a byte the layout leaves
  // free, so that a restored position ends the same way.
  uint8_t SheetFailed;
  uint8_t Pad[2];
  uint32_t CellAreaStart;
  uint32_t CellAreaEnd;
  uint32_t ChartDrawn;
  int16_t GraphCount;
  int16_t GraphsStarted;
};
static_assert(sizeof(VwSaveData) == VW_SAVEDATA_SIZE);
static_assert(offsetof(VwSaveData, SheetNum) == 12);
static_assert(offsetof(VwSaveData, GraphsStarted) == 30);
