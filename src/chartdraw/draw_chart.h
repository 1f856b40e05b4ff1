// Drawing a whole chart section as vector objects.
#pragma once

#include <cstdint>

#include "chartdraw/draw_ops.h"


uint16_t DrawChart(const DrawParts& p);
