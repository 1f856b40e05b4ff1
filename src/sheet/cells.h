// Delivering a sheet's cells row by row and the sheet end; the style lookup
// that gives each cell its format, alignment and font is in notebook/style.h.
#pragma once

#include <cstdint>

struct VwProc;

// Delivers the cell at (CurRow, CurCol), moves on and sends SoBreak(4).
// Returns the host's answer to the last break sent (0: go on); when that
// was the sheet's closing break, Doc.SheetEnded is set.
uint16_t ReadNextCell(VwProc* p);

// Finds what follows the sheet and sends the section-ending break (3 when
// another section follows, else 2); returns the host's answer.
uint16_t SheetEnd(VwProc* p);
