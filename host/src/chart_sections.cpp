// The chart state of a chart section, copied out of the section block
// (VwGetSectionData) into the chart's description: once the section has
// started, and once more after the drawing for the legend texts it took
// from label cells.  The sheet numbers of the sheet sections tell which
// sheet a series range names.
#include "chart_block.h"
#include "document_impl.h"

namespace qpwhost {

namespace {
constexpr size_t kSaveSheetNum = 12;  // in the position block
}  // namespace

void Document::Impl::NoteSheetNumber(int sheetIndex, const uint8_t* save) {
  if (sheetIndex < 0) return;
  if (sheetNumbers.size() <= static_cast<size_t>(sheetIndex)) sheetNumbers.resize(static_cast<size_t>(sheetIndex) + 1, -1);
  sheetNumbers[static_cast<size_t>(sheetIndex)] = save[kSaveSheetNum];
}

void Document::Impl::ReadChartBlock(bool drawn) {
  static_assert(detail::ChartBlock::kEnd <= VW_SECTIONDATA_SIZE);
  uint8_t block[VW_SECTIONDATA_SIZE];
  mod->Get<VwGetDataFn>(VW_RTN_GETSECTIONDATA)(block, proc);
  if (drawn) {
    if (section.chart.description.present) detail::AddDrawnLegendTexts(block, section.chart.description);
  } else {
    section.chart.description = detail::ReadChartDescription(block, section.palette, sheetNumbers);
  }
}

}  // namespace qpwhost
