// JSON writer: one file per notebook, streamed.  The frame (sheets, rows)
// is written by hand as the sections arrive; each cell object is built and
// serialised with nlohmann-json, one cell per line so that files diff well.
// Empty cells are left out; every cell carries its reference.  Each chart
// is listed with its name, its drawing's bounds, the files made of it and
// its description (family, series and their cells, titles, value axis).
// A salvaged notebook ends with "salvaged": {"status", "reason"}.
#include <nlohmann/json.hpp>

#include <cstdio>

#include "output_file.h"
#include "writer.h"

namespace qpwview {

namespace {

using Json = nlohmann::ordered_json;

// Bad UTF-8 would make dump() throw; the host hands over UTF-8, but a
// replacement character is a better answer than a lost notebook.
std::string Dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }
std::string Quoted(const std::string& text) { return Dump(Json(text)); }

Json CellJson(const std::string& ref, const qpwhost::Cell& cell) {
  Json j;
  j["ref"] = ref;
  j["type"] = CellTypeName(cell.type);
  switch (cell.type) {
    case qpwhost::CellType::Integer: j["value"] = cell.integer; break;
    case qpwhost::CellType::Number: j["value"] = cell.number; break;  // NaN and infinities become null
    case qpwhost::CellType::Label: j["value"] = cell.text; break;
    case qpwhost::CellType::Empty: j["value"] = nullptr; break;
  }
  j["raw"] = cell.raw;
  j["display"] = cell.display;
  j["format"] = {{"kind", FormatKindName(cell.format.kind)},
                 {"kindCode", cell.format.kind},
                 {"detail", cell.format.detail},
                 {"flags", cell.format.flags}};
  j["align"] = AlignName(cell.format.align);
  Json font = Json::array();
  if (cell.format.fontBits & FONT_BOLD) font.push_back("bold");
  if (cell.format.fontBits & FONT_ITALIC) font.push_back("italic");
  if (cell.format.fontBits & FONT_UNDERLINE) font.push_back("underline");
  if (cell.format.fontBits & FONT_STRIKEOUT) font.push_back("strikeout");
  j["font"] = font;
  j["fontBits"] = cell.format.fontBits;
  return j;
}

class JsonWriter final : public Writer {
 public:
  explicit JsonWriter(const DocumentInfo& doc) : doc_(doc), out_(OpenOutput(doc, doc.stem + ".json")) {
    out_.Write("{\n  \"file\": " + Quoted(doc.sourceName) + ",\n  \"fileType\": " +
               std::to_string(doc.fileType) + ",\n  \"sheets\": [");
  }

  void BeginSheet(const qpwhost::SheetInfo& sheet) override {
    if (sheet.index >= 0) {
      if (sheetNames_.size() <= static_cast<size_t>(sheet.index)) sheetNames_.resize(static_cast<size_t>(sheet.index) + 1);
      sheetNames_[static_cast<size_t>(sheet.index)] = sheet.name;
    }
    Json columns = Json::array();
    letters_.clear();
    for (const qpwhost::Column& c : sheet.columns) {
      columns.push_back({{"letters", c.letters}, {"width", c.width}});
      letters_.push_back(c.letters);
    }
    std::string head = firstSheet_ ? "\n" : ",\n";
    head += "    {\n      \"index\": " + std::to_string(sheet.index) + ",\n      \"name\": " + Quoted(sheet.name) +
            ",\n      \"dateBase\": " + std::to_string(sheet.dateBase) + ",\n      \"columns\": " + Dump(columns) +
            ",\n      \"rows\": [";
    out_.Write(head);
    firstSheet_ = false;
    firstRow_ = true;
  }

  void Row(uint32_t row, const std::vector<qpwhost::Cell>& cells) override {
    std::string text;
    bool firstCell = true;
    for (size_t i = 0; i < cells.size(); ++i) {
      if (cells[i].type == qpwhost::CellType::Empty) continue;
      std::string letters = i < letters_.size() ? letters_[i] : "?";
      text += firstCell ? "\n" : ",\n";
      text += "          " + Dump(CellJson(letters + std::to_string(row + 1), cells[i]));
      firstCell = false;
    }
    if (firstCell) return;  // a row of empty cells says nothing
    out_.Write(std::string(firstRow_ ? "\n" : ",\n") + "        {\"row\": " + std::to_string(row + 1) +
               ", \"cells\": [" + text + "\n        ]}");
    firstRow_ = false;
  }

