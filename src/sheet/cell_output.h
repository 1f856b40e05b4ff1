// What a cell record gives the host: the CellRec of an integer, number or
// empty cell, or a label's text in pieces.  The cell loop decodes the
// record's fixed fields and calls the one for its type; the body is then
// at the text (a label) or after the value.
#pragma once

#include <cstdint>

#include "notebook/cell_decode.h"
#include "sheet/sheet_parts.h"
#include "stream/record_body.h"

// An empty cell: the format fields of the cell before it stand.
void EmitEmptyCell(const SheetParts& p);

void DeliverInteger(const SheetParts& p, int32_t v, uint16_t style);
void DeliverNumber(const SheetParts& p, const CellFields& cell);

// The label text after the prefix, in pieces of up to 128 bytes.
void DeliverLabel(const SheetParts& p, RecordBody& body, uint16_t style, uint8_t prefix);

// A formula's stored result: a number, or for one that is no number the
// string of the record 51 after it (which `body` then describes), or else
// its first 16 bits as an integer.
void DeliverFormula(const SheetParts& p, RecordBody& body, const CellFields& cell);
