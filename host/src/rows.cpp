// Cells gathered into rows.  The host asks for columns 0..LastCol, so each
// row is exactly that many cells in column order; a cell is complete at the
// SoBreak(4) that follows it (label text may come in several pieces before
// it), or when the next cell starts.  A complete cell gets its texts and
// goes into its slot of the row, and a full row goes to the visitor.
//
// Rows reuse their cells' strings: a finished cell trades places with its
// slot, whose old strings come back to be reset and refilled, so once the
// strings have grown no cell costs an allocation.
#include "document_impl.h"

namespace qpwhost {

namespace {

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

}  // namespace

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

// A row ends when its last column's cell is in, or (`pad`) at the end of
// the section, when the columns the module did not send are empty cells.
void Document::Impl::FinishRow(bool pad) {
  if (filled == 0) return;
  const size_t size = pad ? perRow : filled;
  row.resize(size);
  for (size_t i = filled; i < size; ++i) detail::ResetCell(row[i]);
  if (visitor != nullptr) visitor->Row(rowNumber, row);
  ++rowNumber;
  filled = 0;
}

}  // namespace qpwhost
