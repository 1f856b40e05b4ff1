// A host for the tests: loads the module (through dlopen, as a real viewer
// engine does, or the statically linked core), serves a notebook from
// memory through a HostFile with fault injection, installs every output
// routine, answers SoQuery and SoBreak as a test asks, and records every
// call with its arguments and the bytes of its records.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "notebook_writer.h"
#include "qpwfilter/filter.h"

namespace qpwtest {

// The module's entry table.
struct ModuleApi {
  VwRoutine Rtns[VW_RTN_COUNT] = {};
  void* Handle = nullptr;

  static ModuleApi Load(const std::string& path);  // dlopen; throws on failure
  static ModuleApi Linked();                        // the core linked into the test
  static const ModuleApi& Default();                // the built module, loaded once

  template <typename Fn>
  Fn Get(int slot) const { return reinterpret_cast<Fn>(Rtns[slot]); }
};

// A HostFile over bytes in memory, counting what the module asks of it.
struct MemoryFile {
  HostFile Base;  // first, so that a HostFile* is a MemoryFile*
  Bytes Data;
  uint32_t Pos = 0;

  // Counters
  uint32_t Reads = 0, Seeks = 0, Tells = 0;
  uint64_t BytesServed = 0;

  // Faults
  int32_t FailReadsFrom = -1;  // reads numbered from this one on fail (0-based)
  int64_t FailReadsAtOffset = -1;  // no byte from this offset on: reads stop short of it, or fail there
  bool FailSeeks = false;
  bool FailTells = false;
  uint32_t MaxChunk = 0;  // 0: serve what is asked

  MemoryFile();
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
};

struct Call {
  int Index;                   // output routine index (SO_*)
  std::vector<uint32_t> Args;  // scalar arguments, in order
  Bytes Data;                  // record or text bytes passed by address
  std::string Text;            // names and text pieces
};

struct SavedPosition {
  uint8_t Save[VW_SAVEDATA_SIZE];
  uint8_t Section[VW_SECTIONDATA_SIZE];
};

class RecordingHost {
 public:
  explicit RecordingHost(const ModuleApi& api = ModuleApi::Default());
  ~RecordingHost();
  RecordingHost(const RecordingHost&) = delete;
  RecordingHost& operator=(const RecordingHost&) = delete;

  // Allocates the working record, builds the stream over `bytes`, installs
  // every output routine and the user words.
  void Load(const Bytes& bytes);

  uint16_t Open(uint16_t fileType = VW_FILETYPE_QPW6);
  uint16_t Section();
  uint16_t Read();
  uint16_t Tell();
  uint16_t Seek();
  void Close();  // VwStreamClose

  SavedPosition SavePosition();                 // Tell, GetData, GetSectionData
  uint16_t RestorePosition(const SavedPosition&);  // SetSectionData, SetData, Seek

  // Drives the whole document after a 0 open, as a viewer would: section
  // after section, reads until each section's closing break.  Returns false
  // when it had to give up after `maxReads` reads (a hang).
  bool DriveAll(uint32_t maxReads = 1000000);

  // Answers
  uint32_t QueryAnswer = 0x00FF0000u;  // columns 0..255
  std::function<uint16_t(uint16_t code)> BreakAnswer;  // default: 0 for 4, 1 otherwise

  // What was seen
  std::vector<Call> Calls;
  int UserWordErrors = 0;
  FileInfoBlock Info{};

  std::vector<Call> CallsOf(int index) const;
  size_t Count(int index) const;
  void ClearCalls() { Calls.clear(); }

  const ModuleApi Api;  // a copy: hosts may be built from a temporary table
  MemoryFile File;
  VwProc* Proc = nullptr;
  StreamBuffer* Stream = nullptr;

  // Used by the routines.
  void Record(Call c) { Calls.push_back(std::move(c)); }
  uint32_t User1 = 0, User2 = 0;
};

// Decoded views of recorded calls.
CellRec CellOf(const Call& c);
double NumberOf(const CellRec& c);
int32_t IntegerOf(const CellRec& c);

}  // namespace qpwtest
