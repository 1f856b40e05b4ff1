// The C API of qpwhost/qpwhost.h over Document and Visitor.  A handle
// holds its Document, a copy of the bytes it was opened from, the last
// failure's message, and what it has handed out: the sheets' information,
// met as their sections start, the charts' drawings, read once, and their
// descriptions as C structs, made when first asked for.
//
// No exception leaves a C call: allocation failures become
// QPW_OUT_OF_MEMORY.  A row callback that asks to stop, and a look at a
// sheet's information, end a visit with an exception of their own, which
// the Document rethrows once the module has returned; the document reads
// again afterwards from its saved positions.  The visitors live as long as
// their handle, so nothing the module might still call after a stop
// reaches freed memory, and they do nothing between walks.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "qpwhost/chart.h"
#include "qpwhost/format.h"
#include "qpwhost/host.h"
#include "qpwhost/qpwhost.h"

namespace {

using qpwhost::Status;

// ToC and FromC convert by number alone, so each pair of enumerators must keep the same value. If
// one side is renumbered, the build stops here instead of a caller receiving the wrong status.
#define QPW_SAME_STATUS(c, cpp) static_assert(static_cast<int>(c) == static_cast<int>(Status::cpp))
QPW_SAME_STATUS(QPW_OK, Ok);
QPW_SAME_STATUS(QPW_MISSING_FILE, MissingFile);
QPW_SAME_STATUS(QPW_IS_DIRECTORY, IsDirectory);
QPW_SAME_STATUS(QPW_UNREADABLE, Unreadable);
QPW_SAME_STATUS(QPW_EMPTY, Empty);
QPW_SAME_STATUS(QPW_NOT_NOTEBOOK, NotNotebook);
QPW_SAME_STATUS(QPW_VERSION_REFUSED, VersionRefused);
QPW_SAME_STATUS(QPW_NO_SHEET, NoSheet);
QPW_SAME_STATUS(QPW_PROTECTED, Protected);
QPW_SAME_STATUS(QPW_TRUNCATED, Truncated);
QPW_SAME_STATUS(QPW_MODULE_LOAD, ModuleLoad);
QPW_SAME_STATUS(QPW_OUT_OF_MEMORY, OutOfMemory);
QPW_SAME_STATUS(QPW_DAMAGED, Damaged);
#undef QPW_SAME_STATUS

// ChartEntry copies kind, legend place and pie labels into the C struct by plain cast, which holds
// only while these enumerations agree number for number.
static_assert(static_cast<int>(qpwhost::ChartKind::Bars) == QPW_CHART_BARS &&
              static_cast<int>(qpwhost::ChartKind::StackedBars) == QPW_CHART_STACKED_BARS &&
              static_cast<int>(qpwhost::ChartKind::Lines) == QPW_CHART_LINES &&
              static_cast<int>(qpwhost::ChartKind::Markers) == QPW_CHART_MARKERS &&
              static_cast<int>(qpwhost::ChartKind::Areas) == QPW_CHART_AREAS &&
              static_cast<int>(qpwhost::ChartKind::Pie) == QPW_CHART_PIE &&
              static_cast<int>(qpwhost::ChartKind::PiePerSeries) == QPW_CHART_PIE_PER_SERIES &&
              static_cast<int>(qpwhost::ChartKind::Nothing) == QPW_CHART_NOTHING);
static_assert(static_cast<int>(qpwhost::LegendPlace::None) == QPW_LEGEND_NONE &&
              static_cast<int>(qpwhost::LegendPlace::Right) == QPW_LEGEND_RIGHT &&
              static_cast<int>(qpwhost::LegendPlace::Below) == QPW_LEGEND_BELOW &&
              static_cast<int>(qpwhost::LegendPlace::Left) == QPW_LEGEND_LEFT &&
              static_cast<int>(qpwhost::LegendPlace::Above) == QPW_LEGEND_ABOVE &&
              static_cast<int>(qpwhost::LegendPlace::Inside) == QPW_LEGEND_INSIDE);
static_assert(static_cast<int>(qpwhost::PieLabels::None) == QPW_PIE_LABELS_NONE &&
              static_cast<int>(qpwhost::PieLabels::Percent) == QPW_PIE_LABELS_PERCENT &&
              static_cast<int>(qpwhost::PieLabels::Value) == QPW_PIE_LABELS_VALUE);

// RowVisitor::Row casts the cell type in the same way, for each cell it hands out.
static_assert(static_cast<int>(qpwhost::CellType::Empty) == QPW_CELL_EMPTY &&
              static_cast<int>(qpwhost::CellType::Integer) == QPW_CELL_INTEGER &&
              static_cast<int>(qpwhost::CellType::Number) == QPW_CELL_NUMBER &&
              static_cast<int>(qpwhost::CellType::Label) == QPW_CELL_LABEL);

qpw_status ToC(Status s) { return static_cast<qpw_status>(static_cast<int>(s)); }
Status FromC(qpw_status s) { return static_cast<Status>(static_cast<int>(s)); }

// Thrown from a visitor to end a visit early.
struct Stop {};

// A sheet's information as the API hands it out.
struct SheetEntry {
  // A copy, declared first so that it is built before the vectors. `letters` points into its
  // strings, so a copied or moved entry could point into another one; the notebook therefore holds
  // entries by unique_ptr.
  qpwhost::SheetInfo info;
  std::vector<uint32_t> widths;
  std::vector<const char*> letters;

