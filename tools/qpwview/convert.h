// Converting one notebook: open it through the host library, send its
// sections through the chosen writers, and make their outputs final only
// when the whole notebook was read.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "options.h"
#include "outcome.h"
#include "writer.h"
#include "xlsx_writer.h"

namespace qpwview {

struct ConvertRequest {
  std::string path;     // the notebook, or its name in messages when `bytes` holds it
  std::string outDir;   // created when missing
  std::string stem;     // base name of the outputs
  Formats formats;
  bool raw = false;     // CSV holds raw values
  bool csvSafe = false; // CSV texts that would run as formulas get an apostrophe
  int sheet = 0;        // 1-based sheet to convert; 0 for all (or the one `sheetName` names)
  std::string sheetName;  // the sheet to convert by its name, or by the name its CSV file shows (Sheet_A)
  int pngWidth = kPngWidth.fallback;  // pixel width of the charts' PNG files
  bool census = false;  // count the formula cells (an extra walk over the records)
  // open.salvage (--salvage): a cut or damaged notebook gives what it holds.
  qpwhost::OpenOptions open;
  // The notebook held in memory (read from standard input) instead of the file `path`.
  bool inMemory = false;
  std::span<const uint8_t> bytes;
  // Draws the workbook's chart pictures instead of the charts' own PNGs
  // (the host-side fuzz target's stand-in for librsvg); empty: the PNGs.
  ChartPngRenderer workbookPictures;
};

struct ConvertResult {
  Outcome outcome;
  std::vector<std::string> written;  // outputs made final, in order
  uint16_t fileType = 0;             // as opened; 0 when it was not
  int sheets = 0, charts = 0;        // sections converted
  Losses losses;
  // Salvaged (Outcome::salvaged): where the content stops, as the
  // manifest's "reached" object (compact JSON).
  std::string reached;
};

// Never throws: a want of memory ends as OutOfMemory.
ConvertResult Convert(const ConvertRequest&);

// The longest file name the output folders take, in bytes: Linux's
// NAME_MAX on every file system it writes (ext4, xfs, btrfs, tmpfs, ...).
// A fixed figure rather than the output folder's own, so that a notebook
// gets the same names wherever they are written.
inline constexpr size_t kNameMaxBytes = 255;

// The longest stem whose longest output name fits kNameMaxBytes: the part
// file of a chart picture, STEM-chart-N-CHART.png.part, with N of ten
// digits and CHART of kSafeNameBytes.
inline constexpr size_t kMaxStemBytes =
    kNameMaxBytes - (sizeof "-chart-" - 1) - 10 - 1 - kSafeNameBytes - (sizeof ".png.part" - 1);

// A stem that fits kMaxStemBytes: the stem itself when it does, else its
// first bytes (never half a UTF-8 character) and "~" with eight hex digits
// of a hash of the whole stem, so that stems cut alike stay apart and the
// same stem is always cut the same way.
std::string FitStem(const std::string& stem);

// The stem for a notebook path: its file name without the extension,
// fitted (FitStem).
std::string StemOf(const std::string& path);

// The stems of the outputs of notebooks converted together, one per path
// and no two alike.  The first of a stem gets the stem itself; a later one
// keeps its extension (report.wb1, then report.wb2 gives "report" and
// "report.wb2"); a file name given again (from another folder) gets ~N,
// N counting the notebooks of that file name ("report.wb2~3").  A number
// after a hyphen would read like a sheet number.  Every stem is fitted
// (FitStem) before it is compared with those taken.
std::vector<std::string> OutputStems(const std::vector<std::string>& paths);

}  // namespace qpwview
