// The benchmarks' host: loads the built module as a viewer engine does,
// serves the notebook from memory through a HostFile that counts every read,
// seek and tell, and installs output routines that only count what they
// receive.  Nothing is recorded per call, so the host costs a few
// nanoseconds per cell and the figures are the module's own.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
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

// A HostFile over a real file read with pread, through a cache of
// `Blocks` blocks of `BlockSize` bytes each (least recently used goes).
// One block of 256 KiB placed at the requested offset is the plain
// read-ahead a simple host does; many small aligned blocks keep one block
// per column in memory while the module walks the columns row by row.
struct PreadFile {
  HostFile Base;  // first
  int Fd = -1;
  uint64_t Size = 0;
  uint64_t Pos = 0;
  uint32_t BlockSize = 0;
  bool Aligned = true;  // blocks start at multiples of BlockSize; else at the requested offset
  struct Block {
    uint64_t Start = 0;
    uint32_t Count = 0;
    uint64_t LastUse = 0;
    std::vector<uint8_t> Bytes;
  };
  std::vector<Block> Cache;
  std::unordered_map<uint64_t, uint32_t> Index;  // aligned blocks: block number to its slot
  uint64_t Clock = 0;
  uint64_t Reads = 0, Preads = 0, BytesAsked = 0, BytesFetched = 0;

  PreadFile(const std::string& path, uint32_t blocks, uint32_t blockSize, bool aligned);
  ~PreadFile();
  PreadFile(const PreadFile&) = delete;
  PreadFile& operator=(const PreadFile&) = delete;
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
  explicit CountingHost(HostFile* file);  // another file layer (File stays unused)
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
  void Install(HostFile* file);
};

}  // namespace qpwbench
