// A want of memory met where nothing threw std::bad_alloc by itself: a
// library that could not be mapped, a picture surface cairo could not
// have, a workbook library that could not allocate.  Thrown as a
// std::bad_alloc, so that the notebook ends as out of memory (exit code
// 13) whatever the code between the shortage and the conversion's end,
// and with the shortage's own words in its message.
#pragma once

#include <new>
#include <string>

namespace qpwview {

class OutOfMemory : public std::bad_alloc {
 public:
  explicit OutOfMemory(std::string why) : why_(std::move(why)) {}
  const char* what() const noexcept override { return why_.c_str(); }

 private:
  std::string why_;
};

// Whether a dynamic loader's message tells of memory running short (an
// address-space limit makes mapping a library's segments fail).
inline bool LoaderLackedMemory(const std::string& message) {
  for (const char* words : {"failed to map segment", "cannot map zero-fill", "allocate memory", "out of memory"})
    if (message.find(words) != std::string::npos) return true;
  return false;
}

}  // namespace qpwview
