// Digests of everything a module hands its host, and of everything it asks
// of the host's file, over a set of notebooks and host behaviours: for
// speed work on the sheet path, which must leave both exactly as they were.
// Run it with two builds of the module and compare the lines:
//   qpw_bench_trace [--events] [MODULE.so] [SOURCE_DIR]
// Each line names a scenario and gives a 64-bit FNV-1a digest of its calls
// in order (every output routine call with its arguments and the bytes of
// the records and texts it passes, the saved blocks and the restores'
// statuses, every host file read, seek and tell with its position and
// count) and the number of calls.  With --events the host file's calls are
// left out: what the host receives only, for modules that read the file in
// another pattern.  Scenarios whose faults are defined by a read's number
// (reads fail from the Nth) or by seeks failing depend on that pattern;
// those whose faults are defined by file offsets (the file's bytes stop at
// an offset: reads are served short of it and fail from it; reads capped
// at a size) must give the same events for any pattern.
#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "big_notebook.h"
#include "qpwfilter/filter.h"

namespace {

struct Digest {
  uint64_t Hash = 1469598103934665603ull;
  uint64_t Calls = 0;
  void Bytes(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i) Hash = (Hash ^ b[i]) * 1099511628211ull;
  }
  template <typename T>
  void Value(T v) {
    Bytes(&v, sizeof v);
  }
  void Call(char kind) {
    ++Calls;
    Value(kind);
  }
};

// The host behaviour of one scenario.
struct HostPlan {
  uint16_t FileType = 1429;
  uint32_t ReadCap = 0;         // serve at most this many bytes a read (0: all asked)
  int64_t FailReadsFrom = -1;   // reads numbered from this one on fail
  bool FailSeeks = false;
  int64_t StopAt = -1;          // no byte from this offset on: reads stop short of it, or fail there
  uint32_t FirstCol = 0, LastCol = 255;
  uint32_t BreakEvery = 0;      // answer 1 to every Nth cell break (0: never)
  uint32_t SaveEvery = 0;       // save the position every Nth read call ...
  uint32_t RestoreAfter = 0;    // ... and restore it this many read calls later
  uint32_t MaxReads = 4000000;
};

struct TraceHost {
  HostFile Base;  // first, so that a HostFile* is a TraceHost*
  const std::vector<uint8_t>* Data = nullptr;
  uint32_t Pos = 0;
  uint64_t Reads = 0;
  uint64_t CellBreaks = 0;
  uint16_t EndBreak = 0;
  HostPlan Plan;
  Digest D;
};

TraceHost* gHost = nullptr;
bool gEventsOnly = false;  // leave the host file's calls out of the digests

int32_t FileRead(HostFile* f, void* buffer, uint32_t size, uint32_t* count) {
  auto* h = reinterpret_cast<TraceHost*>(f);
  const uint64_t number = h->Reads++;
  if (!gEventsOnly) {
    h->D.Call('R');
    h->D.Value(h->Pos);
    h->D.Value(size);
  }
  *count = 0;
  if (h->Plan.FailReadsFrom >= 0 && number >= static_cast<uint64_t>(h->Plan.FailReadsFrom)) return -1;
  uint32_t total = static_cast<uint32_t>(h->Data->size());
  if (h->Plan.StopAt >= 0) {
    if (h->Pos >= h->Plan.StopAt) return -1;
    if (h->Plan.StopAt < total) total = static_cast<uint32_t>(h->Plan.StopAt);
  }
  uint32_t n = h->Pos < total ? total - h->Pos : 0;
  if (n > size) n = size;
  if (h->Plan.ReadCap != 0 && n > h->Plan.ReadCap) n = h->Plan.ReadCap;
  if (n > 0) std::memcpy(buffer, h->Data->data() + h->Pos, n);
  h->Pos += n;
  *count = n;
  if (!gEventsOnly) h->D.Value(n);
  return 0;
}

int32_t FileSeek(HostFile* f, int32_t mode, uint32_t offset) {
  auto* h = reinterpret_cast<TraceHost*>(f);
  if (!gEventsOnly) {
    h->D.Call('S');
    h->D.Value(mode);
    h->D.Value(offset);
  }
  if (h->Plan.FailSeeks || mode != 0) return -1;
  h->Pos = offset;
  return 0;
}

int32_t FileTell(HostFile* f, uint32_t* offset) {
  auto* h = reinterpret_cast<TraceHost*>(f);
  if (!gEventsOnly) h->D.Call('T');
  *offset = h->Pos;
  return 0;
}

