// The module's entry points: the routine table, information answers, the
// working record and its blocks, output-routine slots, and the dispatch of
// section starts and reads to the sheet and chart paths.
#include <cstdlib>
#include <cstring>

#include "chartdraw/draw_chart.h"
#include "chartsetup/chart_start.h"
#include "filter/parts.h"
#include "filter/position.h"
#include "filter/vwproc.h"
#include "notebook/open.h"
#include "sheet/cells.h"
#include "sheet/sheet_start.h"
#include "stream/output.h"
#include "stream/stream.h"

extern "C" {

// Entries go by fixed index and the rest of the table is left as the caller had it, so it needs
// room for the highest index written. The cast drops each signature: a caller has to cast an entry
// back to its real type before calling it.
void VwGetRtns(VwRoutine* table, uint16_t level) {
  table[VW_RTN_STREAMOPEN] = reinterpret_cast<VwRoutine>(&VwStreamOpen);
  table[VW_RTN_STREAMSECTION] = reinterpret_cast<VwRoutine>(&VwStreamSection);
  table[VW_RTN_STREAMREAD] = reinterpret_cast<VwRoutine>(&VwStreamRead);
  table[VW_RTN_STREAMTELL] = reinterpret_cast<VwRoutine>(&VwStreamTell);
  table[VW_RTN_STREAMSEEK] = reinterpret_cast<VwRoutine>(&VwStreamSeek);
  table[VW_RTN_GETINFO] = reinterpret_cast<VwRoutine>(&VwGetInfo);
  table[VW_RTN_GETDATA] = reinterpret_cast<VwRoutine>(&VwGetData);
  table[VW_RTN_SETDATA] = reinterpret_cast<VwRoutine>(&VwSetData);
  table[VW_RTN_LOCALUP] = reinterpret_cast<VwRoutine>(&VwLocalUp);
  table[VW_RTN_LOCALDOWN] = reinterpret_cast<VwRoutine>(&VwLocalDown);
  table[VW_RTN_ALLOCPROC] = reinterpret_cast<VwRoutine>(&VwAllocProc);
  table[VW_RTN_FREEPROC] = reinterpret_cast<VwRoutine>(&VwFreeProc);
  table[VW_RTN_SETUSER] = reinterpret_cast<VwRoutine>(&VwSetUser);
  table[VW_RTN_SETSORTN] = reinterpret_cast<VwRoutine>(&VwSetSoRtn);
  table[VW_RTN_STREAMCLOSE] = reinterpret_cast<VwRoutine>(&VwStreamClose);
  table[VW_RTN_GETSECTIONDATA] = reinterpret_cast<VwRoutine>(&VwGetSectionData);
  table[VW_RTN_SETSECTIONDATA] = reinterpret_cast<VwRoutine>(&VwSetSectionData);
  table[VW_RTN_STREAMREADRECORD] = reinterpret_cast<VwRoutine>(&VwStreamReadRecord);
  // At level 18 or below this entry is not written at all.
  if (level > 18) table[VW_RTN_DOSPECIAL] = reinterpret_cast<VwRoutine>(&VwDoSpecial);
}

// Copied bytewise, so the answer buffer needs no alignment, just two bytes.
static void PutWord(void* answer, uint16_t v) { std::memcpy(answer, &v, 2); }

// Returns 1 when the id is answered; an unknown id gives 0 and leaves the buffer untouched. The
// caller's buffer must suit the id: two bytes for a word, four for ids 7 and 12, twelve for id 8
// and nine for id 9, both with their NUL.
uint16_t VwGetInfo(void* answer, uint16_t id) {
  static const char kBuildDate[12] = __DATE__;  // "Mmm dd yyyy"
  static const char kBuildTime[9] = __TIME__;   // "hh:mm:ss"
  switch (id) {
    case 1: PutWord(answer, VW_SAVEDATA_SIZE); return 1;
    case 2: PutWord(answer, VW_SORTN_OFFSET); return 1;
    case 3: PutWord(answer, 63); return 1;
    case 4: PutWord(answer, 400); return 1;
    case 5: PutWord(answer, 440); return 1;
    case 6: PutWord(answer, 2); return 1;
    case 7: {
      const uint16_t ids[2] = {VW_FILETYPE_QPW, VW_FILETYPE_QPW6};
      std::memcpy(answer, ids, sizeof ids);
      return 1;
    }
    case 8: std::memcpy(answer, kBuildDate, sizeof kBuildDate); return 1;
    case 9: std::memcpy(answer, kBuildTime, sizeof kBuildTime); return 1;
    case 10: PutWord(answer, 0); return 1;
    case 11: PutWord(answer, VW_SECTIONDATA_SIZE); return 1;
    case 12: {
      const uint32_t magic = 0x12345678u;
      std::memcpy(answer, &magic, 4);
      return 1;
    }
    default: return 0;
  }
}

// The record starts all zero; null comes back when memory runs out.
VwProc* VwAllocProc(void) {
  // Not BlockAlloc: the record is larger than a 16-bit block.
  return static_cast<VwProc*>(std::calloc(1, sizeof(VwProc)));
}

// Frees the record alone. The graph table is released by VwStreamClose, which therefore has to run
// before this.
void VwFreeProc(VwProc* proc) { std::free(proc); }

// Resets the output routines too, so a host installs its own with VwSetSoRtn after this call.
void VwLocalUp(HostFile* file, StreamBuffer** stream, VwProc* proc) {
  *stream = StreamCreate(file);
  ResetOutputRoutines(proc->Out);
}

// Ends the stream and hands the host file back through `file`; the stream pointer is dead
// afterwards.
void VwLocalDown(StreamBuffer* stream, HostFile** file) { *file = StreamDestroy(stream); }

// Indexes count from 1 and those out of range are ignored. A null routine is stored as the no-op,
// so this never puts a null in a slot.
void VwSetSoRtn(int16_t index, VwRoutine routine, VwProc* proc) {
  if (index < 1 || index > SO_ROUTINE_COUNT) return;
  proc->Out.Routines[SoSlotOf(index)] = routine != nullptr ? routine : SoNoOpRoutine();
}

void VwSetUser(uint32_t user1, uint32_t user2, VwProc* proc) {
  proc->Out.User1 = user1;
  proc->Out.User2 = user2;
}

// To save a position, call VwStreamTell first, as it writes the resume position into this block
// and the carried records into the section block. To restore, set both blocks before VwStreamSeek,
// which reads them.
void VwGetData(void* dst32, VwProc* proc) { std::memcpy(dst32, &proc->Save, VW_SAVEDATA_SIZE); }
void VwSetData(const void* src32, VwProc* proc) { std::memcpy(&proc->Save, src32, VW_SAVEDATA_SIZE); }
void VwGetSectionData(void* dst, VwProc* proc) { std::memcpy(dst, &proc->Section, VW_SECTIONDATA_SIZE); }
// This also replaces SectionKind, which picks the sheet or chart path in VwStreamSection and
// VwStreamRead.
void VwSetSectionData(const void* src, VwProc* proc) {
  std::memcpy(&proc->Section, src, VW_SECTIONDATA_SIZE);
}

uint16_t VwStreamOpen(StreamBuffer* s, uint16_t fileTypeId, void* /*reserved*/, void* fileInfo,
                      VwProc* proc) {
  VwDocState& d = proc->Doc;
  d.Stream = s;
  // Reading starts on the sheet path until the section block says otherwise.
  proc->Section.SectionKind = SECTION_SHEET;
  ResetSheetReading(d.Sheet, proc->Save);
  return OpenNotebook(s, d.Notebook, proc->Styles, proc->Save, fileTypeId, fileInfo);
}

uint16_t VwStreamSection(StreamBuffer* s, VwProc* proc) {
  proc->Doc.Stream = s;
  // The kind goes out before anything the section start itself sends.
  SoSectionType(proc->Out, proc->Section.SectionKind);
  if (proc->Section.SectionKind == SECTION_CHART) {
    // Cleared for each chart section, or VwStreamRead would take the new chart as drawn and send
    // just its break.
    proc->Save.ChartDrawn = 0;
    ChartSectionStart(ChartSetupPartsOf(proc));
    const char* name = proc->Section.Chart.ChartName;
    if (name[0] != 0) SoSectionName(proc->Out, name);
    return 0;
  }
  // Kept, not returned at once: the date base goes out whatever the status is.
  const uint16_t status = SheetSectionStart(SheetPartsOf(proc));
  SoDateBase(proc->Out, 2415019u, 0);  // serial day 0 is 30 December 1899
  return status;
}

// A chart is drawn whole in one read, with no partial resume. A sheet is left to ReadSheetCells,
// and no break is sent from here for it.
uint16_t VwStreamRead(StreamBuffer* s, VwProc* proc) {
  proc->Doc.Stream = s;
  VwSaveData& save = proc->Save;
  if (proc->Section.SectionKind == SECTION_CHART) {
    uint16_t result = 0;
    if (save.ChartDrawn == 0) {
      result = DrawChart(DrawPartsOf(proc));
      // Set whatever DrawChart returned. After a nonzero result no break is sent, and the next
      // read skips the drawing and sends it.
      save.ChartDrawn = 1;
    }
    // With GraphCount 3 and GraphsStarted 2 another section follows; at 3 and 3 this was the last
    // one.
    if (result == 0) SoBreak(proc->Out, save.GraphCount > save.GraphsStarted ? BREAK_SECTION : BREAK_LAST_SECTION);
    return 0;
  }
  ReadSheetCells(SheetPartsOf(proc));
  return 0;
}

// The stream itself stays open here; VwLocalDown destroys it.
void VwStreamClose(StreamBuffer* /*s*/, VwProc* proc) { ReleaseGraphTable(proc->Doc.Notebook); }

uint16_t VwStreamReadRecord(StreamBuffer* /*s*/, VwProc* /*proc*/) { return 0; }
uint16_t VwDoSpecial(StreamBuffer* /*s*/, VwProc* /*proc*/) { return 0; }

}  // extern "C"
