// The output routines the module calls, and their installation.  Each
// finds its document through the user words (user_words.h) and does
// nothing for words that are not an open document's.  Cells and label
// pieces go to the row being gathered (rows.cpp); columns, names, the date
// base and the palette go into the section's information; drawing records
// go to the visitor as they come.
//
// Exceptions must not unwind through the module: an output routine that
// throws keeps the exception for the Document to rethrow once the module
// has returned, and tells the module to stop.
#include <cstring>
#include <exception>
#include <tuple>

#include "document_impl.h"
#include "user_words.h"

namespace qpwhost {

namespace {

using detail::Find;

template <auto Body>
struct Safe;
template <typename... A, uint16_t (*Body)(A...)>
struct Safe<Body> {
  static uint16_t Call(A... a) {
    try {
      return Body(a...);
    } catch (...) {
      const auto words = std::forward_as_tuple(a...);
      detail::KeepThrown(std::get<sizeof...(A) - 2>(words), std::get<sizeof...(A) - 1>(words),
                         std::current_exception());
      return 1;
    }
  }
};

template <auto Body>
VwRoutine R() {
  return reinterpret_cast<VwRoutine>(&Safe<Body>::Call);
}

// ---- Breaks and cells -------------------------------------------------------------

uint16_t OnBreak(uint16_t code, uint16_t, uint32_t u1, uint32_t u2) {
  Document::Impl* d = Find(u1, u2);
  if (d == nullptr) return 1;  // stop: this call is not ours
  if (code == BREAK_CELL) {
    d->FinishCell();
    if (++d->section.breaks > d->section.breakCap) {
      d->section.hang = true;
      return 1;
    }
    return 0;
  }
  if (code == BREAK_LAST_SECTION || code == BREAK_SECTION) {
    d->section.endBreak = code;
    return 1;  // the section's end must return control
  }
  return 0;  // BREAK_DRAWING: go on to the section end
}

uint16_t OnCellData(const CellRec* c, uint32_t u1, uint32_t u2) {
  Document::Impl* d = Find(u1, u2);
  if (d == nullptr || c == nullptr) return 0;
  Cell& cell = d->StartCell();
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
  return 0;
}

uint16_t OnCellText(const TextCellRec* r, uint16_t count, const char* text, uint16_t, uint32_t u1, uint32_t u2) {
  Document::Impl* d = Find(u1, u2);
  if (d == nullptr) return 0;
  Cell& cell = d->StartCell();
  cell.type = CellType::Label;
  if (r != nullptr) {
    cell.format.align = r->Align;
    cell.format.fontBits = r->FontBits;
  }
  if (text != nullptr) cell.text.assign(text, count);  // Windows-1252 until the cell is finished
  return 0;
}

uint16_t OnCellTextMore(uint16_t count, const char* text, uint16_t, uint32_t u1, uint32_t u2) {
  Document::Impl* d = Find(u1, u2);
  if (d == nullptr || text == nullptr || !d->section.pending || d->current->type != CellType::Label) return 0;
  d->current->text.append(text, count);
  return 0;
}

// ---- The section's information -----------------------------------------------------

uint16_t OnColumnsBegin(uint32_t u1, uint32_t u2) {
  if (Document::Impl* d = Find(u1, u2)) d->section.sheet.columns.clear();
  return 0;
}

uint16_t OnColumn(const ColumnRec* c, uint32_t u1, uint32_t u2) {
  Document::Impl* d = Find(u1, u2);
  if (d == nullptr || c == nullptr) return 0;
  d->section.sheet.columns.push_back(Column{std::string(c->Name, strnlen(c->Name, sizeof c->Name)), c->Width});
  return 0;
}

uint16_t OnColumnsEnd(uint32_t, uint32_t) { return 0; }

uint16_t OnSectionType(uint16_t kind, uint32_t u1, uint32_t u2) {
  if (Document::Impl* d = Find(u1, u2)) d->section.kind = kind;
  return 0;
}

uint16_t OnSectionName(const char* name, uint32_t u1, uint32_t u2) {
  Document::Impl* d = Find(u1, u2);
  if (d == nullptr || name == nullptr) return 0;
  const std::string utf8 = Utf8FromWindows1252(std::string(name, strnlen(name, 256)));
  d->section.sheet.name = utf8;
  d->section.chart.name = utf8;
  return 0;
}

uint16_t OnDateBase(uint32_t day, uint16_t, uint32_t u1, uint32_t u2) {
  if (Document::Impl* d = Find(u1, u2)) d->section.sheet.dateBase = day;
  return 0;
}

uint16_t OnQuery(uint16_t, uint32_t* answer, uint32_t u1, uint32_t u2) {
  Document::Impl* d = Find(u1, u2);
  if (answer == nullptr) return 0;
  if (d == nullptr) {
    *answer = 0x00000001u;  // last below first: the module ends the section
    return 0;
  }
  *answer = (d->section.perRow - 1) << 16;  // columns 0 .. perRow - 1
  return 0;
}

// ---- Drawings ------------------------------------------------------------------------

// The palette and header come during the section start, before the visitor
// has been told of the chart; the section run passes them on after it.
uint16_t OnPaletteBegin(uint32_t u1, uint32_t u2) {
  if (Document::Impl* d = Find(u1, u2)) d->section.palette.clear();
  return 0;
}

uint16_t OnPaletteEntry(uint32_t r, uint32_t g, uint32_t b, uint32_t u1, uint32_t u2) {
  if (Document::Impl* d = Find(u1, u2))
    d->section.palette.push_back(((r & 0xFF) << 16) | ((g & 0xFF) << 8) | (b & 0xFF));
  return 0;
}

uint16_t OnPaletteEnd(uint32_t u1, uint32_t u2) {
  Document::Impl* d = Find(u1, u2);
  if (d != nullptr && !d->section.inSectionStart && d->section.visitor != nullptr)
    d->section.visitor->Palette(d->section.palette);
  return 0;
}

uint16_t OnVectorHeader(const ::VectorHeader* h, uint32_t u1, uint32_t u2) {
  Document::Impl* d = Find(u1, u2);
  if (d == nullptr || h == nullptr) return 0;
  d->section.header = *h;
  d->section.haveHeader = true;
  if (!d->section.inSectionStart && d->section.visitor != nullptr) d->section.visitor->VectorHeader(*h);
  return 0;
}

std::vector<uint8_t> BytesOf(const void* data, uint32_t size) {
  if (data == nullptr || size == 0) return {};
  const auto* p = static_cast<const uint8_t*>(data);
  return std::vector<uint8_t>(p, p + size);
}

uint16_t OnVectorObject(uint16_t code, uint32_t size, const void* data, uint32_t u1, uint32_t u2) {
  Document::Impl* d = Find(u1, u2);
  if (d != nullptr && d->section.visitor != nullptr) d->section.visitor->VectorObject(code, BytesOf(data, size));
  return 0;
}

uint16_t OnVectorAttr(uint16_t code, uint32_t size, const void* data, uint32_t u1, uint32_t u2) {
  Document::Impl* d = Find(u1, u2);
  if (d != nullptr && d->section.visitor != nullptr) d->section.visitor->VectorAttr(code, BytesOf(data, size));
  return 0;
}

}  // namespace

void detail::InstallOutputRoutines(const Module& mod, VwProc* proc) {
  auto set = mod.Get<VwSetSoRtnFn>(VW_RTN_SETSORTN);
  set(SO_BREAK, R<&OnBreak>(), proc);
  set(SO_CELLDATA, R<&OnCellData>(), proc);
  set(SO_CELLTEXT, R<&OnCellText>(), proc);
  set(SO_CELLTEXTMORE, R<&OnCellTextMore>(), proc);
  set(SO_COLUMNSBEGIN, R<&OnColumnsBegin>(), proc);
  set(SO_COLUMN, R<&OnColumn>(), proc);
  set(SO_COLUMNSEND, R<&OnColumnsEnd>(), proc);
  set(SO_SECTIONTYPE, R<&OnSectionType>(), proc);
  set(SO_SECTIONNAME, R<&OnSectionName>(), proc);
  set(SO_DATEBASE, R<&OnDateBase>(), proc);
  set(SO_QUERY, R<&OnQuery>(), proc);
  set(SO_PALETTEBEGIN, R<&OnPaletteBegin>(), proc);
  set(SO_PALETTEENTRY, R<&OnPaletteEntry>(), proc);
  set(SO_PALETTEEND, R<&OnPaletteEnd>(), proc);
  set(SO_VECTORHEADER, R<&OnVectorHeader>(), proc);
  set(SO_VECTOROBJECT, R<&OnVectorObject>(), proc);
  set(SO_VECTORATTR, R<&OnVectorAttr>(), proc);
}

}  // namespace qpwhost
