// PLACEHOLDER: replaced by the sheet section start.
#include "sheet/sheet_start.h"

uint16_t SheetSectionStart(VwProc*) { return 0xFFFF; }
void ScanColumnStarts(VwProc*) {}
int ColumnLetters(int16_t, char* out) { out[0] = 0; return 0; }
