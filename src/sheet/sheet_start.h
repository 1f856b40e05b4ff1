// Starting a sheet section: header records, name, columns and the
// per-column position tables the cell reader works from.
#pragma once

#include <cstdint>

struct VwProc;

uint16_t SheetSectionStart(VwProc* p);
void ScanColumnStarts(VwProc* p);
int ColumnLetters(int16_t n, char* out);  // out holds at least 4 bytes
