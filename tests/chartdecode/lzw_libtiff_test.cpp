// Agreement with a real TIFF LZW codec: libtiff compresses image strips
// that run through every code width and through clear codes, and the
// expansion must give back the raw bytes; libtiff must also read back what
// the test encoder writes, and for inputs too short for libtiff's own
// ratio-driven resets the two encoders agree byte for byte.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "chartdecode/lzw.h"
#include "lzw_encoder.h"

namespace {

using qpwtest::Bytes;

constexpr uint32_t kWidth = 256;

std::string TempPath(const std::string& name) { return ::testing::TempDir() + "qpw_lzw_" + name + ".tif"; }

// Writes `raw` as one 8-bit grey strip (kWidth columns); with `precompressed`
// the strip is written as given, already LZW-compressed.
void WriteStrip(const std::string& path, const Bytes& raw, const Bytes* precompressed = nullptr) {
  ASSERT_EQ(raw.size() % kWidth, 0u);
  TIFF* t = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(t, nullptr);
  const uint32_t rows = static_cast<uint32_t>(raw.size() / kWidth);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kWidth);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, rows);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rows);
  if (precompressed != nullptr) {
    ASSERT_EQ(TIFFWriteRawStrip(t, 0, const_cast<uint8_t*>(precompressed->data()),
                                static_cast<tmsize_t>(precompressed->size())),
              static_cast<tmsize_t>(precompressed->size()));
  } else {
    ASSERT_EQ(TIFFWriteEncodedStrip(t, 0, const_cast<uint8_t*>(raw.data()), static_cast<tmsize_t>(raw.size())),
              static_cast<tmsize_t>(raw.size()));
  }
  TIFFClose(t);
}

Bytes ReadStrip(const std::string& path, bool raw) {
  TIFF* t = TIFFOpen(path.c_str(), "r");
  if (t == nullptr) return {};
  Bytes b(raw ? static_cast<size_t>(TIFFRawStripSize(t, 0)) : static_cast<size_t>(TIFFStripSize(t)));
  const tmsize_t n = raw ? TIFFReadRawStrip(t, 0, b.data(), static_cast<tmsize_t>(b.size()))
                         : TIFFReadEncodedStrip(t, 0, b.data(), static_cast<tmsize_t>(b.size()));
  TIFFClose(t);
  if (n < 0) return {};
  b.resize(static_cast<size_t>(n));
  return b;
}

Bytes Expand(const Bytes& compressed, uint32_t limit) {
  auto work = std::make_unique<LzwWork>();
  Bytes out(limit);
  out.resize(LzwExpand(compressed.data(), static_cast<uint32_t>(compressed.size()), out.data(), work.get(), limit));
  return out;
}

// The widest code and the number of clear codes after the first, read off
// the stream with the decoder's width rule (codes are only counted here).
struct StreamShape {
  int MaxWidth = 9;
  int Clears = 0;
};

StreamShape ShapeOf(const Bytes& s) {
  StreamShape shape;
  uint64_t bit = 0;
  int width = 9;
  uint32_t nextFree = 258;
  bool first = true, fresh = true;
  while (bit + static_cast<uint64_t>(width) <= s.size() * 8ull) {
    uint32_t code = 0;
    for (int i = 0; i < width; ++i, ++bit) code = (code << 1) | ((s[bit / 8] >> (7 - bit % 8)) & 1u);
    if (code == 257) break;
    if (code == 256) {
      if (!first) ++shape.Clears;
      width = 9;
      nextFree = 258;
      fresh = true;
    } else if (fresh) {
      fresh = false;
    } else if (nextFree < 4096 && ++nextFree == (1u << width) - 1u && width < 12) {
      ++width;
    }
    if (width > shape.MaxWidth) shape.MaxWidth = width;
    first = false;
  }
  return shape;
}

struct Image {
  const char* Name;
  Bytes Raw;
};

std::vector<Image> Images() {
  std::mt19937 rng(12345);
  Bytes noise(kWidth * 256);
  for (auto& b : noise) b = static_cast<uint8_t>(rng());
  Bytes gradient(kWidth * 128);
  for (size_t i = 0; i < gradient.size(); ++i) gradient[i] = static_cast<uint8_t>((i / kWidth + i % kWidth) / 3);
  Bytes text(kWidth * 64);  // few symbols, long repeats: long strings and 12-bit codes
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<uint8_t>("chart property"[(i * i / 7 + i) % 14]);
  Bytes flat(kWidth * 40, 0);  // a run: each code one byte longer than the last
  Bytes one(kWidth, 0x5A);
  return {{"noise", noise}, {"gradient", gradient}, {"text", text}, {"flat", flat}, {"one row", one}};
}

TEST(LzwLibtiff, ExpansionGivesBackWhatLibtiffCompressed) {
  TIFFSetWarningHandler(nullptr);
  StreamShape widest;
  for (const Image& img : Images()) {
    const std::string path = TempPath("libtiff");
    WriteStrip(path, img.Raw);
    const Bytes compressed = ReadStrip(path, true);
    std::remove(path.c_str());
    ASSERT_FALSE(compressed.empty()) << img.Name;
    EXPECT_EQ(Expand(compressed, static_cast<uint32_t>(img.Raw.size())), img.Raw) << img.Name;
    const StreamShape s = ShapeOf(compressed);
    widest.MaxWidth = std::max(widest.MaxWidth, s.MaxWidth);
    widest.Clears += s.Clears;
  }
  // The images between them use 12-bit codes and clear codes.
  EXPECT_EQ(widest.MaxWidth, 12);
  EXPECT_GT(widest.Clears, 0);
}

TEST(LzwLibtiff, LibtiffReadsWhatTheTestEncoderWrote) {
  TIFFSetWarningHandler(nullptr);
  for (const Image& img : Images()) {
    const Bytes ours = qpwtest::LzwEncode(img.Raw);
    const std::string path = TempPath("ours");
    WriteStrip(path, img.Raw, &ours);
    EXPECT_EQ(ReadStrip(path, false), img.Raw) << img.Name;
    std::remove(path.c_str());
    EXPECT_EQ(Expand(ours, static_cast<uint32_t>(img.Raw.size())), img.Raw) << img.Name;
  }
}

TEST(LzwLibtiff, TheEncodersAgreeOnShortInputs) {
  // libtiff may clear its table early on long inputs when the ratio drops;
  // below its first check point the streams must be equal.
  TIFFSetWarningHandler(nullptr);
  for (const Image& img : Images()) {
    const Bytes raw(img.Raw.begin(), img.Raw.begin() + static_cast<long>(std::min<size_t>(img.Raw.size(), 9 * kWidth)));
    const std::string path = TempPath("short");
    WriteStrip(path, raw);
    const Bytes theirs = ReadStrip(path, true);
    std::remove(path.c_str());
    EXPECT_EQ(qpwtest::LzwEncode(raw), theirs) << img.Name;
  }
}

}  // namespace