uint16_t OnBreak(uint16_t code, uint16_t zero, uint32_t, uint32_t) {
  gHost->D.Call('B');
  gHost->D.Value(code);
  gHost->D.Value(zero);
  if (code == BREAK_CELL) {
    ++gHost->CellBreaks;
    const uint32_t every = gHost->Plan.BreakEvery;
    return every != 0 && gHost->CellBreaks % every == 0 ? 1 : 0;
  }
  if (code == BREAK_SECTION || code == BREAK_LAST_SECTION) gHost->EndBreak = code;
  return 1;
}
uint16_t OnCellData(const CellRec* c, uint32_t, uint32_t) {
  gHost->D.Call('C');
  gHost->D.Bytes(c, sizeof *c);
  return 0;
}
uint16_t OnCellText(const TextCellRec* r, uint16_t count, const char* text, uint16_t more, uint32_t, uint32_t) {
  gHost->D.Call('X');
  gHost->D.Bytes(r, sizeof *r);
  gHost->D.Value(count);
  gHost->D.Bytes(text, count);
  gHost->D.Value(more);
  return 0;
}
uint16_t OnCellTextMore(uint16_t count, const char* text, uint16_t more, uint32_t, uint32_t) {
  gHost->D.Call('M');
  gHost->D.Value(count);
  gHost->D.Bytes(text, count);
  gHost->D.Value(more);
  return 0;
}
uint16_t OnNoArgs(uint32_t, uint32_t) {
  gHost->D.Call('0');
  return 0;
}
uint16_t OnColumn(const ColumnRec* c, uint32_t, uint32_t) {
  gHost->D.Call('K');
  gHost->D.Bytes(c, sizeof *c);
  return 0;
}
uint16_t OnSectionType(uint16_t kind, uint32_t, uint32_t) {
  gHost->D.Call('Y');
  gHost->D.Value(kind);
  return 0;
}
uint16_t OnSectionName(const char* name, uint32_t, uint32_t) {
  gHost->D.Call('N');
  gHost->D.Bytes(name, std::strlen(name));
  return 0;
}
uint16_t OnDateBase(uint32_t day, uint16_t flags, uint32_t, uint32_t) {
  gHost->D.Call('D');
  gHost->D.Value(day);
  gHost->D.Value(flags);
  return 0;
}
uint16_t OnQuery(uint16_t code, uint32_t* answer, uint32_t, uint32_t) {
  gHost->D.Call('Q');
  gHost->D.Value(code);
  *answer = gHost->Plan.FirstCol | (gHost->Plan.LastCol << 16);
  return 0;
}
uint16_t OnPaletteEntry(uint32_t r, uint32_t g, uint32_t b, uint32_t, uint32_t) {
  gHost->D.Call('P');
  gHost->D.Value(r);
  gHost->D.Value(g);
  gHost->D.Value(b);
  return 0;
}
uint16_t OnVectorHeader(const VectorHeader* v, uint32_t, uint32_t) {
  gHost->D.Call('H');
  gHost->D.Bytes(v, sizeof *v);
  return 0;
}
uint16_t OnVector(uint16_t code, uint32_t size, const void* data, uint32_t, uint32_t) {
  gHost->D.Call('V');
  gHost->D.Value(code);
  gHost->D.Value(size);
  gHost->D.Bytes(data, size);
  return 0;
}

template <typename Fn>
VwRoutine R(Fn fn) {
  return reinterpret_cast<VwRoutine>(fn);
}

VwRoutine gRtns[VW_RTN_COUNT];

template <typename Fn>
Fn Get(int slot) {
  return reinterpret_cast<Fn>(gRtns[slot]);
}

