// The buffered HostFile.  Its three routines are what the module calls;
// they translate its 32-bit offsets and its "0 means success" results.
#include "hostfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

namespace qpwhost::detail {

namespace {

// Serves the module's reads from a file through a small cache of blocks, or straight from bytes
// the caller holds. The plain functions given to the module find their BufferedFile through the
// box and pass the call on. Read advances the shared position, while View leaves it alone; for a
// file both get missing blocks through Fetch. Block table, slot map and use clock must agree: a
// mapped block number leads to the slot that holds it. Open or OpenMemory must come first, and
// each drops what was open before.
BufferedFile* Self(HostFile* f) {
  // The HostFile is the first member of a standard-layout box that points back here.
  return reinterpret_cast<BufferedFile::Box*>(f)->self;
}

// Reaching the end of the data is a success with a count of 0; only an I/O error gives -1. The
// count is written in both cases.
int32_t HostRead(HostFile* f, void* buffer, uint32_t size, uint32_t* count) {
  uint32_t n = 0;
  const bool ok = Self(f)->Read(buffer, size, n);
  *count = n;
  return ok ? 0 : -1;
}

int32_t HostSeek(HostFile* f, int32_t mode, uint32_t offset) {
  if (mode != 0) return -1;  // the module only seeks from the start
  Self(f)->Seek(offset);
  return 0;
}

int32_t HostTell(HostFile* f, uint32_t* offset) {
  const uint64_t pos = Self(f)->Tell();
  // The module's offsets have 32 bits, so 4294967295 is still reported and 4294967296 fails,
  // leaving *offset untouched.
  if (pos > UINT32_MAX) return -1;
  *offset = static_cast<uint32_t>(pos);
  return 0;
}

}  // namespace

BufferedFile::BufferedFile() {
  static_assert(offsetof(BufferedFile::Box, base) == 0, "HostFile must come first");
  box_.base.Reserved0 = nullptr;
  box_.base.Read = &HostRead;
  box_.base.Reserved2 = nullptr;
  box_.base.Seek = &HostSeek;
  box_.base.Tell = &HostTell;
  // The box points at this very object, so a copied or moved one would lead the module to the
  // wrong place; the class forbids copying.
  box_.self = this;
}

BufferedFile::~BufferedFile() { Close(); }

bool BufferedFile::Open(const std::string& path, uint32_t blocks) {
  Close();
  // Without O_NONBLOCK, opening a named pipe that has no writer would hang. The regular-file check
  // below then turns such paths away.
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd_ < 0) return false;
  struct stat st{};
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    // Closing may change errno, so it is saved first and put back for the caller's message.
    const int e = errno;
    Close();
    errno = e == 0 ? EINVAL : e;
    return false;
  }
  size_ = static_cast<uint64_t>(st.st_size);
  // Never more blocks than the file needs: small notebooks stay small.
  const uint64_t needed = (size_ + kBlockSize - 1) / kBlockSize;
  // A file of 40000 bytes needs 3 blocks and gets 3. An empty file still gets one, because Fetch
  // looks at blocks_[lastSlot_] before anything else.
  const auto count = static_cast<uint32_t>(std::clamp<uint64_t>(needed, 1, std::clamp<uint32_t>(blocks, 1, kBlockCount)));
  store_.reset(new uint8_t[static_cast<size_t>(count) * kBlockSize]);
  blocks_.assign(count, Block{});
  // 2^18 entries of 16 KiB blocks cover 4 GiB; Fetch lengthens the map for blocks beyond that.
  slotOf_.assign(static_cast<size_t>(std::clamp<uint64_t>(needed, 1, uint64_t{1} << 18)), kNoSlot);
  pos_ = 0;
  clock_ = 0;
  lastSlot_ = 0;
  served_ = fetched_ = endReads_ = 0;
  return true;
}

void BufferedFile::OpenMemory(const uint8_t* data, uint64_t size) {
  Close();
  static const uint8_t kNothing = 0;  // no bytes given: open, with nothing to read
  // mem_ being non-null is what selects memory mode, so it needs a valid address even when there
  // are no bytes.
  mem_ = data != nullptr ? data : &kNothing;
  size_ = data != nullptr ? size : 0;
  pos_ = 0;
  served_ = fetched_ = endReads_ = 0;
}

// The position and counters stay as they were; both ways of opening reset them. Marking fd_ as -1
// keeps a second call from closing the descriptor again.
void BufferedFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  mem_ = nullptr;
  size_ = 0;
  store_.reset();
  blocks_.clear();
  slotOf_.clear();
}

