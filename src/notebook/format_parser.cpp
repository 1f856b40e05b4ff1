// PLACEHOLDER: replaced by the custom number-format parser.
#include "notebook/format_parser.h"

void InitFieldOrderTable(VwProc*) {}
uint16_t ParseCustomFormat(VwProc*) { return 1; }
