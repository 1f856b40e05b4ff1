// The HostFile the module reads through: a real file behind a fixed
// read-ahead buffer.  The module asks for 2048 bytes at a time; serving
// those from a large buffer makes each of its refills a memory copy, and
// the whole file is never held in memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qpwfilter/filter.h"

namespace qpwhost::detail {

class BufferedFile {
 public:
  static constexpr uint32_t kBufferSize = 256 * 1024;

  // The module gets &box_.base; the file routines find this object through `self`.
  struct Box {
    HostFile base;
    BufferedFile* self;
  };

  BufferedFile();
  ~BufferedFile();
  BufferedFile(const BufferedFile&) = delete;
  BufferedFile& operator=(const BufferedFile&) = delete;

  // Opens `path` for reading; false (with errno kept) when it cannot.
  bool Open(const std::string& path);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  HostFile* Host() { return &box_.base; }
  uint64_t Size() const { return size_; }

  // Reads up to `size` bytes at the current position; false on an I/O error.
  bool Read(void* dst, uint32_t size, uint32_t& count);
  void Seek(uint64_t pos) { pos_ = pos; }
  uint64_t Tell() const { return pos_; }

  // What the module asked of the file, for tests and diagnostics.
  uint64_t BytesServed() const { return served_; }
  uint64_t BytesFetched() const { return fetched_; }

 private:
  bool Fill(uint64_t at);

  Box box_;
  int fd_ = -1;
  uint64_t size_ = 0;
  uint64_t pos_ = 0;
  std::vector<uint8_t> buf_;
  uint64_t bufStart_ = 0;
  uint32_t bufCount_ = 0;
  uint64_t served_ = 0, fetched_ = 0;
};

}  // namespace qpwhost::detail
