// Driving the module for one notebook.  The calling order is the engine's:
// VwAllocProc, VwLocalUp, VwSetSoRtn for the 17 output routines, VwSetUser,
// VwStreamOpen; then per section VwStreamSection and VwStreamRead until the
// section-ending SoBreak (2 or 3); at the end VwStreamClose, VwLocalDown,
// VwFreeProc.
//
// The output routines land in this file.  They find their Document through
// the two user words (a slot number and a check word derived from it and a
// per-document salt) and check both on every call.  Cells are gathered into
// rows: the host asks for columns 0..LastCol, so each row is exactly that
// many cells in column order; a cell is complete at the SoBreak(4) that
// follows it (label text may come in several pieces before it).
//
// Out-of-order sheets: before each VwStreamSection the host saves the
// module's position (VwStreamTell, VwGetData, VwGetSectionData).  To visit
// a section again it restores that position (VwSetSectionData, VwSetData,
// VwStreamSeek) and starts the section afresh with VwStreamSection.  A
// sheet not reached yet is reached by reading forward, the sheets on the
// way asked for a single column so that they cost one cell per row.
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <tuple>
#include <exception>

#include "hostfile.h"
#include "module.h"
#include "qpwhost/host.h"

namespace qpwhost {

namespace {

// Empties a cell and keeps its strings' storage.
void Reset(Cell& c) {
  c.type = CellType::Empty;
  c.integer = 0;
  c.number = 0;
  c.text.clear();
  c.format = CellFormat{};
  c.display.clear();
  c.raw.clear();
}

// Gives `to` the text of `from`; `from` is left with some text of no
// meaning, which its next use resets.  An empty text (a cell's raw text
// when only the displayed one is asked for, a number's label text) only
// empties `to`; a swap, whose short-string handling costs some 35
// instructions, is left for texts that are there.
void Hand(std::string& from, std::string& to) {
  if (from.empty()) to.clear();
  else to.swap(from);
}

// Moves `from` into `to` and hands `to`'s strings back to `from`, to be
// reset and refilled: no string is copied or allocated.
void Trade(Cell& from, Cell& to) {
  to.type = from.type;
  to.integer = from.integer;
  to.number = from.number;
  to.format = from.format;
  Hand(from.text, to.text);
  Hand(from.display, to.display);
  Hand(from.raw, to.raw);
}

constexpr uint16_t kStatusRead = 0xFFFF, kStatusVersion = 0xFFFE, kStatusNoSheet = 0xFFFD,
                   kStatusProtected = 0xFFFC, kStatusNoMemory = 0xFFFA;

// Offsets in the 32-byte position block (its layout is part of the contract).
constexpr size_t kSaveLastCol = 8, kSaveRowCount = 10, kSaveCellAreaStart = 16;

uint16_t Word16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Word32(const uint8_t* p) { return Word16(p) | (static_cast<uint32_t>(Word16(p + 2)) << 16); }

}  // namespace

struct Document::Impl {
  const detail::Module* mod = nullptr;
  std::string path;
  uint16_t fileType = 0;
  detail::BufferedFile file;
  VwProc* proc = nullptr;
  StreamBuffer* stream = nullptr;
  uint32_t user1 = 0, user2 = 0;

  // Saved section starts, in section order, and which of them are sheets.
  struct SectionStart {
    uint8_t save[VW_SAVEDATA_SIZE];
    uint8_t section[VW_SECTIONDATA_SIZE];
    uint16_t kind;
  };
  std::vector<SectionStart> starts;
  std::vector<int> sheetSections;  // section ordinal of each sheet index
  bool walkedAll = false;       // the last section has been read
  bool sheetsComplete = false;  // every sheet section has been met
  int at = -1;             // the section whose start the module stands on; -1 unknown

