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

BufferedFile* Self(HostFile* f) {
  // The HostFile is the first member of a standard-layout box that points back here.
  return reinterpret_cast<BufferedFile::Box*>(f)->self;
}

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
  box_.self = this;
}

BufferedFile::~BufferedFile() { Close(); }

bool BufferedFile::Open(const std::string& path) {
  Close();
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd_ < 0) return false;
  struct stat st{};
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int e = errno;
    Close();
    errno = e == 0 ? EINVAL : e;
    return false;
  }
  size_ = static_cast<uint64_t>(st.st_size);
  buf_.assign(kBufferSize, 0);
  pos_ = bufStart_ = 0;
  bufCount_ = 0;
  served_ = fetched_ = 0;
  return true;
}

void BufferedFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  buf_.clear();
  buf_.shrink_to_fit();
  bufCount_ = 0;
}

bool BufferedFile::Fill(uint64_t at) {
  bufStart_ = at;
  bufCount_ = 0;
  while (bufCount_ < kBufferSize) {
    const ssize_t n = ::pread(fd_, buf_.data() + bufCount_, kBufferSize - bufCount_,
                              static_cast<off_t>(at + bufCount_));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    bufCount_ += static_cast<uint32_t>(n);
    fetched_ += static_cast<uint64_t>(n);
  }
  return true;
}

bool BufferedFile::Read(void* dst, uint32_t size, uint32_t& count) {
  count = 0;
  if (fd_ < 0) return false;
  auto* out = static_cast<uint8_t*>(dst);
  while (count < size) {
    if (pos_ < bufStart_ || pos_ >= bufStart_ + bufCount_) {
      if (pos_ >= size_) break;
      if (!Fill(pos_)) return false;
      if (bufCount_ == 0) break;
    }
    const uint64_t offset = pos_ - bufStart_;
    const uint32_t n = std::min<uint32_t>(size - count, static_cast<uint32_t>(bufCount_ - offset));
    std::memcpy(out + count, buf_.data() + offset, n);
    count += n;
    pos_ += n;
  }
  served_ += count;
  return true;
}

}  // namespace qpwhost::detail
