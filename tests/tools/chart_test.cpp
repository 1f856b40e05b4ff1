// The example's charts as a user gets them from qpwview: an SVG and a PNG
// per chart under the names the JSON lists, at the width asked for; the
// HTML page with a tab per chart, rendered by headless Chromium and probed
// pixel by pixel where the drawing puts a bar, a slice or a legend box
// (their colours) and where it puts nothing (the background), with every
// chart text in its DOM; and the PNG agreeing with the browser's picture at
// the same points.  When Chromium cannot be had or cannot start, the
// browser tests are skipped with the reason, never passed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>

#include "chart_probes.h"
#include "convert.h"
#include "graph_writer.h"
#include "qpwhost/chart.h"
#include "raster.h"
#include "tool_run.h"

namespace qpwtest {
namespace {

// The example's charts as the host library reads them.
std::vector<qpwhost::ChartDrawing> ExampleCharts() {
  qpwhost::Error err;
  qpwhost::Document doc = qpwhost::Document::Open(kExample.string(), {QPW_MODULE_FILE, 0}, err);
  EXPECT_TRUE(err.ok()) << err.message;
  std::vector<qpwhost::ChartDrawing> charts;
  if (doc.IsOpen()) {
    err = qpwhost::ReadCharts(doc, charts);
    EXPECT_TRUE(err.ok()) << err.message;
  }
  return charts;
}

std::string ChartFile(const std::string& stem, const qpwhost::ChartDrawing& d, const std::string& ext) {
  std::string safe;
  for (char c : d.info.name) safe += std::isalnum(static_cast<unsigned char>(c)) || c == '-' ? c : '_';
  return stem + "-chart-" + std::to_string(d.info.index + 1) + "-" + safe + "." + ext;
}

qpwview::Raster ReadPng(const fs::path& p) {
  qpwview::Raster r;
  std::string why;
  EXPECT_TRUE(qpwview::DecodePng(ReadFile(p), r, why)) << p << ": " << why;
  return r;
}

TEST(ChartFiles, SvgAndPngPerChartUnderTheNamesTheJsonLists) {
  const std::vector<qpwhost::ChartDrawing> charts = ExampleCharts();
  ASSERT_GE(charts.size(), 7u);
  TempDir tmp;
  RunResult r = RunProgram({kQpwview, "-q", "--format", "json,svg,png", "--png-width", "600", "-o",
                            tmp.path().string(), kExample.string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const nlohmann::json j = nlohmann::json::parse(ReadFile(tmp / "example.json"));
  ASSERT_EQ(j["charts"].size(), charts.size());
  for (const qpwhost::ChartDrawing& d : charts) {
    SCOPED_TRACE(d.info.name);
    const nlohmann::json& c = j["charts"][static_cast<size_t>(d.info.index)];
    EXPECT_EQ(c["name"], d.info.name);
    const qpwhost::ChartBounds b = qpwhost::BoundsOf(d);
    EXPECT_EQ(c["bounds"], (nlohmann::json{{"left", b.left}, {"top", b.top}, {"right", b.left + b.width},
                                           {"bottom", b.top + b.height}}));
    const std::string svg = ChartFile("example", d, "svg"), png = ChartFile("example", d, "png");
    EXPECT_EQ(c["files"], (nlohmann::json{svg, png}));
    // The SVG file is the host library's SVG of the chart, sized as asked,
    // its ids those the page gives the chart too.
    const std::string ids = "chart-" + std::to_string(d.info.index + 1) + "-";
    EXPECT_EQ(ReadFile(tmp / svg), qpwhost::ChartSvg(d, qpwhost::SvgOptions{600, true, ids}));
    const qpwview::Raster picture = ReadPng(tmp / png);
    EXPECT_EQ(picture.width, 600);
    EXPECT_EQ(picture.height, std::lround(600.0 * b.height / b.width));
  }
  // Asked for JSON alone, the charts are listed without files.
  TempDir json;
  r = RunProgram({kQpwview, "-q", "--format", "json", "-o", json.path().string(), kExample.string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const nlohmann::json alone = nlohmann::json::parse(ReadFile(json / "example.json"));
  ASSERT_EQ(alone["charts"].size(), charts.size());
  EXPECT_EQ(alone["charts"][0]["files"], nlohmann::json::array());
  EXPECT_EQ(FileNames(json.path()), (std::vector<std::string>{"example.json"}));
}

// Every format at once: each chart's SVG is made once and drawn once by
// librsvg, for the SVG and PNG files, the page and the workbook alike.
TEST(ChartFiles, EachChartIsDrawnOncePerNotebookWhateverTheFormats) {
  TempDir tmp;
  qpwview::ConvertRequest req;
  req.path = kExample.string();
  req.outDir = tmp.path().string();
  req.stem = "example";
  req.formats = {true, true, true, true, true, true};
  req.pngWidth = 200;
  req.xlsxCharts = qpwview::XlsxCharts::Picture;  // the workbook's pictures too
  req.open.modulePath = QPW_MODULE_FILE;
  const qpwview::ChartPicture::Made before = qpwview::ChartPicture::MadeSoFar();
  const uint64_t rendersBefore = qpwview::SvgRendersSoFar();
  const qpwview::ConvertResult result = qpwview::Convert(req);
  ASSERT_TRUE(result.outcome.ok()) << result.outcome.message;
  ASSERT_GE(result.charts, 7);
  const qpwview::ChartPicture::Made after = qpwview::ChartPicture::MadeSoFar();
  EXPECT_EQ(after.svgs - before.svgs, static_cast<uint64_t>(result.charts));
  EXPECT_EQ(after.pngs - before.pngs, static_cast<uint64_t>(result.charts));
  EXPECT_EQ(qpwview::SvgRendersSoFar() - rendersBefore, static_cast<uint64_t>(result.charts));
  EXPECT_EQ(result.losses.chartPictures, static_cast<uint64_t>(result.charts));
  // The page holds the very SVG of the file, without its XML declaration.
  const std::string svg = ReadFile(tmp / "example-chart-1-Sales.svg");
  const std::string page = ReadFile(tmp / "example.html");
  EXPECT_NE(page.find(svg.substr(svg.find("<svg"))), std::string::npos);
}

// The example's first chart is the README's picture: no text of it runs
// over another (an axis title over a tick label) or across a frame's or the
// legend's outline (a title over the legend box).  Text boxes are reckoned
// from the SVG generously: 0.6 of the font size per character, 0.8 above
// the baseline and 0.25 below, turned with the text.
TEST(ChartFiles, TheReadmeChartsTextsStayClearOfEachOtherAndOfTheBoxes) {
  const std::vector<qpwhost::ChartDrawing> charts = ExampleCharts();
  ASSERT_FALSE(charts.empty());
  const std::string svg = qpwhost::ChartSvg(charts[0], {1200, true, ""});
  struct Box {
    double x1, y1, x2, y2;
    std::string what;
    bool Meets(const Box& o) const { return x1 < o.x2 && o.x1 < x2 && y1 < o.y2 && o.y1 < y2; }
    bool Within(const Box& o) const { return x1 >= o.x1 && x2 <= o.x2 && y1 >= o.y1 && y2 <= o.y2; }
  };
  auto attr = [](const std::string& tag, const std::string& name) {
    std::smatch m;
    return std::regex_search(tag, m, std::regex(" " + name + "=\"([^\"]*)\"")) ? m[1].str() : std::string();
  };
  std::vector<Box> texts, outlines;
  const std::regex text("<text([^>]*)>([^<]*)</text>"), rect("<rect([^>]*)/>");
  for (std::sregex_iterator i(svg.begin(), svg.end(), text), end; i != end; ++i) {
    const std::string tag = (*i)[1], content = (*i)[2];
    const double size = std::stod(attr(tag, "font-size")), x = std::stod(attr(tag, "x")), y = std::stod(attr(tag, "y"));
    const double width = 0.6 * size * content.size();
    const std::string anchor = attr(tag, "text-anchor");
    const double left = anchor == "middle" ? x - width / 2 : anchor == "end" ? x - width : x;
    Box b{left, y - 0.8 * size, left + width, y + 0.25 * size, content};
    std::smatch m;
    if (std::regex_search(tag, m, std::regex("rotate\\(-90 ([-0-9.]+) ([-0-9.]+)\\)"))) {
      const double cx = std::stod(m[1]), cy = std::stod(m[2]);  // (x, y) turns to (cx + y - cy, cy - x + cx)
      b = {cx + b.y1 - cy, cy - b.x2 + cx, cx + b.y2 - cy, cy - b.x1 + cx, content};
    } else {
      EXPECT_EQ(attr(tag, "transform"), "") << tag;
    }
    texts.push_back(b);
  }
  for (std::sregex_iterator i(svg.begin(), svg.end(), rect), end; i != end; ++i) {
    const std::string tag = (*i)[1];
    if (attr(tag, "fill") != "none") continue;  // the frame and the legend box are outlines
    const double x = std::stod(attr(tag, "x")), y = std::stod(attr(tag, "y"));
    outlines.push_back({x, y, x + std::stod(attr(tag, "width")), y + std::stod(attr(tag, "height")), "box"});
  }
  ASSERT_GE(texts.size(), 15u);  // titles, axis titles, tick labels, legend
  ASSERT_EQ(outlines.size(), 2u);
  for (size_t a = 0; a < texts.size(); ++a) {
    for (size_t b = a + 1; b < texts.size(); ++b)
      EXPECT_FALSE(texts[a].Meets(texts[b])) << texts[a].what << " over " << texts[b].what;
    for (const Box& o : outlines)
      EXPECT_TRUE(texts[a].Within(o) || !texts[a].Meets(o))
          << texts[a].what << " across the box at " << o.x1 << "," << o.y1;
  }
}

TEST(ChartFiles, PngWidthOutOfRangeIsAUsageError) {
  for (const char* width : {"0", "15", "10001", "wide"}) {
    TempDir tmp;
    RunResult r = RunProgram({kQpwview, "-q", "--png-width", width, "-o", tmp.path().string(), kExample.string()});
    EXPECT_EQ(r.exitCode, 1) << width;
    EXPECT_TRUE(FileNames(tmp.path()).empty()) << width;
  }
}

// Chart names that a file name or a page cannot hold as they are.
TEST(ChartFiles, NamesAreMadeSafeForFilesAndEscapedInThePage) {
  NotebookWriter w;
  w.Version(0x1002);
  for (const char* name : {"R&D <2024>/\xE9", "***"}) {
    GraphSpec g;
    g.Name = name;
    g.Props.Type(chart::kBars).Title(std::string("Title ") + name);
    g.Series = {{RangeRef::Column(1, 1, 2), "A&B"}};
    WriteGraph(w, g);
  }
  WriteDataSheet(w, 0, "Data", {{"", std::vector<double>{}}, {"v", {1, 2}}});
  w.EndOfSheets().EndOfFile();
  TempDir tmp;
  WriteFile(tmp / "odd.wb2", w.data);
  RunResult r = RunProgram({kQpwview, "-q", "--format", "html,svg,json", "-o", (tmp / "out").string(),
                            (tmp / "odd.wb2").string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(FileNames(tmp / "out"),
            (std::vector<std::string>{"odd-chart-1-R_D_2024.svg", "odd-chart-2.svg", "odd.html", "odd.json"}));
  const std::string page = ReadFile(tmp / "out" / "odd.html");
  EXPECT_NE(page.find("class=\"chart-tab\">R&amp;D &lt;2024&gt;/\xC3\xA9</a>"), std::string::npos);
  EXPECT_NE(page.find("<title>R&amp;D &lt;2024&gt;/\xC3\xA9</title>"), std::string::npos);
  EXPECT_NE(page.find(">Title R&amp;D &lt;2024&gt;/\xC3\xA9</text>"), std::string::npos);
  EXPECT_EQ(page.find("<2024>"), std::string::npos);
  const nlohmann::json j = nlohmann::json::parse(ReadFile(tmp / "out" / "odd.json"));
  EXPECT_EQ(j["charts"][0]["name"], "R&D <2024>/\xC3\xA9");
  EXPECT_EQ(j["charts"][1]["files"], (nlohmann::json{"odd-chart-2.svg"}));
}

// A chart whose title asks for a font as high as a damaged property
// record gave (5,000 points): its SVG and PNG are drawn with the title at
// most a quarter of the drawing high, the rest of the chart as it is.
TEST(ChartFiles, AnAbsurdTitleFontIsDrawnAtMostAQuarterOfTheDrawingHigh) {
  NotebookWriter w;
  w.Version(0x1002);
  GraphSpec g;
  g.Name = "Sales";
  g.Props.Type(chart::kBars).Title("Sales", 5000).XTitle("Quarter");
  g.Series = {{RangeRef::Column(1, 1, 4), "North"}};
  WriteGraph(w, g);
  WriteDataSheet(w, 0, "Data", {{"", std::vector<double>{}}, {"North", {1, 2, 3, 4}}});
  w.EndOfSheets().EndOfFile();
  TempDir tmp;
  WriteFile(tmp / "big.wb2", w.data);
  RunResult r = RunProgram({kQpwview, "-q", "--format", "svg,png", "-o", (tmp / "out").string(),
                            (tmp / "big.wb2").string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string svg = ReadFile(tmp / "out" / "big-chart-1-Sales.svg");
  const size_t box = svg.find("viewBox=\"");
  ASSERT_NE(box, std::string::npos);
  std::istringstream view(svg.substr(box + 9));
  double left, top, width, height;
  view >> left >> top >> width >> height;
  std::vector<double> sizes;
  for (size_t at = svg.find("font-size=\""); at != std::string::npos; at = svg.find("font-size=\"", at + 1))
    sizes.push_back(std::stod(svg.substr(at + 11)));
  ASSERT_GE(sizes.size(), 2u);
  EXPECT_EQ(*std::max_element(sizes.begin(), sizes.end()), std::min(width, height) / 4) << svg.substr(0, 2000);
  EXPECT_LT(*std::min_element(sizes.begin(), sizes.end()), std::min(width, height) / 4);  // the x-axis title
  EXPECT_EQ(ReadPng(tmp / "out" / "big-chart-1-Sales.png").width, 1200);
}

// The page's chart tabs in headless Chromium.
class ChartsInBrowser : public ::testing::Test {
 protected:
  static constexpr int kWindowWidth = 1280, kWindowHeight = 1000;

  void SetUp() override {
    RunResult found = RunProgram({(kSourceDir / "scripts" / "ensure-chromium").string()});
    if (found.exitCode != 0) GTEST_SKIP() << "no Chromium: " << found.err;
    chromium_ = Lines(found.out).empty() ? "" : Lines(found.out).back();
    charts_ = ExampleCharts();
    ASSERT_GE(charts_.size(), 7u);
    // The PNG at the width the page shows the charts at.
    RunResult r = RunProgram({kQpwview, "-q", "--format", "html,png", "--png-width", "960", "-o", tmp_.path().string(),
                              kExample.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }

  RunResult Browser(const std::vector<std::string>& flags, const std::string& url) {
    TempDir profile;
    std::vector<std::string> args = {"timeout", "90", chromium_, "--headless", "--disable-gpu", "--disable-quic",
                                     "--no-first-run", "--disable-background-networking",
                                     "--disable-component-update", "--disable-sync", "--hide-scrollbars",
                                     "--force-device-scale-factor=1",
                                     "--window-size=" + std::to_string(kWindowWidth) + "," +
                                         std::to_string(kWindowHeight),
                                     "--user-data-dir=" + profile.path().string()};
    if (geteuid() == 0) args.push_back("--no-sandbox");
    args.insert(args.end(), flags.begin(), flags.end());
    args.push_back(url);
    RunResult r = RunProgram(args);
    if (r.exitCode != 0) skipped_ = "Chromium did not run (exit " + std::to_string(r.exitCode) + "): " + r.err;
    return r;
  }

  std::string Dom(const std::string& url, const std::vector<std::string>& flags = {}) {
    std::vector<std::string> all = flags;
    all.push_back("--dump-dom");
    RunResult r = Browser(all, url);
    if (skipped_.empty() && r.out.find("<html") == std::string::npos) skipped_ = "Chromium gave no DOM: " + r.err;
    return r.out;
  }

  // Where the page shows chart `n`'s SVG: a harness holds the page in a
  // frame the size of the window and reports the picture's box.
  bool ChartBox(int n, double& left, double& top, double& width, double& height) {
    const std::string id = "chart-" + std::to_string(n);
    WriteFile(tmp_ / "harness.html",
              "<!DOCTYPE html><html><body style=\"margin:0\"><pre id=\"result\" style=\"position:absolute\">none</pre>"
              "<iframe id=\"page\" src=\"example.html#" + id +
                  "\" style=\"position:fixed;top:0;left:0;width:100%;height:100%;border:0\"></iframe><script>\n"
                  "var f = document.getElementById('page');\n"
                  "f.addEventListener('load', function () {\n"
                  "  var r = f.contentDocument.querySelector('#" + id + " svg').getBoundingClientRect();\n"
                  "  document.getElementById('result').textContent = 'box ' + r.left + ' ' + r.top + ' ' + r.width + "
                  "' ' + r.height;\n});\n</script></body></html>\n");
    const std::string dom = Dom("file://" + (tmp_ / "harness.html").string(),
                                {"--allow-file-access-from-files", "--virtual-time-budget=10000"});
    // "box LEFT TOP WIDTH HEIGHT", read by hand (<regex> under sanitizers
    // at -O1 draws a false -Wmaybe-uninitialized from g++ 12).
    const size_t at = dom.find("box ");
    if (at == std::string::npos) return false;
    std::istringstream numbers(dom.substr(at + 4));
    return static_cast<bool>(numbers >> left >> top >> width >> height);
  }

  TempDir tmp_;
  std::string chromium_, skipped_;
  std::vector<qpwhost::ChartDrawing> charts_;
};

TEST_F(ChartsInBrowser, ScreenshotsShowTheDrawingAndThePngAgrees) {
  size_t shapes = 0;
  for (const qpwhost::ChartDrawing& d : charts_) {
    SCOPED_TRACE(d.info.name);
    const int n = d.info.index + 1;
    double left = 0, top = 0, width = 0, height = 0;
    const bool boxed = ChartBox(n, left, top, width, height);
    if (!skipped_.empty()) GTEST_SKIP() << skipped_;
    ASSERT_TRUE(boxed) << "the harness found no chart picture";
    EXPECT_NEAR(width, 960, 0.5);
    const fs::path shot = tmp_ / ("shot-" + std::to_string(n) + ".png");
    Browser({"--screenshot=" + shot.string()}, "file://" + (tmp_ / "example.html").string() + "#chart-" +
                                                   std::to_string(n));
    if (!skipped_.empty()) GTEST_SKIP() << skipped_;
    const qpwview::Raster page = ReadPng(shot), png = ReadPng(tmp_ / ChartFile("example", d, "png"));
    ASSERT_EQ(page.width, kWindowWidth);
    ASSERT_EQ(png.width, 960);
    const qpwhost::ChartBounds b = qpwhost::BoundsOf(d);
    const double unitsPerPixel = b.width / width;
    const std::vector<ChartProbe> probes = ProbesOf(d, unitsPerPixel);
    size_t shapeProbes = 0;
    for (const ChartProbe& p : probes) {
      shapeProbes += p.what != "background";
      const double fx = (p.x - b.left) / b.width, fy = (p.y - b.top) / b.height;
      const uint32_t inPage = page.At(static_cast<int>(left + fx * width), static_cast<int>(top + fy * height)) & 0xFFFFFF;
      const uint32_t inPng = png.At(static_cast<int>(fx * png.width), static_cast<int>(fy * png.height)) & 0xFFFFFF;
      EXPECT_TRUE(SameColour(inPage, p.rgb)) << p.what << " at (" << p.x << ", " << p.y << "): page shows " << std::hex
                                             << inPage << ", the drawing says " << p.rgb;
      EXPECT_TRUE(SameColour(inPng, inPage)) << p.what << " at (" << p.x << ", " << p.y << "): PNG shows " << std::hex
                                             << inPng << ", the page " << inPage;
    }
    // Every chart has something solid to look at: bars, slices, areas or legend boxes.
    EXPECT_GT(shapeProbes, 0u) << "no solid shape to probe";
    EXPECT_GT(probes.size(), shapeProbes) << "no background to probe";
    shapes += shapeProbes;
  }
  EXPECT_GE(shapes, 3 * charts_.size());
}

TEST_F(ChartsInBrowser, EveryChartTextIsInTheDomOnItsTab) {
  const std::string dom = Dom("file://" + (tmp_ / "example.html").string() + "#chart-2");
  if (!skipped_.empty()) GTEST_SKIP() << skipped_;
  // The chart tabs follow the sheet tabs, and the address picks the shown one.
  std::vector<std::string> tabs;
  // Each chart tab's text: <a href="#chart-N" role="tab" class="chart-tab...">NAME</a>.
  for (size_t at = dom.find("<a href=\"#chart-"); at != std::string::npos; at = dom.find("<a href=\"#chart-", at + 1)) {
    const size_t end = dom.find('>', at);
    if (end == std::string::npos) break;
    const std::string head = dom.substr(at, end - at);
    if (head.find("role=\"tab\" class=\"chart-tab") == std::string::npos) continue;
    const size_t close = dom.find("</a>", end);
    if (close == std::string::npos) break;
    tabs.push_back(dom.substr(end + 1, close - end - 1));
  }
  std::vector<std::string> names;
  for (const auto& d : charts_) names.push_back(d.info.name);
  EXPECT_EQ(tabs, names);
  EXPECT_NE(dom.find("<a href=\"#chart-2\" role=\"tab\" class=\"chart-tab active\""), std::string::npos);
  size_t texts = 0;
  for (const qpwhost::ChartDrawing& d : charts_) {
    const std::string id = "id=\"chart-" + std::to_string(d.info.index + 1) + "\"";
    const size_t from = dom.find(id), to = dom.find("</section>", from);
    ASSERT_NE(from, std::string::npos) << id;
    const std::string section = dom.substr(from, to - from);
    for (const qpwhost::DrawObject& o : d.objects) {
      if ((o.kind != qpwhost::DrawKind::Text && o.kind != qpwhost::DrawKind::WedgeText) || o.text.empty()) continue;
      std::string escaped;
      for (char c : o.text) escaped += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
      EXPECT_NE(section.find(">" + escaped + "</text>"), std::string::npos) << d.info.name << ": " << o.text;
      ++texts;
    }
  }
  EXPECT_GT(texts, charts_.size());  // titles at least, and axis labels, legends, slice labels
}

}  // namespace
}  // namespace qpwtest
