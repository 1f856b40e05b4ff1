// What the writers share: where an output goes, and the name of a cell's
// type for the JSON writer (the format kind's and alignment's names come
// from the host library).
#include "writer.h"

#include <cmath>
#include <utility>

namespace qpwview {

OutputFile OpenOutput(const DocumentInfo& doc, const std::string& name) {
  // With sinks set, outDir plays no part: the OutputFile gets the bare name, not a path.
  if (doc.sinks) return OutputFile(name, doc.sinks(name));
  return OutputFile(doc.outDir + "/" + name);
}

// The union of what the writers ask for: one wanting display and another wanting raw give both,
// and a writer answering false to both, as the XLSX one does, adds nothing. Without writers both
// stay false.
qpwhost::CellTexts FanOut::Texts() const {
  qpwhost::CellTexts any{false, false};
  for (const auto& w : writers_) {
    const qpwhost::CellTexts t = w->Texts();
    any.display = any.display || t.display;
    any.raw = any.raw || t.raw;
  }
  return any;
}

void FanOut::BeginSheet(const qpwhost::SheetInfo& s) {
  ++sheets;
  for (auto& w : writers_) w->BeginSheet(s);
}

void FanOut::Row(uint32_t row, const std::vector<qpwhost::Cell>& cells) {
  for (const qpwhost::Cell& c : cells) {
    // Counted here, before the fan-out, so a cell counts once however many writers there are. A
    // NaN in a time format adds to both counts.
    if (c.type == qpwhost::CellType::Number && !std::isfinite(c.number)) ++losses_.notNumbers;
    if ((c.type == qpwhost::CellType::Number || c.type == qpwhost::CellType::Integer) && c.format.kind == FMT_TIME)
      ++losses_.timeFractions;
  }
  for (auto& w : writers_) w->Row(row, cells);
}

void FanOut::EndSheet() {
  for (auto& w : writers_) w->EndSheet();
}

void FanOut::BeginChart(const qpwhost::ChartInfo& c) {
  ++charts;
  chart_.Begin(c);
  for (auto& w : writers_) w->BeginChart(c);
}

void FanOut::Palette(const std::vector<uint32_t>& rgb) {
  chart_.Palette(rgb);
  for (auto& w : writers_) w->Palette(rgb);
}

void FanOut::VectorHeader(const ::VectorHeader& h) {
  chart_.Header(h);
  for (auto& w : writers_) w->VectorHeader(h);
}

void FanOut::VectorAttr(uint16_t code, const std::vector<uint8_t>& data) {
  chart_.Attr(code, data);
  for (auto& w : writers_) w->VectorAttr(code, data);
}

void FanOut::VectorObject(uint16_t code, const std::vector<uint8_t>& data) {
  chart_.Object(code, data);
  for (auto& w : writers_) w->VectorObject(code, data);
}

void FanOut::ChartDescribed(const qpwhost::ChartInfo& c) {
  // Kept until EndChart, which puts it into the finished drawing.
  described_ = c.description;
  for (auto& w : writers_) w->ChartDescribed(c);
}

void FanOut::EndChart() {
  // Decoded once, and drawn at most once, for every writer.
  qpwhost::ChartDrawing drawing = chart_.Finish();
  drawing.info.description = std::move(described_);
  // A moved-from description has no defined content; the reset also keeps a later chart that gets
  // no ChartDescribed from inheriting this one.
  described_ = {};
  ChartPicture picture(drawing, pngWidth_);
  // Every writer has the picture before any sees EndChart; `picture` is local, so a writer must
  // not keep a reference to it.
  for (auto& w : writers_) w->Chart(picture);
  for (auto& w : writers_) w->EndChart();
}

void TellSalvaged(Writer& writer, const qpwhost::Error& lost, const std::string& path) {
  const std::string lead = path + ": ";
  // rfind from position 0 tests for a prefix only: with path "a.wb3", "a.wb3: is cut short"
  // becomes "is cut short", and a message without that lead passes whole.
  const std::string reason = lost.message.rfind(lead, 0) == 0 ? lost.message.substr(lead.size()) : lost.message;
  writer.Salvaged(qpwhost::StatusName(lost.status), reason);
}

std::string SalvageNotice(const std::string& reason) {
  std::string notice = "this notebook ";
  // The reason must read on from "this notebook", as "is cut short" does.
  return notice.append(reason).append("; the page shows what could be read of it.");
}

const char* CellTypeName(qpwhost::CellType type) {
  switch (type) {
    case qpwhost::CellType::Empty: return "empty";
    case qpwhost::CellType::Integer: return "integer";
    case qpwhost::CellType::Number: return "number";
    case qpwhost::CellType::Label: return "label";
  }
  // Reached only by a value outside the enumerators above.
  return "empty";
}

}  // namespace qpwview
