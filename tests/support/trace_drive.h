// Drives one document through the whole notebook as a viewer would, with a
// chosen host behaviour (chunked cells, a save and restore around reads,
// host reads failing from a file offset), and returns every event the host
// saw: each output-routine call and each entry point's return.  Used to
// compare a straight read with a read that restores before every read, and
// by the trace printer of tools/qpwtrace.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "recording_host.h"

namespace qpwtest {

struct DrivePlan {
  uint16_t FileType = VW_FILETYPE_QPW6;
  uint32_t Chunk = 0;          // answer 1 to every Chunk-th cell break (0: never)
  uint32_t ReplayEvery = 0;    // before every N-th read: save, read, restore, read again
  int64_t FailReadsAt = -1;    // host reads starting at or past this offset fail
  uint32_t ReadCap = 0;        // a host read serves at most this many bytes (0: what is asked)
  uint32_t MaxReads = 200000;  // a document that needs more is a hang
};

// Entry point returns are recorded as calls with this index plus the
// routine's slot, and the status as the one argument.
inline constexpr int kReturnEvent = 1000;

struct DriveResult {
  std::vector<Call> Events;  // everything, replayed reads included
  // What a host that keeps only the repeated read of each replay sees: the
  // events of the first read of a replayed pair are left out.
  std::vector<Call> Kept;
  // Where a replayed read sent other events than its first run did: the
  // index into Events of the first such read's start, or -1.
  int64_t ReplayMismatchAt = -1;
  // The offset VwStreamTell gave at each save of a replay, in order.
  std::vector<uint32_t> SavedPositions;
  bool Finished = false;  // the document's last break came
  uint16_t OpenStatus = 0;
};

DriveResult DriveDocument(const Bytes& notebook, const DrivePlan& plan, const ModuleApi& api = ModuleApi::Default());

// One line per event, for the trace printer and for failure messages.
std::string EventText(const Call& c);

bool SameEvent(const Call& a, const Call& b);

// The first event at which two traces part, or -1 when they are the same.
int64_t FirstDifference(const std::vector<Call>& a, const std::vector<Call>& b);

// A notebook to drive, with the file type to open it as.
struct NamedNotebook {
  std::string Name;
  Bytes Data;
  uint16_t FileType = VW_FILETYPE_QPW6;
};

// The bundled example and every .wb1/.wb2 of the test tree under the source
// folder, sorted by path; with `seeds`, also the notebooks of the module
// fuzz target's seeds (each after its 16-byte host script).
std::vector<NamedNotebook> TreeNotebooks(const std::string& sourceDir, bool seeds);

// FNV-1a over every field of every event, for comparing traces by digest.
uint64_t EventDigest(const std::vector<Call>& events);

// The host behaviours the recorded digests are taken under: whole
// sections, chunks of one cell, chunks of 7 with a save and restore around
// every second read, and a file whose bytes stop at half its size.
struct HostBehaviour {
  const char* Name;
  uint32_t Chunk, ReplayEvery, FailAtTenths;
};
inline constexpr HostBehaviour kHostBehaviours[] = {
    {"straight", 0, 0, 0},
    {"chunk1", 1, 0, 0},
    {"chunk7-replay2", 7, 2, 0},
    {"bytes-to-half", 1, 0, 5},
};

// The plan that drives `notebook` with behaviour `b`.
DrivePlan PlanFor(const HostBehaviour& b, const NamedNotebook& notebook);


}  // namespace qpwtest
