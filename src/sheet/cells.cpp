// PLACEHOLDER: replaced by the cell reader.
#include "sheet/cells.h"

#include "filter/soroutines.h"

uint16_t ReadNextCell(VwProc* p) { return SoBreak(p, BREAK_LAST_SECTION) | 1u; }
uint16_t SheetEnd(VwProc* p) { return SoBreak(p, BREAK_LAST_SECTION); }
void ApplyCellStyle(VwProc*, uint16_t) {}
