// The benchmarks' host: loads the built module as a viewer engine does,
// serves the notebook from memory through a HostFile that counts every read,
// seek and tell, and installs output routines that only count what they
// receive.  Nothing is recorded per call, so the host costs a few
// nanoseconds per cell and the figures are the module's own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qpwfilter/filter.h"

namespace qpwbench {

// A HostFile over bytes in memory: a refill is one memory copy.
struct CountingFile {
  HostFile Base;  // first, so that a HostFile* is a CountingFile*
  const uint8_t* Data = nullptr;
  uint32_t Size = 0;
  uint32_t Pos = 0;
  uint64_t Reads = 0, Seeks = 0, Tells = 0;
  uint64_t BytesAsked = 0, BytesServed = 0;

  CountingFile();
  void Reset(const uint8_t* data, uint32_t size);
  void ClearCounts() { Reads = Seeks = Tells = BytesAsked = BytesServed = 0; }
};

struct ModuleTable {
  VwRoutine Rtns[VW_RTN_COUNT] = {};
  static const ModuleTable& Built();  // the built module, loaded once with dlopen
  template <typename Fn>
  Fn Get(int slot) const { return reinterpret_cast<Fn>(Rtns[slot]); }
};

struct Saved {
  uint8_t Save[VW_SAVEDATA_SIZE];
  uint8_t Section[VW_SECTIONDATA_SIZE];
};

class CountingHost {
 public:
  explicit CountingHost(const std::vector<uint8_t>& notebook);
  ~CountingHost();
  CountingHost(const CountingHost&) = delete;
  CountingHost& operator=(const CountingHost&) = delete;

  uint16_t Open(uint16_t fileType);
  uint16_t Section();
  void Read();
  Saved Save();
  uint16_t Restore(const Saved& s);

  // Reads the current section to its closing break; false when it needed
  // more than `maxReads` reads.
  bool ReadSection(uint64_t maxReads);

  // Answers
  uint32_t QueryAnswer = 0x00FF0000u;  // columns 0..255
  uint16_t CellBreakAnswer = 0;        // answer to SoBreak(4)
  uint64_t StopAfterCells = 0;         // answer 1 to SoBreak(4) once this many cells came (0: never)

  // Counts
  uint64_t Cells = 0, Empty = 0, Texts = 0, TextMores = 0, TextBytes = 0, CellBreaks = 0;
  uint16_t LastEndBreak = 0;  // 2 or 3 once the section ended
  uint64_t Checksum = 0;      // folds every value so nothing can be optimised away

  CountingFile File;
  VwProc* Proc = nullptr;
  StreamBuffer* Stream = nullptr;
  uint32_t Id = 0;

 private:
  const ModuleTable& Api;
};

}  // namespace qpwbench
