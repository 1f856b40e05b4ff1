// The host's output routines and their calls.  The table record holds the
// routines the host installed and the two user words every call carries
// back; it lies in the working record at the offset VwGetInfo names.  The
// slots keep the order hosts expect (index 14 in the sixteenth slot, 15 and
// 16 before it); a slot the host never filled holds the no-op routine and
// is not called.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qpwfilter/filter.h"

extern "C" uint16_t SoNoOp();

// The no-op routine as a slot holds it.  A function, not a constant: a
// constant made by a cast is set when the library loads, which puts it in
// writable memory in unoptimised builds.
inline VwRoutine SoNoOpRoutine() { return reinterpret_cast<VwRoutine>(&SoNoOp); }

struct OutputRoutines {
  VwRoutine Routines[SO_ROUTINE_COUNT];
  uint32_t User1;
  uint32_t User2;
};
static_assert(offsetof(OutputRoutines, Routines) == 0);
static_assert(offsetof(OutputRoutines, User1) == SO_ROUTINE_COUNT * sizeof(VwRoutine));
static_assert(offsetof(OutputRoutines, User2) == offsetof(OutputRoutines, User1) + 4);

inline constexpr int SoSlotOf(int index) {
  return index == 14 ? 15 : index == 15 ? 13 : index == 16 ? 14 : index - 1;
}

// Every slot to the no-op routine.
void ResetOutputRoutines(OutputRoutines& o);

template <typename Fn>
inline Fn SoRoutine(const OutputRoutines& o, int index) {
  const VwRoutine r = o.Routines[SoSlotOf(index)];
  return r == SoNoOpRoutine() ? nullptr : reinterpret_cast<Fn>(r);
}

inline uint16_t SoBreak(const OutputRoutines& o, uint16_t code) {
  auto fn = SoRoutine<SoBreakFn>(o, SO_BREAK);
  return fn ? fn(code, 0, o.User1, o.User2) : 0;
}
inline void SoCellData(const OutputRoutines& o, const CellRec* cell) {
  if (auto fn = SoRoutine<SoCellDataFn>(o, SO_CELLDATA)) fn(cell, o.User1, o.User2);
}
inline void SoCellText(const OutputRoutines& o, const TextCellRec* rec, uint16_t count, const char* text,
                       uint16_t more) {
  if (auto fn = SoRoutine<SoCellTextFn>(o, SO_CELLTEXT)) fn(rec, count, text, more, o.User1, o.User2);
}
inline void SoCellTextMore(const OutputRoutines& o, uint16_t count, const char* text, uint16_t more) {
  if (auto fn = SoRoutine<SoCellTextMoreFn>(o, SO_CELLTEXTMORE)) fn(count, text, more, o.User1, o.User2);
}
inline void SoColumnsBegin(const OutputRoutines& o) {
  if (auto fn = SoRoutine<SoColumnsBeginFn>(o, SO_COLUMNSBEGIN)) fn(o.User1, o.User2);
}
inline void SoColumn(const OutputRoutines& o, const ColumnRec* col) {
  if (auto fn = SoRoutine<SoColumnFn>(o, SO_COLUMN)) fn(col, o.User1, o.User2);
}
inline void SoColumnsEnd(const OutputRoutines& o) {
  if (auto fn = SoRoutine<SoColumnsEndFn>(o, SO_COLUMNSEND)) fn(o.User1, o.User2);
}
inline void SoSectionType(const OutputRoutines& o, uint16_t kind) {
  if (auto fn = SoRoutine<SoSectionTypeFn>(o, SO_SECTIONTYPE)) fn(kind, o.User1, o.User2);
}
inline void SoSectionName(const OutputRoutines& o, const char* name) {
  if (auto fn = SoRoutine<SoSectionNameFn>(o, SO_SECTIONNAME)) fn(name, o.User1, o.User2);
}
inline void SoDateBase(const OutputRoutines& o, uint32_t day, uint16_t flags) {
  if (auto fn = SoRoutine<SoDateBaseFn>(o, SO_DATEBASE)) fn(day, flags, o.User1, o.User2);
}
// The answer stays 0 (columns 0..0) when the host gives none.
inline uint32_t SoQuery(const OutputRoutines& o, uint16_t code) {
  uint32_t answer = 0;
  if (auto fn = SoRoutine<SoQueryFn>(o, SO_QUERY)) fn(code, &answer, o.User1, o.User2);
  return answer;
}
inline void SoPaletteBegin(const OutputRoutines& o) {
  if (auto fn = SoRoutine<SoPaletteBeginFn>(o, SO_PALETTEBEGIN)) fn(o.User1, o.User2);
}
inline void SoPaletteEntry(const OutputRoutines& o, uint32_t r, uint32_t g, uint32_t b) {
  if (auto fn = SoRoutine<SoPaletteEntryFn>(o, SO_PALETTEENTRY)) fn(r, g, b, o.User1, o.User2);
}
inline void SoPaletteEnd(const OutputRoutines& o) {
  if (auto fn = SoRoutine<SoPaletteEndFn>(o, SO_PALETTEEND)) fn(o.User1, o.User2);
}
inline void SoVectorHeader(const OutputRoutines& o, const VectorHeader* h) {
  if (auto fn = SoRoutine<SoVectorHeaderFn>(o, SO_VECTORHEADER)) fn(h, o.User1, o.User2);
}
inline void SoVectorObject(const OutputRoutines& o, uint16_t code, uint32_t size, const void* data) {
  if (auto fn = SoRoutine<SoVectorObjectFn>(o, SO_VECTOROBJECT)) fn(code, size, data, o.User1, o.User2);
}
inline void SoVectorAttr(const OutputRoutines& o, uint16_t code, uint32_t size, const void* data) {
  if (auto fn = SoRoutine<SoVectorAttrFn>(o, SO_VECTORATTR)) fn(code, size, data, o.User1, o.User2);
}
