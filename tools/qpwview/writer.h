// The writers behind the host library's Visitor: each turns the sections
// and rows it receives into one output format as they arrive, so memory
// stays bounded whatever the sheet's size.  Outputs become visible only
// when the whole notebook was read (Commit).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chart_picture.h"
#include "names.h"
#include "output_file.h"
#include "qpwhost/chart.h"
#include "qpwhost/format.h"
#include "qpwhost/host.h"

namespace qpwview {

// What a conversion could not carry, counted as it goes, for the manifest:
// an archivist judges the loss from these without opening the files.
struct Losses {
  uint64_t formulaResults = 0;  // formula cells, given as their stored results (the notebook's records)
  uint64_t timeFractions = 0;   // time-of-day cells, which carry only the fraction of the day
  uint64_t chartPictures = 0;   // charts kept as pictures in the workbook
  uint64_t labelsCut = 0;       // labels cut at the workbook's 32,767 characters
  uint64_t notNumbers = 0;      // numbers that are no numbers (NaN, infinities), written as ERR or null
  uint64_t datesBefore1900 = 0; // dates and times the workbook's calendar cannot hold, written as their text
  uint64_t chartsFlattened = 0; // 3-D charts that are native workbook charts drawn flat
  uint64_t pieGridsAsRings = 0; // charts of a pie per series that are one ring per series in a doughnut
};

// What every writer knows about the notebook it writes.
struct DocumentInfo {
  std::string sourceName;  // the notebook's file name, without folders
  uint16_t fileType = 0;   // 1420 or 1429
  std::string outDir;      // where the outputs go
  std::string stem;        // base name of the outputs
  bool chartSvg = false;   // each chart gets an SVG file
  bool chartPng = false;   // each chart gets a PNG file
  int pngWidth = 1200;     // pixel width of the charts' PNG files (and of their SVG files)
  bool csvSafe = false;    // CSV: a text that a spreadsheet would run as a formula gets an apostrophe first
  Losses* losses = nullptr;  // where the writers count what they cannot carry; may be null
  // Where each output named `name` goes instead of a file in outDir (the
  // browser page's sink); empty: files.
  std::function<std::unique_ptr<OutputSink>(const std::string& name)> sinks;
};

// The output `name` of a notebook: the file outDir/name, or doc.sinks's.
OutputFile OpenOutput(const DocumentInfo& doc, const std::string& name);

class Writer : public qpwhost::Visitor {
 public:
  // Makes the outputs final; appends their paths to `written`.  False with
  // a one-line reason when an output could not be written.
  virtual bool Commit(std::vector<std::string>& written, std::string& why) = 0;
  // A chart section's drawing, decoded, with its pictures, just before
  // its EndChart.  A writer takes its pictures from it, so that each is
  // made once for all the writers.
  virtual void Chart(ChartPicture&) {}
  // Before Commit, when the notebook was salvaged (--salvage): `status` is
  // "truncated" or "damaged", `reason` the check's message without the path.
  virtual void Salvaged(const std::string& /*status*/, const std::string& /*reason*/) {}
};

// Hands every section to each writer in turn, each chart decoded once and
// its pictures made at most once for all of them (ChartPicture, drawn
// `pngWidth` pixels wide); counts the sections and the cells whose value
// cannot be carried whole.
class FanOut final : public qpwhost::Visitor {
 public:
  FanOut(const std::vector<std::unique_ptr<Writer>>& writers, int pngWidth, Losses& losses)
      : writers_(writers), pngWidth_(pngWidth), losses_(losses) {}
  int sheets = 0, charts = 0;  // sections begun

  qpwhost::CellTexts Texts() const override;
  void BeginSheet(const qpwhost::SheetInfo&) override;
  void Row(uint32_t row, const std::vector<qpwhost::Cell>& cells) override;
  void EndSheet() override;
  void BeginChart(const qpwhost::ChartInfo&) override;
  void Palette(const std::vector<uint32_t>& rgb) override;
  void VectorHeader(const ::VectorHeader&) override;
  void VectorAttr(uint16_t code, const std::vector<uint8_t>& data) override;
  void VectorObject(uint16_t code, const std::vector<uint8_t>& data) override;
  void ChartDescribed(const qpwhost::ChartInfo&) override;
  void EndChart() override;

 private:
  qpwhost::ChartDescription described_;  // the chart's, complete once drawn
  const std::vector<std::unique_ptr<Writer>>& writers_;
  int pngWidth_;
  Losses& losses_;
  qpwhost::ChartBuilder chart_;
};

// Tells a writer that the notebook was salvaged: `lost` is the document's
// Salvaged(), `path` the name its messages begin with.
void TellSalvaged(Writer&, const qpwhost::Error& lost, const std::string& path);
// What a page showing a salvaged notebook says of it, after "Salvaged:".
std::string SalvageNotice(const std::string& reason);

// CSV: one file per sheet, RFC 4180, UTF-8; raw values instead of the
// displayed text when `raw` is set.
std::unique_ptr<Writer> MakeCsvWriter(const DocumentInfo&, bool raw);
// JSON: one file per notebook with every non-empty cell in full.
std::unique_ptr<Writer> MakeJsonWriter(const DocumentInfo&);
// HTML: one self-contained page per notebook with a tab per sheet.
std::unique_ptr<Writer> MakeHtmlWriter(const DocumentInfo&);

// SVG and PNG: one file per chart.
std::unique_ptr<Writer> MakeSvgWriter(const DocumentInfo&);
std::unique_ptr<Writer> MakePngWriter(const DocumentInfo&);

// Shared spellings of the cell fields.
using qpwhost::AlignName;
using qpwhost::FormatKindName;
const char* CellTypeName(qpwhost::CellType type);

}  // namespace qpwview
