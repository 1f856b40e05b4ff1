// One notebook through the host library and the writers.
#include "convert.h"

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <system_error>

#include "chart_picture.h"
#include "memory.h"
#include "xlsx_writer.h"

namespace qpwview {

namespace {

Outcome HostFailure(const qpwhost::Error& err) { return {Failure::Host, err.status, err.message}; }

// The sheet a name picks (0-based): the first sheet of that name, or else
// the first whose CSV file shows that name (SafeFileName: "Sheet A" as
// Sheet_A).  Only the sheets' starts are read; -1 with the failure when no
// sheet has the name.
int SheetNamed(qpwhost::Document& doc, const std::string& name, const std::string& path, qpwhost::Error& err) {
  struct Stop {};
  struct Names final : qpwhost::Visitor {
    std::vector<std::string> names;
    qpwhost::CellTexts Texts() const override { return {false, false}; }
    void BeginSheet(const qpwhost::SheetInfo& s) override {
      names.push_back(s.name);
      throw Stop{};  // the name is all that is wanted of it
    }
  } seen;
  for (int i = 0;; ++i) {
    try {
      err = doc.VisitSheet(i, seen);
    } catch (const Stop&) {
      continue;
    }
    if (err.status == qpwhost::Status::NoSheet) break;  // past the last sheet
    if (!err.ok()) return -1;
  }
  err = {};
  for (const bool asFileName : {false, true})
    for (size_t i = 0; i < seen.names.size(); ++i)
      if ((asFileName ? SafeFileName(seen.names[i]) : seen.names[i]) == name) return static_cast<int>(i);
  std::string list;
  for (size_t i = 0; i < seen.names.size() && i < 10; ++i) list.append(i ? ", \"" : "\"").append(seen.names[i]) += '"';
  if (seen.names.size() > 10) list += ", ...";
  err = {qpwhost::Status::NoSheet, path + ": has no sheet named \"" + name + "\" (its sheets: " + list + ")"};
  return -1;
}

// Where a salvaged notebook's content stops, for the manifest:
// {"sheet":N,"row":R,"cell":"B7","whole":W} (N and R from 1; R the last
// row holding anything, 0 for none; the cell the last one holding
// anything in the order the notebook stores them, column by column, null
// for none) or {"chart":N,"whole":W}; W false when the cut or the damage
// fell inside that section.
std::string ReachedJson(const qpwhost::SalvagePoint& p) {
  using Kind = qpwhost::SalvagePoint::Kind;
  const std::string whole = std::string(",\"whole\":") + (p.whole ? "true" : "false") + "}";
  if (p.kind == Kind::Chart) return "{\"chart\":" + std::to_string(p.index + 1) + whole;
  if (p.kind != Kind::Sheet) return "null";
  std::string cell = "null";
  if (p.anyCell) {
    std::string letters;
    for (int64_t v = p.cellColumn; v >= 0; v = v / 26 - 1) letters.insert(letters.begin(), static_cast<char>('A' + v % 26));
    cell = "\"" + letters + std::to_string(p.cellRow + 1) + "\"";
  }
  return "{\"sheet\":" + std::to_string(p.index + 1) +
         ",\"row\":" + std::to_string(p.anyCell ? p.lastRow + 1 : 0) + ",\"cell\":" + cell + whole;
}

// The conversion; a want of memory anywhere in it throws std::bad_alloc.
ConvertResult ConvertOrThrow(const ConvertRequest& req) {
  ConvertResult result;
  const bool inMemory = req.inMemory;
  qpwhost::Error err;
  if (req.census) {
    // Formula cells are seen only in the records: the module sends their
    // results as plain cells.
    uint16_t type = 0;
    qpwhost::RecordCensus census;
    err = inMemory ? qpwhost::CheckMemory(req.bytes, req.path, req.open.fileType, type, &census)
                   : qpwhost::CheckFile(req.path, req.open.fileType, type, &census);
    result.losses.formulaResults = census.formulas;
    // The open checks again, and salvages what it may.
    if (req.open.salvage && (err.status == qpwhost::Status::Truncated || err.status == qpwhost::Status::Damaged))
      err = {};
  }
  qpwhost::Document doc;
  if (err.ok())
    doc = inMemory ? qpwhost::Document::OpenMemory(req.bytes, req.path, req.open, err)
                   : qpwhost::Document::Open(req.path, req.open, err);
  if (!err.ok()) {
    result.outcome = HostFailure(err);
    return result;
  }
  result.fileType = doc.FileType();
  int sheet = req.sheet - 1;  // -1: every section
  if (!req.sheetName.empty() && (sheet = SheetNamed(doc, req.sheetName, req.path, err)) < 0) {
    result.outcome = HostFailure(err);
    return result;
  }

  std::error_code ec;
  std::filesystem::create_directories(req.outDir, ec);
  if (ec || !std::filesystem::is_directory(req.outDir)) {
    result.outcome = {Failure::Output, qpwhost::Status::Ok,
                      req.path + ": cannot create the output folder " + req.outDir +
                          (ec ? ": " + ec.message() : std::string(": not a folder"))};
    return result;
  }

  DocumentInfo info{inMemory ? req.path : std::filesystem::path(req.path).filename().string(),
                    doc.FileType(),
                    req.outDir,
                    FitStem(req.stem),  // a stem given by hand too
                    req.formats.svg,
                    req.formats.png,
                    req.pngWidth,
                    req.csvSafe,
                    &result.losses,
                    {}};  // files in outDir
  std::vector<std::unique_ptr<Writer>> writers;
  if (req.formats.csv) writers.push_back(MakeCsvWriter(info, req.raw));
  if (req.formats.json) writers.push_back(MakeJsonWriter(info));
  if (req.formats.html) writers.push_back(MakeHtmlWriter(info));
  if (req.formats.svg) writers.push_back(MakeSvgWriter(info));
  if (req.formats.png) writers.push_back(MakePngWriter(info));
  if (req.formats.xlsx)
    writers.push_back(MakeXlsxWriter(info, inMemory ? std::string() : req.path, req.workbookPictures, req.xlsxCharts));

  FanOut fan(writers, req.pngWidth, result.losses);
  err = sheet >= 0 ? doc.VisitSheet(sheet, fan) : doc.Visit(fan);
  result.sheets = fan.sheets;
  result.charts = fan.charts;
  if (!err.ok()) {
    result.outcome = HostFailure(err);
    return result;  // the writers' part files go with them
  }
  const qpwhost::Error& lost = doc.Salvaged();
  if (!lost.ok()) {
    // Salvaged: the outputs are kept, the notebook still fails as it would
    // have, with its status and exit code.  Nothing delivered, nothing kept.
    result.outcome = HostFailure(lost);
    if (result.sheets + result.charts == 0) return result;
    for (auto& w : writers) TellSalvaged(*w, lost, req.path);
    result.outcome.salvaged = true;
    result.outcome.message += "; salvaged: the outputs hold what could be read before the " +
                              std::string(lost.status == qpwhost::Status::Damaged ? "damage" : "cut");
    result.reached = ReachedJson(doc.Reached());
  }
  for (auto& w : writers) {
    std::string why;
    if (!w->Commit(result.written, why)) {
      // A notebook that fails leaves no outputs: those already made final
      // (by the writers before this one) go too.
      for (const std::string& path : result.written) ::unlink(path.c_str());
      result.written.clear();
      result.outcome = {Failure::Output, qpwhost::Status::Ok, req.path + ": cannot write " + why};
      return result;
    }
  }
  return result;
}

}  // namespace

// Only std::bad_alloc and what derives from it become an outcome; other exceptions pass to the
// caller. The result is a new one, so counts gathered before the failure are lost.
ConvertResult Convert(const ConvertRequest& req) {
  try {
    return ConvertOrThrow(req);
  } catch (const std::bad_alloc& e) {
    // Whatever ran short, the notebook failed for want of memory; the
    // writers' part files went with them on the way out.
    ConvertResult result;
    result.outcome = {Failure::Host, qpwhost::Status::OutOfMemory,
                      req.path + ": out of memory" +
                          (dynamic_cast<const OutOfMemory*>(&e) != nullptr ? " (" + std::string(e.what()) + ")" : "")};
    return result;
  }
}

}  // namespace qpwview
