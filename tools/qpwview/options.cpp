// The formats by name.
#include "options.h"

#include <cctype>
#include <sstream>

namespace qpwview {

// Works on sets of formats by walking kFormatNames, whose member pointers reach the flags in
// Formats, so parsing, listing and counting follow the same table. A new row there is picked up by
// each loop here.
bool Formats::*FormatNamed(const std::string& name) {
  for (const FormatName& f : kFormatNames)
    if (name == f.name) return f.chosen;
  return nullptr;
}

std::string FormatList(const Formats& formats, const char* separator) {
  std::string s;
  for (const FormatName& f : kFormatNames) {
    if (!(formats.*f.chosen)) continue;
    if (!s.empty()) s += separator;
    s += f.name;
  }
  return s;
}

std::string FormatNameList(const char* separator) {
  std::string s;
  for (const FormatName& f : kFormatNames) {
    if (!s.empty()) s += separator;
    s += f.name;
  }
  return s;
}

int FormatCount(const Formats& formats) {
  int count = 0;
  for (const FormatName& f : kFormatNames) count += formats.*f.chosen ? 1 : 0;
  return count;
}

// The flags are cleared first and set item by item, so after false they may be partly filled:
// "csv,pdf" leaves csv on. Spaces are not trimmed, so "csv, json" fails.
bool ParseFormats(const std::string& list, Formats& formats) {
  formats = kNoFormats;
  std::stringstream in(list);
  std::string item;
  bool any = false;
  while (std::getline(in, item, ',')) {
    for (char& c : item) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));  // any case, as extensions
    if (item == kAllFormats) {
      for (const FormatName& f : kFormatNames) formats.*f.chosen = true;
    } else if (bool Formats::*chosen = FormatNamed(item)) {
      formats.*chosen = true;
    } else {
      return false;
    }
    any = true;
  }
  return any;
}

}  // namespace qpwview
