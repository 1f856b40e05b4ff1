// qpwfilter._native: the bindings behind the qpwfilter package.  Every call
// that reads a notebook, draws a chart or converts releases the GIL while
// it runs; Python objects are made only with it held, in the calling
// thread.  The package's Python side (qpwfilter/__init__.py) builds the
// public classes, the error classes and the DataFrames on top of this.
#include <Python.h>
#include <datetime.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "chart_picture.h"
#include "convert.h"
#include "jobs.h"
#include "options.h"
#include "outcome.h"
#include "qpwfilter/filter.h"
#include "raster.h"
#include "reader.h"
#include "writer.h"

namespace py = pybind11;
using namespace pybind11::literals;

namespace {

using qpwhost::Status;

// statuses() walks this table to tell Python each status's value, name, exit code and reason, in
// this order. A status missing from the table would be unknown to callers of statuses(), though
// the exception translator would still pass its number to the error factory.
constexpr Status kStatuses[] = {Status::Ok,        Status::MissingFile,    Status::IsDirectory, Status::Unreadable,
                                Status::Empty,     Status::NotNotebook,    Status::VersionRefused, Status::NoSheet,
                                Status::Protected, Status::Truncated,      Status::ModuleLoad,  Status::OutOfMemory,
                                Status::Damaged};

// Makes the Python exception for a host failure: set by the package at import.
py::object& ErrorFactory() {
  // Holds a null handle until set_error_factory stores a callable. The exception translator tests
  // for that and falls back to a plain RuntimeError.
  static py::object* factory = new py::object();  // never destroyed: outlives the interpreter's teardown
  return *factory;
}

// ---- Values ----------------------------------------------------------------------

PyObject* NewObject(const qpwpy::Value& v, const std::string& arena) {
  using qpwpy::Value;
  // Returns a new reference, or null with a Python error set, so callers go through ObjectOf,
  // which checks. The GIL must be held.
  switch (v.kind) {
    case Value::Empty: Py_INCREF(Py_None); return Py_None;
    // Integers travel in the same field as other numbers, and only the kind tells them apart. A 3
    // of kind Integer becomes the int 3, one of kind Number the float 3.0.
    case Value::Integer: return PyLong_FromLongLong(static_cast<long long>(v.number));
    case Value::Number: return PyFloat_FromDouble(v.number);
    // A text is kept as an offset and a byte count into the arena it came with. With text 5 and
    // size 3 it is bytes 5 to 7. Bytes that are not valid UTF-8 become U+FFFD instead of raising
    // an error.
    case Value::Text: return PyUnicode_DecodeUTF8(arena.data() + v.text, static_cast<Py_ssize_t>(v.size), "replace");
    // Python checks the fields of dates and times itself. A year outside 1 to 9999, for example,
    // gives null and a ValueError, which ObjectOf passes on.
    case Value::Date: return PyDate_FromDate(v.year, v.month, v.day);
    case Value::DateTime: return PyDateTime_FromDateAndTime(v.year, v.month, v.day, v.hour, v.minute, v.second, 0);
    case Value::Time: return PyTime_FromTime(v.hour, v.minute, v.second, 0);
  }
  // Reached only by a kind that no case names. It is shown as None, like an empty cell.
  Py_INCREF(Py_None);
  return Py_None;
}

// Takes over the new reference from NewObject and turns a null into a C++ exception carrying the
// Python error already set. The value must be read with the arena of its own chunk or column,
// since text offsets mean nothing in another.
py::object ObjectOf(const qpwpy::Value& v, const std::string& arena) {
  PyObject* o = NewObject(v, arena);
  if (o == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(o);
}

// ---- Cells -----------------------------------------------------------------------

struct Format {
  std::string kind;  // "general", "currency", ...
  uint16_t code = 0;
  uint16_t detail = 0;
  uint32_t flags = 0;
};

// A cell as Python receives it. It holds its own strings and a finished Python value and points to
// nothing in the chunk it was made from, so a caller may keep it after the iteration has moved on
// or the notebook is closed.
struct CellObject {
  uint32_t row = 0;  // from 1
  std::string column, ref, type;
  py::object value;
  std::string raw, display;
  Format format;
  std::string align;
  py::tuple font;
  // The word as the module sent it, kept beside the names so that a bit FontNames has no name for
  // is still visible.
  uint16_t fontBits = 0;
};

// The names come out in this fixed order, whatever the cell. Bits 5 (1 + 4) give ("bold",
// "underline"), and 0 gives an empty tuple. The cast makes a list, which the return type converts
// to a tuple.
py::tuple FontNames(uint16_t bits) {
  std::vector<std::string> names;
  if (bits & FONT_BOLD) names.emplace_back("bold");
  if (bits & FONT_ITALIC) names.emplace_back("italic");
  if (bits & FONT_UNDERLINE) names.emplace_back("underline");
  if (bits & FONT_STRIKEOUT) names.emplace_back("strikeout");
  return py::cast(names);
}

// ---- Notebooks -------------------------------------------------------------------

struct Book {
  py::object data;  // the bytes a notebook in memory is read from, kept alive here
  // Shared with the Rows made from this book, each of which holds a reference of its own.
  std::shared_ptr<qpwpy::Notebook> nb;

  // The gate for whatever needs an open notebook: a closed one throws Closed, which reaches Python
  // as a ValueError. The path, closed and salvaged properties go to nb directly and so still
  // answer after close().
  qpwpy::Notebook& Open() const {
    if (nb->closed()) throw qpwpy::Closed{};
    return *nb;
  }
};

// Fills the fields that both ways of opening share. open_bytes then adds the memory fields, and
// its path is just the name the caller gave.
qpwpy::Source SourceOf(std::string path, int fileType, std::string module, bool salvage) {
  qpwpy::Source s;
  s.path = std::move(path);
  s.options.fileType = static_cast<uint16_t>(fileType);
  s.options.modulePath = std::move(module);
  s.options.salvage = salvage;
  return s;
}

// `data` is None for a notebook opened by path. For one in memory it is the bytes object that
// source.data points into, so the two have to be passed together.
std::shared_ptr<Book> OpenBook(qpwpy::Source source, py::object data) {
  auto book = std::make_shared<Book>();
  book->data = std::move(data);
  {
    // The inner block ends the release before anything else happens. If Open throws, unwinding
    // takes the GIL back first, so both dropping book->data and translating the exception happen
    // with it held.
    py::gil_scoped_release release;
    book->nb = qpwpy::Notebook::Open(source);
  }
  return book;
}

// Returns a reference into the notebook's own list, not a copy. Open() runs first, so a closed
// notebook is reported as closed whatever the index. Indexes count from 0, and negative ones are
// refused, not counted from the end as Python's lists do.
const qpwhost::ChartDrawing& ChartAt(const Book& b, int index) {
  const auto& charts = b.Open().charts();
  if (index < 0 || index >= static_cast<int>(charts.size())) throw py::index_error("no such chart");
  return charts[static_cast<size_t>(index)];
}

// A chart's description as plain Python values, named as qpwview's JSON
// names them; None when the chart has none.
py::object DescriptionOf(const qpwhost::ChartDescription& d) {
  if (!d.present) return py::none();
  // A negative index stands for no sheet and becomes None.
  auto sheet = [](int index) -> py::object { return index >= 0 ? py::object(py::int_(index)) : py::none(); };
  // The mask keeps the text to six digits, so the eight bytes hold "#", the digits and the NUL
  // exactly. 0x01FF8000 gives "#ff8000".
  auto hex = [](uint32_t rgb) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%06x", rgb & 0xFFFFFFu);
    return std::string(buf);
  };
  py::list series;
  for (const qpwhost::ChartSeries& s : d.series)
    series.append(py::dict("name"_a = s.name, "sheet"_a = sheet(s.sheet), "range"_a = s.Range(), "drawn"_a = s.drawn,
                           "colour"_a = hex(s.colour), "edge_colour"_a = hex(s.edgeColour),
                           "hatch"_a = s.hatch >= 0 ? py::object(py::int_(s.hatch)) : py::none(),
                           "line_style"_a = s.lineStyle, "marker"_a = s.marker));
  const qpwhost::ChartAxis& a = d.axis;
  return py::dict(
      "kind"_a = qpwhost::ChartKindName(d.kind), "type"_a = d.type, "three_d"_a = d.threeD,
      "legend"_a = d.legend ? py::object(py::str(qpwhost::LegendPlaceName(d.legendPlace))) : py::none(),
      "sheet"_a = sheet(d.sheet), "points"_a = d.points, "series"_a = series, "categories"_a = d.categories,
      "titles"_a = py::make_tuple(d.titles.title, d.titles.subtitle, d.titles.x, d.titles.y),
      "axis"_a = py::make_tuple(a.automatic, a.low, a.high, a.step), "pie_labels"_a = qpwhost::PieLabelsName(d.pieLabels));
}

// Returns the index it checked, so that it can stand inside a call's argument list. The Rows
// constructor indexes the sheet list with no check of its own and relies on this one.
int SheetIndex(const Book& b, int index) {
  if (index < 0 || index >= static_cast<int>(b.Open().sheets().size())) throw py::index_error("no such sheet");
  return index;
}

// Both the test and the message take their bounds from kPngWidth, so they cannot drift apart.
// chart_svg lets a width of 0 through before it gets here.
void CheckWidth(int width) {
  using qpwview::kPngWidth;
  if (kPngWidth.Holds(width)) return;
  std::string why = "the width must be ";
  why.append(std::to_string(kPngWidth.min)).append(" to ").append(std::to_string(kPngWidth.max));
  throw py::value_error(why.append(" pixels"));
}

// ---- Streams ---------------------------------------------------------------------

// The iterator of Sheet.rows() and Sheet.cells(): takes chunks from the
// stream with the GIL released, and makes one tuple (or Cell) per next().
class Rows {
 public:
  // `sheet` must have passed SheetIndex. `owner` is the Python object around `book`: holding it
  // keeps alive the bytes of a notebook in memory, which nb_ alone would not.
  Rows(py::object owner, const Book& book, int sheet, qpwpy::Mode mode, bool detailed)
      : owner_(std::move(owner)), nb_(book.nb), detailed_(detailed) {
    const qpwhost::SheetInfo& info = book.Open().sheets()[static_cast<size_t>(sheet)];
    for (const qpwhost::Column& c : info.columns) letters_.push_back(c.letters);
    stream_ = std::make_unique<qpwpy::RowStream>(book.nb, sheet, mode, detailed);
  }
  ~Rows() { Stop(); }

