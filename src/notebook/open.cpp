// PLACEHOLDER: replaced by the notebook open scan.
#include "notebook/open.h"

#include "filter/vwproc.h"
#include "stream/memory.h"

uint16_t OpenNotebook(VwProc* p, uint16_t, void*) {
  p->Section.SectionKind = SECTION_SHEET;
  return VW_ERR_NOSHEET;
}

void ReleaseGraphTable(VwProc* p) {
  MemFree(p->Doc.GraphTable);
  p->Doc.GraphTable = nullptr;
  p->Doc.GraphTableHandle = nullptr;
}