  // The section being read.
  Visitor* visitor = nullptr;  // null while passing over a section (one column asked for)
  uint16_t kind = 0;
  SheetInfo sheet;
  ChartInfo chart;
  std::vector<uint32_t> palette;
  ::VectorHeader header{};
  bool haveHeader = false;
  bool inSectionStart = false;
  uint32_t perRow = 1;
  CellTexts texts;  // what the visitor reads of each cell
  // The row being gathered: its first `filled` cells are this row's, the
  // rest keep the storage of earlier rows' strings for reuse.
  std::vector<Cell> row;
  size_t filled = 0;
  uint32_t rowNumber = 0;
  Cell cell;
  std::string labelBytes;
  bool pending = false;
  uint16_t endBreak = 0;
  uint64_t breaks = 0, breakCap = 0;
  bool hang = false;
  uint32_t wrongWords = 0;
  std::exception_ptr thrown;  // from a visitor (or an allocation) inside an output routine

  ~Impl();
  static Document Start(std::unique_ptr<Impl> d, const OpenOptions& options, Error& err);
  Error Fail(Status s, const std::string& reason) const { return Error{s, path + ": " + reason}; }
  void SaveStart(int ordinal);
  Error RestoreTo(int ordinal);
  Error RunSection(Visitor* v);
  Error Walk(Visitor* v, int targetSheet);
  Error ToFrontier();
  int SheetIndexOf(int ordinal) const;
  void FinishCell();
  void FinishRow(bool pad);
  void RethrowIfThrown() {
    if (!thrown) return;
    std::exception_ptr e = thrown;
    thrown = nullptr;
    at = -1;  // the module stopped somewhere inside the section
    std::rethrow_exception(e);
  }
};

// ---- User words ------------------------------------------------------------

namespace {

std::mutex gRegistryLock;
std::vector<Document::Impl*>& Registry() {
  static std::vector<Document::Impl*> slots;
  return slots;
}

// Moves on every change of the registry (under its lock).  A thread keeps
// the last document it found with the generation it found it in: the
// module calls back several times per cell with the same words, and while
// the registry has not changed the same words name the same document
// without taking the lock.
std::atomic<uint64_t> gRegistryGeneration{0};
struct LastFound {
  uint64_t generation = UINT64_MAX;
  uint32_t user1 = 0, user2 = 0;
  Document::Impl* doc = nullptr;
};
thread_local LastFound tLastFound;

uint32_t CheckWord(uint32_t user1, uint32_t salt) { return ((user1 * 2654435761u) ^ 0x5A17C0DEu) + salt; }

void Register(Document::Impl* d) {
  static std::mt19937 rng(std::random_device{}());
  std::lock_guard<std::mutex> lock(gRegistryLock);
  auto& slots = Registry();
  size_t i = 0;
  while (i < slots.size() && slots[i] != nullptr) ++i;
  if (i == slots.size()) slots.push_back(nullptr);
  slots[i] = d;
  gRegistryGeneration.fetch_add(1, std::memory_order_release);
  d->user1 = static_cast<uint32_t>(i + 1);
  d->user2 = CheckWord(d->user1, static_cast<uint32_t>(rng()));
}

void Unregister(Document::Impl* d) {
  std::lock_guard<std::mutex> lock(gRegistryLock);
  auto& slots = Registry();
  if (d->user1 >= 1 && d->user1 <= slots.size() && slots[d->user1 - 1] == d) slots[d->user1 - 1] = nullptr;
  gRegistryGeneration.fetch_add(1, std::memory_order_release);
}

// Calls whose words name no open document; a Document notices the count move.
std::atomic<uint32_t> gStrayCalls{0};

Document::Impl* Find(uint32_t u1, uint32_t u2) {
  const LastFound& last = tLastFound;
  if (last.doc != nullptr && last.user1 == u1 && last.user2 == u2 &&
      last.generation == gRegistryGeneration.load(std::memory_order_acquire))
    return last.doc->thrown ? nullptr : last.doc;
  std::lock_guard<std::mutex> lock(gRegistryLock);
  auto& slots = Registry();
  if (u1 == 0 || u1 > slots.size() || slots[u1 - 1] == nullptr) {
    ++gStrayCalls;
    return nullptr;
  }
  Document::Impl* d = slots[u1 - 1];
  if (d->user2 != u2) {
    ++d->wrongWords;
    return nullptr;
  }
  tLastFound = LastFound{gRegistryGeneration.load(std::memory_order_relaxed), u1, u2, d};
  return d->thrown ? nullptr : d;  // after a throw the module is only walked to a stop
}

// Exceptions must not unwind through the module: an output routine that
// throws keeps the exception for the Document to rethrow once the module
// has returned, and tells the module to stop.
template <auto Body>
struct Safe;
template <typename... A, uint16_t (*Body)(A...)>
struct Safe<Body> {
  static uint16_t Call(A... a) {
    try {
      return Body(a...);
    } catch (...) {
      const auto words = std::forward_as_tuple(a...);
      const uint32_t u1 = std::get<sizeof...(A) - 2>(words), u2 = std::get<sizeof...(A) - 1>(words);
      std::lock_guard<std::mutex> lock(gRegistryLock);
      auto& slots = Registry();
      if (u1 >= 1 && u1 <= slots.size() && slots[u1 - 1] != nullptr && slots[u1 - 1]->user2 == u2 &&
          !slots[u1 - 1]->thrown)
        slots[u1 - 1]->thrown = std::current_exception();
      return 1;
    }
  }
};

// ---- Output routines ----------------------------------------------------------

uint16_t OnBreak(uint16_t code, uint16_t, uint32_t u1, uint32_t u2) {
  Document::Impl* d = Find(u1, u2);
  if (d == nullptr) return 1;  // stop: this call is not ours
  if (code == BREAK_CELL) {
    d->FinishCell();
    if (++d->breaks > d->breakCap) {
      d->hang = true;
      return 1;
    }
    return 0;
  }
  if (code == BREAK_LAST_SECTION || code == BREAK_SECTION) {
    d->endBreak = code;
    return 1;  // the section's end must return control
  }
  return 0;  // BREAK_DRAWING: go on to the section end
}

uint16_t OnCellData(const CellRec* c, uint32_t u1, uint32_t u2) {
  Document::Impl* d = Find(u1, u2);
  if (d == nullptr || c == nullptr) return 0;
  d->FinishCell();  // a cell the module did not close with a break
  Cell& cell = d->cell;
  Reset(cell);
  switch (c->CellType) {
    case CELL_INTEGER:
      cell.type = CellType::Integer;
      std::memcpy(&cell.integer, c->Value, 4);
      break;
    case CELL_NUMBER:
      cell.type = CellType::Number;
      std::memcpy(&cell.number, c->Value, 8);
      break;
    default: cell.type = CellType::Empty; break;
  }
  // An empty cell's format fields are left over from an earlier cell; they
  // say nothing about it, so they are not passed on.
  if (cell.type != CellType::Empty)
    cell.format = CellFormat{c->FmtKind, c->FmtDetail, c->FmtFlags, c->Align, c->FontBits};
  d->pending = true;
  return 0;
}

uint16_t OnCellText(const TextCellRec* r, uint16_t count, const char* text, uint16_t, uint32_t u1, uint32_t u2) {
  Document::Impl* d = Find(u1, u2);
  if (d == nullptr) return 0;
  d->FinishCell();
  Reset(d->cell);
  d->cell.type = CellType::Label;
  if (r != nullptr) {
    d->cell.format.align = r->Align;
    d->cell.format.fontBits = r->FontBits;
  }
  d->labelBytes.assign(text != nullptr ? text : "", text != nullptr ? count : 0);
  d->pending = true;
  return 0;
}

uint16_t OnCellTextMore(uint16_t count, const char* text, uint16_t, uint32_t u1, uint32_t u2) {
  Document::Impl* d = Find(u1, u2);
  if (d == nullptr || text == nullptr || !d->pending || d->cell.type != CellType::Label) return 0;
  d->labelBytes.append(text, count);
  return 0;
}

uint16_t OnColumnsBegin(uint32_t u1, uint32_t u2) {
  if (Document::Impl* d = Find(u1, u2)) d->sheet.columns.clear();
  return 0;
}

uint16_t OnColumn(const ColumnRec* c, uint32_t u1, uint32_t u2) {
  Document::Impl* d = Find(u1, u2);
  if (d == nullptr || c == nullptr) return 0;
  d->sheet.columns.push_back(Column{std::string(c->Name, strnlen(c->Name, sizeof c->Name)), c->Width});
  return 0;
}

uint16_t OnColumnsEnd(uint32_t, uint32_t) { return 0; }

uint16_t OnSectionType(uint16_t kind, uint32_t u1, uint32_t u2) {
  if (Document::Impl* d = Find(u1, u2)) d->kind = kind;
  return 0;
}

uint16_t OnSectionName(const char* name, uint32_t u1, uint32_t u2) {
  Document::Impl* d = Find(u1, u2);
  if (d == nullptr || name == nullptr) return 0;
  const std::string utf8 = Utf8FromWindows1252(std::string(name, strnlen(name, 256)));
  d->sheet.name = utf8;
  d->chart.name = utf8;
  return 0;
}

uint16_t OnDateBase(uint32_t day, uint16_t, uint32_t u1, uint32_t u2) {
  if (Document::Impl* d = Find(u1, u2)) d->sheet.dateBase = day;
  return 0;
}

uint16_t OnQuery(uint16_t, uint32_t* answer, uint32_t u1, uint32_t u2) {
  Document::Impl* d = Find(u1, u2);
  if (answer == nullptr) return 0;
  if (d == nullptr) {
    *answer = 0x00000001u;  // last below first: the module ends the section
    return 0;
  }
  *answer = (d->perRow - 1) << 16;  // columns 0 .. perRow - 1
  return 0;
}

uint16_t OnPaletteBegin(uint32_t u1, uint32_t u2) {
  if (Document::Impl* d = Find(u1, u2)) d->palette.clear();
  return 0;
}

uint16_t OnPaletteEntry(uint32_t r, uint32_t g, uint32_t b, uint32_t u1, uint32_t u2) {
  if (Document::Impl* d = Find(u1, u2)) d->palette.push_back(((r & 0xFF) << 16) | ((g & 0xFF) << 8) | (b & 0xFF));
  return 0;
}

uint16_t OnPaletteEnd(uint32_t u1, uint32_t u2) {
  Document::Impl* d = Find(u1, u2);
  if (d != nullptr && !d->inSectionStart && d->visitor != nullptr) d->visitor->Palette(d->palette);
  return 0;
}

uint16_t OnVectorHeader(const ::VectorHeader* h, uint32_t u1, uint32_t u2) {
  Document::Impl* d = Find(u1, u2);
  if (d == nullptr || h == nullptr) return 0;
  d->header = *h;
  d->haveHeader = true;
  if (!d->inSectionStart && d->visitor != nullptr) d->visitor->VectorHeader(*h);
  return 0;
}

std::vector<uint8_t> BytesOf(const void* data, uint32_t size) {
  if (data == nullptr || size == 0) return {};
  const auto* p = static_cast<const uint8_t*>(data);
  return std::vector<uint8_t>(p, p + size);
}

uint16_t OnVectorObject(uint16_t code, uint32_t size, const void* data, uint32_t u1, uint32_t u2) {
  Document::Impl* d = Find(u1, u2);
  if (d != nullptr && d->visitor != nullptr) d->visitor->VectorObject(code, BytesOf(data, size));
  return 0;
}

uint16_t OnVectorAttr(uint16_t code, uint32_t size, const void* data, uint32_t u1, uint32_t u2) {
  Document::Impl* d = Find(u1, u2);
  if (d != nullptr && d->visitor != nullptr) d->visitor->VectorAttr(code, BytesOf(data, size));
  return 0;
}

template <auto Body>
VwRoutine R() {
  return reinterpret_cast<VwRoutine>(&Safe<Body>::Call);
}

}  // namespace

// ---- Rows ------------------------------------------------------------------------

void Document::Impl::FinishCell() {
  if (!pending) return;
  pending = false;
  if (cell.type == CellType::Label) Utf8FromWindows1252(labelBytes, cell.text);
  if (visitor != nullptr) {
    if (texts.display) DisplayText(cell, sheet.dateBase, cell.display);
    if (texts.raw) RawText(cell, sheet.dateBase, cell.raw);
  }
  if (kind != SECTION_SHEET) return;
  // The cell goes into its slot; the slot's old strings come back to be
  // reset and refilled by the next cell.
  if (filled == row.size()) row.emplace_back();
  Trade(cell, row[filled]);
  ++filled;
  if (filled >= perRow) FinishRow(false);
}

void Document::Impl::FinishRow(bool pad) {
  if (filled == 0) return;
  const size_t size = pad ? perRow : filled;
  row.resize(size);
  for (size_t i = filled; i < size; ++i) Reset(row[i]);
  if (visitor != nullptr) visitor->Row(rowNumber, row);
  ++rowNumber;
  filled = 0;
}

// ---- Positions -------------------------------------------------------------------

void Document::Impl::SaveStart(int ordinal) {
  if (ordinal < static_cast<int>(starts.size())) return;
  SectionStart s{};
  mod->Get<VwStreamFn>(VW_RTN_STREAMTELL)(stream, proc);
  mod->Get<VwGetDataFn>(VW_RTN_GETDATA)(s.save, proc);
  mod->Get<VwGetDataFn>(VW_RTN_GETSECTIONDATA)(s.section, proc);
  s.kind = Word16(s.section);  // SectionKind is set before the section starts
  starts.push_back(s);
  if (s.kind == SECTION_SHEET)
    sheetSections.push_back(ordinal);
  else
    sheetsComplete = true;
}

Error Document::Impl::RestoreTo(int ordinal) {
  if (at == ordinal) return {};
  const SectionStart& s = starts.at(static_cast<size_t>(ordinal));
  mod->Get<VwSetDataFn>(VW_RTN_SETSECTIONDATA)(s.section, proc);
  mod->Get<VwSetDataFn>(VW_RTN_SETDATA)(s.save, proc);
  const uint16_t st = mod->Get<VwStreamFn>(VW_RTN_STREAMSEEK)(stream, proc);
  if (st != 0) {
    at = -1;
    return Fail(Status::Damaged, "is damaged: cannot return to section " + std::to_string(ordinal) + " (seek failed)");
  }
  at = ordinal;
  return {};
}

// ---- Sections ----------------------------------------------------------------------

// Runs the section the module stands on; `at` names it.
Error Document::Impl::RunSection(Visitor* v) {
  const int ordinal = at;
  SaveStart(ordinal);
  at = -1;
  visitor = v;
  kind = 0;
  sheet = SheetInfo{};
  chart = ChartInfo{};
  palette.clear();
  haveHeader = false;
  filled = 0;
  texts = v != nullptr ? v->Texts() : CellTexts{false, false};
  rowNumber = 0;
  pending = false;
  endBreak = 0;
  breaks = 0;
  hang = false;
  const uint32_t wrongBefore = wrongWords, strayBefore = gStrayCalls.load();

  inSectionStart = true;
  breakCap = 0;
  const uint64_t endReadsBefore = file.EndReads();
  const uint16_t st = mod->Get<VwStreamFn>(VW_RTN_STREAMSECTION)(stream, proc);
  const bool reachedEnd = file.EndReads() != endReadsBefore;
  inSectionStart = false;
  auto foreignWords = [&] { return wrongWords != wrongBefore || gStrayCalls.load() != strayBefore; };
  const Error wordsError =
      Fail(Status::ModuleLoad, "the module called back with user words that are not this document's");
  if (foreignWords()) return wordsError;
  RethrowIfThrown();

  uint64_t readCap = 64;
  if (kind == SECTION_SHEET) {
    if (st != 0)
      return Fail(Status::Truncated, "is truncated: the header of section " + std::to_string(ordinal + 1) +
                                         " (a sheet) ends before its column extent");
    uint8_t save[VW_SAVEDATA_SIZE];
    mod->Get<VwGetDataFn>(VW_RTN_GETDATA)(save, proc);
    // The section start reads the sheet's whole cell area, up to the record
    // that ends it; reaching the end of the data on the way means the cells
    // were cut off, however the records before seemed to fit.  (Later reads
    // may reach the end for good reasons: a style number past the styles,
    // or the sheet end finding nothing more.)
    if (reachedEnd)
      return Fail(Status::Truncated, "is truncated: the cells of section " + std::to_string(ordinal + 1) +
                                         " (a sheet, from offset " + std::to_string(Word32(save + kSaveCellAreaStart)) +
                                         ") run to the end of the data (" + std::to_string(file.Size()) +
                                         " bytes) without the record that ends them");
    const uint32_t lastCol = Word16(save + kSaveLastCol), rowCount = Word16(save + kSaveRowCount);
    const uint32_t columns = sheet.columns.empty() ? lastCol + 1 : static_cast<uint32_t>(sheet.columns.size());
    perRow = visitor == nullptr ? 1 : std::min<uint32_t>(columns, 256);
    // Host requests stop at column 255 (IV): rows never hold more, so neither do the columns.
    if (sheet.columns.size() > 256) sheet.columns.resize(256);
    // One break per delivered cell; anything far past rows x columns is a module that does not stop.
    breakCap = (static_cast<uint64_t>(rowCount) + 2) * perRow + 64;
    readCap = rowCount + 64;
    sheet.index = SheetIndexOf(ordinal);
    if (visitor != nullptr) visitor->BeginSheet(sheet);
  } else if (kind == SECTION_CHART) {
    perRow = 1;
    breakCap = 1u << 20;
    int index = 0;
    for (int i = 0; i < ordinal; ++i) index += starts[static_cast<size_t>(i)].kind == SECTION_CHART;
    chart.index = index;
    if (visitor != nullptr) {
      visitor->BeginChart(chart);
      if (!palette.empty()) visitor->Palette(palette);
      if (haveHeader) visitor->VectorHeader(header);
    }
  } else {
    return Fail(Status::Damaged, "is damaged: the module started a section of unknown kind " + std::to_string(kind));
  }

  auto read = mod->Get<VwStreamFn>(VW_RTN_STREAMREAD);
  uint64_t reads = 0;
  while (endBreak == 0 && !hang && reads < readCap && !foreignWords() && !thrown) {
    read(stream, proc);
    ++reads;
  }
  RethrowIfThrown();
  FinishCell();
  if (kind == SECTION_SHEET) FinishRow(true);
  if (foreignWords()) return wordsError;
  if (endBreak == 0)
    return Fail(Status::Damaged, "is damaged: section " + std::to_string(ordinal + 1) +
                                       " did not end (reading stopped after " + std::to_string(breaks) + " cells)");
  if (visitor != nullptr) {
    if (kind == SECTION_SHEET)
      visitor->EndSheet();
    else
      visitor->EndChart();
  }
  if (endBreak == BREAK_LAST_SECTION) {
    walkedAll = true;
    sheetsComplete = true;
    at = -1;
  } else {
    at = ordinal + 1;
  }
  return {};
}

// Reads sections from where the module stands.  With a negative
// `targetSheet` every section goes to `v`.  Otherwise sheets before the
// target are passed over, the target sheet goes to `v` and ends the walk;
// since every sheet comes before every chart, the first chart ends it too.
Error Document::Impl::Walk(Visitor* v, int targetSheet) {
  while (at >= 0) {
    SaveStart(at);
    const SectionStart& s = starts[static_cast<size_t>(at)];
    if (targetSheet < 0) {
      if (Error e = RunSection(v); !e.ok()) return e;
      continue;
    }
    if (s.kind != SECTION_SHEET) {
      sheetsComplete = true;
      return {};
    }
    const bool target = SheetIndexOf(at) == targetSheet;
    if (Error e = RunSection(target ? v : nullptr); !e.ok()) return e;
    if (target) return {};
  }
  return {};
}

int Document::Impl::SheetIndexOf(int ordinal) const {
  auto it = std::find(sheetSections.begin(), sheetSections.end(), ordinal);
  return it == sheetSections.end() ? -1 : static_cast<int>(it - sheetSections.begin());
}

// Puts the module on the first section start not yet met.
Error Document::Impl::ToFrontier() {
  const int next = static_cast<int>(starts.size());
  if (at == next) return {};
  if (Error e = RestoreTo(next - 1); !e.ok()) return e;
  // Pass over the last known section to stand after it.
  if (starts.back().kind != SECTION_SHEET) {
    sheetsComplete = true;
    return {};
  }
  return RunSection(nullptr);
}

// ---- Document ---------------------------------------------------------------------

Document::Impl::~Impl() {
  if (mod != nullptr && proc != nullptr) {
    mod->Get<VwStreamCloseFn>(VW_RTN_STREAMCLOSE)(stream, proc);
    if (stream != nullptr) {
      HostFile* f = nullptr;
      mod->Get<VwLocalDownFn>(VW_RTN_LOCALDOWN)(stream, &f);
    }
    mod->Get<VwFreeProcFn>(VW_RTN_FREEPROC)(proc);
  }
  Unregister(this);
}

Document::Document() = default;
Document::~Document() = default;
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;

bool Document::IsOpen() const { return impl_ != nullptr; }
uint16_t Document::FileType() const { return impl_ ? impl_->fileType : 0; }
const std::string& Document::Path() const {
  static const std::string none;
  return impl_ ? impl_->path : none;
}
const std::string& Document::ModulePath() const {
  static const std::string none;
  return impl_ ? impl_->mod->path : none;
}

// The module's side of opening, shared by files and memory: `d` has its
// path, type and host file set; the host file stands at offset 0.
Document Document::Impl::Start(std::unique_ptr<Impl> d, const OpenOptions& options, Error& err) {
  Document doc;
  const detail::Module* mod = detail::LoadModule(options.modulePath, err);
  if (mod == nullptr) return doc;
  const uint16_t type = d->fileType;
  uint8_t head[6] = {};
  uint32_t got = 0;
  d->file.Read(head, sizeof head, got);
  d->file.Seek(0);
  const uint16_t version = got == 6 ? Word16(head + 4) : 0;

  Register(d.get());
  d->proc = mod->Get<VwAllocProcFn>(VW_RTN_ALLOCPROC)();
  if (d->proc == nullptr) {
    err = d->Fail(Status::OutOfMemory, "out of memory for the module's working record");
    return doc;
  }
  d->mod = mod;
  mod->Get<VwLocalUpFn>(VW_RTN_LOCALUP)(d->file.Host(), &d->stream, d->proc);
  if (d->stream == nullptr) {
    err = d->Fail(Status::OutOfMemory, "out of memory for the module's stream buffer");
    return doc;
  }
  auto set = mod->Get<VwSetSoRtnFn>(VW_RTN_SETSORTN);
  set(SO_BREAK, R<&OnBreak>(), d->proc);
  set(SO_CELLDATA, R<&OnCellData>(), d->proc);
  set(SO_CELLTEXT, R<&OnCellText>(), d->proc);
  set(SO_CELLTEXTMORE, R<&OnCellTextMore>(), d->proc);
  set(SO_COLUMNSBEGIN, R<&OnColumnsBegin>(), d->proc);
  set(SO_COLUMN, R<&OnColumn>(), d->proc);
  set(SO_COLUMNSEND, R<&OnColumnsEnd>(), d->proc);
  set(SO_SECTIONTYPE, R<&OnSectionType>(), d->proc);
  set(SO_SECTIONNAME, R<&OnSectionName>(), d->proc);
  set(SO_DATEBASE, R<&OnDateBase>(), d->proc);
  set(SO_QUERY, R<&OnQuery>(), d->proc);
  set(SO_PALETTEBEGIN, R<&OnPaletteBegin>(), d->proc);
  set(SO_PALETTEENTRY, R<&OnPaletteEntry>(), d->proc);
  set(SO_PALETTEEND, R<&OnPaletteEnd>(), d->proc);
  set(SO_VECTORHEADER, R<&OnVectorHeader>(), d->proc);
  set(SO_VECTOROBJECT, R<&OnVectorObject>(), d->proc);
  set(SO_VECTORATTR, R<&OnVectorAttr>(), d->proc);
  mod->Get<VwSetUserFn>(VW_RTN_SETUSER)(d->user1, d->user2, d->proc);

  // FileInfoBlock says it is 121 bytes; give the module that much room.
  alignas(FileInfoBlock) uint8_t info[128] = {};
  const uint16_t st =
      mod->Get<VwStreamOpenFn>(VW_RTN_STREAMOPEN)(d->stream, type, nullptr, info, d->proc);
  if (st != 0) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%04X", version);
    switch (st) {
      case kStatusVersion:
        err = d->Fail(Status::VersionRefused, "notebook version " + std::string(hex) + " refused for file type " +
                                                  std::to_string(type));
        break;
      case kStatusNoSheet: err = d->Fail(Status::NoSheet, StatusReason(Status::NoSheet)); break;
      case kStatusProtected: err = d->Fail(Status::Protected, StatusReason(Status::Protected)); break;
      case kStatusNoMemory: err = d->Fail(Status::OutOfMemory, "out of memory for the notebook's graph table"); break;
      case kStatusRead: err = d->Fail(Status::Truncated, "is truncated: the data ends before the first sheet"); break;
      default: err = d->Fail(Status::Damaged, "is damaged: the module refused it (status " + std::to_string(st) + ")");
    }
    return doc;
  }
  d->at = 0;
  d->SaveStart(0);
  doc.impl_ = std::move(d);
  return doc;
}

