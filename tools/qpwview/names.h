// The names of the outputs, the same for every door that writes them
// (qpwview, the Python package's convert(), the browser page): the stem a
// notebook's outputs start with and the file of each sheet and chart.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace qpwview {

// A text made file-name safe: ASCII letters, digits, "-", "_" and "."
// (not first) kept, every other run of bytes one "_", at most
// kSafeNameBytes, no "_" or "." at the end; "sheet" when nothing is left.
inline constexpr size_t kSafeNameBytes = 40;
std::string SafeFileName(const std::string& text);

// The CSV of sheet `index` (0-based): STEM-N-NAME.csv with N counted
// from 1 and NAME the sheet's name made safe (SafeFileName).
std::string CsvFileName(const std::string& stem, int index, const std::string& sheetName);
// The file of chart `index` (0-based): STEM-chart-N-NAME.EXT, or
// STEM-chart-N.EXT for a chart without a usable name.
std::string ChartFileName(const std::string& stem, int index, const std::string& chartName, const std::string& ext);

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
// fitted (FitStem); "notebook" when that is empty.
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
