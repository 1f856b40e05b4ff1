// The style lookup keeps what it read from each style record.  Cells must
// come out byte for byte as when every lookup goes to the record: the
// reference run empties the cache after every cell (from the break
// routine), so each of its lookups reads the file.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "filter/vwproc.h"
#include "notebook/style.h"
#include "recording_host.h"
#include "stream/stream.h"

namespace {

using qpwtest::Bytes;
using qpwtest::Call;
using qpwtest::ModuleApi;
using qpwtest::NotebookWriter;
using qpwtest::RecordingHost;

constexpr uint16_t kStyles = 70;  // more than the cache holds: slots are shared

// Styles of every format class and code, alignment and font; cells that use
// them in an order that revisits and collides, a style number past the last
// style record, labels whose prefix byte 0 brings in style 1.
Bytes Notebook(int styleBody, uint8_t salt) {
  NotebookWriter w;
  w.Version().Font(1).Font(2).Font(4).Font(8 | 1).Font(0x20);
  w.CustomFormat(1, "Tdd.mm.yy").CustomFormat(3, "Thh:mm:ss AMPM");
  for (uint16_t k = 0; k < kStyles; ++k) {
    const auto format = static_cast<uint8_t>(((k * 5 + salt) % 8) << 4 | ((k + salt) % 16));
    w.Style(format, static_cast<uint8_t>((k + salt) % 8), static_cast<uint8_t>((k * 3 + salt) % 7), styleBody);
  }
  w.SheetStart(0).Extent({{3, 39}});
  for (uint8_t c = 0; c <= 3; ++c) {
    for (uint16_t r = 0; r <= 39; ++r) {
      // Style numbers 0..kStyles+2: the last two name no style record.
      const auto style = static_cast<uint16_t>((r * 7 + c * 13) % (kStyles + 3));
      switch ((c + r) % 4) {
        case 0: w.Number(c, r, 3.25 + r, style); break;
        case 1: w.Integer(c, r, static_cast<int16_t>(r), style); break;
        case 2: w.Label(c, r, std::string("t").append(std::to_string(r)), r % 5 == 0 ? '\0' : '^', style); break;
        default: w.Formula(c, r, 1.5, style); break;
      }
    }
  }
  w.CellAreaEnd();
  return w.EndOfFile().data;
}

// The cells and texts delivered, with their record bytes.
std::vector<Call> Delivered(const RecordingHost& host) {
  std::vector<Call> out;
  for (const Call& c : host.Calls)
    if (c.Index == SO_CELLDATA || c.Index == SO_CELLTEXT) out.push_back(c);
  return out;
}

void ExpectSame(const std::vector<Call>& a, const std::vector<Call>& b, const std::string& what) {
  ASSERT_EQ(a.size(), b.size()) << what;
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].Index, b[i].Index) << what << " call " << i;
    EXPECT_EQ(a[i].Data, b[i].Data) << what << " call " << i;
    EXPECT_EQ(a[i].Text, b[i].Text) << what << " call " << i;
  }
}

struct Delivery {
  std::vector<Call> Cells;
  uint32_t Reads;
};

Delivery Deliver(const Bytes& notebook, uint16_t type, bool forgetEachCell) {
  RecordingHost host(ModuleApi::Linked());
  host.Load(notebook);
  host.File.MaxChunk = 0;
  EXPECT_EQ(host.Open(type), VW_OK);
  VwProc* proc = host.Proc;
  host.BreakAnswer = [proc, forgetEachCell](uint16_t code) -> uint16_t {
    if (code != BREAK_CELL) return 1;
    if (forgetEachCell) ClearStyleCache(proc->Styles);
    return 0;
  };
  EXPECT_TRUE(host.DriveAll(1000));
  return {Delivered(host), host.File.Reads};
}

TEST(StyleCache, CellsAreTheSameAsWhenEveryLookupReadsTheRecord) {
  struct Case {
    const char* what;
    uint16_t type;
    int styleBody;
  };
  for (const Case c : {Case{"type 1429", VW_FILETYPE_QPW6, 12}, Case{"type 1420", VW_FILETYPE_QPW, 8},
                       Case{"type 1420, 12-byte bodies", VW_FILETYPE_QPW, 12}}) {
    for (uint8_t salt : {0, 3}) {
      const Bytes notebook = Notebook(c.styleBody, salt);
      const Delivery cached = Deliver(notebook, c.type, false);
      const Delivery reference = Deliver(notebook, c.type, true);
      ASSERT_EQ(cached.Cells.size(), 160u) << c.what;
      ExpectSame(cached.Cells, reference.Cells, c.what + std::string(" salt ") + std::to_string(salt));
      // The point of it: styled cells no longer take the stream to the front.
      EXPECT_LT(cached.Reads, reference.Reads) << c.what;
    }
  }
}

// A second open of the same working record over another notebook must not
// see the styles of the first.
TEST(StyleCache, EveryOpenStartsAfresh) {
  const Bytes first = Notebook(12, 0);
  const Bytes second = Notebook(12, 5);
  const Delivery expected = Deliver(second, VW_FILETYPE_QPW6, true);

  RecordingHost host(ModuleApi::Linked());
  host.Load(first);
  ASSERT_EQ(host.Open(), VW_OK);
  ASSERT_TRUE(host.DriveAll(1000));
  // Same working record and stream, other bytes: empty the window so that
  // the next open reads the new file from its start.
  host.File.Data = second;
  StreamSeek(host.Stream, 0x7FFFFFFFu, kSeekSet);
  StreamSeek(host.Stream, 0, kSeekSet);
  host.ClearCalls();
  ASSERT_EQ(host.Open(), VW_OK);
  ASSERT_TRUE(host.DriveAll(1000));
  ExpectSame(Delivered(host), expected.Cells, "second open");
}

}  // namespace
