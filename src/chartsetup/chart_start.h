// Starting a chart section for the next recorded graph.
#pragma once

#include <cstdint>

struct VwProc;

uint16_t ChartSectionStart(VwProc* p);
