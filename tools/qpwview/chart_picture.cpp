// One SVG and at most one PNG per chart.
#include "chart_picture.h"

#include <atomic>

#include "raster.h"

namespace qpwview {

namespace {

std::atomic<uint64_t> gSvgsMade{0}, gPngsMade{0};

constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

}  // namespace

// The first call builds the SVG and later calls return the same member, so the reference, and the
// view InlineSvg makes of it, last only as long as this object.
const std::string& ChartPicture::Svg() {
  if (!haveSvg_) {
    qpwhost::SvgOptions options;
    options.pixelWidth = width_;
    options.idPrefix = "chart-" + std::to_string(drawing_.info.index + 1) + "-";
    svg_ = qpwhost::ChartSvg(drawing_, options);
    haveSvg_ = true;
    ++gSvgsMade;
  }
  return svg_;
}

std::string_view ChartPicture::InlineSvg() {
  std::string_view svg = Svg();
  // Only an exact match is cut off; a text that starts otherwise goes out whole.
  if (svg.substr(0, kDeclaration.size()) == kDeclaration) svg.remove_prefix(kDeclaration.size());
  return svg;
}

bool ChartPicture::Png(const std::string*& png, std::string& why) {
  if (!triedPng_) {
    triedPng_ = true;
    ++gPngsMade;
    Raster raster;
    // Svg() builds the picture here if no writer has asked for it yet. A failed rendering skips
    // the encoding, and its reason is kept for later calls.
    havePng_ = RenderSvg(Svg(), width_, raster, why_) && EncodePng(raster, png_, why_);
  }
  png = &png_;
  why = why_;
  return havePng_;
}

ChartPicture::Made ChartPicture::MadeSoFar() { return {gSvgsMade.load(), gPngsMade.load()}; }

}  // namespace qpwview
