// The fenced examples of the project's README files, for the tests that run
// them as written: an edit to a README is what such a test then checks.
#pragma once

#include <string>
#include <vector>

#include "tool_run.h"

namespace qpwtest {

struct FencedBlock {
  std::string lang;  // the word after the opening fence: sh, c, python, ...
  std::string text;  // the lines between the fences, each ending in '\n'
  int line = 0;      // the opening fence's line, from 1
};

inline std::vector<FencedBlock> FencedBlocks(const fs::path& markdown) {
  std::vector<FencedBlock> blocks;
  bool open = false;
  int n = 0;
  for (const std::string& l : Lines(ReadFile(markdown))) {
    ++n;
    if (l.rfind("```", 0) == 0) {
      if (!open) blocks.push_back({l.substr(3), "", n});
      open = !open;
    } else if (open) {
      blocks.back().text += l + "\n";
    }
  }
  return blocks;
}

// The blocks of one language that hold `needle`.
inline std::vector<FencedBlock> FencedBlocks(const fs::path& markdown, const std::string& lang,
                                             const std::string& needle = "") {
  std::vector<FencedBlock> found;
  for (FencedBlock& b : FencedBlocks(markdown)) {
    if (b.lang == lang && b.text.find(needle) != std::string::npos) found.push_back(std::move(b));
  }
  return found;
}

}  // namespace qpwtest