// Opens the notebook and reads every section to its end, saving and
// restoring positions as the plan asks.
void Drive(const std::vector<uint8_t>& bytes, const HostPlan& plan, Digest& out) {
  TraceHost host;
  host.Base.Reserved0 = nullptr;
  host.Base.Read = &FileRead;
  host.Base.Reserved2 = nullptr;
  host.Base.Seek = &FileSeek;
  host.Base.Tell = &FileTell;
  host.Data = &bytes;
  host.Plan = plan;
  gHost = &host;
  VwProc* proc = Get<VwAllocProcFn>(VW_RTN_ALLOCPROC)();
  StreamBuffer* stream = nullptr;
  Get<VwLocalUpFn>(VW_RTN_LOCALUP)(&host.Base, &stream, proc);
  if (proc == nullptr || stream == nullptr) std::abort();
  auto set = Get<VwSetSoRtnFn>(VW_RTN_SETSORTN);
  set(SO_BREAK, R(&OnBreak), proc);
  set(SO_CELLDATA, R(&OnCellData), proc);
  set(SO_CELLTEXT, R(&OnCellText), proc);
  set(SO_CELLTEXTMORE, R(&OnCellTextMore), proc);
  set(SO_COLUMNSBEGIN, R(&OnNoArgs), proc);
  set(SO_COLUMN, R(&OnColumn), proc);
  set(SO_COLUMNSEND, R(&OnNoArgs), proc);
  set(SO_SECTIONTYPE, R(&OnSectionType), proc);
  set(SO_SECTIONNAME, R(&OnSectionName), proc);
  set(SO_DATEBASE, R(&OnDateBase), proc);
  set(SO_QUERY, R(&OnQuery), proc);
  set(SO_PALETTEBEGIN, R(&OnNoArgs), proc);
  set(SO_PALETTEENTRY, R(&OnPaletteEntry), proc);
  set(SO_PALETTEEND, R(&OnNoArgs), proc);
  set(SO_VECTORHEADER, R(&OnVectorHeader), proc);
  set(SO_VECTOROBJECT, R(&OnVector), proc);
  set(SO_VECTORATTR, R(&OnVector), proc);
  Get<VwSetUserFn>(VW_RTN_SETUSER)(1, 2, proc);

  FileInfoBlock info{};
  const uint16_t open = Get<VwStreamOpenFn>(VW_RTN_STREAMOPEN)(stream, plan.FileType, nullptr, &info, proc);
  host.D.Call('O');
  host.D.Value(open);
  uint8_t save[VW_SAVEDATA_SIZE], section[VW_SECTIONDATA_SIZE];
  bool saved = false;
  uint32_t reads = 0, restoreAt = 0;
  for (int sections = 0; open == 0 && sections < 300; ++sections) {
    const uint16_t started = Get<VwStreamFn>(VW_RTN_STREAMSECTION)(stream, proc);
    host.D.Call('s');
    host.D.Value(started);
    if (started != 0) break;
    host.EndBreak = 0;
    while (host.EndBreak == 0 && reads < plan.MaxReads) {
      ++reads;
      if (plan.SaveEvery != 0 && reads % plan.SaveEvery == 0) {
        Get<VwStreamFn>(VW_RTN_STREAMTELL)(stream, proc);
        Get<VwGetDataFn>(VW_RTN_GETDATA)(save, proc);
        Get<VwGetDataFn>(VW_RTN_GETSECTIONDATA)(section, proc);
        host.D.Call('t');
        host.D.Bytes(save, sizeof save);
        saved = true;
        restoreAt = reads + plan.RestoreAfter;
      }
      if (saved && reads == restoreAt) {
        Get<VwSetDataFn>(VW_RTN_SETSECTIONDATA)(section, proc);
        Get<VwSetDataFn>(VW_RTN_SETDATA)(save, proc);
        host.D.Call('r');
        host.D.Value(Get<VwStreamFn>(VW_RTN_STREAMSEEK)(stream, proc));
        saved = false;
      }
      Get<VwStreamFn>(VW_RTN_STREAMREAD)(stream, proc);
    }
    if (host.EndBreak != BREAK_SECTION) break;
  }
  Get<VwStreamCloseFn>(VW_RTN_STREAMCLOSE)(stream, proc);
  HostFile* f = nullptr;
  Get<VwLocalDownFn>(VW_RTN_LOCALDOWN)(stream, &f);
  Get<VwFreeProcFn>(VW_RTN_FREEPROC)(proc);
  gHost = nullptr;
  out.Value(host.D.Hash);
  out.Calls += host.D.Calls;
}

void Report(const std::string& name, const std::vector<uint8_t>& bytes, const HostPlan& plan) {
  Digest d;
  Drive(bytes, plan, d);
  std::printf("%-40s %016llx %12llu\n", name.c_str(), static_cast<unsigned long long>(d.Hash),
              static_cast<unsigned long long>(d.Calls));
  std::fflush(stdout);
}

