// Feeds arbitrary bytes through the whole module as a notebook, with a host
// whose answers come from the input too.  The input is a 16-byte host
// script followed by the notebook:
//   0     flags: 0x01 type 1429, 0x02 short reads, 0x04 reads fail from
//         a point, 0x08 seeks fail from a point, 0x10 tells fail,
//         0x20 save and restore inside a section, 0x40 the column range
//         changes from read to read, 0x80 restore a position of an earlier
//         section
//   1, 2  first and last column of the SoQuery answer
//   3     short-read length (1..256, or a pattern when flags2 0x04)
//   4     number of the first failing read, in steps of 4
//   5     number of the first failing seek
//   6, 7  SoBreak(4) answers: bit n answers the break of cell n mod 16
//   8     flags2: 0x01 first column + 256, 0x02 last column + 256,
//         0x04 short reads vary read by read, 0x08 section-end breaks
//         answered 0 the first time in a read, 0x10 reads fail only for
//         a while, 0x20 no SoQuery routine installed
//   9     read number at which to save
//   10    reads after the save at which to restore
//   11    step of the column-range change
//   12-15 not used yet (kept so that seeds stay valid as the script grows)
// Every input must end with a status, never a crash, hang, leak or
// out-of-bounds access.  A chart drawing sends records of the sizes the
// host contract fixes (polygons whole, texts as long as their counts), and
// at most kDrawCallsFixed + kDrawCallsPerByte × the input size drawing
// calls per chart section: every body draws a bounded number of objects
// per cell it reads, and the frame a bounded number of ticks.  The run is bounded: at most kMaxReads reads and
// kMaxCells cells per input; past the cell bound the host answers every cell
// break non-zero, as a host that stops a chunk does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "recording_host.h"

