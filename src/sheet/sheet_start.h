// Starting a sheet section: header records, name, columns and the
// per-column position tables the cell reader works from.
#pragma once

#include <cstdint>

#include "notebook/position_block.h"
#include "sheet/sheet_parts.h"
#include "sheet/sheet_state.h"
#include "stream/stream.h"

// Reads the sheet's header from the stream (standing on its record 202),
// announces name and columns, builds the column tables and leaves the
// stream at the start of the cell area.  0, or 0xFFFF when the data ended
// before the record 150 that closes the header.
uint16_t SheetSectionStart(const SheetParts& p);

// Empties ColFirstCell and the ColHint positions of every column; their
// hint rows become 0xFFFF, a row no sheet delivers.
void ClearColumnTables(SheetState& d);

// From the stream position (the start of a cell area), notes the first
// cell record of each column up to the sheet's LastCol in ColFirstCell;
// returns the offset of the record at which the scan stopped.  The kept
// windows of the columns' stretches start empty with the new tables.
uint32_t ScanColumnStarts(StreamBuffer* s, const VwSaveData& save, SheetState& d);

// Column n's letters (A..Z, AA.., IV for 255) with a NUL; returns their
// count.  A negative n gives the empty text.  `out` holds at least 5 bytes.
int ColumnLetters(int16_t n, char* out);
