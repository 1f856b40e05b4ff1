// Drawing a whole chart section as vector objects.
#pragma once

#include <cstdint>

struct VwProc;

uint16_t DrawChart(VwProc* p);
