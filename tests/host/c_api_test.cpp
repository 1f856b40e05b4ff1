// The C API against the C++ API it is made of: the example notebook read
// through both gives the same sheets, cells and chart pictures; opening
// from bytes and from a path gives the same result; every failure comes
// through with the status, exit code and message the C++ API gives; a row
// callback can stop a walk and the notebook reads on.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "graph_writer.h"
#include "notebook_writer.h"
#include "qpwhost/chart.h"
#include "qpwhost/host.h"
#include "qpwhost/qpwhost.h"
#include "temp_dir.h"

namespace {

using qpwhost::Status;
using qpwtest::Bytes;
using qpwtest::NotebookWriter;

// Built from QPW_SOURCE_DIR, so the tests find the notebook from whatever directory they are
// started in. The same string is also the start of an expected error message further down.
const std::string kExample = std::string(QPW_SOURCE_DIR) + "/examples/example.wb2";

// A file that cannot be opened gives an empty result without a failure of its own, so callers pass
// only paths they know to hold a file.
Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ---- A notebook as text, through either API ----------------------------------------

// The ids of chart `index`'s inline SVG start with "c<index>-".
std::string IdPrefix(int index) { return std::string("c").append(std::to_string(index)).append("-"); }

// Cells of both APIs are printed through this one function, so two dumps can differ only where a
// value differs, not in how it is laid out. A field added here has to be passed in by both
// callers.
void DumpCell(std::ostream& out, int type, int32_t integer, double number, const std::string& text,
              const std::string& display, const std::string& raw, uint16_t kind, uint16_t detail, uint32_t flags,
              uint16_t align, uint16_t font) {
  // The number is printed as its 64 bits and not as a decimal: a stream's default six digits would
  // show 0.1 and 0.1000001 alike. 1.0 comes out as 3ff0000000000000. The copy by memcpy avoids
  // reading a double through a pointer of another type.
  uint64_t bits;
  std::memcpy(&bits, &number, sizeof bits);
  // std::hex stays set on the stream until std::dec, so kind, detail, flags, align and font are in
  // hexadecimal too. Without the std::dec the row numbers that follow would also turn hexadecimal.
  out << " [" << type << ' ' << integer << ' ' << std::hex << bits << ' ' << kind << '/' << detail << '/' << flags
      << ' ' << align << ' ' << font << std::dec << " '" << text << "' '" << display << "' '" << raw << "']";
}

void DumpSheet(std::ostream& out, int index, const std::string& name, uint32_t base, uint32_t rowCount,
               const std::vector<std::pair<std::string, uint32_t>>& columns) {
  // The line starts with "sheet", the index and a space. The test of the stopped walk searches for
  // that text to cut one sheet's rows out of the dump, so changing this heading breaks that
  // search.
  out << "sheet " << index << " '" << name << "' base " << base << " rows " << rowCount << " cols";
  for (const auto& [letters, width] : columns) out << ' ' << letters << '=' << width;
  out << '\n';
}

// The C++ API, read straight through once.
std::string CppDump(const std::string& path) {
  // Collects the whole notebook in one stream during a single Visit, so the text follows the order
  // in which the sheets and rows are delivered. The C dump has to reproduce that order.
  struct Dump : qpwhost::Visitor {
    std::ostringstream out;
    void BeginSheet(const qpwhost::SheetInfo& s) override {
      std::vector<std::pair<std::string, uint32_t>> columns;
      for (const auto& c : s.columns) columns.emplace_back(c.letters, c.width);
      DumpSheet(out, s.index, s.name, s.dateBase, s.rowCount, columns);
    }
    void Row(uint32_t row, const std::vector<qpwhost::Cell>& cells) override {
      out << "row " << row << ':';
      // DumpRow prints the C cell's number field whatever the cell's type. Passing the integer as
      // a double here therefore demands that the C API fill number for integer cells as well: a
      // cell holding 7 must arrive as integer 7 and as number 7.0.
      for (const qpwhost::Cell& c : cells)
        DumpCell(out, static_cast<int>(c.type), c.integer,
                 c.type == qpwhost::CellType::Integer ? c.integer : c.number, c.text, c.display, c.raw, c.format.kind,
                 c.format.detail, c.format.flags, c.format.align, c.format.fontBits);
      out << '\n';
    }
  } dump;
  qpwhost::Error err;
  // The options are the module to load and a forced file type, where 0 forces none.
  qpwhost::Document doc = qpwhost::Document::Open(path, {QPW_MODULE_FILE, 0}, err);
  EXPECT_TRUE(err.ok()) << err.message;
  dump.out << "type " << doc.FileType() << '\n';
  err = doc.Visit(dump);
  EXPECT_TRUE(err.ok()) << err.message;
  std::vector<qpwhost::ChartDrawing> charts;
  // The charts are read from the same document after its sheets have been visited, so this also
  // needs a document that can be read again after a full pass.
  err = qpwhost::ReadCharts(doc, charts);
  EXPECT_TRUE(err.ok()) << err.message;
  for (const auto& c : charts) {
    // Each chart is drawn in two forms: 800 wide with no id prefix, and inline with width 0 and a
    // prefix of its own. The C dump asks for the same two in the same order, a null prefix
    // standing for the first form.
    dump.out << "chart " << c.info.index << " '" << c.info.name << "'\n"
             << qpwhost::ChartSvg(c, {800, true, ""}) << '\n'
             << qpwhost::ChartSvg(c, {0, false, IdPrefix(c.info.index)}) << '\n';
  }
  return dump.out.str();
}

// One buffer per sheet: the C dump walks the sheets in reverse but must print them in order, so
// each walk's text is kept apart until all are done. The row counter is checked against the count
// announced in the sheet's information.
struct RowDump {
  std::ostringstream out;
  uint32_t rows = 0;
};

int DumpRow(void* user, uint32_t row, const qpw_cell* cells, uint32_t count) {
  RowDump& dump = *static_cast<RowDump*>(user);
  std::ostringstream& out = dump.out;
  ++dump.rows;
  out << "row " << row << ':';
  for (uint32_t i = 0; i < count; ++i) {
    const qpw_cell& c = cells[i];
    // The strings are made from pointer and size, not up to the first zero byte, so a zero byte
    // inside a text would be kept and would show as a difference.
    DumpCell(out, c.type, c.integer, c.number, std::string(c.text, c.text_size), std::string(c.display, c.display_size),
             std::string(c.raw, c.raw_size), c.format_kind, c.format_detail, c.format_flags, c.align, c.font_bits);
  }
  out << '\n';
  // 0 lets the walk go on; a value other than 0 stops it, as the test with stopAfterTwo shows.
  return 0;
}

// The C API on an open notebook: every sheet's information first, then the
// sheets' rows last to first, printed in sheet order; then the charts.
std::string CDump(qpw_notebook* nb) {
  std::ostringstream out;
  out << "type " << qpw_file_type(nb) << '\n';
  int sheets = 0;
  EXPECT_EQ(qpw_sheet_count(nb, &sheets), QPW_OK) << qpw_message(nb);
  // The names and column arrays in these structs are pointers that are read only after the rows of
  // all sheets have been walked. The dump can match only if they outlive those later calls on the
  // same notebook.
  std::vector<qpw_sheet> infos(static_cast<size_t>(sheets));
  for (int i = 0; i < sheets; ++i) EXPECT_EQ(qpw_sheet_info(nb, i, &infos[static_cast<size_t>(i)]), QPW_OK) << qpw_message(nb);
  std::vector<RowDump> rows(static_cast<size_t>(sheets));
  // The C++ dump reads straight through, so going backwards makes the C API return to an earlier
  // sheet for each walk. The index is signed because the loop ends when it falls below 0; with no
  // sheets it does not run.
  for (int i = sheets - 1; i >= 0; --i)
    EXPECT_EQ(qpw_sheet_rows(nb, i, QPW_TEXT_DISPLAY | QPW_TEXT_RAW, DumpRow, &rows[static_cast<size_t>(i)]), QPW_OK)
        << qpw_message(nb);
  for (int i = 0; i < sheets; ++i) {
    const qpw_sheet& s = infos[static_cast<size_t>(i)];
    std::vector<std::pair<std::string, uint32_t>> columns;
    for (uint32_t c = 0; c < s.column_count; ++c) columns.emplace_back(s.column_letters[c], s.column_widths[c]);
    DumpSheet(out, s.index, s.name, s.date_base, s.row_count, columns);
    // The row count announced is the number of rows the walk delivers.
    EXPECT_EQ(rows[static_cast<size_t>(i)].rows, s.row_count) << "sheet " << i;
    out << rows[static_cast<size_t>(i)].out.str();
  }
  int charts = 0;
  EXPECT_EQ(qpw_chart_count(nb, &charts), QPW_OK) << qpw_message(nb);
  for (int i = 0; i < charts; ++i) {
    // Stays null if the call fails; "?" is then printed, because streaming a null char pointer is
    // not allowed.
    const char* name = nullptr;
    EXPECT_EQ(qpw_chart_name(nb, i, &name), QPW_OK);
    out << "chart " << i << " '" << (name != nullptr ? name : "?") << "'\n";
    // Held in a named string because the list below keeps only a pointer into it, which must stay
    // valid through both rounds.
    const std::string prefix = IdPrefix(i);
    // The cast gives both entries the type const char*; a braced list of a bare nullptr and a
    // pointer has no single type to loop over.
    for (const char* idPrefix : {static_cast<const char*>(nullptr), prefix.c_str()}) {
      char* svg = nullptr;
      size_t size = 0;
      EXPECT_EQ(qpw_chart_svg(nb, i, idPrefix == nullptr ? 800 : 0, idPrefix, &svg, &size), QPW_OK);
      // The failed call has already been reported above; going on would hand a null pointer to
      // strlen.
      if (svg == nullptr) continue;
      // Equal lengths show that the text is terminated and has no zero byte inside it.
      EXPECT_EQ(std::strlen(svg), size);
      out << std::string(svg, size) << '\n';
      // The drawing belongs to the caller and is given back with qpw_free, unlike the chart's
      // name, which is only borrowed.
      qpw_free(svg);
    }
  }
  return out.str();
}

TEST(CApi, ExampleReadsAsTheCppApiReadsIt) {
  const std::string want = CppDump(kExample);
  // Charts count from 0, so "chart 6 " is the seventh. Without this check two dumps that both
  // lacked charts would still compare equal.
  ASSERT_NE(want.find("chart 6 "), std::string::npos) << "the example has seven charts";

  qpw_notebook* byPath = nullptr;
  ASSERT_EQ(qpw_open_file(kExample.c_str(), 0, QPW_MODULE_FILE, &byPath), QPW_OK) << qpw_message(byPath);
  EXPECT_STREQ(qpw_message(byPath), "");
  EXPECT_EQ(CDump(byPath), want);
  qpw_close(byPath);

  // From bytes, which the API copies: the caller's buffer is gone before the notebook is read.
  qpw_notebook* byBytes = nullptr;
  {
    Bytes bytes = ReadBytes(kExample);
    ASSERT_EQ(qpw_open_memory(bytes.data(), bytes.size(), "example.wb2", 0, QPW_MODULE_FILE, &byBytes), QPW_OK)
        << qpw_message(byBytes);
    // Overwritten before it is released: freed memory often still holds its old bytes, so a
    // pointer wrongly kept to it might go unnoticed, while zeros would spoil the dump.
    std::fill(bytes.begin(), bytes.end(), 0);
  }
  EXPECT_EQ(CDump(byBytes), want);
  qpw_close(byBytes);
}

// Texts are made only when asked for; the values and fields come always.
TEST(CApi, TextsAreMadeAsAsked) {
  qpw_notebook* nb = nullptr;
  ASSERT_EQ(qpw_open_file(kExample.c_str(), 0, QPW_MODULE_FILE, &nb), QPW_OK) << qpw_message(nb);
  struct Seen {
    size_t labels = 0, displays = 0, raws = 0;
  };
  // A lambda without captures converts to the plain function pointer the C API takes; its state
  // therefore has to travel through the user pointer.
  auto count = [](void* user, uint32_t, const qpw_cell* cells, uint32_t n) {
    Seen& s = *static_cast<Seen*>(user);
    for (uint32_t i = 0; i < n; ++i) {
      s.labels += cells[i].type == QPW_CELL_LABEL && cells[i].text_size > 0;
      s.displays += cells[i].display_size > 0;
      s.raws += cells[i].raw_size > 0;
    }
    return 0;
  };
  // Each flag is tried alone, so that asking for one text must not bring the other: with
  // QPW_TEXT_DISPLAY, displays must be above 0 and raws must be 0. Both flags together are covered
  // by the full dump.
  for (const unsigned texts : {0u, QPW_TEXT_DISPLAY, QPW_TEXT_RAW}) {
    Seen seen;
    ASSERT_EQ(qpw_sheet_rows(nb, 1, texts, count, &seen), QPW_OK) << qpw_message(nb);
    // Labels are counted in every round, also with no flag set, as a label's own text does not
    // depend on the flags.
    EXPECT_GT(seen.labels, 0u);
    EXPECT_EQ(seen.displays > 0, (texts & QPW_TEXT_DISPLAY) != 0) << texts;
    EXPECT_EQ(seen.raws > 0, (texts & QPW_TEXT_RAW) != 0) << texts;
  }
  qpw_close(nb);
}

// A callback that stops after two rows sees two; the sheet then reads
// whole, and so do the others.
TEST(CApi, ACallbackStopsTheWalkAndTheNotebookReadsOn) {
  qpw_notebook* nb = nullptr;
  ASSERT_EQ(qpw_open_file(kExample.c_str(), 0, QPW_MODULE_FILE, &nb), QPW_OK) << qpw_message(nb);
  auto stopAfterTwo = [](void* user, uint32_t, const qpw_cell*, uint32_t) {
    // The first row makes the count 1 and returns 0, the second makes it 2 and returns 1. Should
    // the walk go on regardless, later rows would raise the count past 2 and the check on it would
    // fail.
    return ++*static_cast<int*>(user) == 2 ? 1 : 0;
  };
  auto countRows = [](void* user, uint32_t, const qpw_cell*, uint32_t) {
    ++*static_cast<int*>(user);
    return 0;
  };
  int seen = 0;
  EXPECT_EQ(qpw_sheet_rows(nb, 1, QPW_TEXT_DISPLAY, stopAfterTwo, &seen), QPW_OK) << qpw_message(nb);
  EXPECT_EQ(seen, 2);
  RowDump after;
  EXPECT_EQ(qpw_sheet_rows(nb, 1, QPW_TEXT_DISPLAY | QPW_TEXT_RAW, DumpRow, &after), QPW_OK) << qpw_message(nb);
  const std::string want = CppDump(kExample);
  const size_t from = want.find("sheet 1 ");
  ASSERT_NE(from, std::string::npos);
  // Skips the sheet's heading line, since DumpRow writes rows only. The text from there up to the
  // next sheet's heading is what the second, unstopped walk must give.
  const size_t rows = want.find('\n', from) + 1;
  EXPECT_EQ(after.out.str(), want.substr(rows, want.find("sheet 2 ") - rows));
  int all = 0;
  // First a sheet further on, then one before it, both after a stopped walk; one counter adds up
  // the rows of the two.
  for (const int sheet : {4, 0}) EXPECT_EQ(qpw_sheet_rows(nb, sheet, 0, countRows, &all), QPW_OK);
  EXPECT_GT(all, 2);
  qpw_sheet info{};
  EXPECT_EQ(qpw_sheet_info(nb, 2, &info), QPW_OK) << qpw_message(nb);
  EXPECT_STREQ(info.name, "Text & fonts");
  qpw_close(nb);
}

// ---- Failures -------------------------------------------------------------------------

TEST(CApi, StatusesNamesReasonsAndExitCodesAreTheHostLibrarys) {
  // Both enums are cast from the same number, so their values must run in step. Damaged is the
  // upper bound: a status numbered above it would not be compared here.
  for (int s = 0; s <= static_cast<int>(Status::Damaged); ++s) {
    const auto c = static_cast<qpw_status>(s);
    const auto cpp = static_cast<Status>(s);
    EXPECT_EQ(qpw_exit_code(c), qpwhost::ExitCodeOf(cpp)) << s;
    EXPECT_STREQ(qpw_status_name(c), qpwhost::StatusName(cpp)) << s;
    EXPECT_STREQ(qpw_status_reason(c), qpwhost::StatusReason(cpp)) << s;
  }
  // Fixed numbers for two codes: the comparisons above would still hold if both libraries changed
  // a code together.
  EXPECT_EQ(qpw_exit_code(QPW_MISSING_FILE), 3);
  EXPECT_EQ(qpw_exit_code(QPW_OUT_OF_MEMORY), 13);
}

struct OpenFailure {
  const char* what;
  std::string path;    // the file opened
  // The file type to force on the open, 0 for none.
  uint16_t forced;
  std::string module;  // the module named
  Status status;
  // False for the missing file, the directory and the FIFO, which have no bytes to read back.
  // Reading the FIFO here would block, since nothing writes to it.
  bool bytes;          // also opened from its bytes
};

// Every failure an open can have (but running out of memory), through the
// C API as the C++ API gives it: status, message, exit code; from a path
// and, where the file has bytes, from them.  A failed handle keeps
// answering with its failure.
TEST(CApi, EachOpenFailureComesThroughWithItsMessage) {
  qpwtest::TempDir dir;
  NotebookWriter protectedBook, noSheet, cut, wb1;
  protectedBook.Version(0x1002).Protected().SheetStart(0).Extent({{0, 0}}).CellAreaEnd().EndOfFile();
  noSheet.Version(0x1002).Style(0, 0, 0).EndOfFile();
  wb1.Version(0x1001).SheetStart(0).Extent({{0, 0}}).Integer(0, 0, 7).CellAreaEnd().EndOfFile();
  // The same notebook less its last three bytes, so Truncated can come only from the cut.
  cut = wb1;
  cut.data.resize(cut.data.size() - 3);
  // Nothing ever opens the pipe for writing, so an open that waited for a writer would hang the
  // test instead of giving Unreadable.
  const std::string fifo = dir.Path() + "/pipe.wb2";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string good = dir.Write("good.wb1", wb1.data);
  // Three cases share the good notebook, so their failure comes from the forced type or the
  // module's path alone. No file is written at that module path.
  const OpenFailure cases[] = {
      {"missing", dir.Path() + "/missing.wb2", 0, QPW_MODULE_FILE, Status::MissingFile, false},
      {"directory", dir.Path(), 0, QPW_MODULE_FILE, Status::IsDirectory, false},
      {"FIFO", fifo, 0, QPW_MODULE_FILE, Status::Unreadable, false},
      {"empty", dir.Write("empty.wb2", {}), 0, QPW_MODULE_FILE, Status::Empty, true},
      {"text", dir.Write("text.wb2", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}), 0, QPW_MODULE_FILE,
       Status::NotNotebook, true},
      {"a file type not 1420 or 1429", good, 1411, QPW_MODULE_FILE, Status::NotNotebook, true},
      {"a .wb1 forced to 1429", good, 1429, QPW_MODULE_FILE, Status::VersionRefused, true},
      {"no sheet", dir.Write("nosheet.wb2", noSheet.data), 0, QPW_MODULE_FILE, Status::NoSheet, true},
      {"protected", dir.Write("protected.wb2", protectedBook.data), 0, QPW_MODULE_FILE, Status::Protected, true},
      {"cut short", dir.Write("cut.wb1", cut.data), 0, QPW_MODULE_FILE, Status::Truncated, true},
      {"no module", good, 0, dir.Path() + "/libqpwfilter.so", Status::ModuleLoad, true},
  };
  for (const OpenFailure& c : cases) {
    SCOPED_TRACE(c.what);
    qpwhost::Error want;
    EXPECT_FALSE(qpwhost::Document::Open(c.path, {c.module, c.forced}, want).IsOpen());
    // The C++ result is the yardstick for all that follows, so a wrong status here ends the whole
    // test, including the cases still to come.
    ASSERT_EQ(want.status, c.status) << want.message;
    qpw_notebook* nb = nullptr;
    const qpw_status st = qpw_open_file(c.path.c_str(), c.forced, c.module.c_str(), &nb);
    // A failed open still hands out a handle. It carries the message and has to be closed like any
    // other.
    ASSERT_NE(nb, nullptr);
    EXPECT_EQ(static_cast<int>(st), static_cast<int>(c.status));
    EXPECT_EQ(qpw_message(nb), want.message);
    EXPECT_EQ(qpw_exit_code(st), qpwhost::ExitCodeOf(c.status));
    int count = -1;
    // On a failed handle other calls return the status of the open itself: for the protected
    // notebook, counting its sheets answers Protected again.
    EXPECT_EQ(qpw_sheet_count(nb, &count), st);
    EXPECT_EQ(qpw_chart_count(nb, &count), st);
    EXPECT_EQ(qpw_message(nb), want.message) << "a failed handle keeps its message";
    EXPECT_EQ(qpw_file_type(nb), 0);
    qpw_close(nb);
    if (!c.bytes) continue;
    const Bytes bytes = ReadBytes(c.path);
    // Both APIs get the same name for the bytes, because a message can begin with the name of what
    // was opened.
    EXPECT_FALSE(qpwhost::Document::OpenMemory(bytes, "held.wb2", {c.module, c.forced}, want).IsOpen());
    EXPECT_EQ(want.status, c.status) << want.message;
    EXPECT_EQ(qpw_open_memory(bytes.data(), bytes.size(), "held.wb2", c.forced, c.module.c_str(), &nb), st);
    EXPECT_EQ(qpw_message(nb), want.message);
    qpw_close(nb);
  }
}

