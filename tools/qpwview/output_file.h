// An output that appears only when complete.  On disk it is written as
// NAME.part and renamed by Commit, so a notebook that fails half way leaves
// no output that looks finished; unless committed, the part file is removed
// when the object goes away.  Elsewhere (the browser page) its bytes go to
// a sink of the caller's (OutputSink), which hands them on.
//
// Writes gather in a buffer of the file's own and go to the sink a
// megabyte at a time (stdio's own buffer, whatever size is asked of
// setvbuf, is a few kilobytes: a write call per 4 KiB).  A writer that
// puts records together can build them in that buffer in place (Room,
// Wrote) instead of copying them there.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace qpwview {

// Told the path of every part file just before it is made (by an
// OutputFile or by the workbook writer): a worker passes it on to the
// command, which removes what a worker it stops leaves behind.
using PartFileHook = void (*)(const std::string& partPath);
void SetPartFileHook(PartFileHook);
void AnnouncePartFile(const std::string& partPath);

// Where an output's bytes go.  Each call that can fail returns its reason,
// "" when it did not.  A sink that goes away uncommitted drops the output.
class OutputSink {
 public:
  virtual ~OutputSink() = default;
  virtual std::string Put(const char* data, size_t size) = 0;
  // Starts the output again, empty; what it held until now stays readable
  // through Reread (0 at its end) until EndRewrite.
  virtual std::string BeginRewrite() = 0;
  virtual size_t Reread(char* into, size_t size) = 0;
  virtual std::string EndRewrite() = 0;
  // Makes the output final.
  virtual std::string Commit() = 0;
};

// Reads back what an output held before a Rewrite: up to `size` bytes
// into `into`; the count, 0 at the end.
using ReadBack = std::function<size_t(char* into, size_t size)>;

class OutputFile {
 public:
  OutputFile() = default;
  // The file `path`, written as path.part.
  explicit OutputFile(std::string path);
  // An output named `name` whose bytes go to `sink`.
  OutputFile(std::string name, std::unique_ptr<OutputSink> sink);
  ~OutputFile();
  OutputFile(OutputFile&&) noexcept;
  OutputFile& operator=(OutputFile&&) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void Write(std::string_view text);
  // Room for `size` bytes after what was written, valid until the next
  // call; Wrote(n) makes the first n of them part of the file.
  char* Room(size_t size);
  void Wrote(size_t n) { used_ += n; }
  // Writes out what is buffered and gives the buffer back, for a file that
  // waits for its Commit with nothing more to write: a writer keeps one
  // such file per sheet.  A later Write takes a buffer again.
  void Settle();
  // Writes the file again from what was written so far: `edit` reads the
  // old bytes through its argument and writes the new ones with Write.  For
  // a writer that learns only at the end how its earlier output must
  // change; reads and writes stream, nothing is held in memory.
  void Rewrite(const std::function<void(const ReadBack& from)>& edit);
  // Makes the output final (on disk: closes the file and gives it its
  // final name); false (with `why`) when any write, the close or the
  // rename failed.
  bool Commit(std::string& why);
  bool failed() const { return !error_.empty(); }
  const std::string& path() const { return path_; }

 private:
  static constexpr size_t kBufferSize = 1 << 20;
  void Flush();
  std::string path_;
  std::unique_ptr<OutputSink> sink_;  // null when committed, or never opened
  std::string error_;
  std::unique_ptr<char[]> buffer_;
  size_t capacity_ = 0;  // of buffer_
  size_t used_ = 0;      // bytes in buffer_ not yet written to the sink
};

}  // namespace qpwview
