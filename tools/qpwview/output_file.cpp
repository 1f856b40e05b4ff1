// Output files written aside and renamed into place when complete.
#include "output_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace qpwview {

namespace {

// Removes a part file of ours.  unlink, unlike std::remove, never takes away
// an (empty) folder that happens to bear the part file's name.
void RemovePart(const std::string& part) { ::unlink(part.c_str()); }

// One hook for the whole process, without a lock; null means that nobody is told.
PartFileHook gPartFileHook = nullptr;

}  // namespace

void SetPartFileHook(PartFileHook hook) { gPartFileHook = hook; }

void AnnouncePartFile(const std::string& partPath) {
  if (gPartFileHook != nullptr) gPartFileHook(partPath);
}

// A failed open does not throw. The reason stays in error_, later writes do nothing, and Commit
// reports it.
OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
  std::string part = path_ + ".part";
  // Announced before fopen, so that a part file never exists without the hook having had its name.
  AnnouncePartFile(part);
  file_ = std::fopen(part.c_str(), "wb");
  if (!file_) {
    error_ = std::strerror(errno);
    return;
  }
  // The buffer here does stdio's part.
  std::setvbuf(file_, nullptr, _IONBF, 0);
}

OutputFile::~OutputFile() { Discard(); }

OutputFile::OutputFile(OutputFile&& o) noexcept
    : path_(std::move(o.path_)),
      file_(std::exchange(o.file_, nullptr)),
      error_(std::move(o.error_)),
      committed_(std::exchange(o.committed_, true)),
      buffer_(std::move(o.buffer_)),
      capacity_(std::exchange(o.capacity_, 0)),
      used_(std::exchange(o.used_, 0)) {}

OutputFile& OutputFile::operator=(OutputFile&& o) noexcept {
  if (this != &o) {
    // An unfinished file held so far is dropped, part file included. The self-assignment test
    // keeps an object from discarding its own.
    Discard();
    path_ = std::move(o.path_);
    file_ = std::exchange(o.file_, nullptr);
    error_ = std::move(o.error_);
    committed_ = std::exchange(o.committed_, true);
    buffer_ = std::move(o.buffer_);
    capacity_ = std::exchange(o.capacity_, 0);
    used_ = std::exchange(o.used_, 0);
  }
  return *this;
}

void OutputFile::Write(std::string_view text) {
  // The first error sticks: whatever is written after it is ignored, and callers need to check
  // only at Commit.
  if (!file_ || !error_.empty() || text.empty()) return;
  if (text.size() >= kBufferSize) {
    // Too large to gather: straight to the file after what is buffered.
    Flush();
    if (error_.empty() && std::fwrite(text.data(), 1, text.size(), file_) != text.size())
      error_ = std::strerror(errno);
    return;
  }
  std::memcpy(Room(text.size()), text.data(), text.size());
  used_ += text.size();
}

// Returns space for `size` bytes but does not count them; the caller fills it and then raises
// used_. With capacity 100, 90 used and 20 wanted, the buffer is flushed and used again from its
// start.
char* OutputFile::Room(size_t size) {
  if (capacity_ - used_ < size || !buffer_) {
    Flush();
    if (capacity_ < size || !buffer_) {
      // Everything buffered was flushed just before, so replacing the buffer loses nothing.
      capacity_ = std::max(size, kBufferSize);
      buffer_.reset(new char[capacity_]);
    }
  }
  return buffer_.get() + used_;
}

void OutputFile::Flush() {
  // Emptied even when an error stops the write, so that Room can go on handing out space.
  const size_t n = std::exchange(used_, 0);
  if (n == 0 || !file_ || !error_.empty()) return;
  if (std::fwrite(buffer_.get(), 1, n, file_) != n) error_ = std::strerror(errno);
}

void OutputFile::Settle() {
  Flush();
  buffer_.reset();
  capacity_ = 0;
}

void OutputFile::Rewrite(const std::function<void(std::FILE* from)>& edit) {
  if (!file_ || !error_.empty()) return;
  // The old part file stays readable through `from` once unlinked; the new
  // one takes its name.
  const std::string part = path_ + ".part";
  Flush();
  if (!error_.empty()) return;
  // file_ is cleared as it is closed, so no later step can close it a second time, even when
  // fclose fails.
  if (std::fclose(std::exchange(file_, nullptr)) != 0) {
    error_ = std::strerror(errno);
    return;
  }
  std::FILE* from = std::fopen(part.c_str(), "rb");
  if (!from) {
    error_ = std::strerror(errno);
    return;
  }
  // The name has to be free before the next fopen: "wb" on the same file would truncate the very
  // data `from` is about to read.
  RemovePart(part);
  file_ = std::fopen(part.c_str(), "wb");
  if (!file_) {
    error_ = std::strerror(errno);
  } else {
    std::setvbuf(file_, nullptr, _IONBF, 0);
    // `edit` reads the old text from `from` and writes the new text through this object.
    edit(from);
    Flush();
  }
  if (std::ferror(from) && error_.empty()) error_ = "could not read back " + part;
  std::fclose(from);
}

bool OutputFile::Commit(std::string& why) {
  Settle();
  // Closing comes before the rename because fclose can still report a failed write; a file in
  // doubt then never takes the final name.
  if (file_ && std::fclose(std::exchange(file_, nullptr)) != 0 && error_.empty()) error_ = std::strerror(errno);
  std::string part = path_ + ".part";
  if (error_.empty() && std::rename(part.c_str(), path_.c_str()) != 0) error_ = std::strerror(errno);
  if (!error_.empty()) {
    // A file already at the final path stays as it was; only the part file goes.
    RemovePart(part);
    committed_ = true;  // nothing left to discard
    why = path_ + ": " + error_;
    return false;
  }
  committed_ = true;
  return true;
}

// May be called again at no cost: file_ is null by then and committed_ keeps the part file's name
// from being unlinked twice.
void OutputFile::Discard() {
  if (file_) std::fclose(std::exchange(file_, nullptr));
  if (!committed_ && !path_.empty()) RemovePart(path_ + ".part");
  committed_ = true;
}

}  // namespace qpwview
