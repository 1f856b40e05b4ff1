// Recording host: output routines that log every call, a memory HostFile
// with fault injection, and the calling order of a viewer engine.
#include "recording_host.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <stdexcept>

#ifndef QPW_MODULE_PATH
// Plays the viewer's side of the filter interface and keeps a log of what the module sends back. A
// ModuleApi supplies the entry points; Load on a RecordingHost hands the module a memory file, the
// output callbacks and two user words. Each callback uses those words to find its host in a
// process-wide list guarded by a mutex, then appends a Call for the test to inspect. Load must
// come before Open, and Open before sections are read, either step by step or through DriveAll.
#define QPW_MODULE_PATH "libqpwfilter.so"
#endif

namespace qpwtest {

// ---- Module ---------------------------------------------------------------

ModuleApi ModuleApi::Load(const std::string& path) {
  ModuleApi api;
  // RTLD_NOW resolves the module's functions at once, so a missing symbol fails here and not in
  // the middle of a test; RTLD_LOCAL keeps its symbols from resolving those of libraries loaded
  // later.
  api.Handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (api.Handle == nullptr) throw std::runtime_error("cannot load " + path + ": " + dlerror());
  auto getRtns = reinterpret_cast<VwGetRtnsFn>(dlsym(api.Handle, "VwGetRtns"));
  if (getRtns == nullptr) throw std::runtime_error(path + " has no VwGetRtns");
  // The table starts zeroed, so a slot that this call does not fill stays null.
  getRtns(api.Rtns, 19);
  return api;
}

ModuleApi ModuleApi::Linked() {
  ModuleApi api;
  VwGetRtns(api.Rtns, 19);
  return api;
}

// The static is initialised once, even with several threads, so a later change of the environment
// variable has no effect. An unset or empty variable selects the built-in path. If loading throws,
// the next call tries again.
const ModuleApi& ModuleApi::Default() {
  static const ModuleApi api = [] {
    const char* env = std::getenv("QPWFILTER_MODULE");
    return Load(env != nullptr && *env != 0 ? env : QPW_MODULE_PATH);
  }();
  return api;
}

// ---- Memory file ------------------------------------------------------------

static int32_t MemRead(HostFile* f, void* buffer, uint32_t size, uint32_t* count) {
  auto* m = reinterpret_cast<MemoryFile*>(f);
  // Failed reads are numbered too. With FailReadsFrom at 2, reads 0 and 1 may succeed and all
  // later ones fail.
  const uint32_t number = m->Reads++;
  *count = 0;
  if (m->FailReadsFrom >= 0 && number >= static_cast<uint32_t>(m->FailReadsFrom)) return -1;
  if (m->FailReadsAtOffset >= 0 && m->Pos >= m->FailReadsAtOffset) return -1;
  uint32_t n = 0;
  // A position at or past the end leaves `n` at 0, so end of file is reported as success with a
  // count of 0, distinct from a fault's -1.
  if (m->Pos < m->Data.size()) n = std::min<uint32_t>(size, static_cast<uint32_t>(m->Data.size() - m->Pos));
  if (m->MaxChunk != 0) n = std::min(n, m->MaxChunk);
  // The check above guarantees that the difference is positive. With the fault at offset 100, a
  // read of 20 bytes at 90 gets at most 10, and the next read at 100 fails.
  if (m->FailReadsAtOffset >= 0) n = static_cast<uint32_t>(std::min<int64_t>(n, m->FailReadsAtOffset - m->Pos));
  if (n > 0) std::memcpy(buffer, m->Data.data() + m->Pos, n);
  m->Pos += n;
  m->BytesServed += n;
  *count = n;
  return 0;
}

static int32_t MemSeek(HostFile* f, int32_t mode, uint32_t offset) {
  auto* m = reinterpret_cast<MemoryFile*>(f);
  ++m->Seeks;
  // Only mode 0, an absolute offset, is served. The offset is not compared with the size; a read
  // past the end just returns no bytes.
  if (m->FailSeeks || mode != 0) return -1;
  m->Pos = offset;
  return 0;
}

static int32_t MemTell(HostFile* f, uint32_t* offset) {
  auto* m = reinterpret_cast<MemoryFile*>(f);
  ++m->Tells;
  if (m->FailTells) return -1;
  *offset = m->Pos;
  return 0;
}

MemoryFile::MemoryFile() {
  Base.Reserved0 = nullptr;
  Base.Read = &MemRead;
  Base.Reserved2 = nullptr;
  Base.Seek = &MemSeek;
  Base.Tell = &MemTell;
}

// ---- Output routines --------------------------------------------------------

namespace {

// Hosts by user word; hosts in other threads come and go meanwhile.
std::vector<RecordingHost*>& Hosts() {
  static std::vector<RecordingHost*> hosts;
  return hosts;
}
std::mutex& HostsLock() {
  static std::mutex lock;
  return lock;
}

// Derives the second user word from the first, so HostOf can notice when the module passes back a
// wrong one. Word 1 gives 0x3B92DC14.
uint32_t CheckWord(uint32_t user1) { return (user1 * 2654435761u) ^ 0xA5A5A5A5u; }

// An unknown first word throws, as there is no host to log to; a wrong second word is only
// counted, so the run goes on and the test can check UserWordErrors. The lock covers the lookup
// alone, so a host must outlive the calls made for it.
RecordingHost* HostOf(uint32_t u1, uint32_t u2) {
  RecordingHost* h = nullptr;
  {
    std::lock_guard<std::mutex> held(HostsLock());
    auto& hosts = Hosts();
    if (u1 == 0 || u1 > hosts.size() || hosts[u1 - 1] == nullptr) throw std::logic_error("unknown user word");
    h = hosts[u1 - 1];
  }
  if (u2 != CheckWord(u1)) ++h->UserWordErrors;
  return h;
}

// Copies the bytes, so the log does not depend on the module's buffers after the callback returns.
// A null pointer gives an empty result whatever the size.
Bytes BytesOf(const void* p, size_t n) {
  if (p == nullptr) return {};
  const auto* b = static_cast<const uint8_t*>(p);
  return Bytes(b, b + n);
}

uint16_t OnBreak(uint16_t code, uint16_t zero, uint32_t u1, uint32_t u2) {
  RecordingHost* h = HostOf(u1, u2);
  // Logged before the answer is asked for, so BreakAnswer already finds this break at the end of
  // Calls.
  h->Record({SO_BREAK, {code, zero}, {}, {}});
  if (h->BreakAnswer) return h->BreakAnswer(code);
  return code == BREAK_CELL ? 0 : 1;
}
uint16_t OnCellData(const CellRec* c, uint32_t u1, uint32_t u2) {
  HostOf(u1, u2)->Record({SO_CELLDATA, {}, BytesOf(c, sizeof *c), {}});
  return 0;
}
// The text is taken by `count`, not up to a NUL. Args holds the count and then the `more` flag,
// and Data the fixed record.
uint16_t OnCellText(const TextCellRec* r, uint16_t count, const char* text, uint16_t more, uint32_t u1,
                    uint32_t u2) {
  HostOf(u1, u2)->Record({SO_CELLTEXT, {count, more}, BytesOf(r, sizeof *r), std::string(text, count)});
  return 0;
}
uint16_t OnCellTextMore(uint16_t count, const char* text, uint16_t more, uint32_t u1, uint32_t u2) {
  HostOf(u1, u2)->Record({SO_CELLTEXTMORE, {count, more}, {}, std::string(text, count)});
  return 0;
}
uint16_t OnColumnsBegin(uint32_t u1, uint32_t u2) {
  HostOf(u1, u2)->Record({SO_COLUMNSBEGIN, {}, {}, {}});
  return 0;
}
uint16_t OnColumn(const ColumnRec* c, uint32_t u1, uint32_t u2) {
  HostOf(u1, u2)->Record({SO_COLUMN, {c->Size, c->Width}, BytesOf(c, sizeof *c), c->Name});
  return 0;
}
uint16_t OnColumnsEnd(uint32_t u1, uint32_t u2) {
  HostOf(u1, u2)->Record({SO_COLUMNSEND, {}, {}, {}});
  return 0;
}
uint16_t OnSectionType(uint16_t kind, uint32_t u1, uint32_t u2) {
  HostOf(u1, u2)->Record({SO_SECTIONTYPE, {kind}, {}, {}});
  return 0;
}
uint16_t OnSectionName(const char* name, uint32_t u1, uint32_t u2) {
  HostOf(u1, u2)->Record({SO_SECTIONNAME, {}, {}, name});
  return 0;
}
uint16_t OnDateBase(uint32_t day, uint16_t flags, uint32_t u1, uint32_t u2) {
  HostOf(u1, u2)->Record({SO_DATEBASE, {day, flags}, {}, {}});
  return 0;
}
// QueryAnswer is read at each query, so a test may change it between calls.
uint16_t OnQuery(uint16_t code, uint32_t* answer, uint32_t u1, uint32_t u2) {
  RecordingHost* h = HostOf(u1, u2);
  h->Record({SO_QUERY, {code}, {}, {}});
  *answer = h->QueryAnswer;
  return 0;
}
uint16_t OnPaletteBegin(uint32_t u1, uint32_t u2) {
  HostOf(u1, u2)->Record({SO_PALETTEBEGIN, {}, {}, {}});
  return 0;
}
uint16_t OnPaletteEntry(uint32_t r, uint32_t g, uint32_t b, uint32_t u1, uint32_t u2) {
  HostOf(u1, u2)->Record({SO_PALETTEENTRY, {r, g, b}, {}, {}});
  return 0;
}
uint16_t OnPaletteEnd(uint32_t u1, uint32_t u2) {
  HostOf(u1, u2)->Record({SO_PALETTEEND, {}, {}, {}});
  return 0;
}
uint16_t OnVectorHeader(const VectorHeader* v, uint32_t u1, uint32_t u2) {
  HostOf(u1, u2)->Record({SO_VECTORHEADER, {}, BytesOf(v, sizeof *v), {}});
  return 0;
}
uint16_t OnVectorObject(uint16_t code, uint32_t size, const void* data, uint32_t u1, uint32_t u2) {
  HostOf(u1, u2)->Record({SO_VECTOROBJECT, {code, size}, BytesOf(data, size), {}});
  return 0;
}
uint16_t OnVectorAttr(uint16_t code, uint32_t size, const void* data, uint32_t u1, uint32_t u2) {
  HostOf(u1, u2)->Record({SO_VECTORATTR, {code, size}, BytesOf(data, size), {}});
  return 0;
}

// The cast drops the signature, so the compiler cannot check that a routine matches its SO_ index;
// each pairing in Load must be right by hand.
template <typename Fn>
VwRoutine R(Fn fn) {
  return reinterpret_cast<VwRoutine>(fn);
}

}  // namespace

// ---- Host -------------------------------------------------------------------

RecordingHost::RecordingHost(const ModuleApi& api) : Api(api) {
  std::lock_guard<std::mutex> held(HostsLock());
  auto& hosts = Hosts();
  hosts.push_back(this);
  // Taken after the push and under the same lock, so the word is the host's slot plus one: the
  // first host gets 1, and 0 stays invalid.
  User1 = static_cast<uint32_t>(hosts.size());
  User2 = CheckWord(User1);
}

RecordingHost::~RecordingHost() {
  // A null Proc means that Load never allocated one, and the module has nothing to release. The
  // stream goes first and the working record last, because the earlier calls still need it.
  if (Proc != nullptr) {
    Api.Get<VwStreamCloseFn>(VW_RTN_STREAMCLOSE)(Stream, Proc);
    if (Stream != nullptr) {
      HostFile* f = nullptr;
      Api.Get<VwLocalDownFn>(VW_RTN_LOCALDOWN)(Stream, &f);
    }
    Api.Get<VwFreeProcFn>(VW_RTN_FREEPROC)(Proc);
  }
  // Locked only after the module calls above: HostOf takes the same non-recursive mutex, so a
  // callback during teardown would deadlock if it were already held.
  std::lock_guard<std::mutex> held(HostsLock());
  // The slot is emptied, not erased, so the words of other hosts keep pointing at the right
  // entries.
  Hosts()[User1 - 1] = nullptr;
}

// Call it once per host: it overwrites Proc and Stream, and the destructor releases only the last
// pair. The bytes are copied, so the caller's vector may go away.
void RecordingHost::Load(const Bytes& bytes) {
  File.Data = bytes;
  File.Pos = 0;
  Proc = Api.Get<VwAllocProcFn>(VW_RTN_ALLOCPROC)();
  if (Proc == nullptr) throw std::runtime_error("VwAllocProc failed");
  Api.Get<VwLocalUpFn>(VW_RTN_LOCALUP)(&File.Base, &Stream, Proc);
  if (Stream == nullptr) throw std::runtime_error("VwLocalUp failed");
  auto set = Api.Get<VwSetSoRtnFn>(VW_RTN_SETSORTN);
  set(SO_BREAK, R(&OnBreak), Proc);
  set(SO_CELLDATA, R(&OnCellData), Proc);
  set(SO_CELLTEXT, R(&OnCellText), Proc);
  set(SO_CELLTEXTMORE, R(&OnCellTextMore), Proc);
  set(SO_COLUMNSBEGIN, R(&OnColumnsBegin), Proc);
  set(SO_COLUMN, R(&OnColumn), Proc);
  set(SO_COLUMNSEND, R(&OnColumnsEnd), Proc);
  set(SO_SECTIONTYPE, R(&OnSectionType), Proc);
  set(SO_SECTIONNAME, R(&OnSectionName), Proc);
  set(SO_DATEBASE, R(&OnDateBase), Proc);
  set(SO_QUERY, R(&OnQuery), Proc);
  set(SO_PALETTEBEGIN, R(&OnPaletteBegin), Proc);
  set(SO_PALETTEENTRY, R(&OnPaletteEntry), Proc);
  set(SO_PALETTEEND, R(&OnPaletteEnd), Proc);
  set(SO_VECTORHEADER, R(&OnVectorHeader), Proc);
  set(SO_VECTOROBJECT, R(&OnVectorObject), Proc);
  set(SO_VECTORATTR, R(&OnVectorAttr), Proc);
  // Set before Open, since every callback needs these words to find its host.
  Api.Get<VwSetUserFn>(VW_RTN_SETUSER)(User1, User2, Proc);
}

uint16_t RecordingHost::Open(uint16_t fileType) {
  return Api.Get<VwStreamOpenFn>(VW_RTN_STREAMOPEN)(Stream, fileType, nullptr, &Info, Proc);
}
uint16_t RecordingHost::Section() { return Api.Get<VwStreamFn>(VW_RTN_STREAMSECTION)(Stream, Proc); }
uint16_t RecordingHost::Read() { return Api.Get<VwStreamFn>(VW_RTN_STREAMREAD)(Stream, Proc); }
uint16_t RecordingHost::Tell() { return Api.Get<VwStreamFn>(VW_RTN_STREAMTELL)(Stream, Proc); }
uint16_t RecordingHost::Seek() { return Api.Get<VwStreamFn>(VW_RTN_STREAMSEEK)(Stream, Proc); }
void RecordingHost::Close() { Api.Get<VwStreamCloseFn>(VW_RTN_STREAMCLOSE)(Stream, Proc); }

SavedPosition RecordingHost::SavePosition() {
  SavedPosition s{};
  // Has to come first, so that the two blocks fetched next describe the present position.
  Tell();
  Api.Get<VwGetDataFn>(VW_RTN_GETDATA)(s.Save, Proc);
  Api.Get<VwGetDataFn>(VW_RTN_GETSECTIONDATA)(s.Section, Proc);
  return s;
}

// Both blocks must be back in place before Seek, which acts on them; its result is the one
// returned.
uint16_t RecordingHost::RestorePosition(const SavedPosition& s) {
  Api.Get<VwSetDataFn>(VW_RTN_SETSECTIONDATA)(s.Section, Proc);
  Api.Get<VwSetDataFn>(VW_RTN_SETDATA)(s.Save, Proc);
  return Seek();
}

bool RecordingHost::DriveAll(uint32_t maxReads) {
  uint32_t reads = 0;
  for (;;) {
    Section();
    for (;;) {
      // Marks where this read's calls begin, so breaks logged by Section or earlier reads do not
      // count.
      const size_t before = Calls.size();
      Read();
      // Checked before the breaks, so a limit of 10 allows ten reads and the eleventh gives up
      // even if it ended the document.
      if (++reads > maxReads) return false;
      int ended = 0;
      // Other breaks are passed over and reading goes on; if one read logs several section breaks,
      // the last decides.
      for (size_t i = before; i < Calls.size(); ++i) {
        const Call& c = Calls[i];
        if (c.Index == SO_BREAK && (c.Args[0] == BREAK_LAST_SECTION || c.Args[0] == BREAK_SECTION))
          ended = static_cast<int>(c.Args[0]);
      }
      if (ended == BREAK_LAST_SECTION) return true;
      if (ended == BREAK_SECTION) break;
    }
  }
}

// Returns copies in calling order, which stay valid after ClearCalls.
std::vector<Call> RecordingHost::CallsOf(int index) const {
  std::vector<Call> out;
  for (const Call& c : Calls)
    if (c.Index == index) out.push_back(c);
  return out;
}

size_t RecordingHost::Count(int index) const {
  return static_cast<size_t>(std::count_if(Calls.begin(), Calls.end(), [&](const Call& c) { return c.Index == index; }));
}

CellRec CellOf(const Call& c) {
  CellRec r{};
  // The size is capped by both sides, so a call logged without record bytes gives an all-zero
  // record.
  std::memcpy(&r, c.Data.data(), std::min(c.Data.size(), sizeof r));
  return r;
}

// Reinterprets the stored bytes without conversion, so the caller must know that the cell holds a
// double; IntegerOf reads the first four of the same bytes.
double NumberOf(const CellRec& c) {
  double d;
  std::memcpy(&d, c.Value, 8);
  return d;
}

int32_t IntegerOf(const CellRec& c) {
  int32_t v;
  std::memcpy(&v, c.Value, 4);
  return v;
}

}  // namespace qpwtest