// Failures after the open: an index past the last sheet or chart, and a
// sheet that cannot start, with the messages the C++ API gives.
TEST(CApi, FailuresOfAnOpenNotebookComeThroughWithTheirMessages) {
  qpwtest::TempDir dir;
  NotebookWriter w;
  w.Version(0x1002);
  w.SheetStart(0).SheetName("Fine").Extent({{0, 2}});
  for (uint16_t r = 0; r < 3; ++r) w.Integer(0, r, static_cast<int16_t>(r));
  w.CellAreaEnd();
  w.SheetStart(1).SheetName("Broken").EndOfFile();  // no extent record before the data ends
  const std::string broken = dir.Write("broken.wb2", w.data);
  auto none = [](void*, uint32_t, const qpw_cell*, uint32_t) { return 0; };

  qpwhost::Error err;
  qpwhost::Document doc = qpwhost::Document::Open(broken, {QPW_MODULE_FILE, 0}, err);
  // The broken second sheet does not prevent the open; it fails only once that sheet is started.
  ASSERT_TRUE(doc.IsOpen()) << err.message;
  // Overrides nothing: only the error returned by the visit is of interest.
  struct Nothing : qpwhost::Visitor {
  } nothing;
  const qpwhost::Error brokenSheet = doc.VisitSheet(1, nothing);
  ASSERT_EQ(brokenSheet.status, Status::Truncated) << brokenSheet.message;

  qpw_notebook* nb = nullptr;
  ASSERT_EQ(qpw_open_file(broken.c_str(), 0, QPW_MODULE_FILE, &nb), QPW_OK) << qpw_message(nb);
  qpw_sheet info{};
  EXPECT_EQ(qpw_sheet_info(nb, 0, &info), QPW_OK);
  EXPECT_STREQ(info.name, "Fine");
  EXPECT_EQ(qpw_sheet_rows(nb, 1, 0, none, nullptr), QPW_TRUNCATED);
  EXPECT_EQ(qpw_message(nb), brokenSheet.message);
  EXPECT_EQ(qpw_sheet_info(nb, 1, &info), QPW_TRUNCATED);
  EXPECT_EQ(qpw_message(nb), brokenSheet.message);
  EXPECT_EQ(qpw_sheet_rows(nb, 0, 0, none, nullptr), QPW_OK) << "the sheet before reads on";
  // A call that succeeds clears the message left by the failure before it.
  EXPECT_STREQ(qpw_message(nb), "");
  qpw_close(nb);

  ASSERT_EQ(qpw_open_file(kExample.c_str(), 0, QPW_MODULE_FILE, &nb), QPW_OK) << qpw_message(nb);
  qpwhost::Document example = qpwhost::Document::Open(kExample, {QPW_MODULE_FILE, 0}, err);
  const qpwhost::Error noSheet = example.VisitSheet(8, nothing);
  ASSERT_EQ(noSheet.status, Status::NoSheet);
  EXPECT_EQ(qpw_sheet_rows(nb, 8, 0, none, nullptr), QPW_NO_SHEET);
  EXPECT_EQ(qpw_message(nb), noSheet.message);
  EXPECT_EQ(qpw_sheet_info(nb, 8, &info), QPW_NO_SHEET);
  EXPECT_EQ(qpw_message(nb), noSheet.message);
  EXPECT_EQ(qpw_sheet_rows(nb, 8, 0, nullptr, nullptr), QPW_NO_SHEET);
  char* svg = nullptr;
  // Charts are numbered from 0 in calls but from 1 in messages: index 7 is reported as chart 8 of
  // 7. No drawing is handed out, so there is nothing to free.
  EXPECT_EQ(qpw_chart_svg(nb, 7, 0, nullptr, &svg, nullptr), QPW_NO_SHEET);
  EXPECT_EQ(svg, nullptr);
  EXPECT_EQ(std::string(qpw_message(nb)), kExample + ": has no chart 8 (it has 7)");
  EXPECT_EQ(qpw_chart_name(nb, -1, nullptr), QPW_NO_SHEET);
  qpw_close(nb);

  // A null handle is answered with a status, and closing one does nothing.
  EXPECT_EQ(qpw_sheet_count(nullptr, nullptr), QPW_NO_SHEET);
  qpw_close(nullptr);
}

