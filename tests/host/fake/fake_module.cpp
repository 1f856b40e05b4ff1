// A stand-in filter module for the host tests: it misbehaves on purpose in
// the ways a damaged or foreign module could (an incomplete entry table,
// wrong fixed sizes, a section that never ends, reads that deliver
// nothing, callbacks with the wrong user words), chosen by the environment
// variable QPWFAKE_MODE at each call.  Mode "chart" behaves: one sheet of
// one cell, then one chart section, as the real module orders them.
#include <cstdlib>
#include <cstring>

#include "qpwfilter/filter.h"

namespace {

// Answers the host from one FakeProc block, which the host holds as a VwProc: its callbacks, two
// user words, and the save and section bytes it can copy out and in. VwLocalUp resets the callback
// table, so it has to run before VwSetSoRtn, and both before a section or read call. VwStreamOpen
// sets the first section byte to sheet, and VwStreamSection and VwStreamRead branch on that byte.
// In chart mode the first read switches it to chart, so the next section and read calls deliver
// the drawing.
struct FakeProc {
  VwRoutine routines[SO_ROUTINE_COUNT + 1];
  uint32_t user1, user2;
  uint8_t save[VW_SAVEDATA_SIZE];
  uint8_t section[VW_SECTIONDATA_SIZE];
};

// With the variable unset no name matches, and reads then behave as in "endless" mode.
bool Mode(const char* m) {
  const char* env = std::getenv("QPWFAKE_MODE");
  return env != nullptr && std::strcmp(env, m) == 0;
}

FakeProc* P(VwProc* p) { return reinterpret_cast<FakeProc*>(p); }

// The caller names the signature, which must be the one the host's routine at that index really
// has. After VwLocalUp no slot is null, so callers skip the null test.
template <typename Fn>
Fn Rtn(VwProc* p, int index) {
  return reinterpret_cast<Fn>(P(p)->routines[index]);
}

uint16_t Noop() { return 0; }

}  // namespace

