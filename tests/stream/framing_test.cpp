// The framing steps: the search for the record 804 after a record 799's
// objects, the probe for the record 802 after a record 907, and which
// records each region frames its own way.
#include "stream/framing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Bytes held in memory as the byte source of the steps.
struct MemorySource {
  const Bytes& b;
  uint64_t pos = 0;
  int16_t Byte() { return pos < b.size() ? b[pos++] : int16_t{-1}; }
  bool Skip(uint32_t n) {
    pos += static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(n)));
    return true;
  }
};

TEST(Framing, TheSearchForRecord804) {
  struct Case {
    const char* what;
    Bytes bytes;
    int64_t end;  // where the search leaves the source, -1 when the data ends first
  };
  const Case cases[] = {
      {"804 of length 0 at once", {0x24, 0x03, 0x00, 0x00, 0xAA}, 4},
      {"of length 16, after other bytes", {0x01, 0x24, 0x03, 0x10, 0x00}, 21},
      {"of length 32", {0x24, 0x03, 0x20, 0x00}, 36},
      {"a 0x24 in the second place starts no pair", {0x24, 0x24, 0x03, 0x00, 0x00}, -1},
      {"... but one after it does", {0x24, 0x24, 0x00, 0x24, 0x03, 0x00, 0x00}, 7},
      {"length 48 is no 804's: the search goes on", {0x24, 0x03, 0x30, 0x00, 0x24, 0x03, 0x00, 0x00}, 8},
      {"length 8 neither", {0x24, 0x03, 0x08, 0x00}, -1},
      {"a length word cut by the end", {0x24, 0x03, 0x00}, -1},
      {"no pair", {0x03, 0x24, 0x00, 0x11}, -1},
      {"nothing", {}, -1},
  };
  for (const Case& c : cases) {
    MemorySource src{c.bytes};
    const bool found = SkipToAfterObjects(src);
    EXPECT_EQ(found ? static_cast<int64_t>(src.pos) : -1, c.end) << c.what;
  }
}

// The one-pass form gives what the search gives from every start, on bytes
// thick with 0x24 and 0x03.
TEST(Framing, TheSearchFromEveryStartAtOnceAgreesWithTheSearch) {
  std::mt19937 rng(7);
  const uint8_t alphabet[] = {0x24, 0x03, 0x00, 0x10, 0x20, 0x30, 0x55};
  for (int round = 0; round < 50; ++round) {
    Bytes b(1 + rng() % 300);
    for (uint8_t& x : b) x = alphabet[rng() % sizeof alphabet];
    std::vector<uint32_t> ends(b.size());
    ObjectsEndsFrom(b.data(), static_cast<uint32_t>(b.size()), ends.data());
    for (uint32_t p = 0; p < b.size(); ++p) {
      MemorySource src{b, p};
      const bool found = SkipToAfterObjects(src);
      ASSERT_EQ(ends[p], found ? static_cast<uint32_t>(src.pos) : kNoObjectsEnd) << "round " << round << ", start " << p;
    }
  }
}

TEST(Framing, TheProbeForRecord802) {
  Bytes b(3 * kLongRecordProbeDistance, 0x11);
  b[kLongRecordProbeDistance * 2] = 0x22;  // record 802 at the third probe
  b[kLongRecordProbeDistance * 2 + 1] = 0x03;
  MemorySource src{b};
  ASSERT_TRUE(ProbeLongRecordEnd(src));
  EXPECT_EQ(src.pos, 2 * kLongRecordProbeDistance);
  b[kLongRecordProbeDistance * 2] = 0x23;  // none: the probe runs past the end
  MemorySource none{b};
  EXPECT_FALSE(ProbeLongRecordEnd(none));
}

TEST(Framing, EachRegionFramesItsOwnRecords) {
  EXPECT_EQ(FrameStepOf(kRecFixed75, FrameRegion::Front), FrameStep::Fixed75);
  EXPECT_EQ(FrameStepOf(kRecEndOfChart, FrameRegion::Front), FrameStep::ObjectsSearch);
  EXPECT_EQ(FrameStepOf(kRecLongRecord, FrameRegion::Front), FrameStep::ByLength);
  EXPECT_EQ(FrameStepOf(kRecLongRecord, FrameRegion::SheetHeader), FrameStep::LongRecordProbe);
  // After a sheet's header the sheet scans pass every record by its length.
  for (const uint16_t type : {kRecFixed75, kRecEndOfChart, kRecLongRecord})
    EXPECT_EQ(FrameStepOf(type, FrameRegion::SheetBody), FrameStep::ByLength) << type;

  FrameRegion r = FrameRegion::Front;
  r = FrameRegionAfter(kRecExtent, r);
  EXPECT_EQ(r, FrameRegion::Front);  // no sheet yet
  r = FrameRegionAfter(kRecSheetStart, r);
  EXPECT_EQ(r, FrameRegion::SheetHeader);
  r = FrameRegionAfter(kRecSheetStart, r);  // the header runs on to its record 150
  EXPECT_EQ(r, FrameRegion::SheetHeader);
  r = FrameRegionAfter(kRecExtent, r);
  EXPECT_EQ(r, FrameRegion::SheetBody);
  r = FrameRegionAfter(kRecExtent, r);
  EXPECT_EQ(r, FrameRegion::SheetBody);
  EXPECT_EQ(FrameRegionAfter(kRecSheetStart, r), FrameRegion::SheetHeader);
}

}  // namespace