// ---- Chart descriptions ------------------------------------------------------------

// One line per field, so that a difference names the field.
std::string SeriesText(const std::string& name, int sheet, bool drawn, uint32_t r1, uint32_t c1, uint32_t r2,
                       uint32_t c2, uint32_t points, const std::string& range, uint32_t colour, uint32_t edge,
                       int hatch, int line, int marker) {
  std::ostringstream out;
  out << "  series '" << name << "' sheet " << sheet << " drawn " << drawn << " corners " << r1 << ',' << c1 << ' '
      << r2 << ',' << c2 << " points " << points << " range " << range << " colours " << std::hex << colour << '/'
      << edge << std::dec << " hatch " << hatch << " line " << line << " marker " << marker << '\n';
  return out.str();
}

// Writes the same words in the same order as CDescription, so a change to one needs the same
// change to the other. Enums are printed as ints, which makes the test demand equal numbering in
// both APIs.
std::string CppDescription(const qpwhost::ChartDescription& d) {
  std::ostringstream out;
  out << "present " << d.present << " type " << d.type << " kind " << static_cast<int>(d.kind) << " 3d " << d.threeD
      << " legend " << d.legend << ' ' << static_cast<int>(d.legendPlace) << " sheet " << d.sheet << " points "
      << d.points << " pie " << static_cast<int>(d.pieLabels) << '\n'
      << "titles '" << d.titles.title << "' '" << d.titles.subtitle << "' '" << d.titles.x << "' '" << d.titles.y
      << "'\naxis " << d.axis.automatic << ' ' << d.axis.low << ' ' << d.axis.high << ' ' << d.axis.step << '\n';
  for (const qpwhost::ChartSeries& s : d.series)
    out << SeriesText(s.name, s.sheet, s.drawn, s.firstRow, s.firstCol, s.lastRow, s.lastCol, s.Points(), s.Range(),
                      s.colour, s.edgeColour, s.hatch, s.lineStyle, s.marker);
  out << "categories";
  for (const std::string& c : d.categories) out << " '" << c << "'";
  return out.str();
}