  py::object Next() {
    // Checked before the chunk in hand, so closing the notebook ends a running iteration even when
    // rows are still waiting there. An iteration already finished skips the check and goes on
    // raising StopIteration.
    if (!done_ && nb_->closed()) {
      Stop();
      throw qpwpy::Closed{};
    }
    for (;;) {
      // at_ counts cells in a detailed stream and rows otherwise. An empty chunk fails this test
      // at once, and the loop fetches the next one.
      if (chunk_ && at_ < (detailed_ ? chunk_->cells.size() : chunk_->rows.size())) return detailed_ ? MakeCell() : MakeRow();
      if (done_) throw py::stop_iteration();
      std::unique_ptr<qpwpy::Chunk> next;
      bool timedOut = false;
      try {
        py::gil_scoped_release release;
        // The wait is limited so that the loop gets the GIL back from time to time and can look
        // for signals. timedOut tells a wait that ran out from the end of the sheet, as both may
        // come without a chunk.
        next = stream_->Next(100, timedOut);
      } catch (...) {
        // The GIL is held again here, since its release was scoped to the try block. Stopping
        // first means that a further next() ends the iteration and does not read on after a
        // failure.
        Stop();
        throw;
      }
      if (timedOut) {
        // Runs the pending Python signal handlers. A nonzero result means that one raised,
        // typically KeyboardInterrupt, and that error is what gets thrown.
        if (PyErr_CheckSignals() != 0) {  // Ctrl-C while the worker reads
          Stop();
          throw py::error_already_set();
        }
        continue;
      }
      // No chunk and no timeout: the sheet has been read to its end.
      if (!next) {
        Stop();
        throw py::stop_iteration();
      }
      chunk_ = std::move(next);
      at_ = 0;
    }
  }

