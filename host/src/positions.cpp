// Section starts saved, restored and reached.  Before each VwStreamSection
// the host saves the module's position (VwStreamTell, VwGetData,
// VwGetSectionData).  To visit a section again it restores that position
// (VwSetSectionData, VwSetData, VwStreamSeek) and starts the section
// afresh.  A sheet not reached yet is reached by reading forward from the
// furthest saved start (sections.cpp), the sheets on the way asked for a
// single column so that they cost one cell per row.
#include <algorithm>

#include "document_impl.h"

namespace qpwhost {

// Saves the start of section `ordinal`, where the module stands, the first
// time it is met.  Sheets come before every chart, so the first section
// that is not a sheet says the sheets are complete.
void Document::Impl::SaveStart(int ordinal) {
  if (ordinal < static_cast<int>(starts.size())) return;
  SectionStart s{};
  mod->Get<VwStreamFn>(VW_RTN_STREAMTELL)(stream, proc);
  mod->Get<VwGetDataFn>(VW_RTN_GETDATA)(s.save, proc);
  mod->Get<VwGetDataFn>(VW_RTN_GETSECTIONDATA)(s.section, proc);
  s.kind = detail::Word16(s.section);  // SectionKind is set before the section starts
  starts.push_back(s);
  if (s.kind == SECTION_SHEET)
    sheetSections.push_back(ordinal);
  else
    sheetsComplete = true;
}

// Puts the module on the saved start of section `ordinal`.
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

int Document::Impl::SheetIndexOf(int ordinal) const {
  auto it = std::find(sheetSections.begin(), sheetSections.end(), ordinal);
  return it == sheetSections.end() ? -1 : static_cast<int>(it - sheetSections.begin());
}

}  // namespace qpwhost