  void EndSheet() override { out_.Write(firstRow_ ? "]\n    }" : "\n      ]\n    }"); }

  void Chart(ChartPicture& picture) override {
    const qpwhost::ChartDrawing& drawing = picture.drawing();
    const qpwhost::ChartBounds b = qpwhost::BoundsOf(drawing);
    Json files = Json::array();
    if (doc_.chartSvg) files.push_back(ChartFileName(doc_.stem, drawing.info.index, drawing.info.name, "svg"));
    if (doc_.chartPng) files.push_back(ChartFileName(doc_.stem, drawing.info.index, drawing.info.name, "png"));
    charts_.push_back({{"index", drawing.info.index},
                       {"name", drawing.info.name},
                       {"bounds", {{"left", b.left}, {"top", b.top}, {"right", b.left + b.width},
                                   {"bottom", b.top + b.height}}},
                       {"files", files},
                       {"description", Description(drawing.info.description)}});
  }

  // The chart's description (README: "The chart description"); null when
  // the host had none.
  Json Description(const qpwhost::ChartDescription& d) const {
    if (!d.present) return nullptr;
    auto sheetName = [&](int index) -> Json {
      if (index < 0 || static_cast<size_t>(index) >= sheetNames_.size()) return nullptr;
      return sheetNames_[static_cast<size_t>(index)];
    };
    auto hex = [](uint32_t rgb) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "#%06x", rgb & 0xFFFFFFu);
      return std::string(buf);
    };
    Json series = Json::array();
    for (const qpwhost::ChartSeries& s : d.series)
      series.push_back({{"name", s.name},
                        {"sheet", s.sheet >= 0 ? Json(s.sheet) : Json(nullptr)},
                        {"sheetName", sheetName(s.sheet)},
                        {"range", s.Range()},
                        {"drawn", s.drawn},
                        {"colour", hex(s.colour)},
                        {"edgeColour", hex(s.edgeColour)},
                        {"hatch", s.hatch >= 0 ? Json(s.hatch) : Json(nullptr)},
                        {"lineStyle", s.lineStyle},
                        {"marker", s.marker}});
    const qpwhost::ChartAxis& a = d.axis;
    return {{"kind", qpwhost::ChartKindName(d.kind)},
            {"type", d.type},
            {"threeD", d.threeD},
            {"legend", d.legend ? Json(qpwhost::LegendPlaceName(d.legendPlace)) : Json(nullptr)},
            {"sheet", d.sheet >= 0 ? Json(d.sheet) : Json(nullptr)},
            {"points", d.points},
            {"series", series},
            {"categories", d.categories},
            {"titles", {{"title", d.titles.title}, {"subtitle", d.titles.subtitle}, {"x", d.titles.x}, {"y", d.titles.y}}},
            {"axis", {{"automatic", a.automatic}, {"low", a.low}, {"high", a.high}, {"step", a.step}}},
            {"pieLabels", qpwhost::PieLabelsName(d.pieLabels)}};
  }

  void Salvaged(const std::string& status, const std::string& reason) override {
    salvaged_ = Json{{"status", status}, {"reason", reason}};
  }

  bool Commit(std::vector<std::string>& written, std::string& why) override {
    out_.Write(std::string(firstSheet_ ? "]" : "\n  ]") + ",\n  \"charts\": " + Dump(charts_) +
               (salvaged_.is_null() ? std::string() : ",\n  \"salvaged\": " + Dump(salvaged_)) + "\n}\n");
    if (!out_.Commit(why)) return false;
    written.push_back(out_.path());
    return true;
  }

 private:
  DocumentInfo doc_;
  OutputFile out_;
  std::vector<std::string> letters_;
  std::vector<std::string> sheetNames_;  // by sheet index
  Json charts_ = Json::array();
  Json salvaged_;  // null unless the notebook was salvaged
  bool firstSheet_ = true;
  bool firstRow_ = true;
};

}  // namespace

std::unique_ptr<Writer> MakeJsonWriter(const DocumentInfo& doc) { return std::make_unique<JsonWriter>(doc); }

}  // namespace qpwview
