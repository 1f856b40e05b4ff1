/*
 * Plays a document through the module under a chosen plan and turns what the host saw into
 * comparable traces. PlanFor makes a plan from a behaviour and a notebook; DriveDocument opens the
 * notebook, loops over sections and reads, and returns the full event list plus one without the
 * replayed first reads. Entry point returns are recorded in the same list as output calls, so
 * FirstDifference and EventDigest cover both. TreeNotebooks supplies the inputs, and EventText
 * prints an event.
 */
#include "trace_drive.h"

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

namespace qpwtest {

namespace {

void Returned(RecordingHost& h, int slot, uint16_t status) {
  h.Record({kReturnEvent + slot, {status}, {}, {}});
}

// The section-ending break among the calls from `from` on: 2, 3 or 0.
int EndingBreak(const std::vector<Call>& calls, size_t from) {
  // The last matching break wins, since the scan goes on after a hit.
  int ended = 0;
  for (size_t i = from; i < calls.size(); ++i) {
    const Call& c = calls[i];
    if (c.Index == SO_BREAK && (c.Args[0] == BREAK_LAST_SECTION || c.Args[0] == BREAK_SECTION))
      ended = static_cast<int>(c.Args[0]);
  }
  return ended;
}

// The caller must make sure that both runs of n lie inside `calls`; nothing is checked here.
bool SameRun(const std::vector<Call>& calls, size_t a, size_t b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (!SameEvent(calls[a + i], calls[b + i])) return false;
  return true;
}

}  // namespace

bool SameEvent(const Call& a, const Call& b) {
  return a.Index == b.Index && a.Args == b.Args && a.Data == b.Data && a.Text == b.Text;
}

int64_t FirstDifference(const std::vector<Call>& a, const std::vector<Call>& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i)
    if (!SameEvent(a[i], b[i])) return static_cast<int64_t>(i);
  // When one trace is a prefix of the other, they part at the shorter one's end: lengths 3 and 5
  // give 3.
  return a.size() == b.size() ? -1 : static_cast<int64_t>(n);
}

namespace {

Bytes ReadFile(const std::filesystem::path& p) {
  // A file that cannot be opened yields empty Bytes, not an error.
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

std::vector<NamedNotebook> TreeNotebooks(const std::string& sourceDir, bool seeds) {
  namespace fs = std::filesystem;
  const fs::path top = sourceDir;
  std::vector<fs::path> files;
  for (const fs::path& dir : {top / "examples", top / "tests"})
    for (const auto& e : fs::recursive_directory_iterator(dir))
      if (e.is_regular_file() && (e.path().extension() == ".wb1" || e.path().extension() == ".wb2"))
        files.push_back(e.path());
  // Directory iteration has no fixed order, so sorting is what keeps the list the same between
  // runs.
  std::sort(files.begin(), files.end());
  std::vector<NamedNotebook> out;
  for (const fs::path& p : files)
    out.push_back({fs::relative(p, top).string(), ReadFile(p),
                   p.extension() == ".wb1" ? uint16_t{VW_FILETYPE_QPW} : uint16_t{VW_FILETYPE_QPW6}});
  if (!seeds) return out;
  // A seed's first byte's bit 0 gives the file type.
  std::vector<fs::path> found;
  for (const auto& e : fs::directory_iterator(top / "fuzz/seeds/fuzz_module")) found.push_back(e.path());
  std::sort(found.begin(), found.end());
  for (const fs::path& p : found) {
    const Bytes b = ReadFile(p);
    // With 16 bytes or fewer nothing is left after the host script.
    if (b.size() <= 16) continue;
    out.push_back({"seed " + p.filename().string(), Bytes(b.begin() + 16, b.end()),
                   (b[0] & 1) ? uint16_t{VW_FILETYPE_QPW6} : uint16_t{VW_FILETYPE_QPW}});
  }
  return out;
}

uint64_t EventDigest(const std::vector<Call>& events) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  };
  for (const Call& c : events) {
    mix(&c.Index, sizeof c.Index);
    // Each length goes in before its contents, so bytes moved from Data to Text change the digest.
    // Integers are hashed in the machine's byte order.
    const uint32_t n = static_cast<uint32_t>(c.Args.size());
    mix(&n, sizeof n);
    for (uint32_t a : c.Args) mix(&a, sizeof a);
    const uint32_t d = static_cast<uint32_t>(c.Data.size());
    mix(&d, sizeof d);
    mix(c.Data.data(), c.Data.size());
    const uint32_t t = static_cast<uint32_t>(c.Text.size());
    mix(&t, sizeof t);
    mix(c.Text.data(), c.Text.size());
  }
  return h;
}

DrivePlan PlanFor(const HostBehaviour& b, const NamedNotebook& notebook) {
  DrivePlan plan;
  plan.FileType = notebook.FileType;
  plan.Chunk = b.Chunk;
  plan.ReplayEvery = b.ReplayEvery;
  // Multiplying before dividing keeps the precision: 1001 bytes at 5 tenths fail from offset 500.
  if (b.FailAtTenths != 0) plan.FailReadsAt = static_cast<int64_t>(notebook.Data.size() * b.FailAtTenths / 10);
  return plan;
}