  // The loop walks the member `info`, not the argument `s`: the pointers stored in `letters` must
  // reach strings that live as long as the entry.
  explicit SheetEntry(const qpwhost::SheetInfo& s) : info(s) {
    for (const qpwhost::Column& c : info.columns) {
      widths.push_back(c.width);
      letters.push_back(c.letters.c_str());
    }
  }
};

// A chart's description as the API hands it out: the C structs, pointing
// into the description the notebook keeps with the chart's drawing.
struct ChartEntry {
  // Owns the range texts, which ChartSeries::Range() returns by value. The other strings are
  // borrowed from the description.
  std::vector<std::string> ranges;
  std::vector<qpw_chart_series> series;
  std::vector<const char*> categories;
  qpw_chart_description c{};

  // Names, categories and titles are stored as pointers into `d`, so `d` must stay in place and
  // unchanged for as long as the entry is used.
  explicit ChartEntry(const qpwhost::ChartDescription& d) {
    // An absent description still gives readable titles, empty rather than null, and sheet -1. All
    // other fields keep the zeros of c{}.
    c.title = c.subtitle = c.x_title = c.y_title = "";
    c.sheet = -1;
    if (!d.present) return;
    ranges.reserve(d.series.size());  // no reallocation: series[i].range points into it
    for (const qpwhost::ChartSeries& s : d.series) {
      ranges.push_back(s.Range());
      // This vector may reallocate while it grows, because c.series takes its address only after
      // the loop. The range strings may not: a short text can lie inside the std::string object
      // itself and would move with it.
      qpw_chart_series& out = series.emplace_back();
      out.name = s.name.c_str();
      out.sheet = s.sheet;
      out.drawn = s.drawn ? 1 : 0;
      out.first_row = s.firstRow;
      out.first_col = s.firstCol;
      out.last_row = s.lastRow;
      out.last_col = s.lastCol;
      out.points = s.Points();
      out.range = ranges.back().c_str();
      out.colour = s.colour;
      out.edge_colour = s.edgeColour;
      out.hatch = s.hatch;
      out.line_style = s.lineStyle;
      out.marker = s.marker;
    }
    for (const std::string& t : d.categories) categories.push_back(t.c_str());
    c.present = 1;
    c.type = d.type;
    c.kind = static_cast<int32_t>(d.kind);
    c.three_d = d.threeD ? 1 : 0;
    c.legend = d.legend ? 1 : 0;
    c.legend_place = static_cast<int32_t>(d.legendPlace);
    c.sheet = d.sheet;
    c.points = d.points;
    c.series_count = static_cast<uint32_t>(series.size());
    // The vector has its final size here, so the address stays good. With no series the pointer is
    // null and the count 0.
    c.series = series.empty() ? nullptr : series.data();
    c.category_count = static_cast<uint32_t>(categories.size());
    c.categories = categories.empty() ? nullptr : categories.data();
    c.title = d.titles.title.c_str();
    c.subtitle = d.titles.subtitle.c_str();
    c.x_title = d.titles.x.c_str();
    c.y_title = d.titles.y.c_str();
    c.axis_automatic = d.axis.automatic ? 1 : 0;
    c.axis_low = d.axis.low;
    c.axis_high = d.axis.high;
    c.axis_step = d.axis.step;
    c.pie_labels = static_cast<int32_t>(d.pieLabels);
  }
};

}  // namespace

