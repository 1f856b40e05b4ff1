// Output names: stems, and the files of sheets and charts.
#include "names.h"

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>

namespace qpwview {

// Builds output names from notebook paths and from sheet or chart names. OutputStems takes each
// path through StemOf and FitStem, and the stem it picks then prefixes the CSV and chart names,
// whose last part passes through SafeFileName. That one adds at most one byte per input byte, so
// its length check stops exactly at the limit; "Q1 & Q2" gives "Q1_Q2".
std::string SafeFileName(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                c == '_' || (c == '.' && !out.empty());
    if (keep) out += static_cast<char>(c);
    else if (!out.empty() && out.back() != '_') out += '_';
    if (out.size() >= kSafeNameBytes) break;
  }
  while (!out.empty() && (out.back() == '_' || out.back() == '.')) out.pop_back();
  return out.empty() ? "sheet" : out;
}

std::string CsvFileName(const std::string& stem, int index, const std::string& sheetName) {
  return stem + "-" + std::to_string(index + 1) + "-" + SafeFileName(sheetName) + ".csv";
}

std::string ChartFileName(const std::string& stem, int index, const std::string& chartName, const std::string& ext) {
  std::string name = stem + "-chart-" + std::to_string(index + 1);
  bool usable = false;
  // Without this test a name such as "!!!" would come back from SafeFileName as "sheet" and label
  // the chart so.
  for (unsigned char c : chartName) usable = usable || std::isalnum(c) || c == '-' || c == '_';
  if (usable) name.append("-").append(SafeFileName(chartName));
  return name + "." + ext;
}

std::string FitStem(const std::string& stem) {
  if (stem.size() <= kMaxStemBytes) return stem;
  uint64_t hash = 0xcbf29ce484222325ull;  // FNV-1a
  for (unsigned char c : stem) hash = (hash ^ c) * 0x100000001b3ull;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string tail = "~";
  // Folds the 64-bit hash to 32 bits by XOR of its halves, highest digit first.
  for (int shift = 28; shift >= 0; shift -= 4) tail += kHex[(hash >> shift ^ hash >> (shift + 32)) & 0xF];
  // With a limit of 188 and a 9-byte tail, cut starts at 179 and only moves down.
  size_t cut = kMaxStemBytes - tail.size();
  while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;  // inside a character
  return stem.substr(0, cut) + tail;
}

std::string StemOf(const std::string& path) {
  std::string stem = std::filesystem::path(path).stem().string();
  return stem.empty() ? "notebook" : FitStem(stem);
}

std::vector<std::string> OutputStems(const std::vector<std::string>& paths) {
  std::vector<std::string> stems;
  std::set<std::string> taken;
  std::map<std::string, int> named;  // notebooks so far per file name
  for (const std::string& path : paths) {
    const std::string stem = StemOf(path);
    std::string name = std::filesystem::path(path).filename().string();
    if (name.empty()) name = stem;
    int count = ++named[name];
    std::string chosen = stem;
    // The order of paths matters: three files named report.wb2 give "report", "report.wb2" and
    // "report.wb2~3".
    if (taken.count(chosen)) chosen = FitStem(name);
    while (taken.count(chosen)) chosen = FitStem(name + "~" + std::to_string(count++));
    taken.insert(chosen);
    stems.push_back(chosen);
  }
  return stems;
}

}  // namespace qpwview
