// Gathering the notebooks of a run.  A folder is walked entry by entry;
// folders that are symbolic links are not followed (no cycles, no tree
// counted twice), files that are links are taken as the files they name.
// Output folders are built from the entries' own names, one component per
// folder below the folder argument, so no name can lead outside -o.
#include "plan.h"

#include <fnmatch.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "convert.h"

namespace qpwview {

namespace fs = std::filesystem;

namespace {

struct Found {
  std::string path;
  std::string relativeFolder;  // below the folder argument; empty for a file argument
  std::string key;             // the path made lexically normal, for sorting and telling twins
};

void Walk(const fs::path& root, const fs::path& folder, const GatherOptions& options, std::vector<Found>& found,
          Gathered& out, size_t& notebooks) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  std::vector<fs::directory_entry> entries;
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) entries.push_back(*it);
  if (ec) {
    const std::string name = folder.string();
    out.unreadable.push_back({name, {Failure::Host, qpwhost::Status::Unreadable, name + ": cannot be read: " + ec.message()}});
    return;
  }
  std::sort(entries.begin(), entries.end(),
            [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });
  for (const fs::directory_entry& e : entries) {
    const std::string name = e.path().filename().string();
    std::error_code kind;
    if (e.is_directory(kind) && !e.is_symlink(kind)) {
      Walk(root, e.path(), options, found, out, notebooks);
      continue;
    }
    if (e.is_directory(kind) || !NamedLikeANotebook(name)) continue;  // a linked folder, or no notebook by its name
    const std::string relative = e.path().lexically_relative(root).generic_string();
    bool wanted = options.globs.empty();
    for (const std::string& g : options.globs) wanted = wanted || MatchesGlob(g, relative);
    if (!wanted) continue;
    ++notebooks;
    found.push_back({e.path().string(), folder.lexically_relative(root).generic_string(), ""});
  }
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

bool NamedLikeANotebook(const std::string& fileName) {
  const std::string ext = Lower(fs::path(fileName).extension().string());
  return ext == ".wb1" || ext == ".wb2";
}

bool MatchesGlob(const std::string& glob, const std::string& relativePath) {
  const bool whole = glob.find('/') != std::string::npos;
  const std::string subject = whole ? relativePath : fs::path(relativePath).filename().string();
  return fnmatch(glob.c_str(), subject.c_str(), FNM_PATHNAME | FNM_CASEFOLD) == 0;
}

Gathered GatherNotebooks(const std::vector<std::string>& arguments, const GatherOptions& options) {
  Gathered out;
  std::vector<Found> found;
  for (const std::string& a : arguments) {
    std::error_code ec;
    if (a != kStdinPath && fs::is_directory(a, ec)) {
      size_t notebooks = 0;
      const size_t unreadable = out.unreadable.size();
      Walk(fs::path(a), fs::path(a), options, found, out, notebooks);
      const bool rootRead = out.unreadable.size() == unreadable || out.unreadable[unreadable].first != a;
      if (notebooks == 0 && rootRead)  // a folder that could not be read is reported as such
        out.empty.push_back({a,
                             {Failure::Host, qpwhost::Status::IsDirectory,
                              a + (options.globs.empty() ? ": is a folder with no .wb1 or .wb2 notebook in it"
                                                         : ": is a folder with no notebook matching --glob")}});
    } else {
      found.push_back({a, "", ""});  // a file named directly is taken whatever its name; failures are the worker's
    }
  }
  // Sorted by path, each notebook once: of twins the one deepest below -o.
  for (Found& f : found) f.key = f.path == kStdinPath ? f.path : fs::path(f.path).lexically_normal().string();
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    if (a.key != b.key) return a.key < b.key;
    if (a.relativeFolder.size() != b.relativeFolder.size()) return a.relativeFolder.size() > b.relativeFolder.size();
    return a.path < b.path;
  });
  std::set<std::string> seen;
  std::map<std::string, std::vector<size_t>> byFolder;
  for (const Found& f : found) {
    if (!seen.insert(f.key).second) continue;
    std::string dir = options.outDir;
    if (!f.relativeFolder.empty() && f.relativeFolder != ".") dir += "/" + f.relativeFolder;
    byFolder[dir].push_back(out.jobs.size());
    out.jobs.push_back({f.path, dir, ""});
  }
  for (const auto& [dir, indexes] : byFolder) {
    std::vector<std::string> paths;
    for (size_t i : indexes) paths.push_back(out.jobs[i].path == kStdinPath ? std::string(kStdinStem) : out.jobs[i].path);
    const std::vector<std::string> stems = OutputStems(paths);
    for (size_t k = 0; k < indexes.size(); ++k) out.jobs[indexes[k]].stem = stems[k];
  }
  return out;
}

}  // namespace qpwview