namespace {

constexpr size_t kScriptSize = 16;
constexpr uint32_t kMaxReads = 3000;
constexpr uint64_t kMaxCells = 60000;
constexpr int kMaxSections = 64;
constexpr uint64_t kDrawCallsFixed = 20000;
constexpr uint64_t kDrawCallsPerByte = 64;

struct Script {
  uint8_t Flags, First, Last, Chunk, FailRead, FailSeek, Break0, Break1, Flags2, SaveAt, RestoreAfter,
      RangeStep;
};

// The host file: the notebook bytes, with the faults the script asks for.
struct FuzzFile {
  HostFile Base;
  const uint8_t* Data;
  uint32_t Size;
  uint32_t Pos;
  uint32_t Reads, Seeks;
  const Script* S;
};

int32_t FileRead(HostFile* f, void* buffer, uint32_t size, uint32_t* count) {
  auto* m = reinterpret_cast<FuzzFile*>(f);
  const Script& s = *m->S;
  const uint32_t number = m->Reads++;
  *count = 0;
  if (s.Flags & 0x04) {
    const uint32_t from = s.FailRead * 4u;
    const bool failing = number >= from && (!(s.Flags2 & 0x10) || number < from + 8);
    if (failing) return -1;
  }
  uint32_t n = m->Pos < m->Size ? m->Size - m->Pos : 0;
  if (n > size) n = size;
  if (s.Flags & 0x02) {
    uint32_t limit = 1u + s.Chunk;
    if (s.Flags2 & 0x04) limit = 1u + (s.Chunk * 131u + number * 17u) % 2048u;
    if (n > limit) n = limit;
  }
  if (n > 0) std::memcpy(buffer, m->Data + m->Pos, n);
  m->Pos += n;
  *count = n;
  return 0;
}

int32_t FileSeek(HostFile* f, int32_t mode, uint32_t offset) {
  auto* m = reinterpret_cast<FuzzFile*>(f);
  const uint32_t number = m->Seeks++;
  if ((m->S->Flags & 0x08) && number >= m->S->FailSeek) return -1;
  if (mode != 0) return -1;
  m->Pos = offset;
  return 0;
}

int32_t FileTell(HostFile* f, uint32_t* offset) {
  auto* m = reinterpret_cast<FuzzFile*>(f);
  if (m->S->Flags & 0x10) return -1;
  *offset = m->Pos;
  return 0;
}

// What the output routines saw, and the answers they give.
struct FuzzHost {
  const Script* S;
  uint64_t Cells;
  uint64_t CellBreaks;
  uint16_t EndBreak;       // 2 or 3 once the section ended in this read
  bool AnsweredEndZero;    // a section-end break of this read got 0
  uint64_t BreaksAfterEnd; // cell breaks after that, within the read
  uint32_t Read;           // reads made so far
  uint64_t DrawCalls;      // drawing calls since the section start (or restore)
  uint64_t DrawBound;      // most drawing calls a chart section may make
  uint32_t PolyPoints;     // points the open polygon announced, or 0xFFFFFFFF
  bool PolyAwaitEnd;       // its points were sent; VoPolyEnd must follow
  volatile uint8_t Sink;
};

FuzzHost gHost;

// Touches every byte the module hands over, so that a record or text
// pointing outside its storage is caught.
void Touch(const void* data, size_t n) {
  const auto* b = static_cast<const uint8_t*>(data);
  uint8_t x = 0;
  for (size_t i = 0; i < n; ++i) x ^= b[i];
  gHost.Sink = x;
}

void CheckUser(uint32_t u1, uint32_t u2) {
  if (u1 != 0x51575046u || u2 != 0x7F00AA55u) std::abort();
}

uint16_t OnBreak(uint16_t code, uint16_t zero, uint32_t u1, uint32_t u2) {
  CheckUser(u1, u2);
  if (zero != 0) std::abort();
  FuzzHost& h = gHost;
  if (code == BREAK_CELL) {
    ++h.CellBreaks;
    // A read loop that goes on delivering after its section ended would run
    // for ever with a host that answers 0; a few stray breaks are allowed.
    if (h.AnsweredEndZero && ++h.BreaksAfterEnd > 4) std::abort();
    if (h.Cells > kMaxCells) return 1;
    const uint16_t mask = static_cast<uint16_t>(h.S->Break0 | (h.S->Break1 << 8));
    return (mask >> (h.CellBreaks % 16)) & 1u;
  }
  if (code == BREAK_SECTION || code == BREAK_LAST_SECTION) {
    if (h.EndBreak == 0 && (h.S->Flags2 & 0x08)) {
      h.EndBreak = code;
      h.AnsweredEndZero = true;
      return 0;
    }
    h.EndBreak = code;
  }
  return 1;
}
uint16_t OnCellData(const CellRec* c, uint32_t u1, uint32_t u2) {
  CheckUser(u1, u2);
  Touch(c, sizeof *c);
  if (c->Size != sizeof(CellRec)) std::abort();
  ++gHost.Cells;
  return 0;
}
uint16_t OnCellText(const TextCellRec* r, uint16_t count, const char* text, uint16_t more, uint32_t u1,
                    uint32_t u2) {
  CheckUser(u1, u2);
  Touch(r, sizeof *r);
  Touch(text, count);
  if (count > 128 || more > 1) std::abort();
  ++gHost.Cells;
  return 0;
}
uint16_t OnCellTextMore(uint16_t count, const char* text, uint16_t more, uint32_t u1, uint32_t u2) {
  CheckUser(u1, u2);
  Touch(text, count);
  if (count > 128 || more > 1) std::abort();
  return 0;
}
uint16_t OnColumn(const ColumnRec* c, uint32_t u1, uint32_t u2) {
  CheckUser(u1, u2);
  Touch(c, sizeof *c);
  if (std::memchr(c->Name, 0, sizeof c->Name) == nullptr) std::abort();
  return 0;
}
uint16_t OnName(const char* name, uint32_t u1, uint32_t u2) {
  CheckUser(u1, u2);
  Touch(name, std::strlen(name) + 1);
  return 0;
}
uint16_t OnQuery(uint16_t, uint32_t* answer, uint32_t u1, uint32_t u2) {
  CheckUser(u1, u2);
  const Script& s = *gHost.S;
  uint32_t first = s.First + ((s.Flags2 & 0x01) ? 256u : 0u);
  uint32_t last = s.Last + ((s.Flags2 & 0x02) ? 256u : 0u);
  if (s.Flags & 0x40) {
    const uint32_t shift = (gHost.Read * (s.RangeStep | 1u)) % 24u;
    first = (first + shift) & 0xFFFFu;
    last = (last + (shift ^ 5u)) & 0xFFFFu;
  }
  *answer = (last << 16) | first;
  return 0;
}
void CountDrawCall() {
  if (++gHost.DrawCalls > gHost.DrawBound) std::abort();
}
uint16_t OnVectorObject(uint16_t code, uint32_t size, const void* data, uint32_t u1, uint32_t u2) {
  CheckUser(u1, u2);
  CountDrawCall();
  if (size > 0 && data == nullptr) std::abort();
  if (size > 0) Touch(data, size);
  FuzzHost& h = gHost;
  // A polygon is its head, all its points, its end, with nothing between.
  const bool open = h.PolyPoints != 0xFFFFFFFFu;
  if (open && !h.PolyAwaitEnd && (code != VoPolyPoints || size != 4u * h.PolyPoints)) std::abort();
  if (h.PolyAwaitEnd && code != VoPolyEnd) std::abort();
  auto word = [data](size_t at) {
    const auto* b = static_cast<const uint8_t*>(data);
    return static_cast<uint32_t>(b[at] | (b[at + 1] << 8));
  };
  switch (code) {
    case VoPolyBegin:
      if (size != 4 || word(0) != 2) std::abort();
      h.PolyPoints = word(2);
      h.PolyAwaitEnd = false;
      break;
    case VoPolyPoints: h.PolyAwaitEnd = true; break;
    case VoPolyEnd:
      if (!h.PolyAwaitEnd || size != 0) std::abort();
      h.PolyPoints = 0xFFFFFFFFu;
      h.PolyAwaitEnd = false;
      break;
    case VoText:
      if (size < 8 || size != 8 + word(6) || word(6) == 0) std::abort();
      break;
    case VoWedgeText:
      if (size < 16 || size != 16 + word(14) || word(14) == 0) std::abort();
      break;
    case VoEllipse: case VoLine: case VoRectangle:
      if (size != 8) std::abort();
      break;
    case VoWedge: case VoFigureArc: case VoFigureArcTo: case VoFigureBegin:
      if (size != 12) std::abort();
      break;
    case VoFigureEnd:
      if (size != 0) std::abort();
      break;
    case VoFigureDraw:
      if (size != 2 || word(0) != 3) std::abort();
      break;
    default: std::abort();  // no other object code is sent
  }
  return 0;
}
uint16_t OnVectorAttr(uint16_t code, uint32_t size, const void* data, uint32_t u1, uint32_t u2) {
  CheckUser(u1, u2);
  CountDrawCall();
  if (data == nullptr) std::abort();
  Touch(data, size);
  const uint32_t expected = code == VaFont ? 50 : code == VaPen || code == VaBrush ? 12 : code == VaHatchMode ? 2 : 0;
  if (expected == 0 || size != expected) std::abort();
  return 0;
}
uint16_t OnVectorHeader(const VectorHeader* v, uint32_t u1, uint32_t u2) {
  CheckUser(u1, u2);
  Touch(v, sizeof *v);
  return 0;
}
uint16_t OnOther(uint32_t u1, uint32_t u2) {
  CheckUser(u1, u2);
  return 0;
}
uint16_t OnSectionType(uint16_t, uint32_t u1, uint32_t u2) {
  CheckUser(u1, u2);
  return 0;
}
uint16_t OnDateBase(uint32_t, uint16_t, uint32_t u1, uint32_t u2) {
  CheckUser(u1, u2);
  return 0;
}
uint16_t OnPalette(uint32_t, uint32_t, uint32_t, uint32_t u1, uint32_t u2) {
  CheckUser(u1, u2);
  return 0;
}

template <typename Fn>
VwRoutine R(Fn fn) {
  return reinterpret_cast<VwRoutine>(fn);
}

struct Position {
  uint8_t Save[VW_SAVEDATA_SIZE];
  uint8_t Section[VW_SECTIONDATA_SIZE];
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kScriptSize) return 0;
  Script script;
  std::memcpy(&script, data, sizeof script);
  static_assert(sizeof(Script) <= kScriptSize);
  data += kScriptSize;
  size -= kScriptSize;

