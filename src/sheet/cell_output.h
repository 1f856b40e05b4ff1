// What a located cell record gives the host: the CellRec of an integer,
// number or empty cell, or a label's text in pieces.
#pragma once

#include <cstdint>

#include "sheet/sheet_parts.h"

// Sends an empty cell (the format fields of the cell before it stand).
void EmitEmptyCell(const SheetParts& p);

// Reads the record at the stream position, the place already read (its
// type and length in RecType and RecLen), delivers what it holds and leaves
// the stream after it.  True when the record is no cell but marks the end
// of the sheet.
bool DeliverCell(const SheetParts& p);
