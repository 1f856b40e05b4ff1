// Manifest lines: built with nlohmann-json, appended with O_APPEND, one
// write(2) each, so that lines of a run that is stopped stay whole.
#include "manifest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>

namespace qpwview {

namespace {

using Json = nlohmann::ordered_json;

// Whether `s` is well-formed UTF-8 (what JSON can hold as it is).
bool IsUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

std::string Hex(const std::string& s) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) out += kHex[c >> 4], out += kHex[c & 0xF];
  return out;
}

bool WriteAll(int fd, const std::string& text) {
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string SourceKey(const std::string& path) { return IsUtf8(path) ? path : "hex:" + Hex(path); }

std::string ManifestLine(const ManifestEntry& e) {
  Json j;
  j["source"] = e.source;
  if (!IsUtf8(e.source)) j["sourceHex"] = Hex(e.source);
  j["size"] = e.size ? Json(*e.size) : Json(nullptr);
  j["sha256"] = e.sha256.empty() ? Json(nullptr) : Json(e.sha256);
  j["fileType"] = e.fileType != 0 ? Json(e.fileType) : Json(nullptr);
  j["status"] = e.status;
  j["exitCode"] = e.exitCode;
  j["reason"] = e.reason;
  j["sheets"] = e.sheets;
  j["charts"] = e.charts;
  Json files = Json::array();
  for (const ManifestFile& f : e.files) files.push_back({{"path", f.path}, {"size", f.size}});
  j["files"] = files;
  j["losses"] = {{"formulaResults", e.losses.formulaResults},
                 {"timeFractions", e.losses.timeFractions},
                 {"chartPictures", e.losses.chartPictures},
                 {"labelsCut", e.losses.labelsCut},
                 {"notNumbers", e.losses.notNumbers}};
  j["settings"] = e.settings;
  j["salvaged"] = e.salvaged;
  j["reached"] = e.reached.empty() ? Json(nullptr) : Json::parse(e.reached, nullptr, false);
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
    char last = '\n';
    if (::fstat(fd_, &st) == 0 && st.st_size > 0) {
      const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (in >= 0) {
        if (::pread(in, &last, 1, st.st_size - 1) != 1) last = '\n';
        ::close(in);
      }
    }
    if (last != '\n' && !WriteAll(fd_, "\n")) {
      why = path + ": cannot write the manifest: " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

bool ManifestWriter::Write(const ManifestEntry& e, std::string& why) {
  if (fd_ < 0) return false;
  if (WriteAll(fd_, ManifestLine(e) + "\n")) return true;
  why = std::string("cannot write the manifest: ") + std::strerror(errno);
  return false;
}

std::map<std::string, Converted> ReadConverted(const std::string& manifestPath) {
  std::map<std::string, Converted> out;
  std::ifstream in(manifestPath, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    const Json j = Json::parse(line, nullptr, false);
    if (!j.is_object() || !j.contains("source") || !j["source"].is_string()) continue;
    const std::string key = j.contains("sourceHex") && j["sourceHex"].is_string()
                                ? "hex:" + j["sourceHex"].get<std::string>()
                                : j["source"].get<std::string>();
    if (!j.contains("status") || j["status"] != "ok" || !j.contains("sha256") || !j["sha256"].is_string()) {
      out.erase(key);
      continue;
    }
    Converted c;
    c.sha256 = j["sha256"].get<std::string>();
    if (j.contains("settings") && j["settings"].is_string()) c.settings = j["settings"].get<std::string>();
    if (j.contains("files") && j["files"].is_array())
      for (const Json& f : j["files"])
        if (f.is_object() && f.contains("path") && f["path"].is_string() && f.contains("size") &&
            f["size"].is_number_unsigned())
          c.files.push_back({f["path"].get<std::string>(), f["size"].get<uint64_t>()});
    out[key] = std::move(c);
  }
  return out;
}

}  // namespace qpwview
