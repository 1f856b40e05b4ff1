// XLSX writer.  Rows go to libxlsxwriter as they arrive; the workbook is
// assembled into STEM.xlsx.part at Commit and renamed into place, so a
// notebook that fails half way leaves nothing behind (libxlsxwriter creates
// the file only when the workbook is closed).
//
// Choices a reader should know:
// - A cell holds the value the notebook holds: integers and numbers as
//   numbers, labels and string results as strings, serial dates and times
//   as their serial numbers with a date or time format code.  The XLSX
//   1900 calendar counts a 29 February 1900 that did not exist, so it
//   agrees with the notebook's dates from serial 61 (1 March 1900) on and
//   shows serials 2 to 60 one day later than the notebook does.
// - Format codes are written from the host's description of a cell's
//   format (qpwhost/format.h), the one its displayed text is made from.
// - A date the notebook shows before 1 January 1900 (serials below 2: day
//   0 is 30 December 1899), or a time of day of a negative serial, has no
//   serial in the workbook's calendar (which shows serial 0 as 0 January
//   1900 and negative ones as #####).  Such a cell holds the text the
//   notebook shows, as a string, and its serial is kept in the cell's
//   comment ("serial -5"): the comment stays with the cell wherever it is
//   moved or sorted to, and a program reads it as any comment.  The
//   manifest counts these cells (datesBefore1900).
// - A date or time format on a value the notebook itself shows as a plain
//   number (a date before the year 1 or past 31 December 9999) becomes
//   General, so the number stays readable instead of showing as #####.
// - A number that is no number (NaN, infinity) becomes the text ERR, which
//   is what the notebook shows: an XLSX number cannot hold it.
// - Horizontal alignment is written only where it differs from the cell
//   type's own (labels left, numbers right), so a default stays a default.
// - A label longer than 32,767 characters, the most a cell holds, is cut.
// - Column widths are the sheet's, in characters, at most 255.
// - A chart is, by default (--xlsx-charts native), a native chart on a
//   chart sheet named after it, of its own family (README: "Charts in the
//   workbook"), its series bound to the cells of the workbook's own
//   sheets, with the values of those cells as the chart's cached values.
//   The notebook gives the category labels as texts, not as cells: they
//   go to one hidden worksheet, "Chart categories", a row per chart, and
//   the chart refers to its row.  With --xlsx-charts picture (or for a
//   chart that cannot be native) a chart's worksheet holds one picture at
//   A1 at the PNG's own pixel size, which keeps the drawing's
//   proportions; "both" writes the chart sheet and the picture.
#include "xlsx_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "qpwhost/format.h"
#include "qpwhost/utf8.h"
#include "lazy_libs.h"
#include "memory.h"
#include "output_file.h"
#include "raster.h"

namespace qpwview {

namespace {

constexpr size_t kMaxNameChars = 31;      // a worksheet name
constexpr size_t kMaxCellChars = 32767;   // a cell's text
constexpr double kMaxColumnWidth = 255;   // characters
constexpr double kLastDateSerial = 2958465;  // 31 December 9999
constexpr double kFirstShownJdn = 1721426;   // 1 January 1, the first day the notebook's texts show as a date
constexpr double kJdn1900 = 2415021;         // 1 January 1900, the first day of the workbook's calendar

// ---- Names --------------------------------------------------------------------

// The first `chars` characters of `s`, never cutting one in two.
std::string Utf8Prefix(const std::string& s, size_t chars) { return s.substr(0, qpwhost::Utf8PrefixSize(s, chars)); }

// Worksheet names clash regardless of case; the letters a Windows-1252
// name can hold fold to their small forms.
std::string FoldCase(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    const qpwhost::Utf8Char c = qpwhost::DecodeUtf8(s, i);
    i += c.size;
    char32_t cp = c.codePoint;
    if ((cp >= 'A' && cp <= 'Z') || (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7)) cp += 0x20;
    else if (cp == 0x160 || cp == 0x152 || cp == 0x17D) cp += 1;  // Š Œ Ž
    else if (cp == 0x178) cp = 0xFF;                                // Ÿ
    qpwhost::AppendUtf8(out, cp);
  }
  return out;
}

// ---- The workbook ---------------------------------------------------------------

// libxlsxwriter prints its own complaint on stderr before it returns an
// error; the command says why in its one line, so stderr is closed to it
// while it works.
class QuietStderr {
 public:
  QuietStderr() : saved_(dup(STDERR_FILENO)) {
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) {
      std::fflush(stderr);
      dup2(null, STDERR_FILENO);
    }
    if (null >= 0) close(null);
  }
  ~QuietStderr() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_;
};

