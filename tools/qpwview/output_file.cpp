// Outputs gathered in a buffer and handed to their sink; on disk, files
// written aside and renamed into place when complete.
#include "output_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace qpwview {

namespace {

// One hook for the whole process, without a lock; null means that nobody is told.
PartFileHook gPartFileHook = nullptr;

// A file written as PATH.part and renamed to PATH by Commit.
class PartFile final : public OutputSink {
 public:
  PartFile(const std::string& path, std::string& error) : part_(path + ".part"), path_(path) {
    AnnouncePartFile(part_);
    file_ = std::fopen(part_.c_str(), "wb");
    if (!file_) error = std::strerror(errno);
    else std::setvbuf(file_, nullptr, _IONBF, 0);  // the OutputFile's buffer does stdio's part
  }
  ~PartFile() override {
    if (file_) std::fclose(file_);
    if (from_) std::fclose(from_);
    if (!committed_) Remove();
  }

  std::string Put(const char* data, size_t size) override {
    if (file_ && std::fwrite(data, 1, size, file_) != size) return std::strerror(errno);
    return {};
  }

  std::string BeginRewrite() override {
    // The old part file stays readable through from_ once unlinked; the
    // new one takes its name.
    if (std::fclose(std::exchange(file_, nullptr)) != 0) return std::strerror(errno);
    from_ = std::fopen(part_.c_str(), "rb");
    if (!from_) return std::strerror(errno);
    Remove();
    file_ = std::fopen(part_.c_str(), "wb");
    if (!file_) return std::strerror(errno);
    std::setvbuf(file_, nullptr, _IONBF, 0);
    return {};
  }
  size_t Reread(char* into, size_t size) override { return from_ ? std::fread(into, 1, size, from_) : 0; }
  std::string EndRewrite() override {
    std::string error;
    if (from_ && std::ferror(from_)) error.append("could not read back ").append(part_);
    if (from_) std::fclose(std::exchange(from_, nullptr));
    return error;
  }

  std::string Commit() override {
    if (file_ && std::fclose(std::exchange(file_, nullptr)) != 0) return std::strerror(errno);
    if (std::rename(part_.c_str(), path_.c_str()) != 0) return std::strerror(errno);
    committed_ = true;
    return {};
  }

 private:
  // unlink, unlike std::remove, never takes away an (empty) folder that
  // happens to bear the part file's name.
  void Remove() { ::unlink(part_.c_str()); }
  std::string part_, path_;
  std::FILE* file_ = nullptr;
  std::FILE* from_ = nullptr;  // the old part file during a rewrite
  bool committed_ = false;
};

}  // namespace

void SetPartFileHook(PartFileHook hook) { gPartFileHook = hook; }

void AnnouncePartFile(const std::string& partPath) {
  if (gPartFileHook != nullptr) gPartFileHook(partPath);
}

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
  sink_ = std::make_unique<PartFile>(path_, error_);
}

OutputFile::OutputFile(std::string name, std::unique_ptr<OutputSink> sink)
    : path_(std::move(name)), sink_(std::move(sink)) {}

OutputFile::~OutputFile() = default;
OutputFile::OutputFile(OutputFile&& o) noexcept
    : path_(std::move(o.path_)),
      sink_(std::move(o.sink_)),
      error_(std::move(o.error_)),
      buffer_(std::move(o.buffer_)),
      capacity_(std::exchange(o.capacity_, 0)),
      used_(std::exchange(o.used_, 0)) {}

OutputFile& OutputFile::operator=(OutputFile&& o) noexcept {
  if (this != &o) {
    path_ = std::move(o.path_);
    sink_ = std::move(o.sink_);  // the output held before is dropped
    error_ = std::move(o.error_);
    buffer_ = std::move(o.buffer_);
    capacity_ = std::exchange(o.capacity_, 0);
    used_ = std::exchange(o.used_, 0);
  }
  return *this;
}

void OutputFile::Write(std::string_view text) {
  if (!sink_ || !error_.empty() || text.empty()) return;
  if (text.size() >= kBufferSize) {
    // Too large to gather: straight to the sink after what is buffered.
    Flush();
    if (error_.empty()) error_ = sink_->Put(text.data(), text.size());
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
  const size_t n = std::exchange(used_, 0);
  if (n == 0 || !sink_ || !error_.empty()) return;
  error_ = sink_->Put(buffer_.get(), n);
}

void OutputFile::Settle() {
  Flush();
  buffer_.reset();
  capacity_ = 0;
}

void OutputFile::Rewrite(const std::function<void(const ReadBack& from)>& edit) {
  if (!sink_ || !error_.empty()) return;
  Flush();
  if (!error_.empty()) return;
  error_ = sink_->BeginRewrite();
  if (error_.empty()) {
    edit([this](char* into, size_t size) { return sink_->Reread(into, size); });
    Flush();
  }
  const std::string late = sink_->EndRewrite();
  if (error_.empty()) error_ = late;
}

bool OutputFile::Commit(std::string& why) {
  Settle();
  if (sink_ && error_.empty()) error_ = sink_->Commit();
  sink_.reset();  // uncommitted, the output goes with it
  if (!error_.empty()) {
    why = path_ + ": " + error_;
    return false;
  }
  return true;
}

}  // namespace qpwview
