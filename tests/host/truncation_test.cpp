// A cut notebook is never a success.  The check before the open walks the
// whole file as the module frames it (record 833 as 75 bytes, record 799
// with the embedded objects and the record 804 after it, long records 907
// with their 802) and reports the record that runs past the end; a sheet whose cells run to the end of the
// data fails its section even where the records before seemed to fit.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "hostfile.h"
#include "notebook_writer.h"
#include "qpwhost/host.h"
#include "temp_dir.h"

namespace {

using qpwhost::Status;
using qpwtest::Body;
using qpwtest::Bytes;
using qpwtest::NotebookWriter;
namespace rec = qpwtest::rec;

// Where each record of a written notebook lies, nested ones included.
struct Span {
  uint32_t start, end;
};

// Writes records one call at a time and notes each one's span.
struct SpannedWriter {
  NotebookWriter w;
  std::vector<Span> spans;
  uint32_t base = 0;  // added to the spans: where these bytes will lie in the file

  template <typename Write>
  SpannedWriter& Add(Write write) {
    const uint32_t at = w.Offset();
    write(w);
    spans.push_back({base + at, base + w.Offset()});
    return *this;
  }
};

// Shaped as real notebooks are: fonts, styles and a custom format; the
// active chart's records inside a record 833 container; a named chart;
// two sheets; the end of the sheets and of the file.
SpannedWriter RealShapedNotebook() {
  SpannedWriter b;
  b.Add([](NotebookWriter& w) { w.Version(0x1002); });
  b.Add([](NotebookWriter& w) { w.Font(0x00); }).Add([](NotebookWriter& w) { w.Font(0x01, 12, "Times New Roman"); });
  b.Add([](NotebookWriter& w) { w.CustomFormat(1, "N0.00%"); });
  b.Add([](NotebookWriter& w) { w.Style(0x00, 0, 1); }).Add([](NotebookWriter& w) { w.Style(0x32, 3, 2); });
  b.Add([](NotebookWriter& w) { w.Style(0x71, 0, 1); });

  // The active chart: its own records after the container's 75-byte head.
  const uint32_t container = b.w.Offset();
  SpannedWriter chart;
  chart.base = container + 4 + 75;
  chart.Add([](NotebookWriter& w) { w.GraphName("<Active Graph>"); });
  chart.Add([](NotebookWriter& w) { w.Record(700, Body().U16(1).U16(0).Zeros(12)); });
  chart.Add([](NotebookWriter& w) { w.Record(713, Body().U16(2)); });
  chart.Add([](NotebookWriter& w) { w.Record(717, {}); });
  chart.Add([](NotebookWriter& w) { w.Record(730, Body().U16(40).Zeros(40)); });
  chart.Add([](NotebookWriter& w) { w.Record(715, Body().U16(0).Zeros(14)); });
  const Bytes range = Body().U16(0).U8(0).U8(0).U16(1).U8(0).U8(0).U16(3);
  chart.Add([&](NotebookWriter& w) { w.Record(703, range); });
  chart.Add([](NotebookWriter& w) { w.Record(704, Body().U16(0)); });
  chart.Add([&](NotebookWriter& w) { w.Record(705, range); });
  chart.Add([](NotebookWriter& w) { w.Record(706, Body().U16(1)); });
  b.w.ActiveChart(chart.w.data);
  const uint32_t endOfChart = chart.base + chart.w.Offset();
  b.spans.push_back({container, container + 4 + 75});  // the record 833: 75 bytes, whatever its length word
  b.spans.insert(b.spans.end(), chart.spans.begin(), chart.spans.end());
  b.spans.push_back({endOfChart, endOfChart + 8});  // its record 799 with the record 804 that ends it
  EXPECT_EQ(b.w.Offset(), endOfChart + 8);

  // A chart that becomes a chart section.
  b.Add([](NotebookWriter& w) { w.GraphName("Sales"); });
  b.Add([](NotebookWriter& w) { w.Record(706, Body().U16(1)); });
  b.Add([&](NotebookWriter& w) { w.Record(710, range); });
  // Record 799 is framed with the record 804 after its objects.
  b.Add([](NotebookWriter& w) { w.Record(rec::kEndOfChart, {}).Record(rec::kAfterObjects, {}); });

  b.Add([](NotebookWriter& w) { w.SheetStart(0); }).Add([](NotebookWriter& w) { w.SheetName("Data"); });
  b.Add([](NotebookWriter& w) { w.ColumnWidth(0, 12 * 144); });
  b.Add([](NotebookWriter& w) { w.Extent({{0, 0}, {1, 3}}); });
  b.Add([](NotebookWriter& w) { w.Label(0, 0, "Month", '\'', 1); });
  for (uint16_t r = 1; r <= 3; ++r) b.Add([r](NotebookWriter& w) { w.Integer(0, r, static_cast<int16_t>(r)); });
  b.Add([](NotebookWriter& w) { w.Label(1, 0, "Sales", '"', 1); });
  b.Add([](NotebookWriter& w) { w.Number(1, 1, 1250.5, 2); });
  b.Add([](NotebookWriter& w) { w.Formula(1, 2, 0.25, 3); });
  b.Add([](NotebookWriter& w) { w.FormulaRaw(1, 3, NotebookWriter::StringResultMarker(), 0); });
  b.Add([](NotebookWriter& w) { w.FormulaString("n/a"); });
  b.Add([](NotebookWriter& w) { w.CellAreaEnd(); });
  b.Add([](NotebookWriter& w) { w.SheetStart(1); });
  b.Add([](NotebookWriter& w) { w.Extent({{0, 1}}); });
  b.Add([](NotebookWriter& w) { w.Integer(0, 0, 10, 0, 1); }).Add([](NotebookWriter& w) { w.Integer(0, 1, 20, 0, 1); });
  b.Add([](NotebookWriter& w) { w.CellAreaEnd(); });
  b.Add([](NotebookWriter& w) { w.EndOfSheets(); });
  b.Add([](NotebookWriter& w) { w.EndOfFile(); });
  return b;
}

// The offset a cut at `cut` must be reported at: where the data ends, when
// the cut falls between records; otherwise the innermost record it cuts.
uint32_t ExpectedOffset(const std::vector<Span>& spans, uint32_t cut) {
  bool boundary = false;
  uint32_t innermost = 0;
  for (const Span& s : spans) {
    if (s.start == cut || s.end == cut) boundary = true;
    if (s.start < cut && cut < s.end) innermost = std::max(innermost, s.start);
  }
  return boundary ? cut : innermost;
}

class Counter : public qpwhost::Visitor {
 public:
  int sheets = 0, charts = 0, rows = 0;
  void BeginSheet(const qpwhost::SheetInfo&) override { ++sheets; }
  void Row(uint32_t, const std::vector<qpwhost::Cell>&) override { ++rows; }
  void BeginChart(const qpwhost::ChartInfo&) override { ++charts; }
};

TEST(Truncation, TheRealShapedNotebookConvertsWhole) {
  const SpannedWriter b = RealShapedNotebook();
  qpwtest::TempDir dir;
  for (const bool memory : {false, true}) {
    qpwhost::Error err;
    qpwhost::Document doc = memory
                                ? qpwhost::Document::OpenMemory(b.w.data, "book.wb2", {QPW_MODULE_FILE, 0}, err)
                                : qpwhost::Document::Open(dir.Write("book.wb2", b.w.data), {QPW_MODULE_FILE, 0}, err);
    ASSERT_TRUE(doc.IsOpen()) << err.message;
    Counter c;
    err = doc.Visit(c);
    ASSERT_TRUE(err.ok()) << err.message;
    EXPECT_EQ(c.sheets, 2);
    EXPECT_EQ(c.charts, 1);  // "Sales"; the active chart is not a section
    EXPECT_EQ(c.rows, 4 + 2);
  }
}

// Every cut of the notebook: at each record boundary, inside each header,
// just after it and in the middle and at the last byte of each body.
TEST(Truncation, EveryCutIsTruncatedAtTheRecordItCuts) {
  const SpannedWriter b = RealShapedNotebook();
  const uint32_t size = b.w.Offset();
  std::set<uint32_t> cuts;
  for (const Span& s : b.spans) {
    for (const uint32_t at : {s.start, s.start + 1, s.start + 2, s.start + 4, (s.start + s.end) / 2, s.end - 1})
      if (at > 0 && at < size) cuts.insert(at);
  }
  ASSERT_GT(cuts.size(), 150u);
  qpwtest::TempDir dir;
  for (const uint32_t cut : cuts) {
    const Bytes bytes(b.w.data.begin(), b.w.data.begin() + cut);
    const std::string offset = "offset " + std::to_string(ExpectedOffset(b.spans, cut)) + " ";
    for (const uint16_t forced : {uint16_t{0}, uint16_t{1429}}) {
      for (const bool memory : {false, true}) {
        qpwhost::Error err;
        qpwhost::Document doc =
            memory ? qpwhost::Document::OpenMemory(bytes, "cut.wb2", {QPW_MODULE_FILE, forced}, err)
                   : qpwhost::Document::Open(dir.Write("cut.wb2", bytes), {QPW_MODULE_FILE, forced}, err);
        const std::string what = "cut at " + std::to_string(cut) + (forced ? ", type forced" : "") +
                                 (memory ? ", from memory" : "") + ": " + err.message;
        EXPECT_FALSE(doc.IsOpen()) << what;
        EXPECT_EQ(err.status, Status::Truncated) << what;
        EXPECT_EQ(qpwhost::ExitCodeOf(err.status), 11) << what;
        EXPECT_NE(err.message.find("is truncated: "), std::string::npos) << what;
        EXPECT_NE(err.message.find(offset), std::string::npos) << what << " (expected " << offset << ")";
      }
    }
  }
}

// A damaged length word in the middle sends the walk astray, but the file
// still ends on its end-of-file record and the records before it still
// chain up to it: damaged, not truncated.  Every record of the notebook
// that has eight records before the end-of-file record after it (the
// chain that tells damage from a cut) gets a length word one, seven or
// 65535 too long; a change the walk gets past another way may pass.
TEST(Truncation, ALengthWordDamagedInTheMiddleIsDamageNotACut) {
  const SpannedWriter b = RealShapedNotebook();
  int damaged = 0, cases = 0;
  ASSERT_GT(b.spans.size(), 9u);
  for (auto it = b.spans.begin() + 1; it != b.spans.end() - 9; ++it) {  // not the version record
    const Span& s = *it;
    if (s.end - s.start > 1000) continue;
    for (const uint16_t more : {1, 7, 0xFFFF}) {
      Bytes bytes = b.w.data;
      const uint16_t length = static_cast<uint16_t>((bytes[s.start + 2] | bytes[s.start + 3] << 8) + more);
      bytes[s.start + 2] = static_cast<uint8_t>(length);
      bytes[s.start + 3] = static_cast<uint8_t>(length >> 8);
      uint16_t type = 0;
      const qpwhost::Error e = qpwhost::CheckMemory(bytes, "bad.wb2", 0, type);
      ++cases;
      if (e.ok()) continue;
      EXPECT_EQ(e.status, Status::Damaged) << "record at " << s.start << " + " << more << ": " << e.message;
      EXPECT_EQ(qpwhost::ExitCodeOf(e.status), 14);
      EXPECT_NE(e.message.find("bad.wb2: is damaged: "), std::string::npos) << e.message;
      damaged += e.status == Status::Damaged;
    }
  }
  EXPECT_GT(cases, 60);
  EXPECT_GT(damaged, cases / 2);
}

struct WalkCase {
  const char* what;
  Bytes bytes;
  Status status;
  const char* words;
};

NotebookWriter& OneSheet(NotebookWriter& w) {
  return w.SheetStart(0).Extent({{0, 0}}).Integer(0, 0, 7).CellAreaEnd().EndOfFile();
}

// How the walk passes over the records that do not simply follow their
// length words, and where the stated lengths disagree with the file.
TEST(Truncation, RecordsTheWalkFollowsTheirOwnWay) {
  NotebookWriter short833;  // length word 10: only the 75-byte way reaches the end
  short833.Version().RecordStated(rec::kFixed75, 10, Bytes(75, 0));
  OneSheet(short833);
  NotebookWriter long833;  // what follows the head is no record, though the stated length would get past it
  long833.Version().Record(rec::kFixed75, Body().Zeros(75).U16(0xFFFF).U16(0x7FFF).Zeros(6));
  OneSheet(long833.Font(0).Font(1).Font(2).Font(3));
  NotebookWriter cut833 = long833;  // neither way: cut inside the container's head
  cut833.data.resize(6 + 4 + 40);
  NotebookWriter probed;  // the 802 after a long record lies one probe (65536 bytes) past its stated end
  probed.Version().SheetStart(0).RecordStated(rec::kLongRecord, 10, Body().Zeros(10 + 65536));
  probed.Record(rec::kLongRecordEnd, Body().U16(7)).Extent({{0, 0}}).Integer(0, 0, 7).CellAreaEnd().EndOfFile();
  NotebookWriter noEnd802;  // no 802 at any probe: the long record runs past the end
  noEnd802.Version().SheetStart(0).RecordStated(rec::kLongRecord, 10, Body().Zeros(70000));
  NotebookWriter chartEnd;  // a 799 with a body, walked by its length
  chartEnd.Version().GraphName("G").Record(rec::kEndOfChart, Body().Zeros(6)).Record(rec::kAfterObjects, {});
  OneSheet(chartEnd);
  NotebookWriter chartCut = chartEnd;  // ... so a cut in that body is found
  chartCut.data.resize(6 + 6 + 4 + 3);

  const WalkCase cases[] = {
      {"833 shorter than its head", short833.data, Status::Ok, ""},
      {"833 whose length word covers more than records", long833.data, Status::Damaged, "offset 85 "},
      {"833 cut in its head", cut833.data, Status::Truncated, "offset 6 "},
      {"907 with its 802 at the second probe", probed.data, Status::Ok, ""},
      {"907 with no 802", noEnd802.data, Status::Truncated, "offset 11 "},
      {"799 with a body", chartEnd.data, Status::Ok, ""},
      {"799 cut in its body", chartCut.data, Status::Truncated, "offset 12 "},
  };
  for (const WalkCase& c : cases) {
    uint16_t type = 0;
    const qpwhost::Error e = qpwhost::CheckMemory(c.bytes, "walk.wb2", 0, type);
    EXPECT_EQ(e.status, c.status) << c.what << ": " << e.message;
    EXPECT_NE(e.message.find(c.words), std::string::npos) << c.what << ": " << e.message;
  }
}

// One pass: the check reads each byte of a large notebook about once, also
// when every record 833 in it disagrees with its length word and every
// record 799 is followed by objects that are searched through.
TEST(Truncation, TheCheckReadsTheFileOnce) {
  NotebookWriter w;
  w.Version();
  const Bytes filler(4000, 0x11);
  while (w.Offset() < 24u << 20) {  // three times the host file's cache
    w.Record(0x0300, filler);
    w.RecordStated(rec::kFixed75, 60000, Bytes(75, 0));  // the stated length would land in the filler
    w.Record(rec::kEndOfChart, {}).RawBytes(filler).Record(rec::kAfterObjects, {});
  }
  OneSheet(w);
  qpwtest::TempDir dir;
  qpwhost::detail::BufferedFile f;
  ASSERT_TRUE(f.Open(dir.Write("big.wb2", w.data)));
  uint16_t type = 0;
  const qpwhost::Error e = qpwhost::detail::CheckContent(f, "big.wb2", 0, type);
  EXPECT_TRUE(e.ok()) << e.message;
  EXPECT_LE(f.BytesFetched(), w.data.size() + 2 * qpwhost::detail::BufferedFile::kBlockSize);
}

// ---- The guard inside the run ------------------------------------------------

Counter VisitOf(const Bytes& bytes, uint16_t forced, qpwhost::Error& err) {
  Counter c;
  qpwhost::Document doc = qpwhost::Document::OpenMemory(bytes, "book.wb2", {QPW_MODULE_FILE, forced}, err);
  if (doc.IsOpen()) err = doc.Visit(c);
  return c;
}

// Records that all fit and an end-of-file record, but the last sheet's
// cells are not closed by their record 203: they were cut off and the file
// closed after them.  The module reads to the end of the data.
TEST(Truncation, CellsThatRunToTheEndOfTheDataFailTheirSheet) {
  NotebookWriter w;
  w.Version().SheetStart(0).Extent({{0, 1}}).Integer(0, 0, 1).Integer(0, 1, 2).CellAreaEnd();
  const uint32_t second = w.Offset();
  w.SheetStart(1).Extent({{1, 2}}).Integer(0, 0, 3, 0, 1).Integer(1, 0, 4, 0, 1).EndOfFile();
  uint16_t type = 0;
  ASSERT_TRUE(qpwhost::CheckMemory(w.data, "book.wb2", 0, type).ok());
  for (const uint16_t forced : {uint16_t{0}, uint16_t{1429}}) {
    qpwhost::Error err;
    const Counter c = VisitOf(w.data, forced, err);
    EXPECT_EQ(err.status, Status::Truncated) << err.message;
    EXPECT_NE(err.message.find("is truncated: the cells of section 2 (a sheet, from offset " +
                               std::to_string(second + 5 + 10) + ")"),
              std::string::npos)
        << err.message;
    EXPECT_EQ(c.sheets, 1);  // the first sheet went out whole; nothing of the cut one
  }
  // Asked for on its own, the cut sheet fails the same way.
  qpwhost::Error err;
  qpwhost::Document doc = qpwhost::Document::OpenMemory(w.data, "book.wb2", {QPW_MODULE_FILE, 0}, err);
  ASSERT_TRUE(doc.IsOpen()) << err.message;
  Counter c;
  EXPECT_EQ(doc.VisitSheet(1, c).status, Status::Truncated);
  EXPECT_EQ(c.sheets, 0);
}

// Reaching the end of the data is no cut where the module reads there for
// other reasons: the sheet end finding no record after the last sheet, a
// style number past the style records, a sheet without cells at the end.
TEST(Truncation, ReadsThatReachTheEndForOtherReasonsAreNoCut) {
  NotebookWriter lastRecordAfterSheet;
  lastRecordAfterSheet.Version().Style(0, 0, 0).SheetStart(0).Extent({{0, 0}}).Integer(0, 0, 7, 4000);
  lastRecordAfterSheet.CellAreaEnd().EndOfFile();
  NotebookWriter emptySheetLast;
  emptySheetLast.Version().SheetStart(0).Extent({}).CellAreaEnd().EndOfFile();
  for (const Bytes& bytes : {lastRecordAfterSheet.data, emptySheetLast.data}) {
    qpwhost::Error err;
    const Counter c = VisitOf(bytes, 0, err);
    EXPECT_TRUE(err.ok()) << err.message;
    EXPECT_EQ(c.sheets, 1);
  }
}

}  // namespace
