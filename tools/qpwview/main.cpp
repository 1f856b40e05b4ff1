// qpwview: converts Quattro Pro for Windows notebooks to CSV, JSON and HTML.
//
// The command line is read here; each notebook is then converted by a
// worker process (a fork of this one; --worker-report runs one worker by
// hand, converting one notebook and reporting on the given descriptor), at most
// -j at a time, while the parent draws the progress bar and collects the
// results.  The exit code tells whether every notebook converted.
#include <signal.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <map>
#include <sstream>
#include <thread>

#include "convert.h"
#include "outcome.h"
#include "progress.h"
#include "workers.h"

namespace {

using namespace qpwview;

std::string ExitCodeHelp() {
  std::ostringstream s;
  s << "Exit codes:\n";
  for (const ExitCodeRow& row : ExitCodeTable()) {
    s << "  " << (row.code < 10 ? " " : "") << row.code << "  " << row.meaning << "\n";
  }
  s << "A failed notebook is reported on stderr in one line naming the file and the reason;\n"
       "the others are still converted.";
  return s.str();
}

bool ParseFormats(const std::string& text, Formats& formats) {
  formats = {false, false, false};
  std::stringstream in(text);
  std::string item;
  bool any = false;
  while (std::getline(in, item, ',')) {
    if (item == "csv") formats.csv = true;
    else if (item == "json") formats.json = true;
    else if (item == "html") formats.html = true;
    else if (item == "svg") formats.svg = true;
    else if (item == "png") formats.png = true;
    else if (item == "xlsx") formats.xlsx = true;
    else if (item == "all") formats = {true, true, true, true, true, true};
    else return false;
    any = true;
  }
  return any;
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);

  CLI::App app{
      "qpwview: converts Quattro Pro for Windows notebooks (.wb1, .wb2) to CSV, JSON, HTML, SVG, PNG\n"
      "and XLSX.\n"
      "  qpwview NOTEBOOK... [-o DIR] [--format csv|json|html|svg|png|xlsx|all] [--sheet N]\n"
      "          [--type 1420|1429|auto] [--raw] [--png-width PIXELS] [-j N] [-q] [--module PATH]\n"
      "Outputs: STEM-N-SHEET.csv per sheet, STEM.json, STEM.html and STEM.xlsx per notebook,\n"
      "STEM-chart-N-CHART.svg and .png per chart, where STEM is the notebook's file name\n"
      "without its extension (with it, for a later notebook of the same stem).",
      "qpwview"};
  std::vector<std::string> files;
  std::string outDir = ".";
  std::string formatText = "all";
  int sheet = 0;
  std::string type = "auto";
  bool raw = false;
  int jobs = 0;
  bool quiet = false;
  std::string modulePath;
  int timeoutSeconds = 300;
  int reportFd = -1;
  std::string stem;
  int pngWidth = 1200;

  app.add_option("NOTEBOOK", files, "Notebooks to convert")->required();
  app.add_option("-o,--output", outDir, "Folder for the outputs (created when missing)")->capture_default_str();
  app.add_option("--format", formatText,
                 "What to write: csv (one file per sheet), json and html (one per notebook),\n"
                 "svg and png (one per chart), xlsx (one workbook per notebook), all, or a comma-separated list")
      ->capture_default_str();
  app.add_option("--sheet", sheet, "Convert only sheet N, counted from 1")->check(CLI::Range(1, 256));
  app.add_option("--type", type,
                 "File type: 1420 (.wb1), 1429 (.wb2) or auto (from the version word of the first record)")
      ->check(CLI::IsMember({"1420", "1429", "auto"}))
      ->capture_default_str();
  app.add_flag("--raw", raw, "CSV holds raw values (plain numbers, dates as ISO 8601) instead of displayed text");
  app.add_option("--png-width", pngWidth, "Width in pixels of the charts' PNG pictures (and of their SVG files)")
      ->check(CLI::Range(16, 10000))
      ->capture_default_str();
  app.add_option("-j,--jobs", jobs, "Notebooks converted at once, one worker process each (default: CPU count)")
      ->check(CLI::Range(1, 256));
  app.add_flag("-q,--quiet", quiet, "No progress bar and no list of written files");
  app.add_option("--module", modulePath,
                 "The filter module to load (default: $QPWFILTER_MODULE, next to qpwview, ../lib, the install folder)");
  app.add_option("--timeout", timeoutSeconds, "Seconds one notebook may take before its worker is stopped; 0: no limit")
      ->check(CLI::Range(0, 86400))
      ->capture_default_str();
  app.add_option("--worker-report", reportFd)->group("");  // one worker by hand: one notebook, reporting on this descriptor
  app.add_option("--stem", stem)->group("");
  app.footer(ExitCodeHelp());

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "qpwview: %s\nRun 'qpwview --help' for the options.\n", e.what());
    return kExitUsage;
  }

  Formats formats;
  if (!ParseFormats(formatText, formats)) {
    std::fprintf(stderr, "qpwview: --format: '%s' is not csv, json, html, svg, png, xlsx, all or a list of them\n",
                 formatText.c_str());
    return kExitUsage;
  }

  ConvertRequest base;
  base.outDir = outDir;
  base.formats = formats;
  base.raw = raw;
  base.sheet = sheet;
  base.pngWidth = pngWidth;
  base.open.modulePath = modulePath;
  base.open.fileType = type == "auto" ? 0 : static_cast<uint16_t>(std::stoi(type));

  if (reportFd >= 0) {  // worker mode: exactly one notebook
    if (files.size() != 1) return kExitUsage;
    base.path = files.front();
    base.stem = stem.empty() ? StemOf(base.path) : stem;
    return RunWorker(base, reportFd);
  }

  // Output names come from the file names, told apart where they share one.
  std::vector<Job> plan;
  const std::vector<std::string> stems = OutputStems(files);
  for (size_t i = 0; i < files.size(); ++i) plan.push_back({files[i], stems[i]});

  WorkerPlan workers;
  workers.request = base;
  unsigned cpus = std::max(1u, std::thread::hardware_concurrency());
  workers.jobs = jobs > 0 ? jobs : static_cast<int>(std::min<size_t>(cpus, plan.size()));
  workers.timeoutSeconds = timeoutSeconds;
  workers.listOutputs = !quiet;

  Progress progress(plan.size(), !quiet && StderrIsTerminal());
  std::vector<Outcome> outcomes = RunWorkers(plan, workers, progress);
  return RunExitCode(outcomes);
}
