// Delivering a sheet's cells row by row, and the sheet end.
#pragma once

#include <cstdint>

#include "notebook/position_block.h"
#include "sheet/sheet_parts.h"
#include "sheet/sheet_state.h"

// Every open starts the sheet reading afresh: no sheet's tables loaded, no
// column delivered, the cell records' sizes set.
void ResetSheetReading(SheetState& d, VwSaveData& save);

// One read of a sheet section: asks the host which columns it wants and
// delivers cells until the host's answer to a cell break stops it or the
// sheet ends.
void ReadSheetCells(const SheetParts& p);

// Finds what follows the sheet and sends the section-ending break (3 when
// another section follows, else 2); returns the host's answer.
uint16_t SheetEnd(const SheetParts& p);
