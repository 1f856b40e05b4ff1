// HTML writer: one self-contained page per notebook (inline style and
// script, nothing fetched).  Each sheet is a table in its own section,
// written as its rows arrive; the tab bar that needs every sheet's name is
// written after the last section and shown on top by the style sheet.  The
// tabs are links to #sheet-N, and the script shows the section the address
// names, so a tab switch and a link to a sheet work alike.  Each chart is a
// section of its own (#chart-N) with its SVG inline, and has its tab after
// the sheets' tabs; the style sheet shows it 960 pixels wide (narrower
// windows scale it down).  A salvaged notebook's notice is written with the
// tab bar and shown between the title and the tabs.
#include <string>
#include <vector>

#include "output_file.h"
#include "writer.h"

namespace qpwview {

namespace {

const char kStyle[] = R"(<style>
body { font: 14px/1.35 system-ui, sans-serif; margin: 0; display: flex; flex-direction: column; }
header { order: -2; padding: 8px 12px 0; }
header h1 { font-size: 16px; margin: 0 0 6px; }
nav#tabs { order: -1; display: flex; flex-wrap: wrap; gap: 2px; padding: 0 12px; border-bottom: 1px solid #999; }
nav#tabs a { padding: 4px 12px; border: 1px solid #999; border-bottom: none; border-radius: 4px 4px 0 0;
  background: #eee; color: #000; text-decoration: none; }
nav#tabs a.active { background: #fff; font-weight: 600; position: relative; top: 1px; }
section.sheet, section.chart { padding: 8px 12px; overflow: auto; scroll-margin-top: 100px; }
table { border-collapse: collapse; table-layout: fixed; }
th, td { border: 1px solid #ccc; padding: 1px 4px; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
th { background: #f3f3f3; font-weight: normal; color: #555; text-align: center; }
td.l { text-align: left; } td.r { text-align: right; } td.c { text-align: center; }
td.b { font-weight: bold; } td.i { font-style: italic; } td.u { text-decoration: underline; }
td.s { text-decoration: line-through; } td.u.s { text-decoration: underline line-through; }
div#salvaged { order: -1; margin: 0 12px 8px; padding: 6px 10px; border: 1px solid #c60; background: #fff4e5; }
section.chart svg { display: block; width: 960px; max-width: 100%; height: auto; }
</style>
)";

const char kScript[] = R"(<script>
(function () {
  var tabs = document.querySelectorAll('nav#tabs a');
  var sheets = document.querySelectorAll('section.sheet, section.chart');
  function show(id) {
    var shown = null;
    sheets.forEach(function (s) { if (s.id === id) shown = s; });
    if (!shown && sheets.length) shown = sheets[0];
    sheets.forEach(function (s) { s.hidden = s !== shown; });
    tabs.forEach(function (t) {
      var on = shown !== null && t.getAttribute('href') === '#' + shown.id;
      t.classList.toggle('active', on);
      t.setAttribute('aria-selected', on ? 'true' : 'false');
    });
  }
  window.addEventListener('hashchange', function () { show(location.hash.slice(1)); });
  show(location.hash.slice(1));
})();
</script>
)";

bool IsBlank(const qpwhost::Cell& cell) {
  return cell.type == qpwhost::CellType::Empty || cell.display.empty();
}

void AppendEscaped(std::string& out, const std::string& text) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
}

std::string Escaped(const std::string& text) {
  std::string out;
  AppendEscaped(out, text);
  return out;
}

std::string CellClasses(const qpwhost::CellFormat& f) {
  std::string c = f.align == ALIGN_RIGHT ? "r" : f.align == ALIGN_CENTRE ? "c" : "l";
  if (f.fontBits & FONT_BOLD) c += " b";
  if (f.fontBits & FONT_ITALIC) c += " i";
  if (f.fontBits & FONT_UNDERLINE) c += " u";
  if (f.fontBits & FONT_STRIKEOUT) c += " s";
  return c;
}

class HtmlWriter final : public Writer {
 public:
  explicit HtmlWriter(const DocumentInfo& doc) : out_(OpenOutput(doc, doc.stem + ".html")) {
    std::string title = Escaped(doc.sourceName);
    out_.Write("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + title +
               "</title>\n" + kStyle + "</head>\n<body>\n<header><h1>" + title + "</h1></header>\n");
  }

  qpwhost::CellTexts Texts() const override { return {true, false}; }  // the page shows what the notebook shows

