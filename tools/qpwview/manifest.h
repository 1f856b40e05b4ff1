// The manifest: one JSON line per notebook, written as each finishes (a
// failed one, one that did not finish and one never started included), so
// that a run cut short leaves a valid manifest of what finished.  A line:
//   {"source": "in/2019/q1.wb2", "size": 20480, "sha256": "9f86...",
//    "fileType": 1429, "status": "ok", "exitCode": 0, "reason": "",
//    "sheets": 2, "charts": 1,
//    "files": [{"path": "out/2019/q1-1-Sheet_A.csv", "size": 312}, ...],
//    "losses": {"formulaResults": 12, "timeFractions": 0, "chartPictures": 1,
//               "labelsCut": 0, "notNumbers": 0, "datesBefore1900": 0, "chartsFlattened": 0,
//               "pieGridsAsRings": 0},
//    "settings": "formats=csv,json,html,svg,png,xlsx raw=0 ...",
//    "salvaged": false, "reached": null}
// A notebook salvaged with --salvage has its failure's status, its files
// listed, "salvaged": true and "reached": {"sheet": 2, "row": 40,
// "cell": "C17", "whole": false} or {"chart": 3, "whole": true}.
// size, sha256 and fileType are null when the file could not be read (or,
// for fileType, when its first record names no type); a path that is not
// UTF-8 is written with U+FFFD in its place and given whole, in
// hexadecimal, as "sourceHex".  Lines are appended with one write each.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "writer.h"

namespace qpwview {

struct ManifestFile {
  std::string path;
  uint64_t size = 0;
};

// The loss counts by the names the manifest and the worker's report give
// them, in the manifest's order.
struct LossCount {
  const char* name;
  uint64_t Losses::*count;
};
inline constexpr LossCount kLossCounts[] = {
    {"formulaResults", &Losses::formulaResults}, {"timeFractions", &Losses::timeFractions},
    {"chartPictures", &Losses::chartPictures},   {"labelsCut", &Losses::labelsCut},
    {"notNumbers", &Losses::notNumbers},         {"datesBefore1900", &Losses::datesBefore1900},
    {"chartsFlattened", &Losses::chartsFlattened}, {"pieGridsAsRings", &Losses::pieGridsAsRings}};

// A file as {"path": ..., "size": ...} and the losses as an object of the
// counts by name, as the manifest and the worker's report hold them.  A
// field missing when read keeps its value; one of another type throws.
void to_json(nlohmann::ordered_json&, const ManifestFile&);
void from_json(const nlohmann::ordered_json&, ManifestFile&);
void to_json(nlohmann::ordered_json&, const Losses&);
void from_json(const nlohmann::ordered_json&, Losses&);

struct ManifestEntry {
  std::string source;
  std::optional<uint64_t> size;
  std::string sha256;  // empty: not read
  uint16_t fileType = 0;  // 0: not known
  std::string status;
  int exitCode = 0;
  std::string reason;
  int sheets = 0, charts = 0;
  std::vector<ManifestFile> files;
  Losses losses;
  std::string settings;
  bool salvaged = false;  // --salvage kept outputs of a truncated or damaged notebook
  std::string reached;    // then where its content stops (a JSON object); empty: null
};

std::string ManifestLine(const ManifestEntry&);  // without the newline

class ManifestWriter {
 public:
  ManifestWriter() = default;
  ~ManifestWriter();
  ManifestWriter(const ManifestWriter&) = delete;
  ManifestWriter& operator=(const ManifestWriter&) = delete;
  // Creates the file afresh, or with `append` adds to it (after a newline
  // if its last line was cut off).  False with a reason.
  bool Open(const std::string& path, bool append, std::string& why);
  // One line, in one write; false once a write failed (`why` says why).
  bool Write(const ManifestEntry&, std::string& why);
  // A line ManifestLine made (in a Dask worker, say), in one write.
  bool WriteLine(const std::string& line, std::string& why);
  bool IsOpen() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// What a manifest says was converted: per source, the last line whose
// status is "ok" (a later line of another status for the same source
// takes it out).  Lines that are not JSON objects (a line cut off when a
// run stopped) are passed over.
struct Converted {
  std::string sha256, settings;
  std::vector<ManifestFile> files;
};
std::map<std::string, Converted> ReadConverted(const std::string& manifestPath);

// The key a source is known by in ReadConverted's map.
std::string SourceKey(const std::string& path);

// --manifest FILE --failed: prints on stdout a line for each source whose
// last line in the manifest is not "ok" (failed, interrupted, not started),
// sorted by source:
//   SOURCE <tab> STATUS <tab> REASON
// with a backslash, tab, CR and LF in a field written as \\ \t \r \n
// (EscapeField), and a source that is not UTF-8 given as its bytes (from
// "sourceHex").  Lines that are not JSON objects are passed over, as
// ReadConverted does.  Returns 0 (failures or none), or the exit code of a
// manifest that cannot be read (3 missing, 5 unreadable) after one line on
// stderr.
int ListFailed(const std::string& manifestPath);

// Writes all of `size` bytes to `fd`, whatever short writes and signals
// get in the way; false (errno saying why) when a write fails.  The
// manifest's lines, the worker's report and -o - go out through it.
bool WriteAll(int fd, const char* data, size_t size);
inline bool WriteAll(int fd, const std::string& text) { return WriteAll(fd, text.data(), text.size()); }

// A field of a tab-separated line: \ \t \r \n for a backslash, tab, CR, LF.
std::string EscapeField(const std::string& text);

}  // namespace qpwview
