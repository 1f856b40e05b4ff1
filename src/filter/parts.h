// The parts of the working record each layer below works on, gathered
// once per entry-point call: lower layers never see VwProc itself.
#pragma once

#include "filter/vwproc.h"
#include "notebook/style.h"
#include "sheet/sheet_parts.h"

inline StyleLookup StyleLookupOf(VwProc* p) { return StyleLookup{p->Doc.Stream, &p->Doc.Notebook, &p->Styles}; }

inline SheetParts SheetPartsOf(VwProc* p) {
  return SheetParts{p->Doc.Stream, &p->Save, &p->Doc.Sheet, StyleLookupOf(p), &p->Out, &p->Section.SectionKind};
}
