// A chart's pictures, each made once per notebook whatever formats are
// asked for: the SVG file, the PNG file, the page's inline chart and the
// workbook's picture all come from one SVG, and the PNG file and the
// workbook share one drawing of it by librsvg.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "qpwhost/chart.h"

namespace qpwview {

class ChartPicture {
 public:
  // `pixelWidth`: the PNG's width, and the width the SVG declares.
  ChartPicture(const qpwhost::ChartDrawing& drawing, int pixelWidth) : drawing_(drawing), width_(pixelWidth) {}
  ChartPicture(const ChartPicture&) = delete;
  ChartPicture& operator=(const ChartPicture&) = delete;

  const qpwhost::ChartDrawing& drawing() const { return drawing_; }
  // The standalone SVG; its ids start with "chart-N-" (N the chart's
  // number from 1), so that a page may hold it beside other charts.
  const std::string& Svg();
  // The same SVG without its XML declaration, to put inline into a page.
  std::string_view InlineSvg();
  // The PNG drawn from the SVG; false with a one-line reason when it cannot
  // be drawn (the same answer every time).  Throws OutOfMemory (memory.h)
  // for want of memory.
  bool Png(const std::string*& png, std::string& why);

  // Pictures made in this process so far, for the tests.
  struct Made {
    uint64_t svgs = 0, pngs = 0;
  };
  static Made MadeSoFar();

 private:
  static uint64_t SvgsMade();

 private:
  const qpwhost::ChartDrawing& drawing_;
  int width_;
  bool haveSvg_ = false, triedPng_ = false, havePng_ = false;
  std::string svg_, png_, why_;
};

}  // namespace qpwview