DriveResult DriveDocument(const Bytes& notebook, const DrivePlan& plan, const ModuleApi& api) {
  DriveResult out;
  RecordingHost h(api);
  h.Load(notebook);
  h.File.FailReadsAtOffset = plan.FailReadsAt;
  h.File.MaxChunk = plan.ReadCap;
  // The cell breaks answered so far: a replayed read is answered as its
  // first run was.
  auto count = std::make_shared<uint32_t>(0);
  if (plan.Chunk != 0) {
    const uint32_t n = plan.Chunk;
    // With n = 7, cell breaks 1 to 6 get 0 and the 7th gets 1. Other breaks get 1 and leave the
    // count alone.
    h.BreakAnswer = [count, n](uint16_t code) -> uint16_t { return code != BREAK_CELL || ++*count % n == 0; };
  }
  out.OpenStatus = h.Open(plan.FileType);
  Returned(h, VW_RTN_STREAMOPEN, out.OpenStatus);
  // Only the repeated read of a replay is kept: [begin, end) ranges dropped.
  std::vector<std::pair<size_t, size_t>> dropped;
  if (out.OpenStatus == VW_OK) {
    uint32_t reads = 0;
    bool done = false;
    while (!done && reads < plan.MaxReads) {
      Returned(h, VW_RTN_STREAMSECTION, h.Section());
      for (;;) {
        // Passing the limit here also ends the outer loop, as `reads` is then above MaxReads;
        // Finished stays false.
        if (++reads > plan.MaxReads) break;
        // ReplayEvery 2 replays reads 2, 4, 6 and so on; a replayed pair counts as one read.
        const bool replay = plan.ReplayEvery != 0 && reads % plan.ReplayEvery == 0;
        size_t start = h.Calls.size();
        if (replay) {
          const SavedPosition saved = h.SavePosition();
          uint32_t told = 0;
          std::memcpy(&told, saved.Save, sizeof told);  // the block starts with the stream offset
          out.SavedPositions.push_back(told);
          // Taken before the first run and put back before the second, or the chunk breaks would
          // fall at other cells and look like a mismatch.
          const uint32_t answered = *count;
          const size_t first = h.Calls.size();
          Returned(h, VW_RTN_STREAMREAD, h.Read());
          const size_t firstEnd = h.Calls.size();
          Returned(h, VW_RTN_STREAMSEEK, h.RestorePosition(saved));
          const size_t second = h.Calls.size();
          *count = answered;
          Returned(h, VW_RTN_STREAMREAD, h.Read());
          const size_t n = firstEnd - first;
          // The lengths are compared first, which keeps SameRun in bounds. Only the first mismatch
          // is kept, and the read's return status is part of the comparison.
          if (out.ReplayMismatchAt < 0 && (h.Calls.size() - second != n || !SameRun(h.Calls, first, second, n)))
            out.ReplayMismatchAt = static_cast<int64_t>(first);
          // The range runs up to the repeated read, so the restore's return is dropped too.
          dropped.emplace_back(start, second);
          // EndingBreak must then look at the repeated read alone.
          start = second;
        } else {
          Returned(h, VW_RTN_STREAMREAD, h.Read());
        }
        // Breaks, not the read's status, decide when a section or the document is over.
        const int ended = EndingBreak(h.Calls, start);
        if (ended == BREAK_LAST_SECTION) {
          done = true;
          out.Finished = true;
          break;
        }
        if (ended == BREAK_SECTION) break;
      }
    }
  }
  out.Events = h.Calls;
  // The dropped ranges are ascending and do not overlap, so one forward cursor is enough.
  size_t d = 0;
  for (size_t i = 0; i < h.Calls.size(); ++i) {
    while (d < dropped.size() && i >= dropped[d].second) ++d;
    if (d < dropped.size() && i >= dropped[d].first) continue;
    out.Kept.push_back(h.Calls[i]);
  }
  return out;
}

std::string EventText(const Call& c) {
  std::string s;
  char buf[64];
  // Subtracting kReturnEvent gives back the slot that Returned added.
  if (c.Index >= kReturnEvent) {
    std::snprintf(buf, sizeof buf, "return of entry %d: %u", c.Index - kReturnEvent, c.Args.empty() ? 0u : c.Args[0]);
    return buf;
  }
  std::snprintf(buf, sizeof buf, "So%d(", c.Index);
  s = buf;
  for (size_t i = 0; i < c.Args.size(); ++i) {
    std::snprintf(buf, sizeof buf, "%s%u", i ? ", " : "", c.Args[i]);
    s += buf;
  }
  s += ")";
  if (!c.Data.empty()) {
    s += " ";
    for (uint8_t b : c.Data) {
      std::snprintf(buf, sizeof buf, "%02x", b);
      s += buf;
    }
  }
  if (!c.Text.empty()) s += " \"" + c.Text + "\"";
  return s;
}

}  // namespace qpwtest
