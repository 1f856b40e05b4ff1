// The sheet end: after a sheet's last row, the records after its cell area
// tell what comes next, another sheet (its record 202), or the end of the
// sheets, after which the recorded graphs follow as chart sections.
#include "filter/soroutines.h"
#include "filter/vwproc.h"
#include "sheet/cells.h"
#include "stream/stream.h"

namespace {

constexpr uint16_t kRecSheetStart = 202;
constexpr uint16_t kEndOfData = 0xFFFF;

// Records that end the sheets (the chart records after them).
bool IsEndOfSheets(uint16_t type) {
  switch (type) {
    case 401: case 403: case 404: case 405: case 406: case 407: case 409: case 412: case 414:
      return true;
    default:
      return false;
  }
}

}  // namespace

uint16_t SheetEnd(VwProc* p) {
  VwDocState& d = p->Doc;
  VwSaveData& save = p->Save;
  StreamBuffer* s = d.Stream;
  d.SheetEnded = 1;
  // A sheet whose header could not be read has no cell area to go on from.
  if (d.SheetFailed) return SoBreak(p, BREAK_LAST_SECTION);
  StreamSeek(s, save.CellAreaEnd, kSeekSet);
  for (;;) {
    d.RecType = StreamGetWord(s);
    d.RecLen = StreamGetWord(s);
    if (d.RecType == kRecSheetStart) {
      StreamSeek(s, static_cast<uint32_t>(-4), kSeekCur);
      return SoBreak(p, BREAK_SECTION);
    }
    if (IsEndOfSheets(d.RecType) || d.RecType == kEndOfData) {
      if (save.GraphCount > save.GraphsStarted) {
        p->Section.SectionKind = SECTION_CHART;
        return SoBreak(p, BREAK_SECTION);
      }
      return SoBreak(p, BREAK_LAST_SECTION);
    }
    StreamSeek(s, d.RecLen, kSeekCur);
  }
}
