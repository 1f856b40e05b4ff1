// Delivering a sheet's cells row by row, and the sheet end.
#pragma once

#include <cstdint>

struct VwProc;

uint16_t ReadNextCell(VwProc* p);
uint16_t SheetEnd(VwProc* p);
void ApplyCellStyle(VwProc* p, uint16_t style);
