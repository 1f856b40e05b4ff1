// Notebooks with charts whose records are framed in every way a notebook
// may frame them: records 799 whose length words say anything, with up to
// three embedded pattern objects before the record 804; records 833 of 75
// bytes whatever their length words say, ahead of the graphs, inside a
// graph's records and as the active chart's container; record 717 holding
// its record 730.  Made from a seed, so that the same seed always gives
// the same notebook.  The plain twin of a notebook holds the same content
// with every length word telling the truth and no record 833, so that what
// a reader gives for both can be compared.
#pragma once

#include <cstdint>

#include "notebook_writer.h"

namespace qpwtest {

struct FramedNotebook {
  Bytes Data;
  Bytes Plain;     // the same sheets and charts, framed plainly
  int Sheets = 0;
  int Charts = 0;  // the graphs that become chart sections
};

FramedNotebook FramedChartNotebook(uint32_t seed);

}  // namespace qpwtest
