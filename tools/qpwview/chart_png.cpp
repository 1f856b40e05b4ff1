// A chart's PNG: its SVG drawn by librsvg, at most once; and the count of
// the pictures made, which takes in the PNGs.
#include <atomic>

#include "chart_picture.h"
#include "raster.h"

namespace qpwview {

namespace {

std::atomic<uint64_t> gPngsMade{0};

}  // namespace

ChartPicture::Made ChartPicture::MadeSoFar() { return {SvgsMade(), gPngsMade.load()}; }

bool ChartPicture::Png(const std::string*& png, std::string& why) {
  if (!triedPng_) {
    triedPng_ = true;
    ++gPngsMade;
    Raster raster;
    havePng_ = RenderSvg(Svg(), width_, raster, why_) && EncodePng(raster, png_, why_);
  }
  png = &png_;
  why = why_;
  return havePng_;
}

}  // namespace qpwview