// Everything a C caller borrows (sheet names, widths, chart names, descriptions) is owned here and
// goes with qpw_close. Sheets, chart drawings and C descriptions are kept once made, so that
// pointers already handed out stay good while later calls add more.
struct qpw_notebook {
  std::vector<uint8_t> bytes;  // before `doc`: it outlives the Document reading it
  qpwhost::Document doc;
  std::string message;
  qpw_status openStatus = QPW_OK;  // a failed open's status, which every later call returns
  std::vector<std::unique_ptr<SheetEntry>> sheets;  // by index; null until met
  bool chartsRead = false;
  // Unchanged once chartsRead is set: qpw_chart_name hands out pointers into it, and each
  // ChartEntry points into its descriptions.
  std::vector<qpwhost::ChartDrawing> charts;
  std::vector<std::unique_ptr<ChartEntry>> described;  // by chart index; null until asked for

  // Keeps the information of a sheet met for the first time.
  void Keep(const qpwhost::SheetInfo& s) {
    if (s.index < 0) return;
    const auto i = static_cast<size_t>(s.index);
    // Sheets may be met in any order. Meeting index 3 first makes four slots, of which 0 to 2 stay
    // null. Growing moves the unique_ptrs but not the entries they own.
    if (i >= sheets.size()) sheets.resize(i + 1);
    // A sheet met again keeps its first entry, since replacing it would free strings and arrays a
    // caller may still hold.
    if (!sheets[i]) sheets[i] = std::make_unique<SheetEntry>(s);
  }

  // Looks at a sheet's start only: its information, no cell.
  struct InfoVisitor final : qpwhost::Visitor {
    qpw_notebook* owner = nullptr;
    bool active = false;
    qpwhost::CellTexts Texts() const override { return {false, false}; }
    void BeginSheet(const qpwhost::SheetInfo& s) override {
      if (!active) return;
      owner->Keep(s);
      throw Stop{};
    }
  } info;

  // Hands rows to a C callback.
  struct RowVisitor final : qpwhost::Visitor {
    qpw_notebook* owner = nullptr;
    qpw_row_fn fn = nullptr;  // null between walks
    void* user = nullptr;
    unsigned texts = 0;
    // Reused from row to row. The array and the texts its cells point to are lent for one
    // callback, so a callback must copy what it wants to keep.
    std::vector<qpw_cell> cells;

