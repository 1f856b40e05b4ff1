// Runs for qpwfilter.dask.  A Dask task converts a group of notebooks, each
// as qpwview's worker would (RunWorker), its report written to a file of
// its own in a folder every worker sees.  The report is what survives a
// worker that dies: the notebooks that finished keep their lines, the one
// that was converting is known (its report has no end) and its part files
// are removed, and those not started are still to do.
#include "jobs.h"

#include <fcntl.h>
#include <unistd.h>

#include <pybind11/stl.h>

#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <tuple>

#include "manifest.h"
#include "plan.h"
#include "workers.h"

namespace py = pybind11;
using namespace pybind11::literals;

namespace qpwpy {

qpwview::ConvertRequest RequestOf(const std::vector<std::string>& formats, bool raw, bool csvSafe, int sheet,
                                  int pngWidth, int fileType, const std::string& module, bool salvage) {
  qpwview::ConvertRequest req;
  req.formats = qpwview::kNoFormats;
  for (const std::string& f : formats) {
    bool qpwview::Formats::*chosen = qpwview::FormatNamed(f);
    if (chosen == nullptr) throw py::value_error("unknown format '" + f + "'");
    req.formats.*chosen = true;
  }
  req.raw = raw;
  req.csvSafe = csvSafe;
  req.sheet = sheet;
  req.pngWidth = pngWidth;
  req.open.fileType = static_cast<uint16_t>(fileType);
  req.open.modulePath = module;
  req.open.salvage = salvage;
  return req;
}

namespace {

// The options as the package hands them on: (formats, raw, csv_safe,
// sheet, png_width, file_type, module, salvage).
using Options = std::tuple<std::vector<std::string>, bool, bool, int, int, int, std::string, bool>;

qpwview::ConvertRequest RequestWithCensus(const Options& o) {
  const auto& [formats, raw, csvSafe, sheet, pngWidth, fileType, module, salvage] = o;
  qpwview::ConvertRequest req = RequestOf(formats, raw, csvSafe, sheet, pngWidth, fileType, module, salvage);
  req.census = true;  // the formula results among the losses, as with --manifest
  return req;
}

// An earlier run's record of a notebook, as ReadConverted gives it.
using Done = std::tuple<std::string, std::string, std::vector<std::pair<std::string, uint64_t>>>;

py::tuple DoneOf(const qpwview::Converted& c) {
  std::vector<std::pair<std::string, uint64_t>> files;
  for (const qpwview::ManifestFile& f : c.files) files.emplace_back(f.path, f.size);
  return py::make_tuple(c.sha256, c.settings, files);
}

// Converts one notebook as qpwview's worker does, its report to the file
// `reportPath` (made afresh).  `done`: what the manifest being resumed
// records of it, None when nothing.
void RunJob(const std::string& reportPath, const std::string& path, const std::string& outDir,
            const std::string& stem, const Options& options, const std::optional<Done>& done) {
  qpwview::WorkerPlan plan;
  plan.request = RequestWithCensus(options);
  plan.settings = qpwview::SettingsOf(plan.request);
  plan.readSource = true;
  std::map<std::string, qpwview::Converted> converted;
  if (done) {
    qpwview::Converted& c = converted[qpwview::SourceKey(path)];
    c.sha256 = std::get<0>(*done);
    c.settings = std::get<1>(*done);
    for (const auto& [file, size] : std::get<2>(*done)) c.files.push_back({file, size});
    plan.converted = &converted;
  }
  const qpwview::Job job{path, outDir, stem};
  const int fd = ::open(reportPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    PyErr_SetFromErrnoWithFilename(PyExc_OSError, reportPath.c_str());
    throw py::error_already_set();
  }
  py::gil_scoped_release release;
  qpwview::RunWorker(job, plan, fd);
  ::close(fd);
}

// A notebook of a run as the manifest shows it (`path`, `outDir`: as the
// caller gave them) and as the workers reach it (`workPath`, `workDir`:
// made absolute, since a worker's current folder need not be the caller's).
struct Shown {
  std::string path, outDir, workPath, workDir;
};

// Where a notebook stands, from its report: ("none", LINE) not started;
// ("skipped", "") converted by the run resumed; ("done", LINE) ended, LINE
// its manifest line; ("died", LINE) no end: its worker died converting it
// (or is converting it still), its part files removed unless not
// `removeParts`.  LINE, for a notebook without an end, records it as
// crashed for the reason `crash`, or with `stopSignal` as interrupted, or
// not started, by that signal.
py::tuple Standing(const std::string& reportPath, const Shown& n, const std::string& settings,
                   const std::string& crash, int stopSignal, bool removeParts) {
  std::string state, line;
  {
    py::gil_scoped_release release;
    std::ifstream in(reportPath, std::ios::binary);
    qpwview::WorkerReport report;
    qpwview::Outcome o;
    if (in.is_open()) {
      std::ostringstream text;
      text << in.rdbuf();
      report = qpwview::ParseReport(text.str());
    }
    if (report.end) {
      o = report.end->outcome;
      state = report.end->skipped && o.ok() ? "skipped" : "done";
      // The outputs as the caller names their folder.
      const std::string from = n.workDir + "/";
      for (qpwview::ManifestFile& f : report.end->files)
        if (f.path.rfind(from, 0) == 0) f.path = n.outDir + "/" + f.path.substr(from.size());
    } else {
      state = in.is_open() ? "died" : "none";
      if (removeParts) qpwview::RemoveParts(report.parts, n.workDir);
      o = stopSignal != 0 ? qpwview::StoppedOutcome(n.workPath, in.is_open(), stopSignal)
                          : qpwview::Outcome{qpwview::Failure::WorkerCrash, qpwhost::Status::Ok, n.workPath + ": " + crash};
    }
    const std::string reason = o.ok() ? std::string() : qpwview::ReasonOf({n.workPath, n.workDir, ""}, o.message);
    if (state != "skipped") line = qpwview::ManifestLine(qpwview::EntryOf(n.path, o, reason, settings, report));
  }
  return py::make_tuple(state, line);
}

// The manifest a run appends its lines to, one write each.
class Manifest {
 public:
  Manifest(const std::string& path, bool append) {
    std::string why;
    if (!writer_.Open(path, append, why)) throw std::runtime_error(why);
  }
  void Write(const std::string& line) {
    std::string why;
    if (!writer_.WriteLine(line, why)) throw std::runtime_error(why);
  }

