// The chart image builder.  The word pairing is written out here on its
// own rather than taken from the module, so that a test built with it
// checks the module's pairing instead of repeating it.
#include "chart_image.h"

#include <cstring>

#include "chartdecode/chart_defaults.h"
#include "lzw_encoder.h"

namespace qpwtest {

// Holds a chart image as it should decode and derives the stored form from it. The constructor
// starts from the defaults, the setters change decoded_, and Stored, Stream and PropertyRecord
// each build on the one before. The constructor and Stored have to use the same pairing: words
// 2197, 2205 and 2227 have no default word, and later words move down by the number skipped, so
// word 2206 pairs with default word 2204.
int ChartImageBuilder::DefaultWordFor(uint32_t j) {
  if (j == 2197 || j == 2205 || j == 2227) return -1;
  const int skipped = (j > 2197) + (j > 2205) + (j > 2227);
  return static_cast<int>(j) - skipped;
}

Bytes ChartImageBuilder::Defaults() {
  Bytes d(kChartImageBytes);
  BuildChartDefaults(d.data());
  return d;
}

// The three words without a partner stay 0, so an untouched builder gives a stored image of zeros.
ChartImageBuilder::ChartImageBuilder() : decoded_(kChartImageBytes, 0) {
  const Bytes d = Defaults();
  for (uint32_t j = 0; j < kChartImageBytes / 2; ++j) {
    const int k = DefaultWordFor(j);
    if (k < 0) continue;
    decoded_[2 * j] = d[2 * k];
    decoded_[2 * j + 1] = d[2 * k + 1];
  }
}

ChartImageBuilder& ChartImageBuilder::U8(uint32_t off, uint8_t v) {
  // The other setters end here too, so an offset outside the image throws from at() and does not
  // write past it.
  decoded_.at(off) = v;
  return *this;
}

ChartImageBuilder& ChartImageBuilder::U16(uint32_t off, uint16_t v) {
  U8(off, static_cast<uint8_t>(v & 0xFF));
  return U8(off + 1, static_cast<uint8_t>(v >> 8));
}

ChartImageBuilder& ChartImageBuilder::U32(uint32_t off, uint32_t v) {
  U16(off, static_cast<uint16_t>(v & 0xFFFF));
  return U16(off + 2, static_cast<uint16_t>(v >> 16));
}

ChartImageBuilder& ChartImageBuilder::F64(uint32_t off, double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  U32(off, static_cast<uint32_t>(bits & 0xFFFFFFFFu));
  return U32(off + 4, static_cast<uint32_t>(bits >> 32));
}

ChartImageBuilder& ChartImageBuilder::Raw(uint32_t off, const Bytes& b) {
  for (size_t i = 0; i < b.size(); ++i) U8(off + static_cast<uint32_t>(i), b[i]);
  return *this;
}

ChartImageBuilder& ChartImageBuilder::Text(uint32_t off, const std::string& s) {
  return Raw(off, Bytes(s.begin(), s.end()));
}

Bytes ChartImageBuilder::Stored() const {
  const Bytes d = Defaults();
  Bytes stored = decoded_;
  for (uint32_t j = 0; j < kChartImageBytes / 2; ++j) {
    const int k = DefaultWordFor(j);
    if (k < 0) continue;
    // XOR undoes itself, so combining the stored word with the same default gives the decoded word
    // back.
    stored[2 * j] ^= d[2 * k];
    stored[2 * j + 1] ^= d[2 * k + 1];
  }
  return stored;
}

Bytes ChartImageBuilder::Stream() const { return LzwEncode(Stored()); }

Bytes ChartImageBuilder::PropertyRecord() const {
  NotebookWriter w;
  w.Record(730, Stream());
  return w.data;
}

}  // namespace qpwtest
