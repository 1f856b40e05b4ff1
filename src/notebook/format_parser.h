// The custom number-format parser (record 230 bodies).
#pragma once

#include <cstdint>

struct VwProc;

void InitFieldOrderTable(VwProc* p);
// 1 when the table is full (nothing read), 0 after consuming the body up to
// and including its NUL.
uint16_t ParseCustomFormat(VwProc* p);
