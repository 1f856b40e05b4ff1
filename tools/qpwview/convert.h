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
  XlsxCharts xlsxCharts = XlsxCharts::Native;  // --xlsx-charts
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

}  // namespace qpwview
