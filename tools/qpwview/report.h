// A worker's report to the command: one JSON object a line on its report
// pipe, written as things happen, so that what a worker said before it
// died is still known:
//   {"part": PATH}   a part file about to be made (as many as there are)
//   {"source": {"size": N, "sha256": "...", "fileType": T}}
//                    the notebook as read (type 0: none), before converting
//   {"end": {"failure": F, "status": S, "message": "...", "salvaged": B,
//            "skipped": B, "files": [{"path": ..., "size": N}, ...],
//            "sheets": N, "charts": N, "losses": {...}, "reached": "..."}}
//                    how the conversion ended, and what it wrote
// A worker that ends without an "end" line died (a crash or a signal).
// Strings carry bytes, not text (a path need not be UTF-8): a control
// character, "%" and every byte from 0x7F are written as %XX.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "manifest.h"
#include "outcome.h"

namespace qpwview {

struct SourceRead {
  uint64_t size = 0;
  std::string sha256;
  uint16_t fileType = 0;  // 0: the first record names none
};

struct WorkerEnd {
  Outcome outcome;  // its failure, status, message (one line) and salvaged
  bool skipped = false;  // converted by an earlier run (--resume)
  std::vector<ManifestFile> files;  // the outputs made final
  int sheets = 0, charts = 0;
  Losses losses;
  std::string reached;  // salvaged: the manifest's "reached" (a JSON object)
};

// The lines, each with its newline.
std::string PartLine(const std::string& path);
std::string SourceLine(const SourceRead&);
std::string EndLine(const WorkerEnd&);

// What the command learns from a report; a line cut off by the worker's
// end, or one that is none of these, is passed over.
struct WorkerReport {
  std::vector<std::string> parts;
  std::optional<SourceRead> source;  // none: not read (or not asked for)
  std::optional<WorkerEnd> end;      // none: the worker died before it ended
};
WorkerReport ParseReport(const std::string& text);

}  // namespace qpwview