    qpwhost::CellTexts Texts() const override {
      return {(texts & QPW_TEXT_DISPLAY) != 0, (texts & QPW_TEXT_RAW) != 0};
    }
    void BeginSheet(const qpwhost::SheetInfo& s) override {
      // A row walk also fills the sheet cache, so a later qpw_sheet_info for this sheet needs no
      // visit of its own.
      if (fn != nullptr) owner->Keep(s);
    }
    void Row(uint32_t row, const std::vector<qpwhost::Cell>& from) override {
      if (fn == nullptr) return;
      cells.resize(from.size());
      for (size_t i = 0; i < from.size(); ++i) {
        const qpwhost::Cell& c = from[i];
        qpw_cell& out = cells[i];
        out.type = static_cast<int32_t>(c.type);
        out.integer = c.integer;
        // `number` is filled for integer cells too: an integer 7 arrives as integer 7 and number
        // 7.0, so a caller can read one field for both types.
        out.number = c.type == qpwhost::CellType::Integer ? c.integer : c.number;
        out.text = c.text.c_str();
        out.text_size = c.text.size();
        out.display = c.display.c_str();
        out.display_size = c.display.size();
        out.raw = c.raw.c_str();
        out.raw_size = c.raw.size();
        out.format_kind = c.format.kind;
        out.format_detail = c.format.detail;
        out.format_flags = c.format.flags;
        out.align = c.format.align;
        out.font_bits = c.format.fontBits;
      }
      // Any non-zero answer ends the walk. Rows() catches the Stop and reports success, so
      // stopping early is no failure.
      if (fn(user, row, cells.data(), static_cast<uint32_t>(cells.size())) != 0) throw Stop{};
    }
  } rows;

  // Both visitors point back to this object, so it must not be moved. OpenWith creates it on the
  // heap and passes only its address around.
  qpw_notebook() {
    info.owner = this;
    rows.owner = this;
  }

  // Runs on success as well: the message is replaced each time, so the text of an earlier failure
  // doesn't outlast a later call that succeeds.
  qpw_status Report(const qpwhost::Error& e) {
    message = e.message;
    return ToC(e.status);
  }
  // Puts the document's path before the reason, or the word "notebook" while none is open.
  // Building the text allocates and can itself throw, which OnOpen provides for.
  qpw_status Fail(Status s, const std::string& reason) {
    return Report({s, (doc.IsOpen() ? doc.Path() : std::string("notebook")) + ": " + reason});
  }

  qpw_status CountSheets(int& count) {
    qpwhost::Error err;
    count = doc.SheetCount(err);
    return Report(err);
  }

  // Answers from the cache when the sheet was met before, otherwise visits it just far enough to
  // keep its information. The result is null exactly when `st` is not QPW_OK, and the entry stays
  // owned by the notebook.
  const SheetEntry* Sheet(int index, qpw_status& st) {
    if (index >= 0 && static_cast<size_t>(index) < sheets.size() && sheets[static_cast<size_t>(index)]) {
      st = Report({});
      return sheets[static_cast<size_t>(index)].get();
    }
    qpwhost::Error err;
    info.active = true;
    try {
      // When BeginSheet throws Stop, the assignment never happens and `err` keeps its default,
      // which Report turns into QPW_OK. Stop is thus the normal way out of this visit.
      err = doc.VisitSheet(index, info);
    } catch (const Stop&) {
    } catch (...) {
      // The visitor must be switched off on this path too, or a later call into it would still
      // keep a sheet and throw Stop.
      info.active = false;
      throw;
    }
    info.active = false;
    st = Report(err);
    if (st != QPW_OK) return nullptr;
    // A good status alone doesn't prove that the sheet began, so the slot itself is checked. The
    // message counts from one: index 3 gives "has no sheet 4".
    if (index < 0 || static_cast<size_t>(index) >= sheets.size() || !sheets[static_cast<size_t>(index)]) {
      st = Fail(Status::NoSheet, std::string("has no sheet ").append(std::to_string(index + 1)));
      return nullptr;
    }
    return sheets[static_cast<size_t>(index)].get();
  }