Document Document::Open(const std::string& path, const OpenOptions& options, Error& err) {
  err = Error{};
  uint16_t type = 0;
  if (err = CheckFile(path, options.fileType, type); !err.ok()) return Document{};
  auto d = std::make_unique<Impl>();
  d->path = path;
  d->fileType = type;
  if (!d->file.Open(path)) {
    err = d->Fail(Status::Unreadable, std::string("cannot be read: ") + std::strerror(errno));
    return Document{};
  }
  return Impl::Start(std::move(d), options, err);
}

Document Document::OpenMemory(std::span<const uint8_t> bytes, const std::string& name, const OpenOptions& options,
                              Error& err) {
  err = Error{};
  uint16_t type = 0;
  if (err = CheckMemory(bytes, name, options.fileType, type); !err.ok()) return Document{};
  auto d = std::make_unique<Impl>();
  d->path = name;
  d->fileType = type;
  d->file.OpenMemory(bytes.data(), bytes.size());
  return Impl::Start(std::move(d), options, err);
}

Error Document::Visit(Visitor& v) {
  if (!impl_) return Error{Status::NoSheet, "no open document"};
  if (!impl_->starts.empty()) {
    if (Error e = impl_->RestoreTo(0); !e.ok()) return e;
  }
  return impl_->Walk(&v, -1);
}