  // Runs at the end of the data, on errors, from close() and again from the destructor, so
  // RowStream::Stop has to bear repeated calls. stream_ is kept, not reset, because _high_water
  // may still be asked for afterwards.
  void Stop() {
    done_ = true;
    chunk_.reset();
    if (stream_) {
      py::gil_scoped_release release;
      stream_->Stop();
    }
  }

  size_t HighWater() const { return stream_->highWater(); }

 private:
  // `column` counts from 0. Columns past those the sheet lists get computed letters: with three
  // listed, asking for column 5 appends letters for 3, 4 and 5. The reference holds only until the
  // list grows again, so MakeCell copies it.
  const std::string& Letters(uint32_t column) {
    while (letters_.size() <= column) letters_.push_back(qpwpy::ColumnLetters(static_cast<uint32_t>(letters_.size())));
    return letters_[column];
  }

  py::object MakeRow() {
    const qpwpy::Chunk& c = *chunk_;
    // The chunk stores its rows end to end, each `width` values long. At width 5, row 2 of the
    // chunk is values 10 to 14.
    const size_t base = at_ * c.width;
    // Advanced before any value is converted, so if one raises, the following next() goes on with
    // the next row and does not meet the same failure again.
    ++at_;
    py::tuple row(c.width);
    // PyTuple_SET_ITEM takes over the reference, hence release(). Slots not yet filled are null,
    // which Python accepts when it frees a tuple abandoned halfway by an exception.
    for (size_t i = 0; i < c.width; ++i) PyTuple_SET_ITEM(row.ptr(), i, ObjectOf(c.values[base + i], c.arena).release().ptr());
    return row;
  }

