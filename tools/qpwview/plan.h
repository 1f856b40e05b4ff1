// What a run converts: the notebooks named on the command line, those
// found under the folders named (every .wb1 and .wb2 below them, any
// --glob narrowing them), and standard input ("-").  Each gets its output
// folder (-o, plus its folder below the folder it was found in) and a stem
// unique in that folder.  The jobs come sorted by path, and the stems are
// chosen in that order, so that the same tree always gives the same names
// whatever the order of the arguments or of the folder entries.  A
// notebook reached twice (named twice, or found under two folder
// arguments) is converted once, where the folder that puts it deepest
// below -o puts it.
#pragma once

#include <string>
#include <vector>

#include "outcome.h"

namespace qpwview {

inline constexpr const char* kStdinPath = "-";
inline constexpr const char* kStdinName = "(standard input)";  // in messages
inline constexpr const char* kStdinStem = "stdin";

struct Job {
  std::string path;    // the notebook as given or found; kStdinPath for standard input
  std::string outDir;  // where its outputs go
  std::string stem;    // unique among the jobs of its output folder
};

struct GatherOptions {
  std::string outDir;               // -o
  std::vector<std::string> globs;   // --glob: a folder's notebooks must match one (none: all)
};

struct Gathered {
  std::vector<Job> jobs;
  // Folders below a folder argument that could not be read: each an
  // outcome of its own, naming the folder.
  std::vector<std::pair<std::string, Outcome>> unreadable;
  // Folder arguments that hold no notebook (none matching --glob): a
  // failure each (IsDirectory), since nothing was converted of them.
  std::vector<std::pair<std::string, Outcome>> empty;
};

// Whether a file is a notebook by its name: .wb1 or .wb2, in any case.
bool NamedLikeANotebook(const std::string& fileName);

// Whether `relativePath` (below a folder argument, '/' between its
// folders) matches `glob`: a pattern with a '/' is matched against the
// whole relative path, one without against the file name alone; '*' and
// '?' do not cross a '/', and case does not count.
bool MatchesGlob(const std::string& glob, const std::string& relativePath);

Gathered GatherNotebooks(const std::vector<std::string>& arguments, const GatherOptions&);

}  // namespace qpwview
