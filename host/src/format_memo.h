// The descriptions of the number formats a document's cells use, kept by
// format: a sheet's cells share a few dozen formats at most, so each is
// described once instead of once a cell.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "qpwhost/format.h"
#include "qpwhost/host.h"

namespace qpwhost::detail {

class FormatMemo {
 public:
  // DescribeFormat(f), from the memo when it holds f's description.
  const NumberFormat& Of(const CellFormat& f) {
    // Only these three fields make up a description.  A format is looked
    // for in four entries from the one its fields pick, so that formats
    // whose picks meet do not push each other out; when none of the four
    // holds it, an empty one or else the first takes it.
    const uint64_t key = f.kind | static_cast<uint64_t>(f.detail) << 16 | static_cast<uint64_t>(f.flags) << 32;
    if (key == kNoKey) [[unlikely]] {
      spare_ = DescribeFormat(f);
      return spare_;
    }
    const uint32_t first = static_cast<uint32_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - kEntryBits));
    Entry* take = nullptr;
    for (uint32_t i = 0; i < kProbes; ++i) {
      Entry& e = entries_[(first + i) % entries_.size()];
      if (e.key == key) return e.format;
      if (take == nullptr && e.key == kNoKey) take = &e;
    }
    if (take == nullptr) take = &entries_[first];
    take->key = key;
    take->format = DescribeFormat(f);
    return take->format;
  }

 private:
  static constexpr uint32_t kEntryBits = 6;
  static constexpr uint32_t kProbes = 4;
  // An entry that holds nothing yet; the one format with this key (kind and
  // detail 0xFFFF, every flag) is described afresh each time.
  static constexpr uint64_t kNoKey = ~uint64_t{0};
  struct Entry {
    uint64_t key = kNoKey;
    NumberFormat format;
  };
  std::array<Entry, size_t{1} << kEntryBits> entries_{};
  NumberFormat spare_;  // the description of the one format whose key marks an empty entry
};

// DisplayText and RawText with the format described through `formats`.
void DisplayText(const Cell& c, uint32_t dateBase, FormatMemo& formats, std::string& out);
void RawText(const Cell& c, uint32_t dateBase, FormatMemo& formats, std::string& out);

}  // namespace qpwhost::detail
