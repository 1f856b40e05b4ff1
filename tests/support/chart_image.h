// Builds chart property records for the tests: a chart image set up as it
// should decode, turned into the stored form (each word XORed with its
// default word, three words kept as they are), compressed with the LZW
// encoder and framed as the embedded record 730.
#pragma once

#include <cstdint>
#include <string>

#include "notebook_writer.h"

namespace qpwtest {

inline constexpr uint32_t kChartImageBytes = 4698;

class ChartImageBuilder {
 public:
  // The image a record whose stored words are all zero decodes to.
  ChartImageBuilder();

  // Values at byte offsets of the decoded image, little-endian.
  ChartImageBuilder& U8(uint32_t off, uint8_t v);
  ChartImageBuilder& U16(uint32_t off, uint16_t v);
  ChartImageBuilder& U32(uint32_t off, uint32_t v);
  ChartImageBuilder& F64(uint32_t off, double v);
  ChartImageBuilder& Raw(uint32_t off, const Bytes& b);
  ChartImageBuilder& Text(uint32_t off, const std::string& s);  // no NUL added

  const Bytes& Decoded() const { return decoded_; }
  Bytes Stored() const;          // the image as the notebook stores it
  Bytes Stream() const;          // the stored image, LZW-compressed
  Bytes PropertyRecord() const;  // record 730: type, length, stream

  static Bytes Defaults();  // the default image, from the module
  // The default word an image word is combined with, or -1 for the three
  // words that keep their stored value.
  static int DefaultWordFor(uint32_t imageWord);

 private:
  Bytes decoded_;
};

}  // namespace qpwtest