class XlsxWriter final : public Writer {
 public:
  XlsxWriter(const DocumentInfo& doc, const std::string& notebookPath, ChartPngRenderer renderer, XlsxCharts charts)
      : path_(doc.outDir + "/" + doc.stem + ".xlsx"),
        part_(path_ + ".part"),
        renderer_(std::move(renderer)),
        losses_(doc.losses),
        charts_(charts) {
    std::string why;
    if (!lazy::LoadXlsxLibrary(why)) {
      Fail(why);
      return;
    }
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    AnnouncePartFile(part_);  // the library makes it when the workbook is closed
    QuietStderr quiet;
    workbook_ = workbook_new_opt(part_.c_str(), &options);
    if (!workbook_) {
      Fail("cannot start the workbook");
      return;
    }
    // The notebook's own time instead of now: the same notebook gives the
    // same bytes.
    struct stat st {};
    if (stat(notebookPath.c_str(), &st) == 0 && st.st_mtime > 0) {
      lxw_doc_properties props{};
      props.created = st.st_mtime;
      workbook_set_properties(workbook_, &props);
    }
  }

  ~XlsxWriter() override {
    if (workbook_) lxw_workbook_free(workbook_);
    unlink(part_.c_str());  // a file only, never a folder that took its name
  }

  // Only the values and their format fields are read, never the texts.
  qpwhost::CellTexts Texts() const override { return {false, false}; }