extern "C" {

// The second argument is ignored: the caller's table must reach the highest index written here.
QPW_EXPORT void VwGetRtns(VwRoutine* t, uint16_t) {
  t[VW_RTN_STREAMOPEN] = reinterpret_cast<VwRoutine>(&VwStreamOpen);
  t[VW_RTN_STREAMSECTION] = reinterpret_cast<VwRoutine>(&VwStreamSection);
  t[VW_RTN_STREAMREAD] = reinterpret_cast<VwRoutine>(&VwStreamRead);
  t[VW_RTN_STREAMTELL] = reinterpret_cast<VwRoutine>(&VwStreamTell);
  t[VW_RTN_STREAMSEEK] = reinterpret_cast<VwRoutine>(&VwStreamSeek);
  // The function is still exported in "short-table" mode; only its table entry is null, so a host
  // has to check the table itself.
  t[VW_RTN_GETINFO] = Mode("short-table") ? nullptr : reinterpret_cast<VwRoutine>(&VwGetInfo);
  t[VW_RTN_GETDATA] = reinterpret_cast<VwRoutine>(&VwGetData);
  t[VW_RTN_SETDATA] = reinterpret_cast<VwRoutine>(&VwSetData);
  t[VW_RTN_LOCALUP] = reinterpret_cast<VwRoutine>(&VwLocalUp);
  t[VW_RTN_LOCALDOWN] = reinterpret_cast<VwRoutine>(&VwLocalDown);
  t[VW_RTN_ALLOCPROC] = reinterpret_cast<VwRoutine>(&VwAllocProc);
  t[VW_RTN_FREEPROC] = reinterpret_cast<VwRoutine>(&VwFreeProc);
  t[VW_RTN_SETUSER] = reinterpret_cast<VwRoutine>(&VwSetUser);
  t[VW_RTN_SETSORTN] = reinterpret_cast<VwRoutine>(&VwSetSoRtn);
  t[VW_RTN_STREAMCLOSE] = reinterpret_cast<VwRoutine>(&VwStreamClose);
  t[VW_RTN_GETSECTIONDATA] = reinterpret_cast<VwRoutine>(&VwGetSectionData);
  t[VW_RTN_SETSECTIONDATA] = reinterpret_cast<VwRoutine>(&VwSetSectionData);
  t[VW_RTN_STREAMREADRECORD] = reinterpret_cast<VwRoutine>(&VwStreamReadRecord);
  t[VW_RTN_DOSPECIAL] = reinterpret_cast<VwRoutine>(&VwDoSpecial);
}

// Returns 1 for a known id and 0 for others, leaving the answer untouched. The file type list
// writes two words, matching the count of 2, so the caller needs room for both.
QPW_EXPORT uint16_t VwGetInfo(void* answer, uint16_t id) {
  auto* w = static_cast<uint16_t*>(answer);
  switch (id) {
    case VW_INFO_SAVESIZE: w[0] = VW_SAVEDATA_SIZE; return 1;
    case VW_INFO_RTNOFFSET: w[0] = VW_SORTN_OFFSET; return 1;
    // Only the reported size changes; the copies in VwGetSectionData and VwSetSectionData keep
    // using VW_SECTIONDATA_SIZE.
    case VW_INFO_SECTIONSIZE: w[0] = Mode("bad-info") ? 2048 : VW_SECTIONDATA_SIZE; return 1;
    case VW_INFO_FILETYPECOUNT: w[0] = 2; return 1;
    case VW_INFO_FILETYPES: w[0] = VW_FILETYPE_QPW; w[1] = VW_FILETYPE_QPW6; return 1;
    default: return 0;
  }
}

// The zeroed block has null callbacks until VwLocalUp fills them.
QPW_EXPORT VwProc* VwAllocProc(void) {
  if (Mode("no-proc")) return nullptr;
  return reinterpret_cast<VwProc*>(std::calloc(1, sizeof(FakeProc)));
}
QPW_EXPORT void VwFreeProc(VwProc* p) { std::free(p); }
QPW_EXPORT void VwLocalUp(HostFile*, StreamBuffer** s, VwProc* p) {
  // No stream function here looks at its StreamBuffer, so the address of one shared int serves as
  // a non-null handle.
  static int stream;
  *s = reinterpret_cast<StreamBuffer*>(&stream);
  for (auto& r : P(p)->routines) r = reinterpret_cast<VwRoutine>(&Noop);
}
QPW_EXPORT void VwLocalDown(StreamBuffer*, HostFile** f) { *f = nullptr; }
// Indexes run from 1 to SO_ROUTINE_COUNT and others are ignored. Passing null puts Noop back
// instead of leaving a slot that would crash when called.
QPW_EXPORT void VwSetSoRtn(int16_t i, VwRoutine r, VwProc* p) {
  if (i >= 1 && i <= SO_ROUTINE_COUNT) P(p)->routines[i] = r != nullptr ? r : reinterpret_cast<VwRoutine>(&Noop);
}
QPW_EXPORT void VwSetUser(uint32_t u1, uint32_t u2, VwProc* p) {
  P(p)->user1 = u1;
  P(p)->user2 = u2;
}
QPW_EXPORT void VwGetData(void* d, VwProc* p) { std::memcpy(d, P(p)->save, VW_SAVEDATA_SIZE); }
QPW_EXPORT void VwSetData(const void* s, VwProc* p) { std::memcpy(P(p)->save, s, VW_SAVEDATA_SIZE); }
QPW_EXPORT void VwGetSectionData(void* d, VwProc* p) { std::memcpy(d, P(p)->section, VW_SECTIONDATA_SIZE); }
QPW_EXPORT void VwSetSectionData(const void* s, VwProc* p) { std::memcpy(P(p)->section, s, VW_SECTIONDATA_SIZE); }

QPW_EXPORT uint16_t VwStreamOpen(StreamBuffer*, uint16_t, void*, void*, VwProc* p) {
  // Fails before the section byte is set, so the block still holds no section.
  if (Mode("no-graph-memory")) return VW_ERR_NOMEM;
  P(p)->section[0] = SECTION_SHEET;
  P(p)->save[10] = 2;  // RowCount 2, LastCol 0
  return 0;
}

uint16_t ChartSection(FakeProc* f, VwProc* p) {
  Rtn<SoSectionTypeFn>(p, SO_SECTIONTYPE)(SECTION_CHART, f->user1, f->user2);
  Rtn<SoPaletteBeginFn>(p, SO_PALETTEBEGIN)(f->user1, f->user2);
  Rtn<SoPaletteEntryFn>(p, SO_PALETTEENTRY)(255, 0, 0, f->user1, f->user2);
  Rtn<SoPaletteEntryFn>(p, SO_PALETTEENTRY)(0, 128, 255, f->user1, f->user2);
  Rtn<SoPaletteEndFn>(p, SO_PALETTEEND)(f->user1, f->user2);
  VectorHeader h{20, 0, 0, 1000, 800, 144, 144, 2, 0x00FFFFFF};
  Rtn<SoVectorHeaderFn>(p, SO_VECTORHEADER)(&h, f->user1, f->user2);
  // Byte 0x80 is the euro sign in Windows-1252, which gives the host's name conversion a non-ASCII
  // byte to handle.
  Rtn<SoSectionNameFn>(p, SO_SECTIONNAME)("Sales \x80", f->user1, f->user2);
  return 0;
}

// One pen and one rectangle, then the end of the drawing and of the last section. The answers to
// both breaks are ignored, since nothing follows them.
uint16_t ChartRead(FakeProc* f, VwProc* p) {
  const PenDesc pen{0, 1, 1, 0, 0x000000FF};
  Rtn<SoVectorAttrFn>(p, SO_VECTORATTR)(VaPen, sizeof pen, &pen, f->user1, f->user2);
  const BoxRec box{10, 20, 30, 40};
  Rtn<SoVectorObjectFn>(p, SO_VECTOROBJECT)(VoRectangle, sizeof box, &box, f->user1, f->user2);
  Rtn<SoBreakFn>(p, SO_BREAK)(BREAK_DRAWING, 0, f->user1, f->user2);
  Rtn<SoBreakFn>(p, SO_BREAK)(BREAK_LAST_SECTION, 0, f->user1, f->user2);
  return 0;
}

QPW_EXPORT uint16_t VwStreamSection(StreamBuffer*, VwProc* p) {
  FakeProc* f = P(p);
  if (f->section[0] == SECTION_CHART) return ChartSection(f, p);
  // Flips the lowest bit of the second word, for example 6 becomes 7. Only the section type call
  // carries it; the column and date base calls below pass the right words.
  const uint32_t u2 = Mode("wrong-words") ? f->user2 ^ 1u : f->user2;
  Rtn<SoSectionTypeFn>(p, SO_SECTIONTYPE)(SECTION_SHEET, f->user1, u2);
  ColumnRec col{};
  col.Size = 48;
  col.Width = 9;
  std::strcpy(col.Name, "A");
  Rtn<SoColumnsBeginFn>(p, SO_COLUMNSBEGIN)(f->user1, f->user2);
  Rtn<SoColumnFn>(p, SO_COLUMN)(&col, f->user1, f->user2);
  Rtn<SoColumnsEndFn>(p, SO_COLUMNSEND)(f->user1, f->user2);
  Rtn<SoDateBaseFn>(p, SO_DATEBASE)(2415019, 0, f->user1, f->user2);
  return 0;
}

QPW_EXPORT uint16_t VwStreamRead(StreamBuffer*, VwProc* p) {
  FakeProc* f = P(p);
  if (f->section[0] == SECTION_CHART) return ChartRead(f, p);
  uint32_t answer = 0;
  // Runs before the "silent" return, so even that mode makes one callback per read.
  Rtn<SoQueryFn>(p, SO_QUERY)(1, &answer, f->user1, f->user2);
  if (Mode("silent")) return 0;  // delivers nothing, never ends the section
  CellRec cell{};
  cell.Size = 32;
  cell.CellType = CELL_INTEGER;
  if (Mode("chart")) {
    cell.Value[0] = 5;
    Rtn<SoCellDataFn>(p, SO_CELLDATA)(&cell, f->user1, f->user2);
    Rtn<SoBreakFn>(p, SO_BREAK)(BREAK_CELL, 0, f->user1, f->user2);
    // Switched before the break is announced, so a host that copies the section data from inside
    // that callback already gets the chart state.
    f->section[0] = SECTION_CHART;
    Rtn<SoBreakFn>(p, SO_BREAK)(BREAK_SECTION, 0, f->user1, f->user2);
    return 0;
  }
  // "endless": cells for ever, returning only when the host says so.
  for (;;) {
    Rtn<SoCellDataFn>(p, SO_CELLDATA)(&cell, f->user1, f->user2);
    // A nonzero answer is the only way out of this loop. With SO_BREAK left at Noop, which returns
    // 0, the read would never return.
    if (Rtn<SoBreakFn>(p, SO_BREAK)(BREAK_CELL, 0, f->user1, f->user2) != 0) return 0;
  }
}

QPW_EXPORT uint16_t VwStreamTell(StreamBuffer*, VwProc*) { return 0; }
QPW_EXPORT uint16_t VwStreamSeek(StreamBuffer*, VwProc*) { return 0; }
QPW_EXPORT void VwStreamClose(StreamBuffer*, VwProc*) {}
QPW_EXPORT uint16_t VwStreamReadRecord(StreamBuffer*, VwProc*) { return 0; }
QPW_EXPORT uint16_t VwDoSpecial(StreamBuffer*, VwProc*) { return 0; }

}  // extern "C"
