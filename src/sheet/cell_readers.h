// The readers of the cell records, one per type.  Each is entered with the
// stream after the cell's address and style word and reads the rest of the
// body through `body`, which the caller passes over to its end afterwards.
#pragma once

#include <cstdint>

#include "notebook/records.h"
#include "sheet/sheet_parts.h"
#include "stream/record_body.h"

void EmitEmptyCell(const SheetParts& p);
void ReadIntegerCell(const SheetParts& p, RecordBody& body, uint16_t style);
void ReadNumberCell(const SheetParts& p, RecordBody& body, uint16_t style, bool deferred);
void ReadLabelCell(const SheetParts& p, RecordBody& body, uint16_t style);
// A formula whose result is a string continues in the record 51 after it;
// `body` then describes that record.
void ReadFormulaCell(const SheetParts& p, RecordBody& body, uint16_t style);