  void BeginSheet(const qpwhost::SheetInfo& sheet) override {
    sheet_ = AddWorksheet(sheet.name, "Sheet " + std::to_string(sheet.index + 1));
    dateBase_ = sheet.dateBase;
    if (charts_ != XlsxCharts::Picture && sheet.index >= 0) {
      if (cells_.size() <= static_cast<size_t>(sheet.index)) cells_.resize(static_cast<size_t>(sheet.index) + 1);
      values_ = &cells_[static_cast<size_t>(sheet.index)];
      values_->name = usedNames_.empty() || !sheet_ ? std::string() : lastName_;
    }
    if (!sheet_) return;
    for (size_t c = 0; c < sheet.columns.size(); ++c) {
      const auto stored = static_cast<int32_t>(sheet.columns[c].width);  // a negative default width wraps
      const double width = std::clamp<double>(stored, 0, kMaxColumnWidth);
      Check(worksheet_set_column(sheet_, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), width, nullptr),
            "a column width");
    }
  }

  void Row(uint32_t row, const std::vector<qpwhost::Cell>& cells) override {
    if (!sheet_ || !error_.empty()) return;
    for (size_t c = 0; c < cells.size(); ++c) {
      const qpwhost::Cell& cell = cells[c];
      const auto col = static_cast<lxw_col_t>(c);
      switch (cell.type) {
        case qpwhost::CellType::Empty: break;
        case qpwhost::CellType::Label: WriteText(row, col, cell.text, cell.format); break;
        case qpwhost::CellType::Integer:
          WriteNumber(row, col, cell, cell.integer);
          KeepValue(row, col, cell.integer);
          break;
        case qpwhost::CellType::Number:
          if (std::isfinite(cell.number)) {
            WriteNumber(row, col, cell, cell.number);
            KeepValue(row, col, cell.number);
          } else {
            WriteText(row, col, "ERR", cell.format);
          }
          break;
      }
    }
  }

  void EndSheet() override {
    sheet_ = nullptr;
    values_ = nullptr;
  }

  // A chart's sheet is made when its drawing is complete.
  void Chart(ChartPicture& picture) override {
    if (!workbook_ || !error_.empty()) return;
    const qpwhost::ChartDrawing& drawing = picture.drawing();
    if (charts_ != XlsxCharts::Picture && AddNativeChart(drawing.info) && charts_ == XlsxCharts::Native) return;
    std::string own, why;
    const std::string* png = &own;
    const bool drawn = renderer_ ? renderer_(drawing, own, why) : picture.Png(png, why);
    if (!drawn) {
      Fail("the picture of chart " + std::to_string(drawing.info.index + 1) + ": " + why);
      return;
    }
    if (losses_ != nullptr && !nativeDone_) ++losses_->chartPictures;
    AddChartPicture(drawing.info, *png, nativeDone_);
  }

  // A salvaged notebook's workbook says so in a custom document property,
  // "Salvaged", holding the reason.
  void Salvaged(const std::string&, const std::string& reason) override {
    if (workbook_ && error_.empty())
      Check(workbook_set_custom_property_string(workbook_, "Salvaged", reason.substr(0, 255).c_str()), "the salvage property");
  }

  bool Commit(std::vector<std::string>& written, std::string& why) override {
    if (error_.empty()) {
      QuietStderr quiet;
      errno = 0;
      const lxw_error err = workbook_close(std::exchange(workbook_, nullptr));
      const int sysErr = errno;
      // The file could not be made: the system's reason says more than the library's.
      if (err == LXW_ERROR_MEMORY_MALLOC_FAILED || (err != LXW_NO_ERROR && sysErr == ENOMEM))
        throw OutOfMemory("closing the workbook: " + std::string(lxw_strerror(err)));
      if (err == LXW_ERROR_CREATING_XLSX_FILE && sysErr != 0) error_ = std::strerror(sysErr);
      else if (err != LXW_NO_ERROR) error_ = lxw_strerror(err);
    }
    if (error_.empty() && std::rename(part_.c_str(), path_.c_str()) != 0) error_ = std::strerror(errno);
    if (!error_.empty()) {
      unlink(part_.c_str());  // a file only, never a folder that took its name
      why = path_ + ": " + error_;
      return false;
    }
    written.push_back(path_);
    return true;
  }

 private:
  // A chart's worksheet: the picture at A1 at its own pixel size, so the
  // drawing keeps its proportions.
  void AddChartPicture(const qpwhost::ChartInfo& chart, const std::string& png, bool besideNative) {
    const std::string fallback = "Chart " + std::to_string(chart.index + 1);
    lxw_worksheet* ws = besideNative ? AddWorksheet((chart.name.empty() ? fallback : chart.name) + " picture", fallback)
                                     : AddWorksheet(chart.name, fallback);
    if (!ws) return;
    lxw_image_options options{};
    options.x_scale = 1;
    options.y_scale = 1;
    std::string alt = chart.name.empty() ? "Chart " + std::to_string(chart.index + 1) : chart.name;
    options.description = alt.data();
    QuietStderr quiet;
    Check(worksheet_insert_image_buffer_opt(ws, 0, 0, reinterpret_cast<const unsigned char*>(png.data()), png.size(),
                                            &options),
          "a chart picture");
  }

  lxw_worksheet* AddWorksheet(const std::string& name, const std::string& fallback) {
    if (!workbook_ || !error_.empty()) return nullptr;
    lastName_ = UniqueWorksheetName(name, fallback, usedNames_);
    QuietStderr quiet;
    lxw_worksheet* ws = workbook_add_worksheet(workbook_, lastName_.c_str());
    if (!ws) Fail("cannot add the worksheet " + lastName_);
    return ws;
  }

  // ---- Native charts ----------------------------------------------------------

  // The numbers of a sheet, kept for the charts' cached values: in the
  // order the rows deliver them, so sorted by row, then column.
  struct SheetValues {
    std::string name;  // the worksheet's
    std::vector<std::pair<uint64_t, double>> cells;  // (row << 16 | column, value)
    const double* Find(uint32_t row, uint32_t col) const {
      const uint64_t key = uint64_t{row} << 16 | col;
      auto it = std::lower_bound(cells.begin(), cells.end(), key,
                                 [](const std::pair<uint64_t, double>& c, uint64_t k) { return c.first < k; });
      return it != cells.end() && it->first == key ? &it->second : nullptr;
    }
  };

  // Chart ranges reach row 32767 at most; numbers below it cannot be in one.
  void KeepValue(uint32_t row, lxw_col_t col, double v) {
    if (values_ != nullptr && row <= 0x7FFF) values_->cells.emplace_back(uint64_t{row} << 16 | col, v);
  }

  static std::string Quoted(const std::string& sheet) {
    std::string q = "'";
    for (char c : sheet) {
      q += c;
      if (c == '\'') q += '\'';
    }
    return q + "'";
  }
  static std::string Cell(uint32_t row, uint32_t col) {
    std::string letters;
    for (int64_t v = col; v >= 0; v = v / 26 - 1) letters.insert(letters.begin(), static_cast<char>('A' + v % 26));
    std::string a = "$";
    a += letters;
    a += '$';
    a += std::to_string(row + 1);
    return a;
  }
  // The formula of a rectangle of cells: a block of several rows and
  // columns is its columns joined, in the order the drawing reads them.
  static std::string RangeFormula(const std::string& sheet, const qpwhost::ChartSeries& s) {
    const std::string q = Quoted(sheet);
    auto part = [&](uint32_t r1, uint32_t c1, uint32_t r2, uint32_t c2) {
      std::string f = q;
      f += '!';
      f += Cell(r1, c1);
      if (r1 != r2 || c1 != c2) {
        f += ':';
        f += Cell(r2, c2);
      }
      return f;
    };
    if (s.firstRow == s.lastRow || s.firstCol == s.lastCol) {
      std::string f = "=";
      return f += part(s.firstRow, s.firstCol, s.lastRow, s.lastCol);
    }
    std::string f = "=(";
    for (uint32_t c = s.firstCol; c <= s.lastCol; ++c) {
      if (c != s.firstCol) f += ',';
      f += part(s.firstRow, c, s.lastRow, c);
    }
    return f += ')';
  }

  static lxw_series_data_point* NewPoint() {
    auto* p = static_cast<lxw_series_data_point*>(std::calloc(1, sizeof(lxw_series_data_point)));
    if (p == nullptr) throw OutOfMemory("a chart's cached values");
    return p;
  }
  // The cached values: the cells' own, point by point (a cell holding no
  // number has none).  The library frees them with the chart.
  static void CacheValues(lxw_series_range* range, const SheetValues& sheet, const qpwhost::ChartSeries& s) {
    if (range == nullptr || range->data_cache == nullptr) return;
    const uint32_t n = std::min<uint32_t>(s.Points(), 0xFFFF);
    for (uint32_t k = 0; k < n; ++k) {
      uint32_t row = 0, col = 0;
      s.CellOf(k, row, col);
      lxw_series_data_point* p = NewPoint();
      if (const double* v = sheet.Find(row, col)) p->number = *v;
      else p->no_data = LXW_TRUE;
      STAILQ_INSERT_TAIL(range->data_cache, p, list_pointers);
    }
    range->num_data_points = static_cast<uint16_t>(n);
    range->ignore_cache = LXW_FALSE;
  }
  static void CacheTexts(lxw_series_range* range, const std::vector<std::string>& texts) {
    if (range == nullptr || range->data_cache == nullptr) return;
    for (const std::string& t : texts) {
      lxw_series_data_point* p = NewPoint();
      p->is_string = LXW_TRUE;
      p->string = strdup(t.c_str());
      if (p->string == nullptr) {
        std::free(p);
        throw OutOfMemory("a chart's cached labels");
      }
      STAILQ_INSERT_TAIL(range->data_cache, p, list_pointers);
    }
    range->num_data_points = static_cast<uint16_t>(texts.size());
    range->has_string_cache = LXW_TRUE;
    range->ignore_cache = LXW_FALSE;
  }

  // The row of the hidden categories sheet holding a chart's category
  // labels, as a formula; empty when it has none.
  std::string CategoriesFormula(const std::vector<std::string>& labels) {
    const bool any = std::any_of(labels.begin(), labels.end(), [](const std::string& l) { return !l.empty(); });
    if (!any) return {};
    if (!categories_) {
      categories_ = AddWorksheet("Chart categories", "Chart categories");
      if (!categories_) return {};
      categoriesName_ = lastName_;
      worksheet_hide(categories_);
    }
    const auto row = static_cast<lxw_row_t>(categoryRows_++);
    for (size_t k = 0; k < labels.size(); ++k)
      if (!labels[k].empty())
        Check(worksheet_write_string(categories_, row, static_cast<lxw_col_t>(k), labels[k].c_str(), nullptr),
              "a category label");
    std::string f = "=";
    f += Quoted(categoriesName_);
    f += '!';
    f += Cell(row, 0);
    f += ':';
    f += Cell(row, static_cast<uint32_t>(labels.size() - 1));
    return f;
  }

  // Black is 0, which the library takes for no colour at all.
  static lxw_color_t Rgb(uint32_t rgb) { return (rgb & 0xFFFFFFu) == 0 ? static_cast<lxw_color_t>(LXW_COLOR_BLACK) : rgb & 0xFFFFFFu; }

  // The workbook's hatch for the notebook's six.
  static uint8_t HatchPattern(int hatch) {
    switch (hatch) {
      case 0: return LXW_CHART_PATTERN_NARROW_HORIZONTAL;
      case 1: return LXW_CHART_PATTERN_NARROW_VERTICAL;
      case 2: return LXW_CHART_PATTERN_LIGHT_DOWNWARD_DIAGONAL;
      case 3: return LXW_CHART_PATTERN_LIGHT_UPWARD_DIAGONAL;
      case 4: return LXW_CHART_PATTERN_SMALL_GRID;
      default: return LXW_CHART_PATTERN_OUTLINED_DIAMOND;
    }
  }
  static uint8_t Dash(uint8_t style) {
    switch (style) {
      case 1: return LXW_CHART_LINE_DASH_DASH;
      case 2: return LXW_CHART_LINE_DASH_ROUND_DOT;
      case 3: return LXW_CHART_LINE_DASH_DASH_DOT;
      case 4: return LXW_CHART_LINE_DASH_SYSTEM_DASH_DOT_DOT;
      default: return LXW_CHART_LINE_DASH_SOLID;
    }
  }
  static uint8_t MarkerType(int16_t m) {
    switch (m) {
      case 0: case 1: return LXW_CHART_MARKER_SQUARE;
      case 2: case 3: case 6: case 7: return LXW_CHART_MARKER_TRIANGLE;
      case 8: case 9: case 14: return LXW_CHART_MARKER_PLUS;
      case 10: case 11: return LXW_CHART_MARKER_X;
      case 12: case 13: return LXW_CHART_MARKER_DIAMOND;
      case 15: return LXW_CHART_MARKER_LONG_DASH;
      default: return LXW_CHART_MARKER_CIRCLE;
    }
  }
  // Symbols drawn filled: 0, 2, 4, 6 and 13, and every one of a hatched series.
  static bool MarkerFilled(int16_t m) { return m < 0 || m > 15 || m == 0 || m == 2 || m == 4 || m == 6 || m == 13; }

  // Fill (solid or hatched) of a bar, an area or a slice in a series' style.
  static void StyleFill(const qpwhost::ChartSeries& s, lxw_chart_fill& fill, lxw_chart_pattern& pattern, bool& hatched) {
    fill = lxw_chart_fill{};
    fill.color = Rgb(s.colour);
    pattern = lxw_chart_pattern{};
    hatched = s.hatch >= 0;
    if (hatched) {
      pattern.type = HatchPattern(s.hatch);
      pattern.fg_color = Rgb(s.colour);
      pattern.bg_color = LXW_COLOR_WHITE;
    }
  }

  // A chart of the chart's own family on a chart sheet; false, with
  // nothing added, when the chart cannot be one.
  bool AddNativeChart(const qpwhost::ChartInfo& info) {
    nativeDone_ = false;
    const qpwhost::ChartDescription& d = info.description;
    using qpwhost::ChartKind;
    if (!d.present || d.kind == ChartKind::Nothing) return false;
    // The series the drawing reads, on a sheet of this workbook.
    std::vector<const qpwhost::ChartSeries*> series;
    for (const qpwhost::ChartSeries& s : d.series)
      if (s.drawn && s.sheet >= 0 && static_cast<size_t>(s.sheet) < cells_.size() &&
          !cells_[static_cast<size_t>(s.sheet)].name.empty() && s.Points() > 0)
        series.push_back(&s);
    // A pie draws its first series.  (Erase, not resize: g++ 12 at -O3 warns
    // of resize's construction path, which shrinking never takes.)
    if (d.kind == ChartKind::Pie && series.size() > 1) series.erase(series.begin() + 1, series.end());
    if (series.empty()) return false;

    uint8_t type = LXW_CHART_COLUMN;
    switch (d.kind) {
      case ChartKind::Bars: type = LXW_CHART_COLUMN; break;
      case ChartKind::StackedBars: type = LXW_CHART_COLUMN_STACKED; break;
      case ChartKind::Lines: case ChartKind::Markers: type = LXW_CHART_LINE; break;
      case ChartKind::Areas: type = LXW_CHART_AREA; break;
      case ChartKind::Pie: type = LXW_CHART_PIE; break;
      case ChartKind::PiePerSeries: type = LXW_CHART_DOUGHNUT; break;
      case ChartKind::Nothing: return false;
    }
    QuietStderr quiet;
    lxw_chart* chart = workbook_add_chart(workbook_, type);
    if (!chart) {
      Fail("cannot add a chart");
      return false;
    }
    const bool pie = type == LXW_CHART_PIE || type == LXW_CHART_DOUGHNUT;
    const std::string categories = CategoriesFormula(d.categories);
    std::vector<std::string> labels = d.categories;
    for (const qpwhost::ChartSeries* s : series) {
      const SheetValues& sheet = cells_[static_cast<size_t>(s->sheet)];
      const std::string values = RangeFormula(sheet.name, *s);
      lxw_chart_series* cs = chart_add_series(chart, categories.empty() ? nullptr : categories.c_str(), values.c_str());
      if (!cs) {
        Fail("cannot add a chart series");
        return false;
      }
      CacheValues(cs->values, sheet, *s);
      if (!categories.empty()) CacheTexts(cs->categories, labels);
      if (!s->name.empty()) chart_series_set_name(cs, s->name.c_str());
      lxw_chart_fill fill;
      lxw_chart_pattern pattern;
      bool hatched = false;
      if (pie) {
        // Slice k takes the style of series k, as the drawing gives it.
        const size_t n = std::min<size_t>(s->Points(), d.series.size());
        std::vector<lxw_chart_fill> fills(n);
        std::vector<lxw_chart_pattern> patterns(n);
        std::vector<lxw_chart_point> points(n);
        std::vector<lxw_chart_point*> list;
        for (size_t k = 0; k < n; ++k) {
          bool h = false;
          StyleFill(d.series[k], fills[k], patterns[k], h);
          points[k] = lxw_chart_point{nullptr, h ? nullptr : &fills[k], h ? &patterns[k] : nullptr};
          list.push_back(&points[k]);
        }
        list.push_back(nullptr);
        if (n > 0) Check(chart_series_set_points(cs, list.data()), "the slices' colours");
        if (d.pieLabels != qpwhost::PieLabels::None) {
          chart_series_set_labels_options(cs, LXW_FALSE, LXW_TRUE, d.pieLabels == qpwhost::PieLabels::Value);
          if (d.pieLabels == qpwhost::PieLabels::Percent) chart_series_set_labels_percentage(cs);
        }
      } else if (type == LXW_CHART_LINE) {
        lxw_chart_line line{};
        line.color = Rgb(s->colour);
        line.dash_type = Dash(s->lineStyle);
        line.none = d.kind == ChartKind::Markers || s->lineStyle == 5;
        chart_series_set_line(cs, &line);
        chart_series_set_marker_type(cs, MarkerType(s->marker));
        lxw_chart_line edge{};
        edge.color = Rgb(s->edgeColour);
        chart_series_set_marker_line(cs, &edge);
        StyleFill(*s, fill, pattern, hatched);
        if (hatched) {
          chart_series_set_marker_pattern(cs, &pattern);
        } else {
          fill.none = !MarkerFilled(s->marker);
          chart_series_set_marker_fill(cs, &fill);
        }
      } else {
        StyleFill(*s, fill, pattern, hatched);
        if (hatched) chart_series_set_pattern(cs, &pattern);
        else chart_series_set_fill(cs, &fill);
      }
    }

    std::string title = d.titles.title;
    if (!d.titles.subtitle.empty()) {
      if (!title.empty()) title += '\n';
      title += d.titles.subtitle;
    }
    if (!title.empty()) chart_title_set_name(chart, title.c_str());
    if (!pie) {
      if (!d.titles.x.empty()) chart_axis_set_name(chart->x_axis, d.titles.x.c_str());
      if (!d.titles.y.empty()) chart_axis_set_name(chart->y_axis, d.titles.y.c_str());
      if (!d.axis.automatic) {
        // The library's area chart leaves its value axis unmarked as one,
        // and then refuses its bounds: it is marked while they are set.
        lxw_chart_axis* y = chart->y_axis;
        const uint8_t wasValue = y->is_value, wasCategory = y->is_category;
        y->is_value = LXW_TRUE;
        y->is_category = LXW_FALSE;
        // A manual axis whose low lies above its high runs downward: the
        // workbook's bounds are in order, the axis reversed.
        const bool downward = d.axis.low > d.axis.high;
        chart_axis_set_min(y, std::min(d.axis.low, d.axis.high));
        chart_axis_set_max(y, std::max(d.axis.low, d.axis.high));
        if (d.axis.step != 0) chart_axis_set_major_unit(y, std::fabs(d.axis.step));
        if (downward) chart_axis_set_reverse(y);
        y->is_value = wasValue;
        y->is_category = wasCategory;
      }
    }
    uint8_t legend = LXW_CHART_LEGEND_NONE;
    if (d.legend) switch (d.legendPlace) {
        case qpwhost::LegendPlace::Below: legend = LXW_CHART_LEGEND_BOTTOM; break;
        case qpwhost::LegendPlace::Left: legend = LXW_CHART_LEGEND_LEFT; break;
        case qpwhost::LegendPlace::Above: legend = LXW_CHART_LEGEND_TOP; break;
        case qpwhost::LegendPlace::Inside: legend = LXW_CHART_LEGEND_OVERLAY_RIGHT; break;
        default: legend = LXW_CHART_LEGEND_RIGHT; break;
      }
    chart_legend_set_position(chart, legend);

    const std::string name = UniqueWorksheetName(info.name, "Chart " + std::to_string(info.index + 1), usedNames_);
    lxw_chartsheet* sheet = workbook_add_chartsheet(workbook_, name.c_str());
    if (!sheet) {
      Fail("cannot add the chart sheet " + name);
      return false;
    }
    Check(chartsheet_set_chart(sheet, chart), "a chart");
    if (losses_ != nullptr) {
      if (d.threeD) ++losses_->chartsFlattened;
      if (d.kind == ChartKind::PiePerSeries) ++losses_->pieGridsAsRings;
    }
    nativeDone_ = true;
    return true;
  }

  void WriteNumber(uint32_t row, lxw_col_t col, const qpwhost::Cell& cell, double v) {
    const qpwhost::CellFormat& f = cell.format;
    const qpwhost::SerialKind serial = qpwhost::DescribeFormat(f).serial;
    bool general = false;
    if (serial != qpwhost::SerialKind::None) {
      const double jdn = std::floor(v) + dateBase_;
      // The notebook shows a plain number for a day it has no date for.
      general = jdn < kFirstShownJdn || v >= kLastDateSerial + 1;
      const bool beforeCalendar = serial == qpwhost::SerialKind::Time ? v < 0 : jdn < kJdn1900;
      if (!general && beforeCalendar) return WriteDateText(row, col, cell, v);
    }
    lxw_format* format = FormatFor(f, false, general);
    Check(worksheet_write_number(sheet_, row, col, v, format), "a number");
  }

  // A date or time the workbook's calendar cannot hold: the notebook's
  // text, with the serial in the cell's comment.
  void WriteDateText(uint32_t row, lxw_col_t col, const qpwhost::Cell& cell, double v) {
    qpwhost::DisplayText(cell, dateBase_, text_);
    Check(worksheet_write_string(sheet_, row, col, text_.c_str(), FormatFor(cell.format, true, true)), "a date");
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;  // the shortest that reads back the same
    comment_.assign("serial ").append(digits, end);
    Check(worksheet_write_comment(sheet_, row, col, comment_.c_str()), "a comment");
    if (losses_ != nullptr) ++losses_->datesBefore1900;
  }

  void WriteText(uint32_t row, lxw_col_t col, const std::string& text, const qpwhost::CellFormat& f) {
    lxw_format* format = FormatFor(f, true, true);
    if (text.size() > kMaxCellChars && qpwhost::Utf8Chars(text) > kMaxCellChars) {
      if (losses_ != nullptr) ++losses_->labelsCut;
      Check(worksheet_write_string(sheet_, row, col, Utf8Prefix(text, kMaxCellChars).c_str(), format), "a label");
      return;
    }
    Check(worksheet_write_string(sheet_, row, col, text.c_str(), format), "a label");
  }

  // One workbook format per combination of number format, alignment and
  // font bits met, found again by a key of the fields: no allocation for a
  // cell whose combination was met before.
  lxw_format* FormatFor(const qpwhost::CellFormat& f, bool text, bool general) {
    const bool plain = text || general;
    const uint64_t key = (plain ? 0 : uint64_t{f.kind} | uint64_t{f.detail} << 8 | uint64_t{f.flags} << 24) |
                         uint64_t{f.align & 3u} << 56 | uint64_t{f.fontBits & 0xFu} << 58 |
                         uint64_t{text} << 62;
    if (haveLast_ && key == lastKey_) return lastFormat_;
    auto it = formats_.find(key);
    if (it == formats_.end()) it = formats_.emplace(key, MakeFormat(f, text, plain)).first;
    haveLast_ = true;
    lastKey_ = key;
    lastFormat_ = it->second;
    return it->second;
  }

  lxw_format* MakeFormat(const qpwhost::CellFormat& f, bool text, bool plain) {
    const std::string code = plain ? "General" : qpwhost::XlsxFormatCode(qpwhost::DescribeFormat(f));
    const uint16_t align = f.align <= ALIGN_CENTRE ? f.align : ALIGN_LEFT;
    const uint16_t natural = text ? ALIGN_LEFT : ALIGN_RIGHT;
    if (code == "General" && align == natural && (f.fontBits & 0xF) == 0) return nullptr;  // the default
    lxw_format* format = workbook_add_format(workbook_);
    if (!format) {
      Fail("cannot add a cell format");
      return nullptr;
    }
    if (code != "General") format_set_num_format(format, code.c_str());
    if (align != natural)
      format_set_align(format, align == ALIGN_CENTRE ? LXW_ALIGN_CENTER
                               : align == ALIGN_RIGHT ? LXW_ALIGN_RIGHT
                                                      : LXW_ALIGN_LEFT);
    if (f.fontBits & FONT_BOLD) format_set_bold(format);
    if (f.fontBits & FONT_ITALIC) format_set_italic(format);
    if (f.fontBits & FONT_UNDERLINE) format_set_underline(format, LXW_UNDERLINE_SINGLE);
    if (f.fontBits & FONT_STRIKEOUT) format_set_font_strikeout(format);
    return format;
  }

  void Check(lxw_error err, const char* what) {
    if (err == LXW_ERROR_MEMORY_MALLOC_FAILED) throw OutOfMemory(std::string("writing ") + what + " to the workbook");
    if (err != LXW_NO_ERROR && error_.empty()) error_ = std::string("cannot write ") + what + ": " + lxw_strerror(err);
  }
  void Fail(const std::string& why) {
    if (error_.empty()) error_ = why;
  }

  std::string path_, part_;
  ChartPngRenderer renderer_;
  Losses* losses_;
  XlsxCharts charts_;
  std::vector<SheetValues> cells_;  // by sheet index, for native charts
  SheetValues* values_ = nullptr;   // the sheet being written
  std::string lastName_;            // of the worksheet added last
  lxw_worksheet* categories_ = nullptr;  // the hidden sheet of category labels
  std::string categoriesName_;
  uint32_t categoryRows_ = 0;
  bool nativeDone_ = false;  // the chart being written is a native one
  lxw_workbook* workbook_ = nullptr;
  lxw_worksheet* sheet_ = nullptr;
  uint32_t dateBase_ = 0;  // of the sheet being written
  std::string text_, comment_;  // of the last date written as text
  std::vector<std::string> usedNames_;
  std::unordered_map<uint64_t, lxw_format*> formats_;
  bool haveLast_ = false;
  uint64_t lastKey_ = 0;
  lxw_format* lastFormat_ = nullptr;
  std::string error_;  // the first failure; nothing more is written after it
};

}  // namespace