  static const qpwtest::ModuleApi api = qpwtest::ModuleApi::Linked();
  FuzzFile file{};
  file.Base.Read = &FileRead;
  file.Base.Seek = &FileSeek;
  file.Base.Tell = &FileTell;
  file.Data = data;
  file.Size = static_cast<uint32_t>(size);
  file.S = &script;
  gHost = FuzzHost{};
  gHost.S = &script;
  gHost.DrawBound = kDrawCallsFixed + kDrawCallsPerByte * size;
  gHost.PolyPoints = 0xFFFFFFFFu;
  // Each section start and each restore may bring a whole drawing.
  auto newDrawing = [] {
    gHost.DrawCalls = 0;
    if (gHost.PolyPoints != 0xFFFFFFFFu) std::abort();  // a polygon left open
  };

  VwProc* proc = api.Get<VwAllocProcFn>(VW_RTN_ALLOCPROC)();
  StreamBuffer* stream = nullptr;
  api.Get<VwLocalUpFn>(VW_RTN_LOCALUP)(&file.Base, &stream, proc);
  auto set = api.Get<VwSetSoRtnFn>(VW_RTN_SETSORTN);
  set(SO_BREAK, R(&OnBreak), proc);
  set(SO_CELLDATA, R(&OnCellData), proc);
  set(SO_CELLTEXT, R(&OnCellText), proc);
  set(SO_CELLTEXTMORE, R(&OnCellTextMore), proc);
  set(SO_COLUMNSBEGIN, R(&OnOther), proc);
  set(SO_COLUMN, R(&OnColumn), proc);
  set(SO_COLUMNSEND, R(&OnOther), proc);
  set(SO_SECTIONTYPE, R(&OnSectionType), proc);
  set(SO_SECTIONNAME, R(&OnName), proc);
  set(SO_DATEBASE, R(&OnDateBase), proc);
  if (!(script.Flags2 & 0x20)) set(SO_QUERY, R(&OnQuery), proc);
  set(SO_PALETTEBEGIN, R(&OnOther), proc);
  set(SO_PALETTEENTRY, R(&OnPalette), proc);
  set(SO_PALETTEEND, R(&OnOther), proc);
  set(SO_VECTORHEADER, R(&OnVectorHeader), proc);
  set(SO_VECTOROBJECT, R(&OnVectorObject), proc);
  set(SO_VECTORATTR, R(&OnVectorAttr), proc);
  api.Get<VwSetUserFn>(VW_RTN_SETUSER)(0x51575046u, 0x7F00AA55u, proc);

