// Chart drawing.  The chart bodies are not built yet: a chart section is
// announced with its palette and header and closes without objects.
#include "chartdraw/draw_chart.h"

uint16_t DrawChart(VwProc* /*p*/) { return 0; }
