// Running sections: one section from its start to its closing break, and
// the walk from section to section.  The module is driven as an engine
// drives it: VwStreamSection, then VwStreamRead until the section-ending
// SoBreak (2 or 3).
//
// A module that misbehaves must not hang the host or pass for a good
// read: a section is given at most (rows + 2) x columns + 64 cell breaks
// and rows + 64 reads, calls with another document's user words end it,
// and a sheet whose start reads to the end of the data is reported cut
// short.  Salvaging, the cut sheet is read for what it holds, and a
// section that fails ends with what it delivered and ends the walk.
#include <algorithm>

#include "document_impl.h"
#include "user_words.h"

namespace qpwhost {

using detail::kSaveCellAreaStart;
using detail::kSaveLastCol;
using detail::kSaveRowCount;

// Runs the section the module stands on; `at` names it.
Error Document::Impl::RunSection(Visitor* v) {
  const int ordinal = at;
  SaveStart(ordinal);
  at = -1;
  section = SectionState{};
  section.visitor = v;
  section.texts = v != nullptr ? v->Texts() : CellTexts{false, false};
  const uint32_t wrongBefore = wrongWords, strayBefore = detail::StrayCalls();

  section.inSectionStart = true;
  const uint64_t endReadsBefore = file.EndReads();
  const uint16_t st = mod->Get<VwStreamFn>(VW_RTN_STREAMSECTION)(stream, proc);
  const bool reachedEnd = file.EndReads() != endReadsBefore;
  section.inSectionStart = false;
  auto foreignWords = [&] { return wrongWords != wrongBefore || detail::StrayCalls() != strayBefore; };
  const Error wordsError =
      Fail(Status::ModuleLoad, "the module called back with user words that are not this document's");
  if (foreignWords()) return wordsError;
  RethrowIfThrown();

  uint64_t readCap = 64;
  if (section.kind == SECTION_SHEET) {
    if (st != 0)
      return SectionFailure(Fail(Status::Truncated, "is truncated: the header of section " + std::to_string(ordinal + 1) +
                                                        " (a sheet) ends before its column extent"),
                            true);
    uint8_t save[VW_SAVEDATA_SIZE];
    mod->Get<VwGetDataFn>(VW_RTN_GETDATA)(save, proc);
    // The section start reads the sheet's whole cell area, up to the record
    // that ends it; reaching the end of the data on the way means the cells
    // were cut off, however the records before seemed to fit.  (Later reads
    // may reach the end for good reasons: a style number past the styles,
    // or the sheet end finding nothing more.)
    // Salvaging, the cells before the cut are read as the module finds
    // them (those past it come empty) and the walk goes on as it leads:
    // the charts' records lie before the sheets.
    bool cut = false;
    if (reachedEnd) {
      const Error e = SectionFailure(
          Fail(Status::Truncated, "is truncated: the cells of section " + std::to_string(ordinal + 1) +
                                      " (a sheet, from offset " +
                                      std::to_string(detail::Word32(save + kSaveCellAreaStart)) +
                                      ") run to the end of the data (" + std::to_string(file.Size()) +
                                      " bytes) without the record that ends them"),
          false);
      if (!e.ok()) return e;
      cut = true;
    }
    const uint32_t lastCol = detail::Word16(save + kSaveLastCol), rowCount = detail::Word16(save + kSaveRowCount);
    std::vector<Column>& sheetColumns = section.sheet.columns;
    const uint32_t columns = sheetColumns.empty() ? lastCol + 1 : static_cast<uint32_t>(sheetColumns.size());
    section.perRow = section.visitor == nullptr ? 1 : std::min<uint32_t>(columns, 256);
    // Host requests stop at column 255 (IV): rows never hold more, so neither do the columns.
    if (sheetColumns.size() > 256) sheetColumns.resize(256);
    // One break per delivered cell; anything far past rows x columns is a module that does not stop.
    section.breakCap = (static_cast<uint64_t>(rowCount) + 2) * section.perRow + 64;
    readCap = rowCount + 64;
    section.sheet.index = SheetIndexOf(ordinal);
    NoteSheetNumber(section.sheet.index, save);
    section.sheet.rowCount = rowCount;
    if (section.visitor != nullptr) {
      section.noting = salvage && !reachedFixed;
      if (section.noting) reached = SalvagePoint{SalvagePoint::Kind::Sheet, section.sheet.index, !cut};
      reachedFixed = reachedFixed || cut;
      section.visitor->BeginSheet(section.sheet);
    }
  } else if (section.kind == SECTION_CHART) {
    section.perRow = 1;
    section.breakCap = 1u << 20;
    int index = 0;
    for (int i = 0; i < ordinal; ++i) index += starts[static_cast<size_t>(i)].kind == SECTION_CHART;
    section.chart.index = index;
    ReadChartBlock(false);
    if (section.visitor != nullptr) {
      if (salvage && !reachedFixed) reached = SalvagePoint{SalvagePoint::Kind::Chart, index};
      section.visitor->BeginChart(section.chart);
      if (!section.palette.empty()) section.visitor->Palette(section.palette);
      if (section.haveHeader) section.visitor->VectorHeader(section.header);
    }
  } else {
    return SectionFailure(Fail(Status::Damaged, "is damaged: the module started a section of unknown kind " +
                                                    std::to_string(section.kind)),
                          true);
  }

  auto read = mod->Get<VwStreamFn>(VW_RTN_STREAMREAD);
  uint64_t reads = 0;
  while (section.endBreak == 0 && !section.hang && reads < readCap && !foreignWords() && !thrown) {
    read(stream, proc);
    ++reads;
  }
  RethrowIfThrown();
  FinishCell();
  if (section.kind == SECTION_SHEET) FinishRow(true);
  if (foreignWords()) return wordsError;
  Error unended;
  if (section.endBreak == 0) {
    unended = SectionFailure(Fail(Status::Damaged, "is damaged: section " + std::to_string(ordinal + 1) +
                                                       " did not end (reading stopped after " +
                                                       std::to_string(section.breaks) + " cells)"),
                             true);
    if (!unended.ok()) return unended;
    // Salvaged: the section ends with what it delivered, and the walk with it.
    if (section.noting || (section.kind == SECTION_CHART && section.visitor != nullptr)) reached.whole = false;
  }
  if (section.visitor != nullptr) {
    if (section.kind == SECTION_SHEET) {
      section.visitor->EndSheet();
    } else {
      ReadChartBlock(true);
      section.visitor->ChartDescribed(section.chart);
      section.visitor->EndChart();
    }
  }
  if (section.endBreak == 0) {
    at = -1;  // SectionFailure ended the walk
  } else if (section.endBreak == BREAK_LAST_SECTION) {
    walkedAll = true;
    sheetsComplete = true;
    at = -1;
  } else {
    at = ordinal + 1;
  }
  return {};
}

Error Document::Impl::SectionFailure(Error e, bool stop) {
  if (!salvage || (e.status != Status::Truncated && e.status != Status::Damaged)) return e;
  if (salvaged.ok()) salvaged = std::move(e);
  if (stop) {
    at = -1;
    walkedAll = true;
    sheetsComplete = true;
    reachedFixed = true;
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

}  // namespace qpwhost
