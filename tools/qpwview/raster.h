// SVG to pixels and PNG, through librsvg and cairo: the PNG output of
// qpwview, and the tests' way of looking at what a chart's SVG shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qpwview {

struct Raster {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB, row by row, not premultiplied
  uint32_t At(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height ? pixels[static_cast<size_t>(y) * width + x] : 0;
  }
};

// Renders an SVG document `width` pixels wide, its height from the
// viewBox's proportions (at most two widths and 80 million pixels).  False with a reason when
// librsvg refuses the document.  These throw OutOfMemory (memory.h) when
// the libraries or the picture cannot be had for want of memory.
bool RenderSvg(const std::string& svg, int width, Raster& out, std::string& why);
// Pictures RenderSvg has drawn in this process, for the tests.
uint64_t SvgRendersSoFar();
// PNG bytes of a raster, and a raster from PNG bytes.
bool EncodePng(const Raster&, std::string& png, std::string& why);
bool DecodePng(const std::string& png, Raster& out, std::string& why);

}  // namespace qpwview