  py::object MakeCell() {
    const qpwpy::DetailedCell& d = chunk_->cells[at_++];
    CellObject o;
    // The stream counts rows from 0, the notebook's references from 1. Row 6 in the column
    // lettered B becomes row 7 and "B7".
    o.row = d.row + 1;
    o.column = Letters(d.column);
    o.ref = o.column + std::to_string(o.row);
    o.type = qpwview::CellTypeName(d.cell.type);
    o.value = ObjectOf(d.value, chunk_->arena);
    o.raw = d.cell.raw;
    o.display = d.cell.display;
    o.format = Format{qpwview::FormatKindName(d.cell.format.kind), d.cell.format.kind, d.cell.format.detail,
                      d.cell.format.flags};
    o.align = qpwview::AlignName(d.cell.format.align);
    o.font = FontNames(d.cell.format.fontBits);
    o.fontBits = d.cell.format.fontBits;
    return py::cast(std::move(o));
  }

  // Members are destroyed in reverse order, so with this one declared first, the stream and nb_
  // are gone before the bytes they may read from can be.
  py::object owner_;  // the Book, kept alive while the stream runs
  std::shared_ptr<qpwpy::Notebook> nb_;
  bool detailed_;
  std::vector<std::string> letters_;
  std::unique_ptr<qpwpy::RowStream> stream_;
  std::unique_ptr<qpwpy::Chunk> chunk_;
  // The next cell or row to hand out from chunk_, reset with each new chunk.
  size_t at_ = 0;
  bool done_ = false;
};

// ---- Frames ----------------------------------------------------------------------

// (letters, row numbers from 1, one array per column): int64 where every
// cell of the column is an integer, float64 where every one is a number or
// empty (NaN), objects otherwise and always for displayed texts.
py::tuple FrameOf(const Book& book, int sheet, qpwpy::Mode mode) {
  qpwpy::Frame frame;
  {
    // Open() comes before the release, so a closed notebook is refused before any reading starts.
    qpwpy::Notebook& nb = book.Open();
    py::gil_scoped_release release;
    frame = qpwpy::ReadFrame(nb, sheet, mode);
  }
  const size_t n = frame.rows.size();
  py::array_t<int64_t> rows(static_cast<py::ssize_t>(n));
  auto* r = rows.mutable_data();
  for (size_t i = 0; i < n; ++i) r[i] = static_cast<int64_t>(frame.rows[i]) + 1;

  py::object empty = py::module_::import("numpy").attr("empty");
  py::list columns;
  for (qpwpy::FrameColumn& col : frame.columns) {
    // A column without a single value becomes float64 filled with NaN, not an array of objects.
    const bool numbers = !mode.display && !col.anyValue;
    // The loop reads `number` without looking at the kind. It therefore relies on allIntegers
    // being false for a column with a gap, as int64 has no way to show an empty cell.
    if (!mode.display && col.anyValue && col.allIntegers) {
      py::array_t<int64_t> a(static_cast<py::ssize_t>(n));
      auto* p = a.mutable_data();
      for (size_t i = 0; i < n; ++i) p[i] = static_cast<int64_t>(col.values[i].number);
      columns.append(std::move(a));
    } else if (numbers || (!mode.display && col.allNumbers)) {
      // Integers mixed with other numbers are widened here: 1, 2.5 and an empty cell become 1.0,
      // 2.5 and NaN.
      py::array_t<double> a(static_cast<py::ssize_t>(n));
      auto* p = a.mutable_data();
      for (size_t i = 0; i < n; ++i)
        p[i] = col.values[i].kind == qpwpy::Value::Empty ? std::numeric_limits<double>::quiet_NaN() : col.values[i].number;
      columns.append(std::move(a));
    } else {
      py::array a = py::reinterpret_borrow<py::array>(empty(n, "dtype"_a = "object"));
      auto** p = static_cast<PyObject**>(a.mutable_data());
      for (size_t i = 0; i < n; ++i) {
        // Made before the slot is touched. If the conversion throws, each slot still holds either
        // its old reference or a finished value, and the array can be freed normally.
        PyObject* o = ObjectOf(col.values[i], col.arena).release().ptr();
        // The slots of a fresh object array may already hold references, to None for instance. The
        // old one is dropped before its slot is overwritten, and a null one is allowed.
        Py_XDECREF(p[i]);
        p[i] = o;
      }
      columns.append(std::move(a));
    }
    // Swapping with an empty temporary gives the memory back at once, where clear() would keep the
    // capacity. Without this a large sheet would be held twice until the last column was done.
    std::vector<qpwpy::Value>().swap(col.values);  // each column's cells go as soon as its array is made
    std::string().swap(col.arena);
  }
  return py::make_tuple(frame.letters, rows, columns);
}

// ---- Converting ------------------------------------------------------------------

py::tuple Convert(const std::string& path, const std::string& outDir, const std::string& stem,
                  const std::vector<std::string>& formats, bool raw, bool csvSafe, int sheet, int pngWidth,
                  int fileType, const std::string& module, bool salvage) {
  // An unknown format raises a ValueError here, before anything is converted. Unlike run_job, this
  // leaves the request's census setting at its default.
  qpwview::ConvertRequest req = qpwpy::RequestOf(formats, raw, csvSafe, sheet, pngWidth, fileType, module, salvage);
  req.path = path;
  req.outDir = outDir;
  req.stem = stem.empty() ? qpwview::StemOf(path) : stem;
  qpwview::ConvertResult result;
  {
    py::gil_scoped_release release;
    result = qpwview::Convert(req);
  }
  const qpwview::Outcome& o = result.outcome;
  // A failed conversion is returned, not raised: the caller compares the first item with the
  // FAILURE_ constants. That way the files written before the failure are reported too.
  return py::make_tuple(static_cast<int>(o.failure), static_cast<int>(o.status), qpwview::ExitCodeOf(o), o.message,
                        result.written, o.salvaged, result.reached);
}

}  // namespace

