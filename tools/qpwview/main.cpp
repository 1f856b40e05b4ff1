// qpwview: converts Quattro Pro for Windows notebooks to CSV, JSON, HTML,
// SVG, PNG and XLSX.
//
// The command line is read here and the notebooks gathered (folders walked,
// standard input for "-"); each notebook is then converted by a worker
// process (a fork of this one; --worker-report runs one worker by hand,
// converting one notebook and reporting on the given descriptor), at most
// -j at a time, while the parent draws the progress bar, collects the
// results and writes the manifest.  The exit code tells whether every
// notebook converted, or how the run was stopped.
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

#include "convert.h"
#include "manifest.h"
#include "options.h"
#include "outcome.h"
#include "plan.h"
#include "progress.h"
#include "workers.h"

#ifndef QPWVIEW_VERSION
// Used only when the build does not define the version itself; PrintVersion then prints "qpwview
// unknown".
#define QPWVIEW_VERSION "unknown"
#endif

namespace {

using namespace qpwview;

// Builds the footer of --help from ExitCodeTable, so a row added there shows up here with no
// further edit.
std::string ExitCodeHelp() {
  std::ostringstream s;
  s << "Exit codes:\n";
  for (const ExitCodeRow& row : ExitCodeTable()) {
    // The padding fills the code to four columns so that the meanings line up: 5 gets three
    // spaces, 12 two and 130 one.
    s << std::string(row.code < 10 ? 3 : row.code < 100 ? 2 : 1, ' ') << row.code << "  " << row.meaning << "\n";
  }
  s << "A failed notebook is reported on stderr in one line naming the file and the reason;\n"
       "the others are still converted.";
  return s.str();
}

// --version: the command's version, and the module's (its build date and
// time) with the file it was loaded from; 12 when no module can be loaded.
int PrintVersion(const std::string& modulePath) {
  // The command's own version is printed before the module is looked up, so it appears even when
  // the module cannot be loaded.
  std::printf("qpwview %s\n", QPWVIEW_VERSION);
  qpwhost::Error err;
  const qpwhost::ModuleInfo info = qpwhost::DescribeModule(modulePath, err);
  if (!err.ok()) {
    // stdout may be buffered while stderr is not. The flush keeps the version line ahead of the
    // error when both go to the same place.
    std::fflush(stdout);
    std::fprintf(stderr, "qpwview: %s\n", err.message.c_str());
    return qpwhost::ExitCodeOf(err.status);
  }
  std::printf("libqpwfilter built %s %s (%s)\n", info.buildDate.c_str(), info.buildTime.c_str(), info.path.c_str());
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that closes its pipe early then makes write fail with EPIPE instead of killing the
  // process, so the failure reaches the code that reports it and the scratch folder is still
  // removed. Forked workers inherit the setting.
  signal(SIGPIPE, SIG_IGN);

  // The --type values: the file types, then auto.
  std::vector<std::string> types;
  // Two forms of one list: `types` is what --type is checked against, `typeList` what the usage
  // text shows. With 1420 and 1429 in kFileTypes the text becomes "1420|1429|auto".
  std::string typeList;
  for (const uint16_t t : kFileTypes) {
    types.push_back(std::to_string(t));
    typeList.append(types.back()) += '|';
  }
  types.emplace_back("auto");
  typeList += "auto";
  // The usage text is put together at run time so that the format names and file types come from
  // the same tables the parser uses.
  std::string description =
      "qpwview: converts Quattro Pro for Windows notebooks (.wb1, .wb2) to CSV, JSON, HTML, SVG, PNG\n"
      "and XLSX.\n"
      "  qpwview NOTEBOOK|FOLDER|-... [-o DIR|-] [--format ";
  description.append(FormatNameList("|")).append("|").append(kAllFormats);
  description.append("]\n          [--sheet N|NAME] [--glob PATTERN]... [--manifest FILE [--resume]] [--type ");
  description.append(typeList);
  description.append(
      "]\n"
      "          [--raw] [--csv-safe] [--png-width PIXELS] [-j N] [-q] [--module PATH] [--timeout S]\n"
      "          [--xlsx-charts native|picture|both]\n"
      "  qpwview --manifest FILE --failed\n"
      "Outputs: STEM-N-SHEET.csv per sheet, STEM.json, STEM.html and STEM.xlsx per notebook,\n"
      "STEM-chart-N-CHART.svg and .png per chart, where STEM is the notebook's file name\n"
      "without its extension (with it, for a later notebook of the same stem).  A folder gives\n"
      "every .wb1 and .wb2 below it, its outputs in the same folders below -o.");
  // The options below write into these locals through references, and capture_default_str copies a
  // variable's value into the help at the moment it is called. Each default must therefore be set
  // here, before its add_option.
  CLI::App app{description, "qpwview"};
  std::vector<std::string> files;
  std::string outDir = ".";
  std::string formatText = kAllFormats;
  std::string sheetText;
  std::string type = "auto";
  bool raw = false;
  bool csvSafe = false;
  // The fallback means "not chosen": a value that is not above 0 lets the number of workers be
  // worked out further down. That is why --jobs does not capture its default and the help says CPU
  // count instead.
  int jobs = kJobs.fallback;
  bool quiet = false;
  std::string modulePath;
  int timeoutSeconds = kTimeoutSeconds.fallback;
  int reportFd = -1;
  std::string stem;
  int pngWidth = kPngWidth.fallback;
  std::vector<std::string> globs;
  std::string manifestPath;
  bool resume = false;
  bool recursive = false;
  bool listFailed = false;
  bool salvage = false;
  std::string xlsxCharts = "native";

  app.add_option("NOTEBOOK", files, "Notebooks, folders of notebooks, or - for standard input");
  app.add_option("-o,--output", outDir, "Folder for the outputs (created when missing), or - for standard output")
      ->capture_default_str();
  app.add_option("--format", formatText,
                 "What to write: csv (one file per sheet), json and html (one per notebook),\n"
                 "svg and png (one per chart), xlsx (one workbook per notebook), all, or a comma-separated list")
      ->capture_default_str();
  app.add_option("--sheet", sheetText,
                 "Convert only one sheet: N counted from 1, or its NAME as the notebook has it or as the CSV\n"
                 "file names show it (Sheet_A for \"Sheet A\")");
  app.add_option("--type", type,
                 "File type: 1420 (.wb1), 1429 (.wb2) or auto (from the version word of the first record)")
      ->check(CLI::IsMember(types))
      ->capture_default_str();
  app.add_flag("--raw", raw, "CSV holds raw values (plain numbers, dates as ISO 8601) instead of displayed text");
  app.add_flag("--csv-safe", csvSafe,
               "CSV: a text cell beginning with = + - @, tab or CR gets an apostrophe first, so that a\n"
               "spreadsheet program opening the file runs no formula (it changes the text)");
  app.add_option("--png-width", pngWidth, "Width in pixels of the charts' PNG pictures (and of their SVG files)")
      ->check(CLI::Range(kPngWidth.min, kPngWidth.max))
      ->capture_default_str();
  app.add_option("--xlsx-charts", xlsxCharts,
                 "XLSX: charts as native charts bound to their cells (native), as pictures (picture), or both")
      ->check(CLI::IsMember([] {
        // The accepted names come from the table that is later searched for the mode, so a value
        // that passes this check always finds its row there.
        std::vector<std::string> names;
        for (const XlsxChartsName& n : kXlsxChartsNames) names.emplace_back(n.name);
        return names;
      }()))
      ->capture_default_str();
  // The three calls after the help text belong together: each --glob takes exactly one value, does
  // not swallow the words after it, and repeated ones add up. `--glob '*.wb1' --glob 'q?.wb2' in`
  // thus gives two patterns and leaves `in` as a NOTEBOOK.
  app.add_option("--glob", globs,
                 "Only the notebooks of a folder that match PATTERN (the file name, or with a / the path\n"
                 "below the folder given; * and ? stay within a folder; any case); one PATTERN each time,\n"
                 "given again for more")
      ->expected(1)
      ->allow_extra_args(false)
      ->take_all();
  app.add_flag("-r,--recursive", recursive, "Folders are always walked whole; accepted for habit's sake");
  app.add_option("--manifest", manifestPath,
                 "Write a JSON line per notebook to FILE as each finishes: source, size, SHA-256, status,\n"
                 "exit code, reason, sheets, charts, files written, what could not be carried");
  app.add_flag("--resume", resume,
               "With --manifest: add to it, and skip the notebooks it records as converted with the same\n"
               "checksum and settings whose outputs are still there");
  app.add_flag("--failed", listFailed,
               "With --manifest and no NOTEBOOK: print SOURCE<tab>STATUS<tab>REASON for each source whose\n"
               "last line in FILE is not ok (what is still to do after every run so far), then exit 0");
  app.add_option("-j,--jobs", jobs, "Notebooks converted at once, one worker process each (default: CPU count)")
      ->check(CLI::Range(kJobs.min, kJobs.max));
  app.add_flag("-q,--quiet", quiet, "No progress bar, no list of written files and no closing summary line");
  app.add_flag("--salvage", salvage,
               "Convert what a truncated or damaged notebook holds before the cut; it still fails (exit\n"
               "code 11 or 14), its outputs are kept and the manifest lists them as salvaged");
  app.add_option("--module", modulePath,
                 "The filter module to load (default: $QPWFILTER_MODULE, next to qpwview, ../lib, the install folder)");
  app.add_option("--timeout", timeoutSeconds, "Seconds one notebook may take before its worker is stopped; 0: no limit")
      ->check(CLI::Range(kTimeoutSeconds.min, kTimeoutSeconds.max))
      ->capture_default_str();
  // An empty group keeps an option out of --help while it is still parsed. The default of -1 marks
  // a normal run, since descriptors start at 0.
  app.add_option("--worker-report", reportFd)->group("");  // one worker by hand: one notebook, reporting on this descriptor
  app.add_option("--stem", stem)->group("");
  app.set_version_flag("--version", std::string(), "Print the versions of qpwview and of the filter module");
  app.footer(ExitCodeHelp());

  bool versionAsked = false;
  // The help and version exceptions derive from CLI::ParseError, so they must be caught before it
  // or --help would end as a usage error. Real parse errors are printed here rather than by
  // app.exit, so that the exit code is this program's kExitUsage and not one of CLI11's.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion&) {
    versionAsked = true;
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "qpwview: %s\nRun 'qpwview --help' for the options.\n", e.what());
    return kExitUsage;
  }
  if (versionAsked) return PrintVersion(modulePath);

  // For the checks CLI11 cannot express, across several options. It prints and hands back the exit
  // code, so that a check reads `return usage(...)`; the message has the same form as a parse
  // error's.
  auto usage = [](const std::string& text) {
    std::fprintf(stderr, "qpwview: %s\nRun 'qpwview --help' for the options.\n", text.c_str());
    return kExitUsage;
  };
  // Dealt with before NOTEBOOK is required, because this mode takes none. It returns before
  // anything is converted or the manifest is opened for writing.
  if (listFailed) {
    if (manifestPath.empty()) return usage("--failed needs --manifest FILE, the manifest to read");
    if (!files.empty() || resume) return usage("--failed only reads the manifest: give no NOTEBOOK and no --resume");
    return ListFailed(manifestPath);
  }
  if (files.empty()) return usage("NOTEBOOK is required");
  int sheet = 0;
  std::string sheetName;
  // The count tells `--sheet ""` from no --sheet at all; both leave sheetText empty, but only the
  // first is a mistake.
  if (app.count("--sheet") > 0 && sheetText.empty()) return usage("--sheet: give a sheet number or name");
  // Text made only of digits is a sheet number and anything else a name: 12 asks for the twelfth
  // sheet even if some sheet is called "12", while "Q1" or "-1" is looked up as a name.
  if (!sheetText.empty() && sheetText.find_first_not_of("0123456789") == std::string::npos) {
    // No more digits than the highest number has (a leading 0 too many is no sheet number).
    sheet = sheetText.size() <= std::to_string(kSheetNumber.max).size() ? std::stoi(sheetText) : 0;
    // Text too long for a sheet number was turned into 0 without calling std::stoi, which would
    // throw on a number too big for int. Overlong and out-of-range numbers therefore end in the
    // same message.
    if (!kSheetNumber.Holds(sheet)) {
      std::string why = "--sheet: ";
      why.append(sheetText).append(" is not a sheet number from ").append(std::to_string(kSheetNumber.min));
      return usage(why.append(" to ").append(std::to_string(kSheetNumber.max)));
    }
  } else {
    // At most one of `sheet` and `sheetName` is set. Without --sheet they stay 0 and empty.
    sheetName = sheetText;
  }
  Formats formats;
  if (!ParseFormats(formatText, formats)) {
    std::string why = "--format: '";
    why.append(formatText).append("' is not ").append(FormatNameList(", ")).append(", ").append(kAllFormats);
    return usage(why.append(" or a list of them"));
  }
  if (resume && manifestPath.empty()) return usage("--resume needs --manifest FILE, the manifest of the earlier run");
  // The first reader takes standard input to its end, so a second "-" would find nothing left.
  if (std::count(files.begin(), files.end(), std::string(kStdinPath)) > 1)
    return usage("standard input (-) can be read only once");

  // The settings shared by all notebooks of the run. What differs per notebook (path, output
  // folder, stem) travels in a Job instead.
  ConvertRequest base;
  base.outDir = outDir;
  base.formats = formats;
  base.raw = raw;
  base.csvSafe = csvSafe;
  base.sheet = sheet;
  base.sheetName = sheetName;
  base.pngWidth = pngWidth;
  for (const XlsxChartsName& n : kXlsxChartsNames)
    if (xlsxCharts == n.name) base.xlsxCharts = n.mode;
  // The census is asked for only when there is a manifest to put it in.
  base.census = !manifestPath.empty();
  base.open.modulePath = modulePath;
  // 0 stands for auto. Any other text has passed the IsMember check against `types`, so std::stoi
  // always gets a number that came from a uint16_t.
  base.open.fileType = type == "auto" ? 0 : static_cast<uint16_t>(std::stoi(type));
  base.open.salvage = salvage;

  WorkerPlan workers;
  // Only a bare "-" means standard output; "./-" is a folder of that name.
  workers.toStdout = outDir == "-";
  if (workers.toStdout) {
    // One file: one notebook, one format, and for CSV one sheet.
    const int count = FormatCount(formats);
    // With the error code is_directory does not throw. A missing path counts as no folder here and
    // goes on, to be handled as a notebook.
    std::error_code ec;
    if (files.size() != 1 || (files[0] != kStdinPath && std::filesystem::is_directory(files[0], ec)))
      return usage("-o - writes one file to standard output: give one notebook, not a folder or several");
    if (count != 1) return usage("-o - writes one file to standard output: give one --format");
    // These come after the count, so `--format all` is answered with "give one --format" and only
    // a lone svg or png gets here. They are refused even for a notebook with a single chart, as
    // its charts are not known yet.
    if (formats.svg || formats.png)
      return usage("-o - writes one file to standard output: svg and png give a file per chart");
    // Tests the text and not `sheet`, which is 0 when the sheet was given by name.
    if (formats.csv && sheetText.empty())
      return usage("-o - writes one file to standard output: csv gives a file per sheet, choose one with --sheet");
  }

  // A worker run by hand leaves here, before the scratch folder, the gathering and the manifest,
  // which belong to the parent. Its results go to the descriptor it was given.
  if (reportFd >= 0) {  // worker mode: exactly one notebook
    if (files.size() != 1 || workers.toStdout) return kExitUsage;
    workers.request = base;
    // The stem given with --stem wins, then the fixed one for standard input, then the one made
    // from the file name.
    Job job{files.front(), outDir, stem.empty() ? (files.front() == kStdinPath ? kStdinStem : StemOf(files.front())) : stem};
    return RunWorker(job, workers, reportFd);
  }

  // With -o -, the output is made in a scratch folder of ours, then copied.
  std::string scratch;
  // `scratch` stays empty unless the folder was made, and the later removals test for that. An
  // existing folder of the user's is never put in it.
  if (workers.toStdout) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qpwview-XXXXXX").string();
    // mkdtemp creates the folder and replaces the six X's in place, so it needs the writable
    // buffer of `tmpl`, which holds the real path afterwards.
    if (mkdtemp(tmpl.data()) == nullptr) {
      std::fprintf(stderr, "qpwview: cannot make a scratch folder in %s: %s\n",
                   std::filesystem::temp_directory_path().c_str(), std::strerror(errno));
      return kExitOutput;
    }
    scratch = tmpl;
    // Must come before `gather` and `workers.request` take their copies below, or the outputs
    // would go to a folder named "-".
    base.outDir = scratch;
  }

  // Gathering comes before the manifest is opened, so a manifest created by this run does not
  // exist yet when the folders are walked.
  GatherOptions gather{base.outDir, globs};
  const Gathered gathered = GatherNotebooks(files, gather);

  // One string for the whole run: it goes into the manifest lines and is handed to the workers'
  // plan, where a resumed run needs it beside the settings recorded earlier.
  const std::string settings = SettingsOf(base);
  ManifestWriter manifest;
  std::map<std::string, Converted> converted;
  if (!manifestPath.empty()) {
    // Read before this run adds lines, so the map holds only what earlier runs recorded. Without
    // --resume it stays empty and Open starts the file afresh.
    if (resume) converted = ReadConverted(manifestPath);
    std::string why;
    // A manifest that cannot be opened ends the run before any notebook is converted, and the
    // scratch folder made above is removed on the way out.
    if (!manifest.Open(manifestPath, resume, why)) {
      std::fprintf(stderr, "qpwview: %s\n", why.c_str());
      if (!scratch.empty()) std::filesystem::remove_all(scratch);
      return kExitOutput;
    }
  }

  // Folders that could not be read or hold no notebook: failures of their
  // own, and lines of the manifest.
  std::vector<Outcome> outcomes;
  // Unreadable folders first, then those without notebooks; both are reported the same way. Their
  // outcomes go into the list that the summary and the exit code are made from, so a run can fail
  // although every notebook it found converted.
  std::vector<std::pair<std::string, Outcome>> folders = gathered.unreadable;
  folders.insert(folders.end(), gathered.empty.begin(), gathered.empty.end());
  for (const auto& [folder, o] : folders) {
    std::fprintf(stderr, "qpwview: %s\n", o.message.c_str());
    outcomes.push_back(o);
    if (manifest.IsOpen()) {
      std::string why;
      // The message has the form "FOLDER: reason" and the manifest wants the reason alone, so the
      // folder and the two characters ": " are cut off: for "in" the reason starts at position 4.
      // A message shorter than that prefix would make substr throw, so the form must be kept where
      // these outcomes are made.
      manifest.Write(EntryOf(folder, o, o.message.substr(folder.size() + 2), settings), why);
    }
  }

  workers.request = base;
  // hardware_concurrency may return 0 when the count is not known; that is taken as one CPU.
  unsigned cpus = std::max(1u, std::thread::hardware_concurrency());
  // An explicit -j is used as given. Otherwise it is one worker per CPU but no more than there are
  // notebooks: 8 CPUs and 3 notebooks give 3, and no notebooks at all still give 1.
  workers.jobs = jobs > 0 ? jobs : static_cast<int>(std::max<size_t>(1, std::min<size_t>(cpus, gathered.jobs.size())));
  workers.timeoutSeconds = timeoutSeconds;
  // With -o - the files lie in the scratch folder, which is gone when the run ends, so their paths
  // would be of no use.
  workers.listOutputs = !quiet && !workers.toStdout;
  // The plan holds bare pointers to `manifest` and `converted`, locals of main that outlive
  // RunWorkers. Null means no manifest, and below it no resume.
  workers.manifest = manifest.IsOpen() ? &manifest : nullptr;
  workers.settings = settings;
  workers.converted = resume ? &converted : nullptr;

  Progress progress(gathered.jobs.size(), !quiet && StderrIsTerminal());
  const RunResult run = RunWorkers(gathered.jobs, workers, progress);
  // Folder failures come first and the notebooks' outcomes after them; the summary and the exit
  // code count both.
  outcomes.insert(outcomes.end(), run.outcomes.begin(), run.outcomes.end());
  progress.Summary("qpwview: " + RunSummary(outcomes));
  // Only after RunWorkers has returned, since the workers write their output there. The error code
  // keeps a failed removal from throwing, so it does not change the exit code.
  if (!scratch.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(scratch, ec);
  }
  return RunExitCode(outcomes, run.signal);
}
