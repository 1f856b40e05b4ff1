// Counting host for the benchmarks: the memory file, the module table and
// the output routines.  The routines find their host through User1, an
// index into a small table of live hosts.
#include "bench_host.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef QPW_MODULE_FILE
#define QPW_MODULE_FILE "libqpwfilter.so"
#endif

namespace qpwbench {

// ---- Memory file -------------------------------------------------------------

static int32_t FileRead(HostFile* f, void* buffer, uint32_t size, uint32_t* count) {
  auto* m = reinterpret_cast<CountingFile*>(f);
  ++m->Reads;
  m->BytesAsked += size;
  // The test keeps the unsigned subtraction from wrapping after a seek past the end. With Size 100
  // and Pos 90, a request for 32 bytes gets 10 and still returns 0, so the end of the data shows
  // only in the count.
  uint32_t n = m->Pos < m->Size ? m->Size - m->Pos : 0;
  if (n > size) n = size;
  if (n > 0) std::memcpy(buffer, m->Data + m->Pos, n);
  m->Pos += n;
  m->BytesServed += n;
  *count = n;
  return 0;
}

// Mode 0, an offset from the start, is the one mode served. Others fail with -1 and leave Pos
// alone, yet still count as a seek. The offset is not checked against Size.
static int32_t FileSeek(HostFile* f, int32_t mode, uint32_t offset) {
  auto* m = reinterpret_cast<CountingFile*>(f);
  ++m->Seeks;
  if (mode != 0) return -1;
  m->Pos = offset;
  return 0;
}

static int32_t FileTell(HostFile* f, uint32_t* offset) {
  auto* m = reinterpret_cast<CountingFile*>(f);
  ++m->Tells;
  *offset = m->Pos;
  return 0;
}

CountingFile::CountingFile() {
  Base.Reserved0 = nullptr;
  Base.Read = &FileRead;
  Base.Reserved2 = nullptr;
  Base.Seek = &FileSeek;
  Base.Tell = &FileTell;
}

// Keeps the pointer and copies nothing, so the bytes must outlive every read made through this
// file.
void CountingFile::Reset(const uint8_t* data, uint32_t size) {
  Data = data;
  Size = size;
  Pos = 0;
  ClearCounts();
}

// ---- File read through a block cache ------------------------------------------

static PreadFile::Block* BlockFor(PreadFile* m, uint64_t at) {
  // Aligned blocks are found by block number through Index. Unaligned ones can start anywhere, so
  // they are searched one by one.
  if (m->Aligned) {
    auto it = m->Index.find(at / m->BlockSize);
    if (it != m->Index.end()) return &m->Cache[it->second];
  } else {
    for (PreadFile::Block& b : m->Cache)
      if (b.Count != 0 && at >= b.Start && at < b.Start + b.Count) return &b;
  }
  // A miss: the least recently used block is read again from `at`.
  uint32_t victim = 0;
  // A slot never used has LastUse 0 while the clock's first stamp is 1, so empty slots are filled
  // before any block in use is dropped.
  for (uint32_t i = 0; i < m->Cache.size(); ++i)
    if (m->Cache[i].LastUse < m->Cache[victim].LastUse) victim = i;
  PreadFile::Block& b = m->Cache[victim];
  // This has to come before Start is overwritten, since the old Start gives the key. A stale entry
  // would lead later lookups to a slot that holds other bytes.
  if (m->Aligned && b.Count != 0) m->Index.erase(b.Start / m->BlockSize);
  // With blocks of 4096 bytes, position 10000 gives an aligned Start of 10000 - 1808 = 8192, which
  // is block number 2.
  b.Start = m->Aligned ? at - at % m->BlockSize : at;
  b.Count = 0;
  // pread may return less than asked, so the loop goes on until the block is full, the file ends
  // or the call fails. The last, fruitless call counts in Preads too.
  while (b.Count < m->BlockSize) {
    const ssize_t n = pread(m->Fd, b.Bytes.data() + b.Count, m->BlockSize - b.Count,
                            static_cast<off_t>(b.Start + b.Count));
    ++m->Preads;
    if (n <= 0) break;
    b.Count += static_cast<uint32_t>(n);
    m->BytesFetched += static_cast<uint64_t>(n);
  }
  if (b.Count == 0 || at >= b.Start + b.Count) return nullptr;
  if (m->Aligned) m->Index[b.Start / m->BlockSize] = victim;
  return &b;
}

// A request may span several blocks: with aligned blocks of 4096 bytes, 200 bytes at position 4000
// take 96 from the first and 104 from the next. A failed fetch ends the loop with a short count,
// and the result is still 0.
static int32_t PreadRead(HostFile* f, void* buffer, uint32_t size, uint32_t* count) {
  auto* m = reinterpret_cast<PreadFile*>(f);
  ++m->Reads;
  m->BytesAsked += size;
  uint32_t done = 0;
  auto* dst = static_cast<uint8_t*>(buffer);
  while (done < size && m->Pos < m->Size) {
    PreadFile::Block* b = BlockFor(m, m->Pos);
    if (b == nullptr) break;
    // BlockFor leaves the stamp to its caller. Without it a block just fetched would keep its old
    // LastUse and be the first to go at the next miss.
    b->LastUse = ++m->Clock;
    const uint64_t into = m->Pos - b->Start;
    uint32_t n = static_cast<uint32_t>(b->Count - into);
    if (n > size - done) n = size - done;
    std::memcpy(dst + done, b->Bytes.data() + into, n);
    done += n;
    m->Pos += n;
  }
  *count = done;
  return 0;
}

static int32_t PreadSeek(HostFile* f, int32_t mode, uint32_t offset) {
  auto* m = reinterpret_cast<PreadFile*>(f);
  if (mode != 0) return -1;
  m->Pos = offset;
  return 0;
}

static int32_t PreadTell(HostFile* f, uint32_t* offset) {
  *offset = static_cast<uint32_t>(reinterpret_cast<PreadFile*>(f)->Pos);
  return 0;
}

// Needs at least one block, because a miss takes slot 0 as its first candidate, and a nonzero
// blockSize, because aligned lookups divide by it. A file that cannot be opened ends the program.
PreadFile::PreadFile(const std::string& path, uint32_t blocks, uint32_t blockSize, bool aligned)
    : BlockSize(blockSize), Aligned(aligned), Cache(blocks) {
  Base.Reserved0 = nullptr;
  Base.Read = &PreadRead;
  Base.Reserved2 = nullptr;
  Base.Seek = &PreadSeek;
  Base.Tell = &PreadTell;
  for (Block& b : Cache) b.Bytes.resize(blockSize);
  Fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (Fd < 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
  // Moving the descriptor's offset does no harm here, as pread is given its own position.
  Size = static_cast<uint64_t>(lseek(Fd, 0, SEEK_END));
}

PreadFile::~PreadFile() {
  if (Fd >= 0) close(Fd);
}

// ---- Module ------------------------------------------------------------------

const ModuleTable& ModuleTable::Built() {
  // The static initialiser runs once, on first use. The handle is never closed, so the routine
  // pointers stay valid until the program ends.
  static const ModuleTable table = [] {
    ModuleTable t;
    const char* env = std::getenv("QPWFILTER_MODULE");
    const char* path = env != nullptr && *env != 0 ? env : QPW_MODULE_FILE;
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      std::fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
      std::exit(1);
    }
    auto getRtns = reinterpret_cast<VwGetRtnsFn>(dlsym(handle, "VwGetRtns"));
    if (getRtns == nullptr) {
      std::fprintf(stderr, "%s has no VwGetRtns\n", path);
      std::exit(1);
    }
    getRtns(t.Rtns, 19);
    return t;
  }();
  return table;
}

// ---- Output routines -----------------------------------------------------------

namespace {

constexpr uint32_t kMaxHosts = 64;
// Slot i belongs to the host with Id i + 1, which leaves Id 0 to mean that no slot was taken.
CountingHost* gHosts[kMaxHosts];

inline CountingHost* HostOf(uint32_t u1) { return gHosts[u1 - 1]; }

// The stop limit counts number and empty cells together with texts: with StopAfterCells 100, 70
// Cells and 30 Texts give the answer 1. Breaks other than the cell break are always answered 1.
uint16_t OnBreak(uint16_t code, uint16_t, uint32_t u1, uint32_t) {
  CountingHost* h = HostOf(u1);
  if (code == BREAK_CELL) {
    ++h->CellBreaks;
    if (h->StopAfterCells != 0 && h->Cells + h->Texts >= h->StopAfterCells) return 1;
    return h->CellBreakAnswer;
  }
  if (code == BREAK_SECTION || code == BREAK_LAST_SECTION) h->LastEndBreak = code;
  return 1;
}
// The value's eight bytes are folded in as raw bits whatever the cell type. Empty cells count in
// Cells as well as in Empty.
uint16_t OnCellData(const CellRec* c, uint32_t u1, uint32_t) {
  CountingHost* h = HostOf(u1);
  ++h->Cells;
  if (c->CellType == CELL_EMPTY) ++h->Empty;
  uint64_t v;
  std::memcpy(&v, c->Value, 8);
  h->Checksum += v ^ (static_cast<uint64_t>(c->FmtKind) << 3) ^ c->FmtFlags ^ c->Align ^ c->FontBits;
  return 0;
}
uint16_t OnCellText(const TextCellRec* r, uint16_t count, const char* text, uint16_t, uint32_t u1, uint32_t) {
  CountingHost* h = HostOf(u1);
  ++h->Texts;
  h->TextBytes += count;
  h->Checksum += r->Align + (count != 0 ? static_cast<uint8_t>(text[0]) : 0u);
  return 0;
}
// Adds to the bytes but not to Texts, so a long text sent in pieces counts as one cell towards
// StopAfterCells.
uint16_t OnCellTextMore(uint16_t count, const char*, uint16_t, uint32_t u1, uint32_t) {
  CountingHost* h = HostOf(u1);
  ++h->TextMores;
  h->TextBytes += count;
  return 0;
}
uint16_t OnQuery(uint16_t, uint32_t* answer, uint32_t u1, uint32_t) {
  *answer = HostOf(u1)->QueryAnswer;
  return 0;
}

template <typename Fn>
VwRoutine R(Fn fn) {
  return reinterpret_cast<VwRoutine>(fn);
}

}  // namespace

// ---- Host ------------------------------------------------------------------------

CountingHost::CountingHost(const std::vector<uint8_t>& notebook) : Api(ModuleTable::Built()) {
  File.Reset(notebook.data(), static_cast<uint32_t>(notebook.size()));
  Install(&File.Base);
}

CountingHost::CountingHost(HostFile* file) : Api(ModuleTable::Built()) { Install(file); }

// The slot is claimed first, because its Id is what the routines get back as u1 to find this host.
// When all 64 slots are taken, Id stays 0 and the program aborts.
void CountingHost::Install(HostFile* file) {
  for (uint32_t i = 0; i < kMaxHosts; ++i) {
    if (gHosts[i] == nullptr) {
      gHosts[i] = this;
      Id = i + 1;
      break;
    }
  }
  if (Id == 0) std::abort();
  Proc = Api.Get<VwAllocProcFn>(VW_RTN_ALLOCPROC)();
  Api.Get<VwLocalUpFn>(VW_RTN_LOCALUP)(file, &Stream, Proc);
  if (Proc == nullptr || Stream == nullptr) std::abort();
  auto set = Api.Get<VwSetSoRtnFn>(VW_RTN_SETSORTN);
  set(SO_BREAK, R(&OnBreak), Proc);
  set(SO_CELLDATA, R(&OnCellData), Proc);
  set(SO_CELLTEXT, R(&OnCellText), Proc);
  set(SO_CELLTEXTMORE, R(&OnCellTextMore), Proc);
  set(SO_QUERY, R(&OnQuery), Proc);
  Api.Get<VwSetUserFn>(VW_RTN_SETUSER)(Id, 0, Proc);
}

// Undoes Install in reverse and clears the slot last, so a routine called during the shutdown
// still finds its host. The file handed back in f is left to its owner.
CountingHost::~CountingHost() {
  Api.Get<VwStreamCloseFn>(VW_RTN_STREAMCLOSE)(Stream, Proc);
  HostFile* f = nullptr;
  Api.Get<VwLocalDownFn>(VW_RTN_LOCALDOWN)(Stream, &f);
  Api.Get<VwFreeProcFn>(VW_RTN_FREEPROC)(Proc);
  gHosts[Id - 1] = nullptr;
}

uint16_t CountingHost::Open(uint16_t fileType) {
  FileInfoBlock info{};
  return Api.Get<VwStreamOpenFn>(VW_RTN_STREAMOPEN)(Stream, fileType, nullptr, &info, Proc);
}

// Clears the last closing break. Otherwise ReadSection would see the previous section's and return
// true after a single read.
uint16_t CountingHost::Section() {
  LastEndBreak = 0;
  return Api.Get<VwStreamFn>(VW_RTN_STREAMSECTION)(Stream, Proc);
}

void CountingHost::Read() { Api.Get<VwStreamFn>(VW_RTN_STREAMREAD)(Stream, Proc); }

// The limit keeps a section that never sends its closing break from looping forever. With maxReads
// 0 nothing is read and the result is false.
bool CountingHost::ReadSection(uint64_t maxReads) {
  for (uint64_t i = 0; i < maxReads; ++i) {
    Read();
    if (LastEndBreak != 0) return true;
  }
  return false;
}

Saved CountingHost::Save() {
  Saved s{};
  Api.Get<VwStreamFn>(VW_RTN_STREAMTELL)(Stream, Proc);
  Api.Get<VwGetDataFn>(VW_RTN_GETDATA)(s.Save, Proc);
  Api.Get<VwGetDataFn>(VW_RTN_GETSECTIONDATA)(s.Section, Proc);
  return s;
}

// Puts both blocks back before the seek, the reverse of Save, and returns the seek's result. It
// does not itself reset the counts or LastEndBreak.
uint16_t CountingHost::Restore(const Saved& s) {
  Api.Get<VwSetDataFn>(VW_RTN_SETSECTIONDATA)(s.Section, Proc);
  Api.Get<VwSetDataFn>(VW_RTN_SETDATA)(s.Save, Proc);
  return Api.Get<VwStreamFn>(VW_RTN_STREAMSEEK)(Stream, Proc);
}

}  // namespace qpwbench
