// The browser reader's side inside the WebAssembly module, over the host
// library and qpwview's own writers (qpwview_writers):
//
// - the reading of a notebook for the page: each sheet's rows packed (only
//   cells that show a text, each as its column, a style byte and its
//   displayed text in UTF-8, in one run of bytes, with the index of each
//   row's first cell; the script copies the arrays out and keeps them as
//   typed arrays, never one object a cell) and each chart's SVG, the one
//   qpwview writes;
// - the downloads, written by qpwview's writers: a sheet's CSV and the
//   notebook's JSON, handed to the script in pieces of about a megabyte as
//   they are written (a sink of the outputs), and the outputs' names.
//
// What the script is told of a notebook, a section or a failure comes as a
// line of JSON.  Progress goes to the script every few thousand rows.
// Everything here is called from one thread (the reader's worker).
#include <emscripten.h>

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "qpwhost/host.h"
#include "writer.h"

// Calls into the script.
// clang-format off
EM_JS(void, qpwweb_progress, (int sheet, uint32_t row), {
  if (Module.qpwProgress) Module.qpwProgress(sheet, row);
});
// A sheet begins (its description), and its rows are packed (eight words).
EM_JS(void, qpwweb_sheet_begin, (const char* json), {
  Module.qpwSheetBegin(JSON.parse(UTF8ToString(json)));
});
EM_JS(void, qpwweb_sheet_packed, (const uint32_t* words), {
  Module.qpwSheetPacked(HEAPU32.slice(words >> 2, (words >> 2) + 8));
});
// A chart: its description and its SVG file, whose <svg> element (the
// page's inline picture) starts at byte `inlineStart`.
EM_JS(void, qpwweb_chart, (const char* json, const char* svg, size_t size, size_t inlineStart), {
  const text = UTF8ToString(svg, size);
  Module.qpwChart(JSON.parse(UTF8ToString(json)), text, text.slice(inlineStart));
});
// The output being written: its pieces, and during a rewrite a reader
// over the pieces it held before.
EM_JS(void, qpwweb_put, (const char* data, size_t size), {
  Module.qpwOutput.parts.push(HEAPU8.slice(data, data + size));
});
EM_JS(void, qpwweb_rewrite_begin, (), {
  const o = Module.qpwOutput;
  o.old = o.parts;
  o.parts = [];
  o.at = 0;
  o.offset = 0;
});
EM_JS(size_t, qpwweb_reread, (char* into, size_t size), {
  const o = Module.qpwOutput;
  let n = 0;
  while (n < size && o.at < o.old.length) {
    const piece = o.old[o.at];
    const k = Math.min(size - n, piece.length - o.offset);
    HEAPU8.set(piece.subarray(o.offset, o.offset + k), into + n);
    n += k;
    o.offset += k;
    if (o.offset === piece.length) {
      ++o.at;
      o.offset = 0;
    }
  }
  return n;
});
EM_JS(void, qpwweb_rewrite_end, (), {
  Module.qpwOutput.old = null;
});
// clang-format on

namespace {

using Json = nlohmann::ordered_json;

constexpr uint32_t kProgressRows = 4096;

std::string Dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

// The outputs go to the script, which gathers their pieces into a Blob.
class PageSink final : public qpwview::OutputSink {
 public:
  std::string Put(const char* data, size_t size) override {
    qpwweb_put(data, size);
    return {};
  }
  std::string BeginRewrite() override {
    qpwweb_rewrite_begin();
    return {};
  }
  size_t Reread(char* into, size_t size) override { return qpwweb_reread(into, size); }
  std::string EndRewrite() override {
    qpwweb_rewrite_end();
    return {};
  }
  std::string Commit() override { return {}; }
};

// Tells the script how far a walk has come, every few thousand rows.
class Progress final : public qpwview::Writer {
 public:
  qpwhost::CellTexts Texts() const override { return {false, false}; }
  void BeginSheet(const qpwhost::SheetInfo& s) override {
    sheet_ = s.index;
    next_ = 0;
  }
  void Row(uint32_t row, const std::vector<qpwhost::Cell>&) override {
    if (row < next_) return;
    qpwweb_progress(sheet_, row);
    next_ = row + kProgressRows;
  }
  bool Commit(std::vector<std::string>&, std::string&) override { return true; }

