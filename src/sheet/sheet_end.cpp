// The sheet end: after a sheet's last row, the records after its cell area
// tell what comes next, another sheet (its record 202), or the end of the
// sheets, after which the recorded graphs follow as chart sections.
#include "notebook/records.h"
#include "sheet/cells.h"
#include "stream/output.h"
#include "stream/stream.h"

uint16_t SheetEnd(const SheetParts& p) {
  SheetState& d = *p.Sheet;
  VwSaveData& save = *p.Save;
  StreamBuffer* s = p.Stream;
  d.SheetEnded = 1;
  // A sheet whose header could not be read has no cell area to go on from.
  if (save.SheetFailed) return SoBreak(*p.Out, BREAK_LAST_SECTION);
  StreamSeek(s, save.CellAreaEnd, kSeekSet);
  for (;;) {
    d.RecType = StreamGetWord(s);
    d.RecLen = StreamGetWord(s);
    if (d.RecType == kRecSheetStart) {
      StreamSeek(s, static_cast<uint32_t>(-4), kSeekCur);
      return SoBreak(*p.Out, BREAK_SECTION);
    }
    if (IsEndOfSheets(d.RecType) || d.RecType == kRecEndOfData) {
      if (save.GraphCount > save.GraphsStarted) {
        *p.SectionKind = SECTION_CHART;
        return SoBreak(*p.Out, BREAK_SECTION);
      }
      return SoBreak(*p.Out, BREAK_LAST_SECTION);
    }
    StreamSeek(s, d.RecLen, kSeekCur);
  }
}
