// The output formats and the limits of the options, in one table that
// the command line, the manifest's settings, the conversion and the Python
// package all read, so that a format or a limit is changed in one place.
#pragma once

#include <cstdint>
#include <string>

#include "qpwfilter/filter.h"

namespace qpwview {

struct Formats {
  bool csv = true, json = true, html = true;
  bool svg = false, png = false;  // one file per chart
  bool xlsx = false;              // one workbook per notebook
};

// The formats by name, in the order the settings and the Python package
// list them.
struct FormatName {
  const char* name;
  bool Formats::*chosen;
};
inline constexpr FormatName kFormatNames[] = {{"csv", &Formats::csv},   {"json", &Formats::json},
                                              {"html", &Formats::html}, {"svg", &Formats::svg},
                                              {"png", &Formats::png},   {"xlsx", &Formats::xlsx}};
// Every format at once.
inline constexpr const char* kAllFormats = "all";

inline constexpr Formats kNoFormats{false, false, false, false, false, false};

// The flag of a format by its name; null for a name that is none.
bool Formats::*FormatNamed(const std::string& name);
// The chosen formats' names joined by `separator`, in the table's order.
std::string FormatList(const Formats&, const char* separator = ",");
// Every format's name joined by `separator` ("csv, json, ..." for messages).
std::string FormatNameList(const char* separator);
int FormatCount(const Formats&);
// A comma-separated list of names, in any case, "all" among them; false
// for an empty list or a name that is none.
bool ParseFormats(const std::string& list, Formats&);

// An option's range and its default.
struct Limit {
  const char* name;  // as the Python package's keyword has it
  int min, max;
  int fallback;      // the default
  bool Holds(int v) const { return v >= min && v <= max; }
};
inline constexpr Limit kPngWidth{"png_width", 16, 10000, 1200};  // pixels
inline constexpr Limit kSheetNumber{"sheet", 1, 256, 0};         // from 1; the default 0: every sheet
inline constexpr Limit kJobs{"jobs", 1, 256, 0};                 // the default 0: one per CPU
inline constexpr Limit kTimeoutSeconds{"timeout", 0, 86400, 300};  // 0: no limit
inline constexpr Limit kLimits[] = {kPngWidth, kSheetNumber, kJobs, kTimeoutSeconds};

// How a workbook holds the notebook's charts (--xlsx-charts), by name.
enum class XlsxCharts { Native, Picture, Both };
struct XlsxChartsName {
  const char* name;
  XlsxCharts mode;
};
inline constexpr XlsxChartsName kXlsxChartsNames[] = {
    {"native", XlsxCharts::Native}, {"picture", XlsxCharts::Picture}, {"both", XlsxCharts::Both}};
inline constexpr const char* NameOf(XlsxCharts mode) {
  for (const XlsxChartsName& n : kXlsxChartsNames)
    if (n.mode == mode) return n.name;
  return "native";
}

// The file types a notebook may be forced to (--type, Python's type).
inline constexpr uint16_t kFileTypes[] = {VW_FILETYPE_QPW, VW_FILETYPE_QPW6};

}  // namespace qpwview
