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
  c.Cell = d.Sheet.Cell;
  c.TextCell = d.Sheet.TextCell;
  c.Font = d.Draw.Font;
  c.Pen = d.Draw.Pen;
  c.Brush = d.Draw.Brush;
  c.CurText = d.Draw.CurText;
  return 0;
}

extern "C" uint16_t VwStreamSeek(StreamBuffer* s, VwProc* p) {
  VwDocState& d = p->Doc;
  SheetState& sheet = d.Sheet;
  d.Stream = s;
  sheet.SheetEnded = 0;
  const CarriedRecords& c = p->Section.Carried;
  sheet.Cell = c.Cell;
  sheet.TextCell = c.TextCell;
  d.Draw.Font = c.Font;
  d.Draw.Pen = c.Pen;
  d.Draw.Brush = c.Brush;
  d.Draw.CurText = c.CurText;
  // A block saved without a tell carries no records: the sizes stand.
  sheet.Cell.Size = sizeof(CellRec);
  sheet.TextCell.Size = sizeof(TextCellRec);
  if (p->Section.SectionKind != SECTION_CHART && p->Save.SheetNum != sheet.LoadedSheet) {
    ClearColumnTables(sheet);
    StreamSeek(s, p->Save.CellAreaStart, kSeekSet);
    ScanColumnStarts(s, p->Save, sheet);  // the restored CellAreaEnd stands
    sheet.LoadedSheet = p->Save.SheetNum;
  }
  return StreamSeek(s, p->Save.ResumePos, kSeekSet);
}