  // The callback and its settings are set just before the visit. `fn` is cleared on every way out,
  // since a null `fn` is what makes the visitor ignore calls between walks.
  qpw_status Rows(int index, unsigned texts, qpw_row_fn fn, void* user) {
    qpwhost::Error err;
    rows.fn = fn;
    rows.user = user;
    rows.texts = texts;
    try {
      err = doc.VisitSheet(index, rows);
    } catch (const Stop&) {
    } catch (...) {
      rows.fn = nullptr;
      throw;
    }
    rows.fn = nullptr;
    return Report(err);
  }

  // Reads all charts at the first request. After a reported failure the list is emptied and
  // chartsRead stays false, so the next call tries again and no partial list is served.
  qpw_status Charts() {
    if (chartsRead) return Report({});
    const qpwhost::Error err = qpwhost::ReadCharts(doc, charts);
    if (!err.ok()) {
      charts.clear();
      return Report(err);
    }
    chartsRead = true;
    return Report({});
  }

  const qpwhost::ChartDrawing* Chart(int index, qpw_status& st) {
    if ((st = Charts()) != QPW_OK) return nullptr;
    if (index < 0 || static_cast<size_t>(index) >= charts.size()) {
      // A missing chart shares the status of a missing sheet; only the message tells them apart.
      // Index 5 in a notebook of two charts gives "has no chart 6 (it has 2)".
      st = Fail(Status::NoSheet, std::string("has no chart ")
                                     .append(std::to_string(index + 1))
                                     .append(" (it has ")
                                     .append(std::to_string(charts.size()))
                                     .append(")"));
      return nullptr;
    }
    return &charts[static_cast<size_t>(index)];
  }

  const ChartEntry* Described(int index, qpw_status& st) {
    const qpwhost::ChartDrawing* c = Chart(index, st);
    if (c == nullptr) return nullptr;
    // Sized once, to the number of charts, which no longer changes. Chart() has already checked
    // the index against that number.
    if (described.size() < charts.size()) described.resize(charts.size());
    std::unique_ptr<ChartEntry>& e = described[static_cast<size_t>(index)];
    if (!e) e = std::make_unique<ChartEntry>(c->info.description);
    return e.get();
  }
};

namespace {

// Runs `body` on an open notebook.  A null handle gives QPW_NO_SHEET; a
// handle whose open failed gives that failure again, its message kept; an
// allocation failure gives QPW_OUT_OF_MEMORY.
template <typename Body>
qpw_status OnOpen(qpw_notebook* nb, Body body) {
  if (nb == nullptr) return QPW_NO_SHEET;
  // An open that reported success but left no open document has no failure to repeat, so it counts
  // as having no sheet.
  if (!nb->doc.IsOpen()) return nb->openStatus != QPW_OK ? nb->openStatus : QPW_NO_SHEET;
  try {
    return body(*nb);
  } catch (...) {  // what can throw here is an allocation
    try {
      // Writing the message allocates again and may fail in turn. The inner catch then still
      // returns the status, without a new message.
      return nb->Fail(Status::OutOfMemory, qpwhost::StatusReason(Status::OutOfMemory));
    } catch (...) {
      return QPW_OUT_OF_MEMORY;
    }
  }
}

// A copy of `s` the caller frees with qpw_free.
bool HandOver(const std::string& s, char** out, size_t* size) {
  // The extra byte holds the final zero and makes even an empty text a real allocation. It must be
  // malloc, because qpw_free releases it with free.
  char* p = static_cast<char*>(std::malloc(s.size() + 1));
  if (p == nullptr) return false;
  std::memcpy(p, s.data(), s.size());
  p[s.size()] = '\0';
  *out = p;
  // The size leaves out the final zero: "abc" takes four bytes and reports 3.
  if (size != nullptr) *size = s.size();
  return true;
}

// Shared by both ways of opening. The handle is handed out even when the open fails, so that the
// caller can read its message, and must then be closed all the same. Only a null `out` or a failed
// allocation of the handle leaves the caller without one.
template <typename Open>
qpw_status OpenWith(qpw_notebook** out, Open open) {
  if (out == nullptr) return QPW_OUT_OF_MEMORY;
  *out = nullptr;
  auto* nb = new (std::nothrow) qpw_notebook;
  if (nb == nullptr) return QPW_OUT_OF_MEMORY;
  *out = nb;
  try {
    qpwhost::Error err;
    open(*nb, err);
    nb->openStatus = nb->Report(err);
  } catch (...) {
    // Set before the message is built, since that may throw again; the status is then already in
    // place for this return and for later calls.
    nb->openStatus = QPW_OUT_OF_MEMORY;
    try {
      nb->message = std::string("notebook: ") + qpwhost::StatusReason(Status::OutOfMemory);
    } catch (...) {
    }
  }
  return nb->openStatus;
}

}  // namespace

