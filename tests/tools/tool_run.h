// Running programs as a user would, for the end-to-end tests: a child
// process with its own output files, a temporary folder, and file helpers.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "notebook_writer.h"

namespace qpwtest {

namespace fs = std::filesystem;

struct RunResult {
  int exitCode = -1;  // -1 when the program did not exit normally
  std::string out, err;
};

inline std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteFile(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

inline void WriteFile(const fs::path& p, const Bytes& b) {
  WriteFile(p, std::string(b.begin(), b.end()));
}

// A fresh folder that goes away with the object.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "qpwtool-XXXXXX").string();
    path_ = mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

// Runs `args` (args[0] found on PATH when it has no slash) with stdin from
// /dev/null (or the file `input`) and stdout and stderr captured.  `env`
// sets variables; an empty value removes one.
inline RunResult RunProgram(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {},
                     const fs::path& cwd = {}, const fs::path& input = {}) {
  TempDir io;
  fs::path outPath = io / "out", errPath = io / "err";
  pid_t pid = fork();
  if (pid == 0) {
    std::freopen(input.empty() ? "/dev/null" : input.c_str(), "rb", stdin);
    std::freopen(outPath.c_str(), "wb", stdout);
    std::freopen(errPath.c_str(), "wb", stderr);
    for (const auto& [k, v] : env) {
      if (v.empty()) unsetenv(k.c_str());
      else setenv(k.c_str(), v.c_str(), 1);
    }
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  RunResult r;
  int status = 0;
  waitpid(pid, &status, 0);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = ReadFile(outPath);
  r.err = ReadFile(errPath);
  return r;
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Files of a folder, by name.
inline std::vector<std::string> FileNames(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

inline const std::string kQpwview = QPWVIEW_FILE;
inline const fs::path kSourceDir = QPW_SOURCE_DIR;
inline const fs::path kExample = kSourceDir / "examples" / "example.wb2";
inline const fs::path kExpectedDir = kSourceDir / "tests" / "tools" / "expected";

// QPW_UPDATE_EXPECTED=1 rewrites the expected files instead of comparing.
inline bool UpdatingExpected() {
  const char* v = std::getenv("QPW_UPDATE_EXPECTED");
  return v && *v && std::string(v) != "0";
}

}  // namespace qpwtest
