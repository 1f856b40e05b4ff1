// Calls of the host's output routines.  The table keeps the slot order
// hosts expect (index 14 in the sixteenth slot, 15 and 16 before it); a
// slot the host never filled holds the no-op routine and is not called.
#pragma once

#include <cstdint>

#include "filter/vwproc.h"

// Its address doubles as the mark of an unfilled slot, which SoRoutine compares against.
extern "C" uint16_t SoNoOp();

// Index 1 gives slot 0, 13 gives 12, 14 gives 15, 15 gives 13, 16 gives 14 and 17 gives 16, so no
// two indexes share a slot. There is no range check: index 0 would give -1.
inline constexpr int SoSlotOf(int index) {
  return index == 14 ? 15 : index == 15 ? 13 : index == 16 ? 14 : index - 1;
}

// `Fn` must be the signature that belongs to `index`, since the cast hides a mismatch from the
// compiler. The result is null for a no-op slot, so test it before calling.
template <typename Fn>
inline Fn SoRoutine(const VwProc* p, int index) {
  const VwRoutine r = p->SoRtnTable[SoSlotOf(index)];
  return r == reinterpret_cast<VwRoutine>(&SoNoOp) ? nullptr : reinterpret_cast<Fn>(r);
}

// Passes on the host's answer, or 0 when it has no routine.
inline uint16_t SoBreak(VwProc* p, uint16_t code) {
  auto fn = SoRoutine<SoBreakFn>(p, SO_BREAK);
  return fn ? fn(code, 0, p->User1, p->User2) : 0;
}
// The host gets the address of the working record's own cell, so fill it before the call.
inline void SoCellData(VwProc* p) {
  if (auto fn = SoRoutine<SoCellDataFn>(p, SO_CELLDATA)) fn(&p->Doc.Cell, p->User1, p->User2);
}
// Sends the cell record along with the text; SoCellTextMore sends a further piece without it.
inline void SoCellText(VwProc* p, uint16_t count, const char* text, uint16_t more) {
  if (auto fn = SoRoutine<SoCellTextFn>(p, SO_CELLTEXT))
    fn(&p->Doc.TextCell, count, text, more, p->User1, p->User2);
}
inline void SoCellTextMore(VwProc* p, uint16_t count, const char* text, uint16_t more) {
  if (auto fn = SoRoutine<SoCellTextMoreFn>(p, SO_CELLTEXTMORE)) fn(count, text, more, p->User1, p->User2);
}
inline void SoColumnsBegin(VwProc* p) {
  if (auto fn = SoRoutine<SoColumnsBeginFn>(p, SO_COLUMNSBEGIN)) fn(p->User1, p->User2);
}
// Nothing here checks that a column falls between SoColumnsBegin and SoColumnsEnd; the caller
// keeps that order.
inline void SoColumn(VwProc* p, const ColumnRec* col) {
  if (auto fn = SoRoutine<SoColumnFn>(p, SO_COLUMN)) fn(col, p->User1, p->User2);
}
inline void SoColumnsEnd(VwProc* p) {
  if (auto fn = SoRoutine<SoColumnsEndFn>(p, SO_COLUMNSEND)) fn(p->User1, p->User2);
}
inline void SoSectionType(VwProc* p, uint16_t kind) {
  if (auto fn = SoRoutine<SoSectionTypeFn>(p, SO_SECTIONTYPE)) fn(kind, p->User1, p->User2);
}
inline void SoSectionName(VwProc* p, const char* name) {
  if (auto fn = SoRoutine<SoSectionNameFn>(p, SO_SECTIONNAME)) fn(name, p->User1, p->User2);
}
inline void SoDateBase(VwProc* p, uint32_t day, uint16_t flags) {
  if (auto fn = SoRoutine<SoDateBaseFn>(p, SO_DATEBASE)) fn(day, flags, p->User1, p->User2);
}
// The answer stays 0 (columns 0..0) when the host gives none.
inline uint32_t SoQuery(VwProc* p, uint16_t code) {
  uint32_t answer = 0;
  // The answer comes back through the pointer; the routine's return value is not used.
  if (auto fn = SoRoutine<SoQueryFn>(p, SO_QUERY)) fn(code, &answer, p->User1, p->User2);
  return answer;
}
inline void SoPaletteBegin(VwProc* p) {
  if (auto fn = SoRoutine<SoPaletteBeginFn>(p, SO_PALETTEBEGIN)) fn(p->User1, p->User2);
}
inline void SoPaletteEntry(VwProc* p, uint32_t r, uint32_t g, uint32_t b) {
  if (auto fn = SoRoutine<SoPaletteEntryFn>(p, SO_PALETTEENTRY)) fn(r, g, b, p->User1, p->User2);
}
inline void SoPaletteEnd(VwProc* p) {
  if (auto fn = SoRoutine<SoPaletteEndFn>(p, SO_PALETTEEND)) fn(p->User1, p->User2);
}
inline void SoVectorHeader(VwProc* p, const VectorHeader* h) {
  if (auto fn = SoRoutine<SoVectorHeaderFn>(p, SO_VECTORHEADER)) fn(h, p->User1, p->User2);
}
// `size` is handed on unchecked and must match what `data` points to.
inline void SoVectorObject(VwProc* p, uint16_t code, uint32_t size, const void* data) {
  if (auto fn = SoRoutine<SoVectorObjectFn>(p, SO_VECTOROBJECT)) fn(code, size, data, p->User1, p->User2);
}
// Takes the same arguments as SoVectorObject but goes to a different host routine, so the two are
// easily swapped unnoticed.
inline void SoVectorAttr(VwProc* p, uint16_t code, uint32_t size, const void* data) {
  if (auto fn = SoRoutine<SoVectorAttrFn>(p, SO_VECTORATTR)) fn(code, size, data, p->User1, p->User2);
}
