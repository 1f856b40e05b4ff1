// One notebook through the host library and the writers.
#include "convert.h"

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <system_error>

#include "chart_picture.h"
#include "memory.h"
#include "xlsx_writer.h"

namespace qpwview {

namespace {

// Hands every section to each writer in turn; counts the sections and
// the cells whose value cannot be carried whole.
class FanOut final : public qpwhost::Visitor {
 public:
  FanOut(std::vector<std::unique_ptr<Writer>>& writers, int pngWidth, ConvertResult& result)
      : writers_(writers), pngWidth_(pngWidth), result_(result) {}
  qpwhost::CellTexts Texts() const override {
    qpwhost::CellTexts any{false, false};
    for (const auto& w : writers_) {
      const qpwhost::CellTexts t = w->Texts();
      any.display = any.display || t.display;
      any.raw = any.raw || t.raw;
    }
    return any;
  }
  void BeginSheet(const qpwhost::SheetInfo& s) override {
    ++result_.sheets;
    for (auto& w : writers_) w->BeginSheet(s);
  }
  void Row(uint32_t row, const std::vector<qpwhost::Cell>& cells) override {
    for (const qpwhost::Cell& c : cells) {
      if (c.type == qpwhost::CellType::Number && !std::isfinite(c.number)) ++result_.losses.notNumbers;
      if ((c.type == qpwhost::CellType::Number || c.type == qpwhost::CellType::Integer) && c.format.kind == FMT_TIME)
        ++result_.losses.timeFractions;
    }
    for (auto& w : writers_) w->Row(row, cells);
  }
  void EndSheet() override {
    for (auto& w : writers_) w->EndSheet();
  }
  void BeginChart(const qpwhost::ChartInfo& c) override {
    ++result_.charts;
    chart_.Begin(c);
    for (auto& w : writers_) w->BeginChart(c);
  }
  void Palette(const std::vector<uint32_t>& rgb) override {
    chart_.Palette(rgb);
    for (auto& w : writers_) w->Palette(rgb);
  }
  void VectorHeader(const ::VectorHeader& h) override {
    chart_.Header(h);
    for (auto& w : writers_) w->VectorHeader(h);
  }
  void VectorAttr(uint16_t code, const std::vector<uint8_t>& data) override {
    chart_.Attr(code, data);
    for (auto& w : writers_) w->VectorAttr(code, data);
  }
  void VectorObject(uint16_t code, const std::vector<uint8_t>& data) override {
    chart_.Object(code, data);
    for (auto& w : writers_) w->VectorObject(code, data);
  }
  void EndChart() override {
    // Decoded once, and drawn at most once, for every writer.
    const qpwhost::ChartDrawing drawing = chart_.Finish();
    ChartPicture picture(drawing, pngWidth_);
    for (auto& w : writers_) w->Chart(picture);
    for (auto& w : writers_) w->EndChart();
  }

 private:
  std::vector<std::unique_ptr<Writer>>& writers_;
  int pngWidth_;
  ConvertResult& result_;
  qpwhost::ChartBuilder chart_;
};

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
                    &result.losses};
  std::vector<std::unique_ptr<Writer>> writers;
  if (req.formats.csv) writers.push_back(MakeCsvWriter(info, req.raw));
  if (req.formats.json) writers.push_back(MakeJsonWriter(info));
  if (req.formats.html) writers.push_back(MakeHtmlWriter(info));
  if (req.formats.svg) writers.push_back(MakeSvgWriter(info));
  if (req.formats.png) writers.push_back(MakePngWriter(info));
  if (req.formats.xlsx)
    writers.push_back(MakeXlsxWriter(info, inMemory ? std::string() : req.path, req.workbookPictures));

  FanOut fan(writers, req.pngWidth, result);
  err = sheet >= 0 ? doc.VisitSheet(sheet, fan) : doc.Visit(fan);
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
    const std::string lead = req.path + ": ";
    const std::string reason = lost.message.rfind(lead, 0) == 0 ? lost.message.substr(lead.size()) : lost.message;
    for (auto& w : writers) w->Salvaged(qpwhost::StatusName(lost.status), reason);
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

std::string FitStem(const std::string& stem) {
  if (stem.size() <= kMaxStemBytes) return stem;
  uint64_t hash = 0xcbf29ce484222325ull;  // FNV-1a
  for (unsigned char c : stem) hash = (hash ^ c) * 0x100000001b3ull;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string tail = "~";
  for (int shift = 28; shift >= 0; shift -= 4) tail += kHex[(hash >> shift ^ hash >> (shift + 32)) & 0xF];
  size_t cut = kMaxStemBytes - tail.size();
  while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;  // inside a character
  return stem.substr(0, cut) + tail;
}

std::string StemOf(const std::string& path) {
  std::string stem = std::filesystem::path(path).stem().string();
  return stem.empty() ? "notebook" : FitStem(stem);
}

std::vector<std::string> OutputStems(const std::vector<std::string>& paths) {
  std::vector<std::string> stems;
  std::set<std::string> taken;
  std::map<std::string, int> named;  // notebooks so far per file name
  for (const std::string& path : paths) {
    const std::string stem = StemOf(path);
    std::string name = std::filesystem::path(path).filename().string();
    if (name.empty()) name = stem;
    int count = ++named[name];
    std::string chosen = stem;
    if (taken.count(chosen)) chosen = FitStem(name);
    while (taken.count(chosen)) chosen = FitStem(name + "~" + std::to_string(count++));
    taken.insert(chosen);
    stems.push_back(chosen);
  }
  return stems;
}

}  // namespace qpwview