 private:
  int sheet_ = 0;
  uint32_t next_ = 0;
};

// Style byte: bits 0-1 alignment (0 left, 1 right, 2 centre), then bold,
// italic, underline, strike-out, and bit 6 for a label (which may run on
// over empty cells to its right).
uint8_t StyleOf(const qpwhost::Cell& c) {
  uint8_t s = c.format.align == ALIGN_RIGHT ? 1 : c.format.align == ALIGN_CENTRE ? 2 : 0;
  if (c.format.fontBits & FONT_BOLD) s |= 1u << 2;
  if (c.format.fontBits & FONT_ITALIC) s |= 1u << 3;
  if (c.format.fontBits & FONT_UNDERLINE) s |= 1u << 4;
  if (c.format.fontBits & FONT_STRIKEOUT) s |= 1u << 5;
  if (c.type == qpwhost::CellType::Label) s |= 1u << 6;
  return s;
}

uint32_t Address(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// What the page shows: each sheet packed, each chart's SVG, as they come.
class PageReader final : public qpwview::Writer {
 public:
  explicit PageReader(const std::string& stem) : stem_(stem) {}
  qpwhost::CellTexts Texts() const override { return {true, false}; }

  void BeginSheet(const qpwhost::SheetInfo& s) override {
    Json columns = Json::array();
    for (const qpwhost::Column& c : s.columns) columns.push_back({{"letters", c.letters}, {"width", c.width}});
    qpwweb_sheet_begin(Dump({{"index", s.index},
                             {"name", s.name},
                             {"columns", columns},
                             {"dateBase", s.dateBase},
                             {"rowCount", s.rowCount},
                             {"csvFile", qpwview::CsvFileName(stem_, s.index, s.name)}})
                           .c_str());
    rowStart_.clear();
    col_.clear();
    style_.clear();
    textEnd_.clear();
    text_.clear();
  }

  void Row(uint32_t row, const std::vector<qpwhost::Cell>& cells) override {
    // Rows come in order from 0; a row number skipped would be an empty row.
    while (rowStart_.size() <= row) rowStart_.push_back(static_cast<uint32_t>(col_.size()));
    for (size_t i = 0; i < cells.size() && i < 256; ++i) {
      const qpwhost::Cell& c = cells[i];
      if (c.display.empty()) continue;
      col_.push_back(static_cast<uint8_t>(i));
      style_.push_back(StyleOf(c));
      text_.insert(text_.end(), c.display.begin(), c.display.end());
      textEnd_.push_back(static_cast<uint32_t>(text_.size()));
    }
  }

  // Rows, cells, text bytes, and the addresses of the row starts, columns,
  // styles, text ends and texts.
  void EndSheet() override {
    rowStart_.push_back(static_cast<uint32_t>(col_.size()));
    const uint32_t words[8] = {static_cast<uint32_t>(rowStart_.size() - 1), static_cast<uint32_t>(col_.size()),
                               static_cast<uint32_t>(text_.size()),     Address(rowStart_.data()),
                               Address(col_.data()),                     Address(style_.data()),
                               Address(textEnd_.data()),                 Address(text_.data())};
    qpwweb_sheet_packed(words);
  }

  void Chart(qpwview::ChartPicture& picture) override {
    const qpwhost::ChartInfo& info = picture.drawing().info;
    const std::string& svg = picture.Svg();
    const size_t inlineStart = svg.size() - picture.InlineSvg().size();
    qpwweb_chart(Dump({{"index", info.index},
                       {"name", info.name},
                       {"svgFile", qpwview::ChartFileName(stem_, info.index, info.name, "svg")}})
                     .c_str(),
                 svg.data(), svg.size(), inlineStart);
  }

  bool Commit(std::vector<std::string>&, std::string&) override { return true; }

 private:
  std::string stem_;
  std::vector<uint32_t> rowStart_;  // index of each row's first cell; one more at the end
  std::vector<uint8_t> col_, style_;
  std::vector<uint32_t> textEnd_;  // end of each cell's text in text_
  std::vector<uint8_t> text_;
};

// One open notebook.
struct Book {
  std::vector<uint8_t> bytes;  // before `doc`: it outlives the Document reading it
  qpwhost::Document doc;
  std::string name, stem;
  std::string answer;  // the last call's answer to the script
};

// A failure as the script takes it: qpwview's one line, the status's name
// and qpwview's exit code for it.
const char* Failed(Book& book, const qpwhost::Error& err) {
  book.answer = Dump({{"message", err.message},
                      {"status", qpwhost::StatusName(err.status)},
                      {"exitCode", qpwhost::ExitCodeOf(err.status)}});
  return book.answer.c_str();
}

// The writers' view of the notebook, their outputs going to the script.
qpwview::DocumentInfo InfoOf(const Book& book) {
  qpwview::DocumentInfo info;
  info.sourceName = book.name;
  info.fileType = book.doc.FileType();
  info.stem = book.stem;
  info.sinks = [](const std::string&) { return std::make_unique<PageSink>(); };
  return info;
}

// Walks the notebook (one sheet of it when sheet >= 0) through `writers`
// and commits their outputs; the answer is "" or the failure.
const char* Write(Book& book, std::vector<std::unique_ptr<qpwview::Writer>>& writers, int sheet) {
  writers.push_back(std::make_unique<Progress>());
  qpwview::Losses losses;
  qpwview::FanOut fan(writers, qpwview::DocumentInfo{}.pngWidth, losses);
  const qpwhost::Error err = sheet >= 0 ? book.doc.VisitSheet(sheet, fan) : book.doc.Visit(fan);
  if (!err.ok()) return Failed(book, err);
  if (!book.doc.Salvaged().ok())
    for (auto& w : writers) qpwview::TellSalvaged(*w, book.doc.Salvaged(), book.doc.Path());
  std::vector<std::string> written;
  std::string why;
  for (auto& w : writers) {
    if (!w->Commit(written, why)) {  // the page's sink takes every byte: not seen
      book.answer = Dump({{"message", why}, {"status", "internal"}, {"exitCode", 1}});
      return book.answer.c_str();
    }
  }
  book.answer.clear();
  return book.answer.c_str();
}

}  // namespace

extern "C" {

// Opens a notebook from `size` bytes (copied) named `name`; with
// `salvage`, a cut or damaged one gives what it holds.  The answer, also
// when the open failed: "" or the failure.
EMSCRIPTEN_KEEPALIVE Book* qpwweb_open(const uint8_t* bytes, size_t size, const char* name, int salvage) {
  auto* book = new Book;
  book->bytes.assign(bytes, bytes + size);
  book->name = name;
  book->stem = qpwview::StemOf(name);
  qpwhost::OpenOptions options;
  options.salvage = salvage != 0;
  qpwhost::Error err;
  book->doc = qpwhost::Document::OpenMemory(book->bytes, book->name, options, err);
  if (!err.ok()) Failed(*book, err);
  return book;
}

EMSCRIPTEN_KEEPALIVE const char* qpwweb_answer(Book* book) { return book->answer.c_str(); }

EMSCRIPTEN_KEEPALIVE void qpwweb_close(Book* book) { delete book; }

// The number of sheets, -1 when it cannot be had (the answer says why).
EMSCRIPTEN_KEEPALIVE int qpwweb_sheet_count(Book* book) {
  qpwhost::Error err;
  const int sheets = book->doc.SheetCount(err);
  if (!err.ok()) {
    Failed(*book, err);
    return -1;
  }
  return sheets;
}

// Reads the whole notebook for the page: the sheets and charts go to the
// script as they come.  The answer: the notebook ({"fileType", "jsonFile",
// "salvaged": null or {"status", "reason", "notice", "message"}}) or the
// failure.  A
// salvage that kept nothing fails as qpwview's does.
EMSCRIPTEN_KEEPALIVE const char* qpwweb_read(Book* book) {
  std::vector<std::unique_ptr<qpwview::Writer>> writers;
  writers.push_back(std::make_unique<PageReader>(book->stem));
  writers.push_back(std::make_unique<Progress>());
  qpwview::Losses losses;
  qpwview::FanOut fan(writers, qpwview::DocumentInfo{}.pngWidth, losses);
  const qpwhost::Error err = book->doc.Visit(fan);
  if (!err.ok()) return Failed(*book, err);
  Json read = {{"fileType", book->doc.FileType()}, {"jsonFile", book->stem + ".json"}, {"salvaged", nullptr}};
  const qpwhost::Error& lost = book->doc.Salvaged();
  if (!lost.ok()) {
    if (fan.sheets + fan.charts == 0) return Failed(*book, lost);
    struct Notice final : qpwview::Writer {
      Json said;
      bool Commit(std::vector<std::string>&, std::string&) override { return true; }
      void Salvaged(const std::string& status, const std::string& reason) override {
        said = {{"status", status}, {"reason", reason}, {"notice", qpwview::SalvageNotice(reason)}};
      }
    } notice;
    qpwview::TellSalvaged(notice, lost, book->doc.Path());
    notice.said["message"] = lost.message;
    read["salvaged"] = notice.said;
  }
  book->answer = Dump(read);
  return book->answer.c_str();
}

// The notebook as qpwview's JSON document, through the sink.
EMSCRIPTEN_KEEPALIVE const char* qpwweb_json(Book* book) {
  std::vector<std::unique_ptr<qpwview::Writer>> writers;
  writers.push_back(qpwview::MakeJsonWriter(InfoOf(*book)));
  return Write(*book, writers, -1);
}

// Sheet `sheet`'s CSV of displayed texts as qpwview writes it, through the sink.
EMSCRIPTEN_KEEPALIVE const char* qpwweb_csv(Book* book, int sheet) {
  std::vector<std::unique_ptr<qpwview::Writer>> writers;
  writers.push_back(qpwview::MakeCsvWriter(InfoOf(*book), false));
  return Write(*book, writers, sheet);
}

}  // extern "C"
