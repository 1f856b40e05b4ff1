// The HostFile the module reads through: a real file behind a fixed cache
// of aligned blocks.  The module asks for 2048 bytes at a time, and a sheet
// stored column by column but delivered row by row sends it to another
// column's stretch of the file at nearly every cell.  A cache of many small
// blocks keeps one block per column in memory, so each refill is a memory
// copy and each byte is read from the file about twice (the column scan at
// section start, then the cells); the whole file is never held in memory.
// The same object can instead serve bytes that the caller holds in memory;
// a read is then a plain copy.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qpwfilter/filter.h"
#include "qpwhost/host.h"

namespace qpwhost::detail {

class BufferedFile {
 public:
  static constexpr uint32_t kBlockSize = 16 * 1024;
  static constexpr uint32_t kBlockCount = 512;  // 8 MiB in all

  // The module gets &box_.base; the file routines find this object through `self`.
  struct Box {
    HostFile base;
    BufferedFile* self;
  };

  BufferedFile();
  ~BufferedFile();
  BufferedFile(const BufferedFile&) = delete;
  BufferedFile& operator=(const BufferedFile&) = delete;

  // Opens `path` for reading with a cache of at most `blocks` blocks; false
  // (with errno kept) when it cannot.  A reader that passes over the file
  // once in order needs only a few.
  bool Open(const std::string& path, uint32_t blocks = kBlockCount);
  // Serves the `size` bytes at `data`, which the caller keeps unchanged
  // until Close or destruction.
  void OpenMemory(const uint8_t* data, uint64_t size);
  void Close();
  bool IsOpen() const { return fd_ >= 0 || mem_ != nullptr; }

  HostFile* Host() { return &box_.base; }
  uint64_t Size() const { return size_; }

  // Reads up to `size` bytes at the current position; false on an I/O error.
  bool Read(void* dst, uint32_t size, uint32_t& count);
  // The bytes at `pos` where they lie, without a copy: `count` of them (up
  // to the end of their cached block or of the data; 0 at or past the end).
  // Null on an I/O error.  Valid until the next Read or View.
  const uint8_t* View(uint64_t pos, uint32_t& count);
  void Seek(uint64_t pos) { pos_ = pos; }
  uint64_t Tell() const { return pos_; }

  // What the module asked of the file, for tests and diagnostics.
  uint64_t BytesServed() const { return served_; }
  uint64_t BytesFetched() const { return fetched_; }
  // Reads that found no byte left: the reader stood at the end of the data.
  // The module takes such a read as the end of the data, so a count that
  // moves while it scans a sheet's cells says that they ran to the end.
  uint64_t EndReads() const { return endReads_; }

 private:
  struct Block {
    uint64_t index = UINT64_MAX;  // block number in the file; UINT64_MAX: empty
    uint64_t lastUse = 0;
    uint32_t count = 0;  // valid bytes
  };

  // The cached block holding `index`, read from the file when missing
  // (the least recently used block makes room); null on an I/O error.
  const Block* Fetch(uint64_t index, const uint8_t** data);

  Box box_;
  int fd_ = -1;
  const uint8_t* mem_ = nullptr;  // OpenMemory's bytes; null when reading a file
  uint64_t size_ = 0;
  uint64_t pos_ = 0;
  // The blocks' bytes, not zero-filled: a block's bytes are read before use.
  std::unique_ptr<uint8_t[]> store_;
  std::vector<Block> blocks_;
  // Block number -> slot, kNoSlot when not cached: one entry per block of
  // the file (1 MiB of entries covers the 4 GiB a 32-bit offset reaches),
  // so the lookup at nearly every refill needs no hashing.
  static constexpr uint32_t kNoSlot = UINT32_MAX;
  std::vector<uint32_t> slotOf_;
  uint64_t clock_ = 0;
  uint32_t lastSlot_ = 0;  // most refills land in the block of the one before
  uint64_t served_ = 0, fetched_ = 0, endReads_ = 0;
};

// The checks CheckFile and CheckMemory make of the bytes, on an open host
// file: not empty, not OLE2, a notebook's start (unless a type is forced),
// records that reach the end-of-file record.  `name` goes into messages.
Error CheckContent(BufferedFile& f, const std::string& name, uint16_t forcedType, uint16_t& fileType);
// The same, counting into `census` (when not null) what the walk passes.
Error CheckContent(BufferedFile& f, const std::string& name, uint16_t forcedType, uint16_t& fileType,
                   RecordCensus* census);

}  // namespace qpwhost::detail