  auto tell = api.Get<VwStreamFn>(VW_RTN_STREAMTELL);
  auto seek = api.Get<VwStreamFn>(VW_RTN_STREAMSEEK);
  auto read = api.Get<VwStreamFn>(VW_RTN_STREAMREAD);
  auto section = api.Get<VwStreamFn>(VW_RTN_STREAMSECTION);
  auto save = [&](Position& p) {
    tell(stream, proc);
    api.Get<VwGetDataFn>(VW_RTN_GETDATA)(p.Save, proc);
    api.Get<VwGetDataFn>(VW_RTN_GETSECTIONDATA)(p.Section, proc);
  };
  auto restore = [&](const Position& p) {
    newDrawing();
    api.Get<VwSetDataFn>(VW_RTN_SETSECTIONDATA)(p.Section, proc);
    api.Get<VwSetDataFn>(VW_RTN_SETDATA)(p.Save, proc);
    seek(stream, proc);
  };

  FileInfoBlock info{};
  const uint16_t type = (script.Flags & 0x01) ? VW_FILETYPE_QPW6 : VW_FILETYPE_QPW;
  if (api.Get<VwStreamOpenFn>(VW_RTN_STREAMOPEN)(stream, type, nullptr, &info, proc) == 0) {
    Position early{}, inside{};
    bool haveEarly = false, haveInside = false, restoredEarly = false;
    uint32_t savedAt = 0;
    bool done = false;
    for (int n = 0; n < kMaxSections && !done; ++n) {
      newDrawing();
      section(stream, proc);
      if (n == 0 && (script.Flags & 0x80)) {
        save(early);
        haveEarly = true;
      }
      for (;;) {
        if (gHost.Read >= kMaxReads) {
          done = true;
          break;
        }
        if ((script.Flags & 0x20) && !haveInside && gHost.Read == script.SaveAt) {
          save(inside);
          haveInside = true;
          savedAt = gHost.Read;
        }
        if (haveInside && gHost.Read == savedAt + 1u + script.RestoreAfter) {
          restore(inside);
          haveInside = false;  // once: a restore loop would never end
          savedAt = 0xFFFFFFFFu;
        }
        gHost.EndBreak = 0;
        gHost.AnsweredEndZero = false;
        gHost.BreaksAfterEnd = 0;
        read(stream, proc);
        ++gHost.Read;
        if (gHost.EndBreak == BREAK_LAST_SECTION) {
          if (haveEarly && !restoredEarly) {
            // Go back to the first section and read it again.
            restore(early);
            restoredEarly = true;
            continue;
          }
          done = true;
          break;
        }
        if (gHost.EndBreak == BREAK_SECTION) break;
      }
    }
  }
  api.Get<VwStreamCloseFn>(VW_RTN_STREAMCLOSE)(stream, proc);
  HostFile* back = nullptr;
  api.Get<VwLocalDownFn>(VW_RTN_LOCALDOWN)(stream, &back);
  if (back != &file.Base) std::abort();
  api.Get<VwFreeProcFn>(VW_RTN_FREEPROC)(proc);
  return 0;
}
