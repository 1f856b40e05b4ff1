// The parts of the working record each layer below works on, gathered
// once per entry-point call: lower layers never see VwProc itself.
#pragma once

#include "chartdata/fetch_cell.h"
#include "chartdraw/draw_ops.h"
#include "chartsetup/setup_parts.h"
#include "filter/vwproc.h"
#include "notebook/style.h"
#include "sheet/sheet_parts.h"

inline StyleLookup StyleLookupOf(VwProc* p) { return StyleLookup{p->Doc.Stream, &p->Doc.Notebook, &p->Styles}; }

inline ChartData ChartDataOf(VwProc* p) {
  return ChartData{p->Doc.Stream, &p->Section.Chart, &p->Doc.ChartCell, p->Doc.Sheet.SheetCellStart};
}

inline SheetParts SheetPartsOf(VwProc* p) {
  return SheetParts{p->Doc.Stream, &p->Save, &p->Doc.Sheet, StyleLookupOf(p), &p->Out, &p->Section.SectionKind};
}

inline ChartSetupParts ChartSetupPartsOf(VwProc* p) {
  VwDocState& d = p->Doc;
  return ChartSetupParts{ChartDataOf(p), &p->Save,      &d.Notebook,   StyleLookupOf(p),
                         &d.Sheet.Cell,  &d.Draw.Font, d.ChartRecBuf, &p->Out};
}

inline DrawParts DrawPartsOf(VwProc* p) { return DrawParts{ChartDataOf(p), &p->Doc.Draw, &p->Out}; }
