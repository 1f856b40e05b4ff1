// Hosts that do everything a host may do wrong or unusually: answer 0 to
// every break, fail every read or seek or tell, deliver one byte per read.
// Whatever the host does, every document ends with a status or a closing
// break, never a hang; where the host's answers carry the same bytes, the
// module delivers exactly what it delivers to a well-behaved host.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "recording_host.h"

namespace {

using qpwtest::Bytes;
using qpwtest::Call;
using qpwtest::NotebookWriter;
using qpwtest::RecordingHost;

// Two sheets (a label longer than one text piece, a string formula, a gap,
// styled cells) and a graph that follows them as a chart section.
Bytes Notebook() {
  NotebookWriter w;
  w.Version().Font(1).Font(2);
  w.Style(0x12, 3, 1).Style(0x0A, 2, 2).Style(0x32, 1, 0);
  w.GraphName("Sales");
  w.SheetStart(0).SheetName("First").ColumnWidth(1, 2000).Extent({{2, 3}});
  for (uint8_t c = 0; c <= 2; ++c) {
    for (uint16_t r = 0; r <= 3; ++r) {
      if (c == 1 && r == 2) continue;  // a missing cell
      const auto style = static_cast<uint16_t>((c + r) % 4);
      switch ((c + r) % 4) {
        case 0: w.Number(c, r, 1.5 * r + c, style); break;
        case 1: w.Integer(c, r, static_cast<int16_t>(-r), style); break;
        case 2: w.Label(c, r, std::string(r == 2 ? 150 : 4, 'k'), '^', style); break;
        default:
          w.FormulaRaw(c, r, NotebookWriter::StringResultMarker(), style);
          w.FormulaString("sum");
          break;
      }
    }
  }
  w.CellAreaEnd();
  w.SheetStart(1).Extent({{1, 1}}).Integer(0, 0, 5, 0, 1).Number(1, 1, 2.5, 1, 1).CellAreaEnd();
  return w.EndOfSheets().EndOfFile().data;
}

// The cells and texts a host received, in order, with their bytes.
std::vector<Call> Delivered(const RecordingHost& host) {
  std::vector<Call> out;
  for (const Call& c : host.Calls)
    if (c.Index == SO_CELLDATA || c.Index == SO_CELLTEXT || c.Index == SO_CELLTEXTMORE ||
        c.Index == SO_COLUMN || c.Index == SO_SECTIONNAME || c.Index == SO_SECTIONTYPE)
      out.push_back(c);
  return out;
}

bool SameCalls(const std::vector<Call>& a, const std::vector<Call>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].Index != b[i].Index || a[i].Args != b[i].Args || a[i].Data != b[i].Data || a[i].Text != b[i].Text)
      return false;
  return true;
}

// A bound far above what the notebook needs: past it the host gives up, so
// a module that would loop for ever fails the test instead of hanging it.
constexpr uint32_t kMaxBreaks = 5000;
constexpr uint32_t kMaxReads = 2000;

struct Driven {
  uint16_t OpenStatus;
  bool Ended;      // the last section's closing break came within the bounds
  bool Runaway;    // the break bound was reached
};

Driven Drive(RecordingHost& host, uint16_t type = VW_FILETYPE_QPW6) {
  Driven d{};
  d.OpenStatus = host.Open(type);
  if (d.OpenStatus != 0) return d;
  d.Ended = host.DriveAll(kMaxReads);
  return d;
}

// Counts breaks and answers as `answer` says until the bound is reached.
void GuardBreaks(RecordingHost& host, bool& runaway, uint16_t (*answer)(uint16_t)) {
  auto count = std::make_shared<uint32_t>(0);
  host.BreakAnswer = [count, &runaway, answer](uint16_t code) -> uint16_t {
    if (++*count > kMaxBreaks) {
      runaway = true;
      return 1;
    }
    return answer(code);
  };
}

uint16_t Usual(uint16_t code) { return code == BREAK_CELL ? 0 : 1; }
uint16_t AlwaysZero(uint16_t) { return 0; }
uint16_t StopEachCell(uint16_t) { return 1; }

TEST(HostileHost, WhatAWellBehavedHostGets) {
  RecordingHost host;
  host.Load(Notebook());
  bool runaway = false;
  GuardBreaks(host, runaway, &Usual);
  const Driven d = Drive(host);
  ASSERT_EQ(d.OpenStatus, VW_OK);
  EXPECT_TRUE(d.Ended);
  EXPECT_FALSE(runaway);
  // Every place of both sheets is delivered: 3 x 4 and 2 x 2.
  EXPECT_EQ(host.Count(SO_CELLDATA) + host.Count(SO_CELLTEXT), 12u + 4u);
}

