// Large notebooks for the benchmarks: one or more sheets of a chosen number
// of columns and rows, every cell present, stored column by column as the
// notebook program stores them, in a reproducible mix of numbers, integers,
// labels of varied length and formulas, most of them styled.  The file is
// written in pieces (one column at a time) so that a notebook of millions of
// cells never has to be held twice.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "notebook_writer.h"

namespace qpwbench {

struct BigShape {
  uint16_t Cols = 40;
  uint32_t Rows = 25000;  // at most 65535
  uint16_t Sheets = 1;
  uint16_t FileType = 1429;  // 1429 or 1420: decides the style record size
  uint32_t Seed = 1;
};

// What was written: record and cell counts by kind.
struct BigStats {
  uint64_t Bytes = 0;
  uint64_t Records = 0;
  uint64_t Cells = 0;
  uint64_t Numbers = 0, Integers = 0, Labels = 0, Formulas = 0, StringFormulas = 0;
  uint64_t Styled = 0;
};

// Number of style records the front of the file holds.
inline constexpr uint16_t kBigStyleCount = 24;

// Writes the notebook piece by piece through `sink`; returns the counts.
BigStats WriteBigNotebook(const BigShape& shape,
                          const std::function<void(const qpwtest::Bytes&)>& sink);

// The whole notebook in memory.
qpwtest::Bytes MakeBigNotebook(const BigShape& shape, BigStats* stats = nullptr);

// The whole notebook into a file; false when the file cannot be written.
bool WriteBigNotebookFile(const BigShape& shape, const std::string& path, BigStats* stats = nullptr);

}  // namespace qpwbench
