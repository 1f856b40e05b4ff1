// SVG and PNG writers: one file per chart, STEM-chart-N-NAME.svg and .png.
// The PNG is the SVG drawn by librsvg, so the two always show the same
// picture; both come from the chart's ChartPicture.  Files stay part files
// until the whole notebook was read.
#include <string>
#include <vector>

#include "output_file.h"
#include "writer.h"

namespace qpwview {

namespace {

class ChartFileWriter final : public Writer {
 public:
  ChartFileWriter(const DocumentInfo& doc, bool png) : doc_(doc), png_(png) {}

  qpwhost::CellTexts Texts() const override { return {false, false}; }

  void Chart(ChartPicture& picture) override {
    const qpwhost::ChartDrawing& drawing = picture.drawing();
    OutputFile file =
        OpenOutput(doc_, ChartFileName(doc_.stem, drawing.info.index, drawing.info.name, png_ ? "png" : "svg"));
    if (!png_) {
      file.Write(picture.Svg());
    } else {
      const std::string* png = nullptr;
      std::string why;
      if (picture.Png(png, why)) file.Write(*png);
      else if (failure_.empty()) failure_ = file.path() + ": " + why;
    }
    done_.push_back(std::move(file));
  }

  bool Commit(std::vector<std::string>& written, std::string& why) override {
    if (!failure_.empty()) {
      why = failure_;
      return false;
    }
    for (OutputFile& f : done_) {
      if (!f.Commit(why)) return false;
      written.push_back(f.path());
    }
    return true;
  }

 private:
  DocumentInfo doc_;
  bool png_;
  std::vector<OutputFile> done_;
  std::string failure_;
};

}  // namespace

std::unique_ptr<Writer> MakeSvgWriter(const DocumentInfo& doc) { return std::make_unique<ChartFileWriter>(doc, false); }
std::unique_ptr<Writer> MakePngWriter(const DocumentInfo& doc) { return std::make_unique<ChartFileWriter>(doc, true); }

}  // namespace qpwview
