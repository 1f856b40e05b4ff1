// Custom number formats: the format texts a notebook holds and the display
// type, precision and flags the parser makes of them.
#include <gtest/gtest.h>

#include <string>

#include "filter/vwproc.h"
#include "recording_host.h"

namespace {

using qpwtest::Body;
using qpwtest::ModuleApi;
using qpwtest::NotebookWriter;
using qpwtest::RecordingHost;

// Packed field order: the 1-based position of each field group.
constexpr uint16_t Order(int weekday, int month, int day, int year, int hour) {
  return static_cast<uint16_t>(weekday | month << 3 | day << 6 | year << 9 | hour << 12);
}

struct Parsed {
  uint16_t status;
  uint16_t count;
  NumFormat format;
};

Parsed ParseAll(const std::vector<std::string>& texts) {
  NotebookWriter w;
  w.Version();
  for (size_t i = 0; i < texts.size(); ++i) w.CustomFormat(static_cast<uint16_t>(100 + i), texts[i]);
  w.SheetStart(0).Extent({{0, 0}}).CellAreaEnd();
  RecordingHost host(ModuleApi::Linked());
  host.Load(w.data);
  Parsed p{host.Open(), host.Proc->Doc.Notebook.NumFormatCount, host.Proc->Doc.Notebook.NumFormats[0]};
  return p;
}

NumFormat Parse(const std::string& text) {
  const Parsed p = ParseAll({text});
  EXPECT_EQ(p.status, VW_OK) << text;
  EXPECT_EQ(p.count, 1) << text;
  EXPECT_EQ(p.format.FormatId, 100) << text;
  return p.format;
}

TEST(CustomFormat, KnownTexts) {
  struct Case {
    const char* text;
    uint16_t type;
    uint16_t precision;
    uint32_t flags;
  };
  const Case cases[] = {
      {"N$,0.00", 1, 2, 0x8},
      {"N0.000%", 2, 3, 0},
      {"N0.00E+00", 3, 2, 0},
      {"N0;(0)", 0, 0, 0},
      {"Tmm/dd/yy", 5, Order(0, 1, 2, 3, 0), 0x200000 + 0x10000 + 0x4000 + 0x100},
      {"Tdd-mon-yyyy", 5, Order(0, 2, 1, 3, 0), 0x200000 + 0x8000 + 0x2000 + 0x800},
      {"Tdd.mm.yy", 5, Order(0, 2, 1, 3, 0), 0x200000 + 0x10000 + 0x4000 + 0x400 + 0x100},
      {"Thh:mm:ss AMPM", 5, Order(0, 0, 0, 0, 1), 0x80000 + 0x40000},
      {"Thh:mi", 5, Order(0, 0, 0, 0, 1), 0x20000},
      {"Tweekday, month d, yyyy", 5, Order(1, 2, 3, 4, 0), 0x400000 + 0x200000 + 0x8000 + 0x1000 + 0x800},
      {"Twday dd", 5, Order(1, 0, 2, 0, 0), 0x800000 + 0x200000 + 0x800},
  };
  for (const Case& c : cases) {
    const NumFormat f = Parse(c.text);
    EXPECT_EQ(f.DisplayType, c.type) << c.text;
    EXPECT_EQ(f.Precision, c.precision) << c.text;
    EXPECT_EQ(f.DisplayFlags, c.flags) << c.text;
  }
}

TEST(CustomFormat, ModesDecideWhatLettersMean) {
  struct Case {
    const char* text;
    uint16_t type;
    uint16_t precision;
    uint32_t flags;
  };
  const Case cases[] = {
      {"$%,E0N0.0", 0, 1, 0},                              // before N nothing counts
      {"TAMPM hh:mm", 5, Order(0, 0, 0, 0, 1), 0x20000},   // marker before minutes: not set
      {"Thh:mm AMPM", 5, Order(0, 0, 0, 0, 1), 0x20000 + 0x80000},
      {"Thh:mm AM/PM", 5, Order(0, 0, 0, 0, 1), 0x20000},  // A, M, /, P, M is no marker
      {"Tmm hh", 5, Order(0, 1, 0, 0, 2), 0x4000 + 0x100}, // m pair before h: month
      {"Thh mm", 5, Order(0, 0, 0, 0, 1), 0x20000},        // after h: minutes
      {"Tm/d", 5, Order(0, 1, 2, 0, 0), 0x100 + 0x4000 + 0x200000},
      {"Thh m", 5, Order(0, 0, 0, 0, 1), 0x20000},
      {"Tmonth", 5, Order(0, 1, 0, 0, 0), 0x1000 + 0x800},
      {"Tmo", 5, Order(0, 1, 0, 0, 0), 0x4000 + 0x100},
      {"T'dd'mm\"yy", 5, Order(0, 1, 0, 0, 0), 0x4000 + 0x100},  // quoted text passed over
      {"T\"unclosed dd", 5, 0, 0},
      {"N0.00;T dd", 0, 2, 0},                             // after ; nothing is used
  };
  for (const Case& c : cases) {
    const NumFormat f = Parse(c.text);
    EXPECT_EQ(f.DisplayType, c.type) << c.text;
    EXPECT_EQ(f.Precision, c.precision) << c.text;
    EXPECT_EQ(f.DisplayFlags, c.flags) << c.text;
  }
}

TEST(CustomFormat, SixthFieldSharesTheFifthPosition) {
  // weekday 1 (its word runs to the first y), year 2, day 3, month 4,
  // hour 5, then a second day at 5.
  const NumFormat f = Parse("Twe yy dd mm hh dd");
  EXPECT_EQ(f.Precision, Order(1, 4, 3 | 5, 2, 5));
}

TEST(CustomFormat, TextEndingInsideAConstructStopsAtItsNul) {
  // The A construct looks two characters ahead; the record after the format
  // must still be read as a record.
  const Parsed p = ParseAll({"TA", "N0.0"});
  EXPECT_EQ(p.status, VW_OK);
  EXPECT_EQ(p.count, 2);
}

TEST(CustomFormat, SeventeenthFormatIsPassedOverWhole) {
  std::vector<std::string> texts(17, "N0.00");
  texts[16] = "N0.0000 and a longer text";
  NotebookWriter w;
  w.Version();
  for (size_t i = 0; i < texts.size(); ++i) w.CustomFormat(static_cast<uint16_t>(i), texts[i]);
  w.Font(0x02);
  w.SheetStart(0).Extent({{0, 0}}).CellAreaEnd();
  RecordingHost host(ModuleApi::Linked());
  host.Load(w.data);
  EXPECT_EQ(host.Open(), VW_OK);
  EXPECT_EQ(host.Proc->Doc.Notebook.NumFormatCount, 16);
  EXPECT_EQ(host.Proc->Doc.Notebook.NumFormats[15].FormatId, 15);
  EXPECT_EQ(host.Proc->Doc.Notebook.FontCount, 1);  // the scan went on after it
}

TEST(CustomFormat, FieldOrderTableValues) {
  RecordingHost host(ModuleApi::Linked());
  host.Load(NotebookWriter().Version().data);
  host.Open();
  const uint16_t expected[25] = {1,    2,    3,    4,     5,     8,     16,   24,   32,
                                 40,   64,   128,  192,   256,   320,   512,  1024, 1536,
                                 2048, 2560, 4096, 8192,  12288, 16384, 20480};
  for (int i = 0; i < 25; ++i) EXPECT_EQ(host.Proc->Doc.Notebook.FieldOrderTable[i], expected[i]) << i;
}

}  // namespace
