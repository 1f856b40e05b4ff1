// What the chart section start works on: the chart data (stream, chart
// state, fetched cell, sheet starts), the position block (which graph is
// next), the notebook part (the graph table), the style lookup and the
// document's cell record that label cells are styled in (as the sheet
// styles its cells), the drawing font it gives its defaults, the buffer for
// a chart record's body, and the output routines.  Built once per
// entry-point call by the caller.
#pragma once

#include <cstdint>

#include "chartdata/fetch_cell.h"
#include "notebook/notebook_state.h"
#include "notebook/position_block.h"
#include "notebook/style.h"
#include "qpwfilter/filter.h"
#include "stream/output.h"

struct ChartSetupParts {
  ChartData Data;
  VwSaveData* Save;
  const NotebookState* Notebook;
  StyleLookup Styles;
  CellRec* Cell;
  FontDesc* Font;
  uint8_t* RecBuf;  // kChartRecBufSize bytes
  const OutputRoutines* Out;
};