Error Document::VisitSheet(int index, Visitor& v) {
  if (!impl_) return Error{Status::NoSheet, "no open document"};
  Impl& d = *impl_;
  if (index >= 0 && index < static_cast<int>(d.sheetSections.size())) {
    if (Error e = d.RestoreTo(d.sheetSections[static_cast<size_t>(index)]); !e.ok()) return e;
    return d.RunSection(&v);
  }
  if (index >= 0 && !d.sheetsComplete) {
    if (Error e = d.ToFrontier(); !e.ok()) return e;
    if (Error e = d.Walk(&v, index); !e.ok()) return e;
    if (index < static_cast<int>(d.sheetSections.size())) return {};
  }
  return d.Fail(Status::NoSheet, "has no sheet " + std::to_string(index + 1) + " (it has " +
                                     std::to_string(d.sheetSections.size()) + ")");
}

int Document::SheetCount(Error& err) {
  err = Error{};
  if (!impl_) return 0;
  Impl& d = *impl_;
  if (!d.sheetsComplete) {
    if (err = d.ToFrontier(); !err.ok()) return 0;
    if (err = d.Walk(nullptr, INT32_MAX); !err.ok()) return 0;
  }
  return static_cast<int>(d.sheetSections.size());
}

}  // namespace qpwhost