const BufferedFile::Block* BufferedFile::Fetch(uint64_t index, const uint8_t** data) {
  uint32_t slot = lastSlot_;
  if (blocks_[slot].index != index) {
    if (index >= slotOf_.size()) slotOf_.resize(static_cast<size_t>(index) + 1, kNoSlot);  // past 4 GiB
    if (slotOf_[index] != kNoSlot) {
      slot = slotOf_[index];
    } else {
      slot = 0;
      // The slot with the smallest lastUse gives way: 5, 3, 9 picks slot 1. Slots never used hold
      // 0 and the clock starts at 1, so they are filled before any block is dropped.
      for (uint32_t i = 1; i < blocks_.size(); ++i)
        if (blocks_[i].lastUse < blocks_[slot].lastUse) slot = i;
      Block& b = blocks_[slot];
      // The old block is unmapped before its bytes are overwritten. If the read then fails, the
      // slot counts as empty and no map entry leads to half-replaced data.
      if (b.index != UINT64_MAX) slotOf_[b.index] = kNoSlot;
      b.index = UINT64_MAX;
      b.count = 0;
      uint8_t* dst = store_.get() + static_cast<size_t>(slot) * kBlockSize;
      const uint64_t at = index * kBlockSize;
      // pread may return less than asked, so it repeats until the block is full or the file ends.
      // In a 40000-byte file, block 2 ends with a count of 7232.
      while (b.count < kBlockSize) {
        const ssize_t n = ::pread(fd_, dst + b.count, kBlockSize - b.count, static_cast<off_t>(at + b.count));
        if (n < 0) {
          if (errno == EINTR) continue;
          return nullptr;
        }
        if (n == 0) break;
        b.count += static_cast<uint32_t>(n);
        fetched_ += static_cast<uint64_t>(n);
      }
      b.index = index;
      slotOf_[index] = slot;
    }
  }
  Block& b = blocks_[slot];
  b.lastUse = ++clock_;
  lastSlot_ = slot;
  *data = store_.get() + static_cast<size_t>(slot) * kBlockSize;
  return &b;
}

const uint8_t* BufferedFile::View(uint64_t pos, uint32_t& count) {
  count = 0;
  if (mem_ != nullptr) {
    if (pos >= size_) return mem_;
    count = static_cast<uint32_t>(std::min<uint64_t>(size_ - pos, UINT32_MAX));
    return mem_ + pos;
  }
  if (fd_ < 0) return nullptr;
  // A non-null pointer with count 0 means the end of the data, since null is kept for I/O errors.
  if (pos >= size_) return store_.get();
  const uint8_t* data = nullptr;
  const Block* b = Fetch(pos / kBlockSize, &data);
  if (b == nullptr) return nullptr;
  const auto offset = static_cast<uint32_t>(pos % kBlockSize);
  if (offset < b->count) count = b->count - offset;  // else the file shrank under us
  return data + offset;
}

bool BufferedFile::Read(void* dst, uint32_t size, uint32_t& count) {
  count = 0;
  auto* out = static_cast<uint8_t*>(dst);
  if (mem_ != nullptr) {
    if (pos_ < size_) {
      count = static_cast<uint32_t>(std::min<uint64_t>(size, size_ - pos_));
      std::memcpy(out, mem_ + pos_, count);
      pos_ += count;
    }
    served_ += count;
    fetched_ += count;
    if (count == 0 && size > 0) ++endReads_;
    return true;
  }
  if (fd_ < 0) return false;
  // Nearly every read is a refill that lies inside one cached block: one
  // lookup and one copy, without the general loop.
  const uint64_t index = pos_ / kBlockSize;
  // This path does the bookkeeping of Fetch itself, so the block counts as recently used. A read
  // that crosses a block's end, or runs past its valid bytes, falls through to the loop.
  if (index < slotOf_.size() && slotOf_[index] != kNoSlot) {
    const uint32_t slot = slotOf_[index];
    Block& b = blocks_[slot];
    const auto offset = static_cast<uint32_t>(pos_ % kBlockSize);
    if (offset < b.count && size <= b.count - offset) {
      b.lastUse = ++clock_;
      lastSlot_ = slot;
      std::memcpy(out, store_.get() + static_cast<size_t>(slot) * kBlockSize + offset, size);
      count = size;
      pos_ += size;
      served_ += size;
      return true;
    }
  }
  // At position 16000, a read of 2048 bytes takes 384 from block 0 and 1664 from block 1. Fetch
  // may reuse a slot, so each piece is copied before the next block is asked for.
  while (count < size && pos_ < size_) {
    const uint8_t* data = nullptr;
    const Block* b = Fetch(pos_ / kBlockSize, &data);
    if (b == nullptr) return false;
    const auto offset = static_cast<uint32_t>(pos_ % kBlockSize);
    if (offset >= b->count) break;  // the file shrank under us
    const uint32_t n = std::min(size - count, b->count - offset);
    std::memcpy(out + count, data + offset, n);
    count += n;
    pos_ += n;
  }
  served_ += count;
  // A request for zero bytes says nothing about the end, so it is not counted.
  if (count == 0 && size > 0) ++endReads_;
  return true;
}

}  // namespace qpwhost::detail
