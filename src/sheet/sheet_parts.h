// What the sheet's section start and cell output work on: the stream, the
// position block, the sheet part, the style lookup, the output routines and
// the section kind, which the sheet end turns to charts when graphs follow
// the last sheet.  Built once per entry-point call by the caller.
#pragma once

#include <cstdint>

#include "notebook/position_block.h"
#include "notebook/style.h"
#include "sheet/sheet_state.h"
#include "stream/output.h"
#include "stream/stream.h"

struct SheetParts {
  StreamBuffer* Stream;
  VwSaveData* Save;
  SheetState* Sheet;
  StyleLookup Styles;
  const OutputRoutines* Out;
  uint16_t* SectionKind;
};
