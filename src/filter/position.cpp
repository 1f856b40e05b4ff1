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
  const VwDocState& d = p->Doc;
  CarriedRecords& c = p->Section.Carried;
  c.Cell = d.Cell;
  c.TextCell = d.TextCell;
  c.Font = d.Font;
  c.Pen = d.Pen;
  c.Brush = d.Brush;
  c.CurText = d.CurText;
  return 0;
}

extern "C" uint16_t VwStreamSeek(StreamBuffer* s, VwProc* p) {
  VwDocState& d = p->Doc;
  d.Stream = s;
  d.SheetEnded = 0;
  const CarriedRecords& c = p->Section.Carried;
  d.Cell = c.Cell;
  d.TextCell = c.TextCell;
  d.Font = c.Font;
  d.Pen = c.Pen;
  d.Brush = c.Brush;
  d.CurText = c.CurText;
  // A block saved without a tell carries no records: the sizes stand.
  d.Cell.Size = sizeof(CellRec);
  d.TextCell.Size = sizeof(TextCellRec);
  if (p->Section.SectionKind != SECTION_CHART && p->Save.SheetNum != d.LoadedSheet) {
    ClearColumnTables(p);
    StreamSeek(s, p->Save.CellAreaStart, kSeekSet);
    ScanColumnStarts(p);  // the restored CellAreaEnd stands
    d.LoadedSheet = p->Save.SheetNum;
  }
  return StreamSeek(s, p->Save.ResumePos, kSeekSet);
}