extern "C" {

int qpw_exit_code(qpw_status status) { return qpwhost::ExitCodeOf(FromC(status)); }
const char* qpw_status_name(qpw_status status) { return qpwhost::StatusName(FromC(status)); }
const char* qpw_status_reason(qpw_status status) { return qpwhost::StatusReason(FromC(status)); }

qpw_status qpw_open_file(const char* path, uint16_t file_type, const char* module_path, qpw_notebook** notebook) {
  return OpenWith(notebook, [&](qpw_notebook& nb, qpwhost::Error& err) {
    // A null path or module path becomes an empty string, because a std::string must not be built
    // from a null pointer.
    const qpwhost::OpenOptions options{module_path != nullptr ? module_path : "", file_type};
    nb.doc = qpwhost::Document::Open(path != nullptr ? path : "", options, err);
  });
}

qpw_status qpw_open_memory(const void* bytes, size_t size, const char* name, uint16_t file_type,
                           const char* module_path, qpw_notebook** notebook) {
  return OpenWith(notebook, [&](qpw_notebook& nb, qpwhost::Error& err) {
    if (bytes != nullptr && size > 0) {
      const auto* p = static_cast<const uint8_t*>(bytes);
      // The copy is made before the Document opens, and the Document is given the copy. The caller
      // may release its own buffer as soon as this call returns.
      nb.bytes.assign(p, p + size);
    }
    const qpwhost::OpenOptions options{module_path != nullptr ? module_path : "", file_type};
    nb.doc = qpwhost::Document::OpenMemory(nb.bytes, name != nullptr ? name : "notebook", options, err);
  });
}

// Ends the life of every pointer borrowed from the notebook. Texts from qpw_chart_svg and
// qpw_format_code are separate allocations and still need qpw_free. Null is accepted.
void qpw_close(qpw_notebook* notebook) { delete notebook; }

// The text belongs to the notebook and may be replaced by the next call that reports a status, so
// a caller that needs it longer must copy it.
const char* qpw_message(const qpw_notebook* notebook) {
  return notebook != nullptr ? notebook->message.c_str() : "no notebook";
}

uint16_t qpw_file_type(const qpw_notebook* notebook) { return notebook != nullptr ? notebook->doc.FileType() : 0; }

qpw_status qpw_sheet_count(qpw_notebook* notebook, int* count) {
  return OnOpen(notebook, [&](qpw_notebook& nb) {
    int n = 0;
    const qpw_status st = nb.CountSheets(n);
    // Written even when counting fails. With a null handle or a failed open the body never runs,
    // and `count` keeps what the caller had in it.
    if (count != nullptr) *count = n;
    return st;
  });
}

qpw_status qpw_sheet_info(qpw_notebook* notebook, int sheet, qpw_sheet* info) {
  return OnOpen(notebook, [&](qpw_notebook& nb) {
    qpw_status st = QPW_OK;
    const SheetEntry* s = nb.Sheet(sheet, st);
    if (s != nullptr && info != nullptr) {
      info->index = s->info.index;
      info->name = s->info.name.c_str();
      // One count serves both arrays, as SheetEntry adds a width and a letter text for each
      // column. The pointers are borrowed until qpw_close, and on failure `info` is left
      // untouched.
      info->column_count = static_cast<uint32_t>(s->widths.size());
      info->column_widths = s->widths.data();
      info->column_letters = s->letters.data();
      info->date_base = s->info.dateBase;
      info->row_count = s->info.rowCount;
    }
    return st;
  });
}

qpw_status qpw_sheet_rows(qpw_notebook* notebook, int sheet, unsigned texts, qpw_row_fn row, void* user) {
  return OnOpen(notebook, [&](qpw_notebook& nb) {
    // Without a callback the call only checks that the sheet exists and keeps its information; no
    // row is read.
    if (row == nullptr) {
      qpw_status st = QPW_OK;
      nb.Sheet(sheet, st);
      return st;
    }
    return nb.Rows(sheet, texts, row, user);
  });
}

// Needs no notebook, so a failure has only its status and no message. With a null `code` the text
// is still built, but nothing is handed over.
qpw_status qpw_format_code(uint16_t format_kind, uint16_t format_detail, uint32_t format_flags, char** code) {
  try {
    const std::string text =
        qpwhost::XlsxFormatCode(qpwhost::DescribeFormat({format_kind, format_detail, format_flags, 0, 0}));
    if (code != nullptr && !HandOver(text, code, nullptr)) return QPW_OUT_OF_MEMORY;
    return QPW_OK;
  } catch (...) {
    return QPW_OUT_OF_MEMORY;
  }
}

qpw_status qpw_chart_count(qpw_notebook* notebook, int* count) {
  return OnOpen(notebook, [&](qpw_notebook& nb) {
    const qpw_status st = nb.Charts();
    // Charts() empties the list when it reports a failure, so the count is then 0.
    if (count != nullptr) *count = static_cast<int>(nb.charts.size());
    return st;
  });
}

qpw_status qpw_chart_name(qpw_notebook* notebook, int chart, const char** name) {
  return OnOpen(notebook, [&](qpw_notebook& nb) {
    qpw_status st = QPW_OK;
    const qpwhost::ChartDrawing* c = nb.Chart(chart, st);
    if (c != nullptr && name != nullptr) *name = c->info.name.c_str();
    return st;
  });
}

qpw_status qpw_chart_svg(qpw_notebook* notebook, int chart, int pixel_width, const char* id_prefix, char** svg,
                         size_t* size) {
  return OnOpen(notebook, [&](qpw_notebook& nb) {
    qpw_status st = QPW_OK;
    const qpwhost::ChartDrawing* c = nb.Chart(chart, st);
    // A null `svg` turns the call into a check that the chart exists, with nothing drawn.
    if (c == nullptr || svg == nullptr) return st;
    qpwhost::SvgOptions options;
    options.pixelWidth = pixel_width > 0 ? pixel_width : 0;
    // Without a prefix the drawing is made standalone; with one, even an empty one, it is not. A
    // negative width is passed on as 0.
    options.standalone = id_prefix == nullptr;
    options.idPrefix = id_prefix != nullptr ? id_prefix : "";
    if (!HandOver(qpwhost::ChartSvg(*c, options), svg, size))
      return nb.Fail(Status::OutOfMemory, qpwhost::StatusReason(Status::OutOfMemory));
    return st;
  });
}

qpw_status qpw_chart_describe(qpw_notebook* notebook, int chart, qpw_chart_description* description) {
  return OnOpen(notebook, [&](qpw_notebook& nb) {
    qpw_status st = QPW_OK;
    const ChartEntry* e = nb.Described(chart, st);
    // Copies the struct but not what it points to: series, categories and titles still belong to
    // the notebook and last until qpw_close.
    if (e != nullptr && description != nullptr) *description = e->c;
    return st;
  });
}

void qpw_free(void* p) { std::free(p); }

}  // extern "C"
