// A scratch directory for the host tests, removed with everything in it.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "notebook_writer.h"

namespace qpwtest {

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/qpwhost-test-XXXXXX";
    const char* p = ::mkdtemp(tmpl);
    path_ = p != nullptr ? p : "/tmp";
  }
  ~TempDir() {
    std::error_code ec;
    // Gives the owner full access back first: remove_all cannot empty a directory that a test has
    // made unreadable. Failures land in ec, so the destructor does not throw.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }

  std::string Write(const std::string& name, const Bytes& bytes) const {
    const std::string p = path_ + "/" + name;
    std::filesystem::remove(p);
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before its path is returned.
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<std::streamsize>(bytes.size()));
    return p;
  }

 private:
  std::string path_;
};

}  // namespace qpwtest