std::string CDescription(const qpw_chart_description& d) {
  std::ostringstream out;
  // The C flags are ints; comparing them with 0 prints them as 0 or 1, as the C++ bools print,
  // whatever nonzero value is used.
  out << "present " << (d.present != 0) << " type " << d.type << " kind " << d.kind << " 3d " << (d.three_d != 0)
      << " legend " << (d.legend != 0) << ' ' << d.legend_place << " sheet " << d.sheet << " points " << d.points
      << " pie " << d.pie_labels << '\n'
      << "titles '" << d.title << "' '" << d.subtitle << "' '" << d.x_title << "' '" << d.y_title << "'\naxis "
      << (d.axis_automatic != 0) << ' ' << d.axis_low << ' ' << d.axis_high << ' ' << d.axis_step << '\n';
  for (uint32_t i = 0; i < d.series_count; ++i) {
    const qpw_chart_series& s = d.series[i];
    out << SeriesText(s.name, s.sheet, s.drawn != 0, s.first_row, s.first_col, s.last_row, s.last_col, s.points,
                      s.range, s.colour, s.edge_colour, s.hatch, s.line_style, s.marker);
  }
  out << "categories";
  for (uint32_t i = 0; i < d.category_count; ++i) out << " '" << d.categories[i] << "'";
  return out.str();
}

