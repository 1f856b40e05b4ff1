// An output file that appears under its name only when complete: it is
// written as NAME.part and renamed by Commit, so a notebook that fails half
// way leaves no output that looks finished.  Unless committed, the part
// file is removed when the object goes away.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace qpwview {

// Told the path of every part file just before it is made (by an
// OutputFile or by the workbook writer): a worker passes it on to the
// command, which removes what a worker it stops leaves behind.
using PartFileHook = void (*)(const std::string& partPath);
void SetPartFileHook(PartFileHook);
void AnnouncePartFile(const std::string& partPath);

class OutputFile {
 public:
  OutputFile() = default;
  explicit OutputFile(std::string path);
  ~OutputFile();
  OutputFile(OutputFile&&) noexcept;
  OutputFile& operator=(OutputFile&&) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void Write(std::string_view text);
  // Writes the file again from what was written so far: `edit` reads the
  // old bytes from `from` and writes the new ones with Write.  For a writer
  // that learns only at the end how its earlier output must change; reads
  // and writes stream, nothing is held in memory.
  void Rewrite(const std::function<void(std::FILE* from)>& edit);
  // Closes the file and gives it its final name; false (with `why`) when
  // any write, the close or the rename failed.
  bool Commit(std::string& why);
  bool failed() const { return !error_.empty(); }
  const std::string& path() const { return path_; }

 private:
  void Discard();
  std::string path_;
  std::FILE* file_ = nullptr;
  std::string error_;
  bool committed_ = false;
};

}  // namespace qpwview
