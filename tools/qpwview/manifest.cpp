// Manifest lines: built with nlohmann-json, appended with O_APPEND, one
// write(2) each, so that lines of a run that is stopped stay whole; read
// back, the last line of each source, for --resume and --failed.
#include "manifest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>

#include "outcome.h"
#include "qpwhost/utf8.h"

namespace qpwview {

namespace {

using Json = nlohmann::ordered_json;

// What JSON can hold as it is: well-formed UTF-8, by the rule the JSON
// library also applies when it writes a line.
using qpwhost::IsUtf8;

// Two lowercase digits per byte, the high half first: the byte E9 gives "e9". The loop variable
// must be unsigned; a negative char would index outside kHex.
std::string Hex(const std::string& s) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) out += kHex[c >> 4], out += kHex[c & 0xF];
  return out;
}

}  // namespace

// Each turn goes on where the last write stopped: if 100 of 300 bytes went out, the next call gets
// the remaining 200. A write interrupted by a signal before it moved any data is repeated, and
// empty input succeeds without a write.
bool WriteAll(int fd, const char* p, size_t left) {
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

// The JSON library finds these four functions by argument-dependent lookup, so they must stay in
// the namespace of their types. They are what lets ManifestLine assign `e.files` and `e.losses`
// directly.
void to_json(Json& j, const ManifestFile& f) { j = {{"path", f.path}, {"size", f.size}}; }

void from_json(const Json& j, ManifestFile& f) {
  if (j.contains("path")) j["path"].get_to(f.path);
  if (j.contains("size")) j["size"].get_to(f.size);
}

void to_json(Json& j, const Losses& l) {
  j = Json::object();
  // `c.count` is a pointer to a member, so this loop and the one in from_json follow kLossCounts;
  // a count added to that table is written and read with no change here.
  for (const LossCount& c : kLossCounts) j[c.name] = l.*c.count;
}

void from_json(const Json& j, Losses& l) {
  for (const LossCount& c : kLossCounts)
    if (j.contains(c.name)) j[c.name].get_to(l.*c.count);
}

// The hexadecimal form keeps apart paths that would look the same once their bad bytes were
// replaced. A path of the byte E9 followed by ".wb1" becomes "hex:e92e776231".
std::string SourceKey(const std::string& path) { return IsUtf8(path) ? path : "hex:" + Hex(path); }

std::string ManifestLine(const ManifestEntry& e) {
  Json j;
  j["source"] = e.source;
  if (!IsUtf8(e.source)) j["sourceHex"] = Hex(e.source);
  // An empty file is written as 0 and only an unread one as null, which is why the size is
  // optional and not tested for zero.
  j["size"] = e.size ? Json(*e.size) : Json(nullptr);
  j["sha256"] = e.sha256.empty() ? Json(nullptr) : Json(e.sha256);
  j["fileType"] = e.fileType != 0 ? Json(e.fileType) : Json(nullptr);
  j["status"] = e.status;
  j["exitCode"] = e.exitCode;
  j["reason"] = e.reason;
  j["sheets"] = e.sheets;
  j["charts"] = e.charts;
  j["files"] = e.files;
  j["losses"] = e.losses;
  j["settings"] = e.settings;
  j["salvaged"] = e.salvaged;
  j["reached"] = e.reached.empty() ? Json(nullptr) : Json::parse(e.reached, nullptr, false);
  // An indent of -1 puts everything on one line, and a newline inside a string is written as an
  // escape, so an entry never spans two lines. The replace handler writes U+FFFD for bad UTF-8
  // where the default would throw; for the source, sourceHex keeps the real bytes.
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

ManifestWriter::~ManifestWriter() {
  if (fd_ >= 0) ::close(fd_);
}

bool ManifestWriter::Open(const std::string& path, bool append, std::string& why) {
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0666);
  if (fd_ < 0) {
    why = path + ": cannot write the manifest: " + std::strerror(errno);
    return false;
  }
  if (append) {
    // A line cut off by a run that was stopped gets its end, so that the
    // next line starts a line of its own.
    struct stat st {};
    // Starts as a newline so that an empty file, or one whose last byte cannot be read, gets no
    // extra line.
    char last = '\n';
    if (::fstat(fd_, &st) == 0 && st.st_size > 0) {
      // A second descriptor is needed because `fd_` is open for writing only.
      const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (in >= 0) {
        if (::pread(in, &last, 1, st.st_size - 1) != 1) last = '\n';
        ::close(in);
      }
    }
    // A file ending in `{"source": "a` gets its newline here. The broken piece stays as a line of
    // its own, which ForEachLine passes over because it does not parse.
    if (last != '\n' && !WriteAll(fd_, "\n")) {
      why = path + ": cannot write the manifest: " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

bool ManifestWriter::Write(const ManifestEntry& e, std::string& why) { return WriteLine(ManifestLine(e), why); }

bool ManifestWriter::WriteLine(const std::string& line, std::string& why) {
  // A writer that is not open returns false and leaves `why` as it was.
  if (fd_ < 0) return false;
  // The newline is joined to the line first, so that both go out in the same write.
  if (WriteAll(fd_, line + "\n")) return true;
  why = std::string("cannot write the manifest: ") + std::strerror(errno);
  return false;
}

namespace {

// Calls `take(key, line)` for each line of `in` that is a JSON object
// naming its source, in order; the key is SourceKey's.
template <typename Take>
void ForEachLine(std::istream& in, Take take) {
  // A last line without a newline is still read. Parsing with exceptions off gives a discarded
  // value for bad JSON, which is_object then turns away.
  for (std::string line; std::getline(in, line);) {
    const Json j = Json::parse(line, nullptr, false);
    if (!j.is_object() || !j.contains("source") || !j["source"].is_string()) continue;
    // Rebuilds what SourceKey returns for the same path, so a caller can look a path up in the
    // map. The prefix here and there must stay the same.
    const std::string key = j.contains("sourceHex") && j["sourceHex"].is_string()
                                ? "hex:" + j["sourceHex"].get<std::string>()
                                : j["source"].get<std::string>();
    take(key, j);
  }
}

// The bytes of a path from its hexadecimal digits.
std::string FromHex(const std::string& digits) {
  std::string out;
  // `c | 0x20` turns a capital into its small letter, so both cases are read: 'E' and 'e' give 14,
  // and "e9" gives 14 * 16 + 9 = 233. The input must be hexadecimal digits, as there is no check;
  // a single digit left at the end is dropped.
  auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  for (size_t i = 0; i + 1 < digits.size(); i += 2)
    out += static_cast<char>(nibble(digits[i]) << 4 | nibble(digits[i + 1]));
  return out;
}

// A missing field or one of another type reads as empty instead of throwing, so one odd line does
// not end the reading.
std::string StringOf(const Json& j, const char* field) {
  return j.contains(field) && j[field].is_string() ? j[field].get<std::string>() : std::string();
}

}  // namespace

std::string EscapeField(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      // The backslash is doubled so that the result can be turned back: a real tab becomes \t,
      // while a backslash followed by the letter t becomes \\t.
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default: out += c;
    }
  }
  return out;
}

int ListFailed(const std::string& manifestPath) {
  auto fail = [&](qpwhost::Status status, const std::string& why) {
    std::fprintf(stderr, "qpwview: %s: cannot read the manifest: %s\n", manifestPath.c_str(), why.c_str());
    return qpwhost::ExitCodeOf(status);
  };
  struct stat st {};
  if (::stat(manifestPath.c_str(), &st) != 0)
    return fail(errno == ENOENT || errno == ENOTDIR ? qpwhost::Status::MissingFile : qpwhost::Status::Unreadable,
                std::strerror(errno));
  // Checked before opening, because opening a pipe would wait for a writer and a folder has no
  // lines to read.
  if (!S_ISREG(st.st_mode)) return fail(qpwhost::Status::Unreadable, "not a regular file");
  std::ifstream in(manifestPath, std::ios::binary);
  if (!in.is_open()) return fail(qpwhost::Status::Unreadable, std::strerror(errno));
  struct State {
    std::string source, status, reason;
  };
  // Each line overwrites the entry of its key, so after the loop only a source's latest state
  // remains: failed and then ok is not listed, ok and then failed is.
  std::map<std::string, State> last;  // by key: the source's last line
  ForEachLine(in, [&](const std::string& key, const Json& j) {
    State& s = last[key];
    s.source = key.rfind("hex:", 0) == 0 ? FromHex(key.substr(4)) : key;
    s.status = StringOf(j, "status");
    s.reason = StringOf(j, "reason");
  });
  // Reaching the end of the file is normal and sets other flags; only a real read error sets
  // bad(). The list is not printed then, as it might be incomplete.
  if (in.bad()) return fail(qpwhost::Status::Unreadable, std::strerror(errno));
  std::vector<const State*> failed;
  for (const auto& [key, s] : last)
    if (s.status != "ok") failed.push_back(&s);
  // The map is ordered by key, which would group the hexadecimal sources under "hex:". Sorting by
  // the decoded path puts them among the others. The pointers stay valid because the map no longer
  // changes.
  std::sort(failed.begin(), failed.end(), [](const State* a, const State* b) { return a->source < b->source; });
  for (const State* s : failed) {
    const std::string line = EscapeField(s->source) + "\t" + EscapeField(s->status) + "\t" + EscapeField(s->reason) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
  }
  // Output is buffered, so a full disk or closed pipe may show only at the flush; ferror catches a
  // failure from an earlier fwrite.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "qpwview: cannot write to standard output: %s\n", std::strerror(errno));
    return kExitOutput;
  }
  return kExitOk;
}

// A manifest that does not exist gives no lines and so an empty map: a first run with --resume has
// nothing to skip.
std::map<std::string, Converted> ReadConverted(const std::string& manifestPath) {
  std::map<std::string, Converted> out;
  std::ifstream in(manifestPath, std::ios::binary);
  ForEachLine(in, [&](const std::string& key, const Json& j) {
    // An "ok" line without a checksum is treated like a failure, since there is nothing to compare
    // the notebook with. The erase matters when an earlier line of the same source was ok.
    if (!j.contains("status") || j["status"] != "ok" || !j.contains("sha256") || !j["sha256"].is_string()) {
      out.erase(key);
      return;
    }
    Converted c;
    c.sha256 = j["sha256"].get<std::string>();
    if (j.contains("settings") && j["settings"].is_string()) c.settings = j["settings"].get<std::string>();
    // A file is taken only when its path is a string and its size a non-negative whole number;
    // other elements are passed over, so get never throws here.
    if (j.contains("files") && j["files"].is_array())
      for (const Json& f : j["files"])
        if (f.is_object() && f.contains("path") && f["path"].is_string() && f.contains("size") &&
            f["size"].is_number_unsigned())
          c.files.push_back({f["path"].get<std::string>(), f["size"].get<uint64_t>()});
    // Replaces the whole earlier record, so files and settings of an older conversion are not
    // mixed with the newer ones.
    out[key] = std::move(c);
  });
  return out;
}

}  // namespace qpwview