// Every chart of the example and one of every family: the C description
// says what the C++ one says, and asking twice hands out the same memory.
TEST(CApi, ChartDescriptionsAreTheCppDescriptions) {
  qpwtest::TempDir dir;
  for (const std::string& path : {kExample, dir.Write("families.wb2", qpwtest::EveryChartFamily())}) {
    SCOPED_TRACE(path);
    qpwhost::Error err;
    qpwhost::Document doc = qpwhost::Document::Open(path, {QPW_MODULE_FILE, 0}, err);
    ASSERT_TRUE(err.ok()) << err.message;
    std::vector<qpwhost::ChartDrawing> charts;
    ASSERT_TRUE(qpwhost::ReadCharts(doc, charts).ok());
    ASSERT_GE(charts.size(), 7u);

    qpw_notebook* nb = nullptr;
    ASSERT_EQ(qpw_open_file(path.c_str(), 0, QPW_MODULE_FILE, &nb), QPW_OK) << qpw_message(nb);
    std::vector<int> kinds;
    for (size_t i = 0; i < charts.size(); ++i) {
      const qpwhost::ChartDescription& want = charts[i].info.description;
      ASSERT_TRUE(want.present) << "chart " << i;
      qpw_chart_description d{};
      ASSERT_EQ(qpw_chart_describe(nb, static_cast<int>(i), &d), QPW_OK) << qpw_message(nb);
      EXPECT_EQ(CDescription(d), CppDescription(want)) << "chart " << i;
      kinds.push_back(d.kind);
      qpw_chart_description again{};
      ASSERT_EQ(qpw_chart_describe(nb, static_cast<int>(i), &again), QPW_OK);
      // Compares the pointers, not what they point to. The arrays and texts thus belong to the
      // notebook: a second call leaves those of the first in place, and the caller frees none of
      // them.
      EXPECT_EQ(again.series, d.series);
      EXPECT_EQ(again.title, d.title);
    }
    // The set drops repeated kinds, so at least three different ones must have been compared.
    EXPECT_GE(std::set<int>(kinds.begin(), kinds.end()).size(), 3u) << "charts of several families";
    qpw_chart_description none{};
    // A mark that the refused call below must not overwrite.
    none.present = 7;
    EXPECT_EQ(qpw_chart_describe(nb, static_cast<int>(charts.size()), &none), QPW_NO_SHEET);
    EXPECT_EQ(none.present, 7) << "a failed call leaves the struct alone";
    EXPECT_NE(std::string(qpw_message(nb)).find("has no chart"), std::string::npos);
    // With a valid index a null struct is accepted, so the call can serve as a mere check that the
    // chart is there.
    EXPECT_EQ(qpw_chart_describe(nb, 0, nullptr), QPW_OK);
    qpw_close(nb);
  }
  EXPECT_EQ(qpw_chart_describe(nullptr, 0, nullptr), QPW_NO_SHEET);
}

TEST(CApi, FormatCodesAreTheDescriptionsCodes) {
  // Each key holds a cell's format kind, detail and flags, in the order qpw_format_code takes
  // them. They are stored as 32 bits for the sake of the flags; the first two are narrowed to 16
  // in the call.
  const std::map<std::vector<uint32_t>, std::string> cases = {
      {{1, 2, 8}, "$#,##0.00;($#,##0.00)"},
      {{6, 0x0650, 0x00212200}, "dd-mmm-yy"},
      {{0, 0, 0}, "General"},
  };
  for (const auto& [fields, code] : cases) {
    char* text = nullptr;
    ASSERT_EQ(qpw_format_code(static_cast<uint16_t>(fields[0]), static_cast<uint16_t>(fields[1]), fields[2], &text),
              QPW_OK);
    EXPECT_STREQ(text, code.c_str());
    // Like a drawing, the code's text is the caller's to free.
    qpw_free(text);
  }
}

}  // namespace
