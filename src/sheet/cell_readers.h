// The readers of the cell records, one per type.  Each is entered with the
// stream after the cell's address and style word and reads the rest of the
// body through `body`, which the caller passes over to its end afterwards.
#pragma once

#include <cstdint>

struct VwProc;
struct RecordBody;

inline constexpr uint16_t kRecBlank = 12;
inline constexpr uint16_t kRecInteger = 13;
inline constexpr uint16_t kRecNumber = 14;
inline constexpr uint16_t kRecLabel = 15;
inline constexpr uint16_t kRecFormula = 16;
inline constexpr uint16_t kRecFormulaString = 51;

// Style number in bits 3..14 of a cell's style word; 0 means none.
inline uint16_t StyleNumberOf(uint16_t word) { return static_cast<uint16_t>((word & 0x7FF8u) >> 3); }

void EmitEmptyCell(VwProc* p);
void ReadIntegerCell(VwProc* p, RecordBody& body, uint16_t style);
void ReadNumberCell(VwProc* p, RecordBody& body, uint16_t style, bool deferred);
void ReadLabelCell(VwProc* p, RecordBody& body, uint16_t style);
// A formula whose result is a string continues in the record 51 after it;
// `body` then describes that record.
void ReadFormulaCell(VwProc* p, RecordBody& body, uint16_t style);
