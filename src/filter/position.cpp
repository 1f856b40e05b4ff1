// Saving and resuming a reading position.  The host keeps the two blocks;
// the column tables of the sheet being read are not in them, so a resume
// into another sheet than the one whose tables are loaded rebuilds them
// from that sheet's cell area.
#include "filter/position.h"

#include "filter/vwproc.h"
#include "sheet/sheet_start.h"
#include "stream/stream.h"

extern "C" uint16_t VwStreamTell(StreamBuffer* s, VwProc* p) {
  p->Save.ResumePos = StreamTell(s);
  return 0;
}

extern "C" uint16_t VwStreamSeek(StreamBuffer* s, VwProc* p) {
  VwDocState& d = p->Doc;
  d.Stream = s;
  // The restored blocks describe a started section, not a failed one.
  d.SheetFailed = 0;
  d.SheetEnded = 0;
  if (p->Section.SectionKind != SECTION_CHART && p->Save.SheetNum != d.LoadedSheet) {
    ClearColumnTables(p);
    StreamSeek(s, p->Save.CellAreaStart, kSeekSet);
    ScanColumnStarts(p);  // the restored CellAreaEnd stands
    d.LoadedSheet = p->Save.SheetNum;
  }
  return StreamSeek(s, p->Save.ResumePos, kSeekSet);
}