PYBIND11_MODULE(_native, m) {
  m.doc() = "The native side of qpwfilter: notebooks read through the reference host library.";
  // The PyDate, PyDateTime and PyTime calls in NewObject go through the pointer this sets, so it
  // must run before a value is made. It reports failure only by leaving the pointer null, with the
  // Python error set. The pointer is static to this source file, so another file using those calls
  // would need its own import.
  PyDateTime_IMPORT;
  if (PyDateTimeAPI == nullptr) throw py::error_already_set();

  py::register_exception_translator([](std::exception_ptr p) {
    try {
      // Rethrown only to find its type. An exception that neither handler matches leaves the
      // lambda, and pybind11 offers it to the next translator.
      if (p) std::rethrow_exception(p);
    } catch (const qpwpy::HostFailure& f) {
      py::object& factory = ErrorFactory();
      if (!factory) {
        PyErr_SetString(PyExc_RuntimeError, f.message.c_str());
        return;
      }
      try {
        // The factory has to return an exception instance, which is then raised under its own
        // type. This lets the package choose a class by status.
        py::object e = factory(static_cast<int>(f.status), f.message, f.file);
        PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(e.ptr())), e.ptr());
      } catch (py::error_already_set& e) {
        e.restore();  // the factory's own failure is the one to see
      }
    } catch (const qpwpy::Closed&) {
      PyErr_SetString(PyExc_ValueError, "I/O operation on a closed notebook");
    }
  });

  m.def("set_error_factory", [](py::object f) { ErrorFactory() = std::move(f); },
        "Sets the callable (status, message, file) -> exception used for the host's failures.");
  m.def(
      "statuses",
      [] {
        py::list out;
        for (Status s : kStatuses)
          out.append(py::make_tuple(static_cast<int>(s), qpwhost::StatusName(s), qpwhost::ExitCodeOf(s),
                                    qpwhost::StatusReason(s)));
        return out;
      },
      "The host's statuses: (value, name, exit code, reason) each.");
  m.attr("STREAM_CHUNK_CELLS") = qpwpy::RowStream::kChunkCells;
  m.attr("STREAM_QUEUE_CHUNKS") = qpwpy::RowStream::kQueueChunks;
  // The formats, the options' limits and the file types as qpwview has
  // them: the package checks its arguments against these.
  py::tuple formats(std::size(qpwview::kFormatNames));
  for (size_t i = 0; i < std::size(qpwview::kFormatNames); ++i) formats[i] = qpwview::kFormatNames[i].name;
  m.attr("FORMATS") = formats;
  m.attr("ALL_FORMATS") = qpwview::kAllFormats;
  py::dict limits;
  // Each entry is (smallest, largest, default) under the option's name.
  for (const qpwview::Limit& l : qpwview::kLimits) limits[l.name] = py::make_tuple(l.min, l.max, l.fallback);
  m.attr("LIMITS") = limits;
  py::tuple types(std::size(qpwview::kFileTypes));
  for (size_t i = 0; i < std::size(qpwview::kFileTypes); ++i) types[i] = qpwview::kFileTypes[i];
  m.attr("FILE_TYPES") = types;
  m.attr("EXIT_OUTPUT") = qpwview::kExitOutput;
  m.attr("EXIT_CRASH") = qpwview::kExitCrash;
  m.attr("FAILURE_NONE") = static_cast<int>(qpwview::Failure::None);
  m.attr("FAILURE_HOST") = static_cast<int>(qpwview::Failure::Host);
  m.attr("FAILURE_OUTPUT") = static_cast<int>(qpwview::Failure::Output);

  py::class_<Format>(m, "Format", "A cell's number format fields as the module sent them.")
      .def_readonly("kind", &Format::kind, "general, currency, percent, exponential, fixed, custom, date or time")
      .def_readonly("code", &Format::code, "the kind's number (FmtKind)")
      .def_readonly("detail", &Format::detail, "decimals, or the field order of a date or time format")
      .def_readonly("flags", &Format::flags, "FmtFlags")
      .def("__repr__", [](const Format& f) {
        return "Format(kind='" + f.kind + "', code=" + std::to_string(f.code) + ", detail=" + std::to_string(f.detail) +
               ", flags=" + std::to_string(f.flags) + ")";
      });

  py::class_<CellObject>(m, "Cell", "One non-empty cell with its value, texts, format, alignment and font.")
      .def_readonly("row", &CellObject::row, "row number, from 1")
      .def_readonly("column", &CellObject::column, "column letters")
      .def_readonly("ref", &CellObject::ref, "reference such as 'B7'")
      .def_readonly("type", &CellObject::type, "integer, number or label")
      .def_readonly("value", &CellObject::value)
      .def_readonly("raw", &CellObject::raw, "the plain value as text (numbers in full, dates as ISO 8601)")
      .def_readonly("display", &CellObject::display, "the text the notebook shows")
      .def_readonly("format", &CellObject::format)
      .def_readonly("align", &CellObject::align, "left, right or centre")
      .def_readonly("font", &CellObject::font, "bold, italic, underline, strikeout: those that apply")
      .def_readonly("font_bits", &CellObject::fontBits)
      .def("__repr__", [](const CellObject& c) {
        return "Cell(ref='" + c.ref + "', type='" + c.type + "', value=" + py::repr(c.value).cast<std::string>() +
               ", display=" + py::repr(py::str(c.display)).cast<std::string>() + ")";
      });

  py::class_<Rows>(m, "Rows")
      .def("__iter__", [](py::object self) { return self; })
      .def("__next__", &Rows::Next)
      .def("close", &Rows::Stop, "Stops reading; the iteration ends.")
      .def_property_readonly("_high_water", &Rows::HighWater, "the most cells ever queued at once");

  py::class_<Book, std::shared_ptr<Book>>(m, "Book")
      .def_property_readonly("file_type", [](const Book& b) { return b.Open().fileType(); })
      .def_property_readonly("module_path", [](const Book& b) { return b.Open().modulePath(); })
      .def_property_readonly("path", [](const Book& b) { return b.nb->source().path; })
      .def_property_readonly("closed", [](const Book& b) { return b.nb->closed(); })
      .def_property_readonly("salvaged",
                             [](const Book& b) -> py::object {
                               // Read from nb directly, so it can still be asked after close(). An
                               // ok status means that nothing was salvaged and gives None.
                               const qpwhost::Error& e = b.nb->salvaged();
                               if (e.ok()) return py::none();
                               return py::make_tuple(static_cast<int>(e.status), e.message);
                             })
      .def("close",
           [](Book& b) {
             py::gil_scoped_release release;
             // Closing leaves Book::data alone, so the bytes of a notebook in memory stay until
             // the Book itself goes.
             b.nb->Close();
           })
      .def("sheets",
           [](const Book& b) {
             py::list out;
             for (const qpwhost::SheetInfo& s : b.Open().sheets()) {
               py::list columns;
               for (const qpwhost::Column& c : s.columns) columns.append(py::make_tuple(c.letters, c.width));
               out.append(py::make_tuple(s.index, s.name, columns, s.dateBase));
             }
             return out;
           })
      .def("charts",
           [](const Book& b) {
             py::list out;
             for (const qpwhost::ChartDrawing& c : b.Open().charts()) out.append(py::make_tuple(c.info.index, c.info.name));
             return out;
           })
      .def(
          "chart_description", [](const Book& b, int index) { return DescriptionOf(ChartAt(b, index).info.description); },
          "index"_a)
      .def(
          "chart_values",
          [](const Book& b, int index) {
            ChartAt(b, index);  // the index checked
            std::vector<std::vector<double>> values;
            {
              qpwpy::Notebook& nb = b.Open();
              py::gil_scoped_release release;
              values = qpwpy::ReadChartValues(nb, index);
            }
            py::list out;
            for (const std::vector<double>& v : values) {
              // One array for each list of values, as their lengths may differ. The copy makes the
              // arrays independent of the notebook.
              py::array_t<double> a(static_cast<py::ssize_t>(v.size()));
              std::copy(v.begin(), v.end(), a.mutable_data());
              out.append(std::move(a));
            }
            return out;
          },
          "index"_a)
      .def(
          "chart_svg",
          [](const Book& b, int index, int width) {
            if (width != 0) CheckWidth(width);  // 0: no size, the viewer's choice
            const qpwhost::ChartDrawing& c = ChartAt(b, index);
            std::string svg;
            {
              py::gil_scoped_release release;
              // qpwview's own picture of the chart, ids and all.
              qpwview::ChartPicture picture(c, width);
              svg = picture.Svg();
            }
            return svg;
          },
          "index"_a, "width"_a)
      .def(
          "chart_png",
          [](const Book& b, int index, int width) {
            CheckWidth(width);
            const qpwhost::ChartDrawing& c = ChartAt(b, index);
            std::string png, why;
            bool ok = false;
            {
              py::gil_scoped_release release;
              qpwview::ChartPicture picture(c, width);
              const std::string* drawn = nullptr;
              ok = picture.Png(drawn, why);
              // Copied while `picture` still exists, since it is destroyed at the end of this
              // block and `drawn` is only a pointer obtained from it.
              if (ok) png = *drawn;
            }
            // Thrown after the block, once the GIL is held again, and seen in Python as a
            // RuntimeError.
            if (!ok) throw std::runtime_error("cannot draw the chart: " + why);
            return py::bytes(png);
          },
          "index"_a, "width"_a)
      .def(
          "rows",
          [](py::object self, int sheet, bool display, bool dates) {
            // The method takes the Python object and not a Book&, because Rows has to keep a
            // reference to that very object.
            const Book& b = self.cast<const Book&>();
            return std::make_unique<Rows>(self, b, SheetIndex(b, sheet), qpwpy::Mode{display, dates}, false);
          },
          "sheet"_a, "display"_a, "dates"_a)
      .def(
          "cells",
          [](py::object self, int sheet, bool dates) {
            const Book& b = self.cast<const Book&>();
            // Display mode is off because each Cell carries the displayed text beside its value.
            return std::make_unique<Rows>(self, b, SheetIndex(b, sheet), qpwpy::Mode{false, dates}, true);
          },
          "sheet"_a, "dates"_a)
      .def(
          "frame",
          [](const Book& b, int sheet, bool display, bool dates) {
            return FrameOf(b, SheetIndex(b, sheet), qpwpy::Mode{display, dates});
          },
          "sheet"_a, "display"_a, "dates"_a);

  m.def(
      "open_path",
      [](std::string path, int fileType, std::string module, bool salvage) {
        return OpenBook(SourceOf(std::move(path), fileType, std::move(module), salvage), py::none());
      },
      "path"_a, "file_type"_a, "module"_a, "salvage"_a = false);
  m.def(
      "open_bytes",
      [](py::bytes data, std::string name, int fileType, std::string module, bool salvage) {
        qpwpy::Source s = SourceOf(std::move(name), fileType, std::move(module), salvage);
        s.memory = true;
        // Points into the Python bytes object without copying it. This holds because bytes never
        // change and OpenBook stores the same object in the Book.
        s.data = reinterpret_cast<const uint8_t*>(PyBytes_AS_STRING(data.ptr()));
        s.size = static_cast<size_t>(PyBytes_GET_SIZE(data.ptr()));
        return OpenBook(std::move(s), data);
      },
      "data"_a, "name"_a, "file_type"_a, "module"_a, "salvage"_a = false);

  m.def("convert", &Convert, "path"_a, "out_dir"_a, "stem"_a, "formats"_a, "raw"_a, "csv_safe"_a, "sheet"_a,
        "png_width"_a,
        "file_type"_a, "module"_a, "salvage"_a = false,
        "Converts one notebook as qpwview does: (failure, status, exit code, message, files written,\n"
        "salvaged, where a salvaged notebook's content stops as JSON).");
  m.def("output_stems", &qpwview::OutputStems, "paths"_a,
        "The output stems qpwview gives notebooks converted together, no two alike.");
  qpwpy::BindJobs(m);
}