std::vector<uint8_t> Big(uint16_t cols, uint32_t rows, uint16_t sheets, uint16_t type, uint32_t seed) {
  qpwbench::BigShape shape;
  shape.Cols = cols;
  shape.Rows = rows;
  shape.Sheets = sheets;
  shape.FileType = type;
  shape.Seed = seed;
  return qpwbench::MakeBigNotebook(shape);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--events") == 0) {
    gEventsOnly = true;
    --argc;
    ++argv;
  }
  const char* env = std::getenv("QPWFILTER_MODULE");
  const std::string module = argc > 1 ? argv[1] : env != nullptr ? env : QPW_MODULE_FILE;
  const std::filesystem::path source = argc > 2 ? argv[2] : QPW_SOURCE_DIR;
  void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    std::fprintf(stderr, "cannot load %s: %s\n", module.c_str(), dlerror());
    return 1;
  }
  auto getRtns = reinterpret_cast<VwGetRtnsFn>(dlsym(handle, "VwGetRtns"));
  if (getRtns == nullptr) return 1;
  getRtns(gRtns, 19);

  const std::vector<uint8_t> big = Big(40, 25000, 1, 1429, 1);
  const std::vector<uint8_t> small = Big(12, 400, 3, 1429, 7);
  const std::vector<uint8_t> wb1 = Big(20, 3000, 3, 1420, 3);

  Report("1M delivery", big, {});
  HostPlan chunked;
  chunked.BreakEvery = 1;
  chunked.SaveEvery = 5000;
  chunked.RestoreAfter = 1700;
  Report("1M chunked, save and restore", big, chunked);
  HostPlan range;
  range.FirstCol = 3;
  range.LastCol = 17;
  range.BreakEvery = 97;
  Report("wb1 3 sheets, columns 3..17", wb1, range);
  HostPlan wb1Plan;
  wb1Plan.FileType = 1420;
  Report("wb1 3 sheets as 1420", wb1, wb1Plan);
  for (uint32_t cap : {1u, 2u, 3u, 7u, 61u, 2047u}) {
    HostPlan p;
    p.ReadCap = cap;
    p.BreakEvery = 13;
    Report("small, reads of " + std::to_string(cap), small, p);
  }
  for (int64_t from : {0, 2, 5, 40, 300, 2000}) {
    HostPlan p;
    p.FailReadsFrom = from;
    p.ReadCap = 509;
    Report("small, reads fail from " + std::to_string(from), small, p);
  }
  HostPlan noSeek;
  noSeek.FailSeeks = true;
  Report("small, seeks fail", small, noSeek);

  // The file's bytes stop at an offset, at tenths of the file and at odd
  // offsets, straight and chunked with restores, reads whole and capped.
  for (const std::vector<uint8_t>* nb : {&big, &small, &wb1}) {
    const std::string what = nb == &big ? "1M" : nb == &small ? "small" : "wb1";
    const int64_t size = static_cast<int64_t>(nb->size());
    std::vector<int64_t> stops;
    for (int64_t tenth = 1; tenth < 10; ++tenth) stops.push_back(size * tenth / 10);
    for (int64_t odd : {4097, 65537, 262143}) stops.push_back(odd % size);
    for (const int64_t stop : stops)
      for (uint32_t cap : {0u, 509u}) {
        HostPlan p;
        p.FileType = nb == &wb1 ? 1420 : 1429;
        p.StopAt = stop;
        p.ReadCap = cap;
        if (nb != &big) {
          p.BreakEvery = 11;
          p.SaveEvery = 5;
          p.RestoreAfter = 2;
        }
        Report(what + ", bytes stop at " + std::to_string(stop) + ", reads of " + std::to_string(cap), *nb, p);
      }
  }

  // The example and the fuzz seeds as notebooks (the seeds without their
  // 16-byte host script), under a few hosts each.
  std::vector<std::filesystem::path> files = {source / "examples" / "example.wb2"};
  std::vector<std::filesystem::path> seeds;
  for (const auto& dir : {source / "fuzz" / "seeds" / "fuzz_module", source / "tests" / "robustness" / "fuzz_cases"}) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) seeds.push_back(e.path());
  }
  std::sort(seeds.begin(), seeds.end());
  files.insert(files.end(), seeds.begin(), seeds.end());
  for (const auto& path : files) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const bool seed = path.extension() != ".wb2";
    uint16_t type = 1429;
    if (seed) {
      if (bytes.size() < 16) continue;
      type = (bytes[0] & 1) != 0 ? 1429 : 1420;
      bytes.erase(bytes.begin(), bytes.begin() + 16);
    }
    HostPlan plain, shortReads, chunks, stops;
    plain.FileType = shortReads.FileType = chunks.FileType = stops.FileType = type;
    plain.MaxReads = shortReads.MaxReads = chunks.MaxReads = stops.MaxReads = 20000;
    shortReads.ReadCap = 5;
    chunks.BreakEvery = 3;
    chunks.SaveEvery = 7;
    chunks.RestoreAfter = 3;
    chunks.FirstCol = 1;
    chunks.LastCol = 300;
    const std::string name = path.filename().string();
    Report(name + " plain", bytes, plain);
    Report(name + " reads of 5", bytes, shortReads);
    Report(name + " chunked, restores", bytes, chunks);
    stops.BreakEvery = 2;
    stops.SaveEvery = 3;
    stops.RestoreAfter = 1;
    stops.ReadCap = 61;
    for (int64_t part : {3, 2}) {
      stops.StopAt = static_cast<int64_t>(bytes.size()) / part;
      Report(name + " bytes stop at 1/" + std::to_string(part) + ", restores", bytes, stops);
    }
  }
  return 0;
}
