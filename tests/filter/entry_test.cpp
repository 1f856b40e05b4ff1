// Entry table, information answers, routine slots, block copies and the
// dispatch frames, through the module loaded as a host loads it.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "filter/vwproc.h"
#include "recording_host.h"

namespace {

using qpwtest::ModuleApi;
using qpwtest::RecordingHost;

const ModuleApi& Api() { return ModuleApi::Default(); }

// The date and time answers are checked character by character: <regex>
// built with sanitizers at -O1 draws a false -Wmaybe-uninitialized from g++ 12.
bool Digits(const std::string& s, size_t at, size_t n) {
  // A range that runs past the end of the string fails on the bounds test before the character is
  // read, so callers may pass positions the string does not have.
  for (size_t i = at; i < at + n; ++i)
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
  return true;
}

// "Mmm dd yyyy", the day padded with a space.
bool IsBuildDate(const std::string& s) {
  static const std::set<std::string> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The length test comes first because the indexing behind it relies on eleven characters. A day
  // of 7 must stand as a space at 4 and the digit at 5; a day of 12 has its 1 at 4.
  return s.size() == 11 && months.count(s.substr(0, 3)) == 1 && s[3] == ' ' &&
         std::string(" 123").find(s[4]) != std::string::npos && Digits(s, 5, 1) && s[6] == ' ' && Digits(s, 7, 4);
}

// "hh:mm:ss" on a 24-hour clock.
bool IsBuildTime(const std::string& s) {
  // The digit tests must stand before stoi, which would throw on text without a number. The hour
  // needs both digits for its limit, since 19 and 23 pass but 24 does not; for minutes and seconds
  // the tens digit below 6 is enough.
  return s.size() == 8 && Digits(s, 0, 2) && s[2] == ':' && Digits(s, 3, 2) && s[5] == ':' && Digits(s, 6, 2) &&
         std::stoi(s.substr(0, 2)) < 24 && s[3] < '6' && s[6] < '6';
}

TEST(EntryTable, SlotEighteenOnlyAboveLevelEighteen) {
  // The address serves as a fill value that the module's own routines do not share; it is compared
  // and not called.
  const VwRoutine marker = reinterpret_cast<VwRoutine>(&std::puts);
  VwRoutine table[VW_RTN_COUNT];
  auto getRtns = reinterpret_cast<VwGetRtnsFn>(dlsym(Api().Handle, "VwGetRtns"));
  ASSERT_NE(getRtns, nullptr);
  for (int level : {18, 19}) {
    // Refilled for each level, so that what one pass wrote cannot pass for the work of the next.
    for (VwRoutine& r : table) r = marker;
    getRtns(table, static_cast<uint16_t>(level));
    for (int i = 0; i < 18; ++i) EXPECT_NE(table[i], marker) << i;
    if (level == 18)
      EXPECT_EQ(table[18], marker);
    else
      EXPECT_EQ(table[18], reinterpret_cast<VwRoutine>(dlsym(Api().Handle, "VwDoSpecial")));
  }
  // The table still holds the answer for level 19 here. Comparing with the exported symbols ties a
  // slot number to a particular routine, which the test against the marker alone does not.
  EXPECT_EQ(table[VW_RTN_STREAMOPEN], reinterpret_cast<VwRoutine>(dlsym(Api().Handle, "VwStreamOpen")));
  EXPECT_EQ(table[VW_RTN_SETSORTN], reinterpret_cast<VwRoutine>(dlsym(Api().Handle, "VwSetSoRtn")));
  EXPECT_EQ(table[VW_RTN_STREAMREADRECORD],
            reinterpret_cast<VwRoutine>(dlsym(Api().Handle, "VwStreamReadRecord")));
}

TEST(EntryTable, InformationAnswers) {
  auto info = Api().Get<VwGetInfoFn>(VW_RTN_GETINFO);
  struct Case {
    uint16_t id;
    uint16_t word;
  };
  for (const Case c : {Case{1, 32}, Case{2, 10424}, Case{3, 63}, Case{4, 400}, Case{5, 440}, Case{6, 2},
                       Case{10, 0}, Case{11, 2864}}) {
    // The start value differs from all the expected words, so an answer left unwritten fails even
    // for id 10, whose word is 0.
    uint16_t answer = 0xBEEF;
    EXPECT_EQ(info(&answer, c.id), 1) << c.id;
    EXPECT_EQ(answer, c.word) << c.id;
  }
  // Id 7 writes two 16-bit words and id 12 below a 32-bit one, so the caller's buffer has to match
  // the id.
  uint16_t ids[2] = {};
  EXPECT_EQ(info(ids, 7), 1);
  EXPECT_EQ(ids[0], 1420);
  EXPECT_EQ(ids[1], 1429);
  uint32_t magic = 0;
  EXPECT_EQ(info(&magic, 12), 1);
  EXPECT_EQ(magic, 0x12345678u);

  char date[16];
  // The filler shows where writing stops: eleven characters and the terminator take bytes 0 to 11,
  // and byte 12 must still be 'x'.
  std::memset(date, 'x', sizeof date);
  EXPECT_EQ(info(date, 8), 1);
  EXPECT_EQ(date[11], 0);
  EXPECT_EQ(date[12], 'x');
  EXPECT_TRUE(IsBuildDate(date)) << date;
  char time[12];
  std::memset(time, 'x', sizeof time);
  EXPECT_EQ(info(time, 9), 1);
  EXPECT_EQ(time[8], 0);
  EXPECT_EQ(time[9], 'x');
  EXPECT_TRUE(IsBuildTime(time)) << time;

  // The ids just below and just above the answered range, and the largest possible one, return 0
  // and leave the buffer alone.
  for (uint16_t id : {0, 13, 0xFFFF}) {
    uint32_t untouched = 0xA5A5A5A5u;
    EXPECT_EQ(info(&untouched, id), 0) << id;
    EXPECT_EQ(untouched, 0xA5A5A5A5u);
  }
}

VwRoutine* Slots(VwProc* p) {
  // The slots are reached by byte offset inside the record. They count from 0 while routine
  // indices count from 1, hence SO_BREAK - 1 in the test below.
  return reinterpret_cast<VwRoutine*>(reinterpret_cast<uint8_t*>(p) + VW_SORTN_OFFSET);
}

// The two return different values, so their bodies differ and a linker that folds identical
// functions cannot give them one address.
uint16_t Marker1() { return 11; }
uint16_t Marker2() { return 22; }

TEST(RoutineSlots, LocalUpResetsEverySlotToTheNoOp) {
  RecordingHost host;
  host.Load({});  // installs the host's routines
  VwRoutine* slots = Slots(host.Proc);
  // Proves that a host routine is installed beforehand; otherwise the equality of all slots after
  // the call would show nothing.
  EXPECT_NE(slots[SO_BREAK - 1], slots[0]);
  StreamBuffer* second = nullptr;
  Api().Get<VwLocalUpFn>(VW_RTN_LOCALUP)(&host.File.Base, &second, host.Proc);
  ASSERT_NE(second, nullptr);
  for (int i = 0; i < SO_ROUTINE_COUNT; ++i) {
    ASSERT_EQ(slots[i], slots[0]) << i;
  }
  EXPECT_EQ(reinterpret_cast<uint16_t (*)()>(slots[0])(), 0);
  HostFile* f = nullptr;
  // Closing the second stream hands back the same host file that was given when it was opened.
  Api().Get<VwLocalDownFn>(VW_RTN_LOCALDOWN)(second, &f);
  EXPECT_EQ(f, &host.File.Base);
}

TEST(RoutineSlots, IndexToSlotOrderAndRejectedIndices) {
  RecordingHost host;
  host.Load({});
  VwRoutine* slots = Slots(host.Proc);
  auto set = Api().Get<VwSetSoRtnFn>(VW_RTN_SETSORTN);
  // Has to be read before the loop, whose first case overwrites slot 0.
  const VwRoutine noop = slots[0];
  const VwRoutine m1 = reinterpret_cast<VwRoutine>(&Marker1);
  const VwRoutine m2 = reinterpret_cast<VwRoutine>(&Marker2);

  struct Case {
    int16_t index;
    int slot;
  };
  // An index normally goes to the slot one below it. Index 14 is the exception: it lands in slot
  // 15, behind 15 and 16, which move down to 13 and 14, and from 17 on the plain rule holds again.
  for (const Case c : {Case{1, 0}, Case{13, 12}, Case{14, 15}, Case{15, 13}, Case{16, 14}, Case{17, 16},
                       Case{64, 63}}) {
    set(c.index, m1, host.Proc);
    EXPECT_EQ(slots[c.slot], m1) << c.index;
  }
  set(14, nullptr, host.Proc);
  // The loop left the marker in slot 15, so finding the no-op there shows that a null routine
  // restores it.
  EXPECT_EQ(slots[15], noop);

  VwRoutine before[SO_ROUTINE_COUNT];
  std::memcpy(before, slots, sizeof before);
  // These lie on both sides of the accepted range 1 to 64. The second marker is in no slot yet, so
  // a stray write into the table would change the comparison.
  for (int16_t bad : {0, 65, -1, 32767}) set(bad, m2, host.Proc);
  EXPECT_EQ(std::memcmp(before, slots, sizeof before), 0);
}

TEST(BlockCopies, SaveAndSectionBlocksCopyExactlyTheirBytes) {
  VwProc* a = Api().Get<VwAllocProcFn>(VW_RTN_ALLOCPROC)();
  VwProc* b = Api().Get<VwAllocProcFn>(VW_RTN_ALLOCPROC)();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  auto* raw = reinterpret_cast<uint8_t*>(a);
  // The step of 13 is odd, so the pattern repeats only after 256 bytes and a copy from a slightly
  // wrong offset shows. The 8 bytes beyond both blocks are filled too, as bait for a copy that
  // runs too far.
  for (size_t i = 0; i < VW_SAVEDATA_SIZE + VW_SECTIONDATA_SIZE + 8; ++i) raw[i] = static_cast<uint8_t>(i * 13 + 1);

  uint8_t save[VW_SAVEDATA_SIZE + 4];
  std::memset(save, 0xEE, sizeof save);
  Api().Get<VwGetDataFn>(VW_RTN_GETDATA)(save, a);
  EXPECT_EQ(std::memcmp(save, raw, VW_SAVEDATA_SIZE), 0);
  EXPECT_EQ(save[VW_SAVEDATA_SIZE], 0xEE);

  static uint8_t section[VW_SECTIONDATA_SIZE + 4];
  std::memset(section, 0xEE, sizeof section);
  Api().Get<VwGetDataFn>(VW_RTN_GETSECTIONDATA)(section, a);
  // The section block begins directly behind the save block in the record.
  EXPECT_EQ(std::memcmp(section, raw + VW_SAVEDATA_SIZE, VW_SECTIONDATA_SIZE), 0);
  EXPECT_EQ(section[VW_SECTIONDATA_SIZE], 0xEE);

  Api().Get<VwSetDataFn>(VW_RTN_SETDATA)(save, b);
  Api().Get<VwSetDataFn>(VW_RTN_SETSECTIONDATA)(section, b);
  const auto* rb = reinterpret_cast<const uint8_t*>(b);
  EXPECT_EQ(std::memcmp(rb, raw, VW_SAVEDATA_SIZE + VW_SECTIONDATA_SIZE), 0);
  // The second record started zero-filled, so a nonzero byte here could come only from a copy that
  // was too long.
  for (size_t i = VW_SAVEDATA_SIZE + VW_SECTIONDATA_SIZE; i < VW_SAVEDATA_SIZE + VW_SECTIONDATA_SIZE + 8; ++i)
    EXPECT_EQ(rb[i], 0) << i;  // nothing past the section block

  Api().Get<VwFreeProcFn>(VW_RTN_FREEPROC)(a);
  Api().Get<VwFreeProcFn>(VW_RTN_FREEPROC)(b);
  // Freeing a null record must be accepted; the test passes this point simply by returning.
  Api().Get<VwFreeProcFn>(VW_RTN_FREEPROC)(nullptr);
}

TEST(BlockCopies, AllocatedRecordIsZeroFilled) {
  VwProc* p = Api().Get<VwAllocProcFn>(VW_RTN_ALLOCPROC)();
  const auto* raw = reinterpret_cast<const uint8_t*>(p);
  size_t nonzero = 0;
  for (size_t i = 0; i < sizeof(VwProc); ++i) nonzero += raw[i] != 0;
  EXPECT_EQ(nonzero, 0u);
  Api().Get<VwFreeProcFn>(VW_RTN_FREEPROC)(p);
}

// Puts a document into a chosen section state, as a host restoring blocks would.
void SetBlocks(RecordingHost& host, const VwSaveData& save, uint16_t kind) {
  static uint8_t section[VW_SECTIONDATA_SIZE];
  // The buffer is static and keeps the bytes of the previous call, so it is cleared each time.
  std::memset(section, 0, sizeof section);
  // The section kind occupies the first two bytes of the section block, in the machine's byte
  // order.
  std::memcpy(section, &kind, 2);
  host.Api.Get<VwSetDataFn>(VW_RTN_SETSECTIONDATA)(section, host.Proc);
  host.Api.Get<VwSetDataFn>(VW_RTN_SETDATA)(&save, host.Proc);
}

TEST(Dispatch, DrawnChartSectionSendsItsClosingBreakAtOnce) {
  struct Case {
    int16_t graphCount, graphsStarted;
    uint32_t code;
  };
  // With 1 of 1 graphs started nothing follows, so the break closes the last section; with 1 of 3
  // started more sections are to come.
  for (const Case c : {Case{1, 1, BREAK_LAST_SECTION}, Case{3, 1, BREAK_SECTION}}) {
    RecordingHost host;
    host.Load({});
    VwSaveData save{};
    save.ChartDrawn = 1;
    save.GraphCount = c.graphCount;
    save.GraphsStarted = c.graphsStarted;
    SetBlocks(host, save, SECTION_CHART);
    EXPECT_EQ(host.Read(), 0);
    ASSERT_EQ(host.Calls.size(), 1u);
    EXPECT_EQ(host.Calls[0].Index, SO_BREAK);
    EXPECT_EQ(host.Calls[0].Args, (std::vector<uint32_t>{c.code, 0}));
    EXPECT_EQ(host.UserWordErrors, 0);
  }
}

TEST(Dispatch, ColumnRangeBackwardsEndsTheDocumentWithoutCells) {
  RecordingHost host;
  host.Load({});
  VwSaveData save{};
  save.RowCount = 5;
  save.LastCol = 9;
  SetBlocks(host, save, SECTION_SHEET);
  // The low half is the first column and the high half the last, so this asks for 7 to 3. Both lie
  // within the sheet's last column 9, which leaves the order as the reason for sending no cells.
  host.QueryAnswer = (3u << 16) | 7u;
  EXPECT_EQ(host.Read(), 0);
  ASSERT_EQ(host.Calls.size(), 2u);
  EXPECT_EQ(host.Calls[0].Index, SO_QUERY);
  EXPECT_EQ(host.Calls[0].Args[0], 1u);
  EXPECT_EQ(host.Calls[1].Index, SO_BREAK);
  EXPECT_EQ(host.Calls[1].Args[0], BREAK_LAST_SECTION);
  EXPECT_EQ(host.UserWordErrors, 0);
}

TEST(Dispatch, ColumnRequestsAreClampedTo255) {
  RecordingHost host(qpwtest::ModuleApi::Linked());  // to look at the request fields
  host.Load({});
  VwSaveData save{};
  save.RowCount = 1;
  save.LastCol = 255;
  SetBlocks(host, save, SECTION_SHEET);
  // Both halves exceed 255. Cutting them to 8 bits would give 44 and 232, so the checks for 255
  // tell clamping from truncation.
  host.QueryAnswer = (1000u << 16) | 300u;
  host.BreakAnswer = [](uint16_t) { return uint16_t{1}; };
  host.Read();
  EXPECT_EQ(host.Proc->Doc.Sheet.ReqFirstCol, 255);
  EXPECT_EQ(host.Proc->Doc.Sheet.ReqLastCol, 255);
  EXPECT_EQ(host.Proc->Doc.Sheet.DeliverLastCol, 255);
}

TEST(Exports, DynamicSymbolTableHoldsExactlyTheTwentyEntryPoints) {
  const std::string cmd = std::string("nm -D --defined-only ") + QPW_MODULE_FILE;
  FILE* pipe = popen(cmd.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> names;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string l(line);
    while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
    // The name is the last field of an nm line; a symbol version, which follows an '@', is cut off
    // below.
    const size_t space = l.rfind(' ');
    std::string name = space == std::string::npos ? l : l.substr(space + 1);
    const size_t at = name.find('@');
    if (at != std::string::npos) name.resize(at);
    if (!name.empty()) names.insert(name);
  }
  // A missing or failing nm shows up here as a nonzero status, before the name sets are compared.
  ASSERT_EQ(pclose(pipe), 0);
  const std::set<std::string> expected = {
      "VwGetRtns",     "VwGetInfo",        "VwAllocProc",      "VwFreeProc",      "VwLocalUp",
      "VwLocalDown",   "VwSetSoRtn",       "VwSetUser",        "VwGetData",       "VwSetData",
      "VwGetSectionData", "VwSetSectionData", "VwStreamOpen",  "VwStreamSection", "VwStreamRead",
      "VwStreamTell",  "VwStreamSeek",     "VwStreamClose",    "VwStreamReadRecord", "VwDoSpecial"};
  // Comparing whole sets catches both a lost entry point and an extra symbol that leaked out of
  // the module.
  EXPECT_EQ(names, expected);
}

}  // namespace