 private:
  qpwview::ManifestWriter writer_;
};

}  // namespace

void BindJobs(py::module_& m) {
  m.def(
      "settings",
      [](const Options& options) { return qpwview::SettingsOf(RequestWithCensus(options)); }, "options"_a,
      "The manifest's \"settings\" of a conversion with these options (formats, raw, csv_safe, sheet,\n"
      "png_width, file_type, module, salvage).");
  m.def(
      "plan",
      [](const std::vector<std::string>& arguments, const std::string& outDir, const std::vector<std::string>& globs,
         const std::string& settings) {
        qpwview::Gathered g;
        std::vector<std::string> made;
        {
          py::gil_scoped_release release;
          g = qpwview::GatherNotebooks(arguments, {outDir, globs});
          made = qpwview::MissingFolders(g.jobs);
        }
        py::list jobs, folders;
        for (const qpwview::Job& j : g.jobs) jobs.append(py::make_tuple(j.path, j.outDir, j.stem));
        auto add = [&](const std::vector<std::pair<std::string, qpwview::Outcome>>& failed) {
          for (const auto& [folder, o] : failed)
            folders.append(qpwview::ManifestLine(
                qpwview::EntryOf(folder, o, qpwview::ReasonOf({folder, "", ""}, o.message), settings)));
        };
        add(g.unreadable);
        add(g.empty);
        return py::make_tuple(jobs, folders, made);
      },
      "arguments"_a, "out_dir"_a, "globs"_a, "settings"_a,
      "qpwview's plan of a run: ([(path, output folder, stem)] sorted by path, the manifest lines of\n"
      "folders that could not be read or hold no notebook, the output folders not there yet, deepest\n"
      "first).");
  m.def("matches_glob", &qpwview::MatchesGlob, "glob"_a, "relative_path"_a,
        "Whether a path below a folder matches a --glob pattern, as qpwview's walk decides (any case).");
  m.def("named_like_a_notebook", &qpwview::NamedLikeANotebook, "file_name"_a,
        "Whether a file name ends in .wb1 or .wb2, in any case.");
  m.def("run_job", &RunJob, "report"_a, "path"_a, "out_dir"_a, "stem"_a, "options"_a, "done"_a,
        "Converts one notebook as qpwview's worker does, reporting to the file `report`.");
  m.def(
      "standing",
      [](const std::string& report, const std::tuple<std::string, std::string, std::string, std::string>& notebook,
         const std::string& settings, const std::string& crash, int stopSignal, bool removeParts) {
        const auto& [path, outDir, workPath, workDir] = notebook;
        return Standing(report, {path, outDir, workPath, workDir}, settings, crash, stopSignal, removeParts);
      },
      "report"_a, "notebook"_a, "settings"_a, "crash"_a, "stop_signal"_a = 0, "remove_parts"_a = true,
        "Where a notebook (path, out_dir, work_path, work_dir) stands from its report: (state,\n"
        "manifest line).");
  m.def(
      "read_converted",
      [](const std::string& manifest) {
        std::map<std::string, qpwview::Converted> read;
        {
          py::gil_scoped_release release;
          read = qpwview::ReadConverted(manifest);
        }
        py::dict out;
        for (const auto& [key, c] : read) out[py::str(key)] = DoneOf(c);
        return out;
      },
      "manifest"_a, "What a manifest records as converted, by source_key: (sha256, settings, [(path, size)]).");
  m.def("source_key", &qpwview::SourceKey, "path"_a, "The key of a source in read_converted's dict.");
  py::class_<Manifest>(m, "Manifest", "A manifest file, made afresh or appended to.")
      .def(py::init<const std::string&, bool>(), "path"_a, "append"_a)
      .def("write", &Manifest::Write, "line"_a, "Appends a line (without its newline) in one write.");
}

}  // namespace qpwpy