  void BeginSheet(const qpwhost::SheetInfo& sheet) override {
    int n = static_cast<int>(names_.size()) + 1;
    names_.push_back(sheet.name);
    widths_.clear();
    for (const qpwhost::Column& c : sheet.columns) widths_.push_back(c.width);
    // Column widths are in characters; the row-number column takes 5.
    uint64_t total = 5;
    for (const qpwhost::Column& c : sheet.columns) total += c.width;
    std::string s = "<section class=\"sheet\" id=\"sheet-" + std::to_string(n) + "\" data-name=\"" +
                    Escaped(sheet.name) + "\"" + (n > 1 ? " hidden" : "") + ">\n<table style=\"width:" +
                    std::to_string(total) + "ch\">\n<colgroup><col style=\"width:5ch\">";
    for (const qpwhost::Column& c : sheet.columns) s += "<col style=\"width:" + std::to_string(c.width) + "ch\">";
    s += "</colgroup>\n<thead><tr><th></th>";
    for (const qpwhost::Column& c : sheet.columns) s += "<th>" + Escaped(c.letters) + "</th>";
    s += "</tr></thead>\n<tbody>\n";
    out_.Write(s);
  }

  void Row(uint32_t row, const std::vector<qpwhost::Cell>& cells) override {
    line_ = "<tr><th>" + std::to_string(row + 1) + "</th>";
    for (size_t i = 0; i < cells.size(); ++i) {
      const qpwhost::Cell& cell = cells[i];
      if (IsBlank(cell)) {
        line_ += "<td></td>";
        continue;
      }
      line_ += "<td class=\"" + CellClasses(cell.format) + "\"";
      // A label wider than its column runs on over the empty cells to its
      // right, as the notebook shows it (right-aligned labels and numbers
      // stay in their cell).
      uint64_t width = i < widths_.size() ? widths_[i] : cell.display.size();
      size_t span = 1;
      if (cell.type == qpwhost::CellType::Label && cell.format.align != ALIGN_RIGHT) {
        while (width < cell.display.size() && i + span < cells.size() && i + span < widths_.size() &&
               IsBlank(cells[i + span])) {
          width += widths_[i + span];
          ++span;
        }
      }
      if (span > 1) line_ += " colspan=\"" + std::to_string(span) + "\"";
      // A text still wider than its cells is cut off on the page; the whole
      // of it shows when the pointer rests on the cell.
      if (cell.display.size() > width) {
        line_ += " title=\"";
        AppendEscaped(line_, cell.display);
        line_ += "\"";
      }
      line_ += ">";
      AppendEscaped(line_, cell.display);
      line_ += "</td>";
      i += span - 1;
    }
    line_ += "</tr>\n";
    out_.Write(line_);
  }

  void EndSheet() override { out_.Write("</tbody>\n</table>\n</section>\n"); }

  // The chart's own SVG, inline: its ids start with "chart-N-" already.
  void Chart(ChartPicture& picture) override {
    const qpwhost::ChartDrawing& drawing = picture.drawing();
    const int n = drawing.info.index + 1;
    charts_.push_back(drawing.info.name);
    std::string s = "<section class=\"chart\" id=\"chart-" + std::to_string(n) + "\" data-name=\"" +
                    Escaped(drawing.info.name) + "\"" + (names_.empty() && charts_.size() == 1 ? "" : " hidden") +
                    ">\n";
    s += picture.InlineSvg();
    s += "</section>\n";
    out_.Write(s);
  }

  void Salvaged(const std::string&, const std::string& reason) override {
    notice_ = "<div id=\"salvaged\" role=\"alert\"><strong>Salvaged:</strong> " + Escaped(SalvageNotice(reason)) +
              "</div>\n";
  }

  bool Commit(std::vector<std::string>& written, std::string& why) override {
    std::string s = notice_ + "<nav id=\"tabs\" role=\"tablist\">";
    for (size_t i = 0; i < names_.size(); ++i) {
      s += "<a href=\"#sheet-" + std::to_string(i + 1) + "\" role=\"tab\">" + Escaped(names_[i].empty() ? "Sheet " + std::to_string(i + 1) : names_[i]) + "</a>";
    }
    for (size_t i = 0; i < charts_.size(); ++i) {
      s += "<a href=\"#chart-" + std::to_string(i + 1) + "\" role=\"tab\" class=\"chart-tab\">" +
           Escaped(charts_[i].empty() ? "Chart " + std::to_string(i + 1) : charts_[i]) + "</a>";
    }
    s += "</nav>\n";
    s += kScript;
    s += "</body>\n</html>\n";
    out_.Write(s);
    if (!out_.Commit(why)) return false;
    written.push_back(out_.path());
    return true;
  }

 private:
  OutputFile out_;
  std::vector<std::string> names_;
  std::vector<std::string> charts_;
  std::vector<uint32_t> widths_;
  std::string line_;
  std::string notice_;  // a salvaged notebook's notice, shown under the title
};

}  // namespace

std::unique_ptr<Writer> MakeHtmlWriter(const DocumentInfo& doc) { return std::make_unique<HtmlWriter>(doc); }

}  // namespace qpwview