// Hosts that serve the same bytes in an unusual way get the same cells.
TEST(HostileHost, SameBytesGiveTheSameDelivery) {
  RecordingHost usual;
  usual.Load(Notebook());
  ASSERT_EQ(usual.Open(), VW_OK);
  ASSERT_TRUE(usual.DriveAll(kMaxReads));
  const std::vector<Call> expected = Delivered(usual);

  struct Case {
    const char* what;
    uint32_t maxChunk;
    uint16_t (*answer)(uint16_t);
  };
  const Case cases[] = {
      {"one byte per read", 1, &Usual},
      {"seven bytes per read", 7, &Usual},
      {"every break answered 0", 0, &AlwaysZero},
      {"stops after every cell", 0, &StopEachCell},
      {"one byte per read, stops after every cell", 1, &StopEachCell},
  };
  for (const Case& c : cases) {
    RecordingHost host;
    host.Load(Notebook());
    host.File.MaxChunk = c.maxChunk;
    bool runaway = false;
    GuardBreaks(host, runaway, c.answer);
    const Driven d = Drive(host);
    ASSERT_EQ(d.OpenStatus, VW_OK) << c.what;
    EXPECT_TRUE(d.Ended) << c.what;
    EXPECT_FALSE(runaway) << c.what;
    EXPECT_TRUE(SameCalls(Delivered(host), expected)) << c.what;
    EXPECT_EQ(host.UserWordErrors, 0) << c.what;
  }
}

// Hosts whose file fails: the document ends with a status or a closing
// break, from wherever the failure begins.
TEST(HostileHost, FailingFilesEndEveryDocument) {
  constexpr uint32_t kChunk = 64;  // many reads, so a failure can start anywhere
  RecordingHost probe;
  probe.Load(Notebook());
  probe.File.MaxChunk = kChunk;
  ASSERT_EQ(probe.Open(), VW_OK);
  ASSERT_TRUE(probe.DriveAll(kMaxReads));
  const uint32_t readsNeeded = probe.File.Reads;

  enum Fault { kReadsFailFrom, kSeeksFail, kTellsFail, kSeeksAndTellsFail };
  struct Case {
    const char* what;
    Fault fault;
    int32_t from;
  };
  std::vector<Case> cases = {
      {"seeks fail", kSeeksFail, 0},
      {"tells fail", kTellsFail, 0},
      {"seeks and tells fail", kSeeksAndTellsFail, 0},
  };
  for (uint32_t from = 0; from <= readsNeeded; ++from) cases.push_back({"reads fail from", kReadsFailFrom, static_cast<int32_t>(from)});
  for (const Case& c : cases) {
    for (const uint16_t type : {VW_FILETYPE_QPW, VW_FILETYPE_QPW6}) {
      for (auto answer : {&Usual, &AlwaysZero, &StopEachCell}) {
        RecordingHost host;
        host.Load(Notebook());
        host.File.MaxChunk = kChunk;
        host.File.FailReadsFrom = c.fault == kReadsFailFrom ? c.from : -1;
        host.File.FailSeeks = c.fault == kSeeksFail || c.fault == kSeeksAndTellsFail;
        host.File.FailTells = c.fault == kTellsFail || c.fault == kSeeksAndTellsFail;
        bool runaway = false;
        GuardBreaks(host, runaway, answer);
        const Driven d = Drive(host, type);
        const std::string what = std::string(c.what) + " " + std::to_string(c.from) + ", type " + std::to_string(type);
        EXPECT_TRUE(d.OpenStatus != 0 || d.Ended) << what;
        EXPECT_FALSE(runaway) << what;
      }
    }
  }
}

TEST(HostileHost, ReadsThatAlwaysFailRefuseTheOpen) {
  for (const uint16_t type : {VW_FILETYPE_QPW, VW_FILETYPE_QPW6}) {
    RecordingHost host;
    host.Load(Notebook());
    host.File.FailReadsFrom = 0;
    EXPECT_EQ(host.Open(type), type == VW_FILETYPE_QPW6 ? VW_ERR_VERSION : VW_ERR_NOSHEET);
  }
}

}  // namespace
