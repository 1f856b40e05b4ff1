// Cells gathered into rows.  The host asks for columns 0..LastCol, so each
// row is exactly that many cells in column order; a cell is complete at the
// SoBreak(4) that follows it (label text may come in several pieces before
// it), or when the next cell starts.  A complete cell gets its texts, and a
// full row goes to the visitor.
//
// A sheet's cell is put together in its own slot of the row, whose strings
// keep their storage from row to row, so once the strings have grown no
// cell costs an allocation, and a finished cell is not moved.  A label's
// bytes go straight into its text, which is converted to UTF-8 in place
// only when it holds a byte past ASCII.
#include "document_impl.h"

namespace qpwhost {

Cell& Document::Impl::StartCell() {
  FinishCell();  // a cell the module did not close with a break
  inRow = section.kind == SECTION_SHEET;
  if (inRow) {
    if (section.filled == row.size()) row.emplace_back();
    current = &row[section.filled];
  } else {
    current = &cell;
  }
  detail::ResetCell(*current);
  section.pending = true;
  return *current;
}

void Document::Impl::FinishCell() {
  if (!section.pending) return;
  section.pending = false;
  Cell& c = *current;
  if (c.type == CellType::Label) detail::Utf8InPlace(c.text, labelBytes);
  if (section.visitor != nullptr) {
    if (section.texts.display) detail::DisplayText(c, section.sheet.dateBase, formats, c.display);
    if (section.texts.raw) detail::RawText(c, section.sheet.dateBase, formats, c.raw);
  }
  if (!inRow) return;
  ++section.filled;
  if (section.filled >= section.perRow) FinishRow(false);
}

// A row ends when its last column's cell is in, or (`pad`) at the end of
// the section, when the columns the module did not send are empty cells.
void Document::Impl::FinishRow(bool pad) {
  if (section.filled == 0) return;
  const size_t size = pad ? section.perRow : section.filled;
  row.resize(size);
  for (size_t i = section.filled; i < size; ++i) detail::ResetCell(row[i]);
  if (section.visitor != nullptr) section.visitor->Row(section.rowNumber, row);
  if (section.noting) NoteCells();
  ++section.rowNumber;
  section.filled = 0;
}

// The cells of the row just delivered that hold anything, for where a
// salvaged sheet's content stops: the last row, and the last cell in the
// notebook's own order (column by column).
void Document::Impl::NoteCells() {
  const uint32_t rowNumber = section.rowNumber;
  for (uint32_t col = 0; col < row.size(); ++col) {
    if (row[col].type == CellType::Empty) continue;
    reached.lastRow = rowNumber;
    if (!reached.anyCell || col > reached.cellColumn || (col == reached.cellColumn && rowNumber >= reached.cellRow)) {
      reached.cellColumn = col;
      reached.cellRow = rowNumber;
    }
    reached.anyCell = true;
  }
}

}  // namespace qpwhost