std::string UniqueWorksheetName(const std::string& name, const std::string& fallback,
                                std::vector<std::string>& used) {
  std::string clean;
  for (size_t i = 0; i < name.size();) {
    const qpwhost::Utf8Char c = qpwhost::DecodeUtf8(name, i);
    const char32_t cp = c.codePoint;
    const bool forbidden =
        !c.valid || cp < 0x20 || cp == 0x7F || (cp < 0x80 && std::strchr("[]:*?/\\", static_cast<int>(cp)));
    if (forbidden) clean += '_';
    else clean.append(name, i, c.size);
    i += c.size;
  }
  if (clean.find_first_not_of(' ') == std::string::npos) clean = fallback;
  clean = Utf8Prefix(clean, kMaxNameChars);
  if (clean.front() == '\'') clean.front() = '_';
  if (clean.back() == '\'') clean.back() = '_';

  // "History" is kept by the spreadsheet programs for themselves.
  auto taken = [&](const std::string& candidate) {
    const std::string folded = FoldCase(candidate);
    return folded == "history" || std::find(used.begin(), used.end(), folded) != used.end();
  };
  std::string unique = clean;
  for (int n = 2; taken(unique); ++n) {
    const std::string suffix = " (" + std::to_string(n) + ")";
    std::string base = Utf8Prefix(clean, kMaxNameChars - suffix.size());
    if (base.back() == '\'') base.back() = '_';
    unique = base + suffix;
  }
  used.push_back(FoldCase(unique));
  return unique;
}

std::unique_ptr<Writer> MakeXlsxWriter(const DocumentInfo& doc, const std::string& notebookPath,
                                       ChartPngRenderer renderer, XlsxCharts charts) {
  return std::make_unique<XlsxWriter>(doc, notebookPath, std::move(renderer), charts);
}

}  // namespace qpwview
