// qpw_web_notebooks DIR: writes the notebooks the browser test opens beside
// the example:
//   every-chart-family.wb2  a titled chart of every family over a data sheet;
//   markup.wb2              sheet, cell, chart and legend texts that are
//                           markup or script ("<img src=x onerror=...>",
//                           "</script>", "&amp;"), and a byte of every
//                           Windows-1252 value from 0x80 up; none of it may
//                           become markup on the page;
//   one-column.wb2          a sheet one column wide with empty cells between
//                           its numbers (each an empty field of its own);
//   truncated.wb2           the chart notebook cut short in its sheet.
#include <cstdio>
#include <fstream>
#include <string>

#include "graph_writer.h"
#include "notebook_writer.h"

namespace {

using namespace qpwtest;

bool Write(const std::string& path, const Bytes& data) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  return static_cast<bool>(out);
}

Bytes Markup() {
  NotebookWriter w;
  w.Version();
  GraphSpec g;
  g.Name = "<img src=x onerror=\"document.body.dataset.injected=1\">";
  g.Props.Type(chart::kBars).Title("</svg><script>document.body.dataset.injected=2</script>").XTitle("a & b <i>");
  g.Series = {{RangeRef::Column(1, 1, 2), "<b onclick=\"x()\">North</b>"}};
  g.Categories = RangeRef::Column(0, 1, 2);
  WriteGraph(w, g);
  std::string high;
  for (int b = 0x80; b <= 0xFF; ++b) high += static_cast<char>(b);
  WriteDataSheet(w, 0, "<script>document.body.dataset.injected=3</script>",
                 {{"<i>head</i>", std::vector<std::string>{"<img src=x onerror=\"document.body.dataset.injected=4\">",
                                                           "</div></main>&amp;\"quoted\", and, commas"}},
                  {"1252", std::vector<std::string>{high, "line\r\nbreak"}}});
  w.EndOfSheets().EndOfFile();
  return w.data;
}

Bytes OneColumn() {
  NotebookWriter w;
  w.Version().SheetStart(0).SheetName("Column").Extent({{0, 6}});
  w.Integer(0, 0, 1).Integer(0, 3, 4).Integer(0, 6, 7);
  w.CellAreaEnd().EndOfSheets().EndOfFile();
  return w.data;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qpw_web_notebooks DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  const Bytes charts = EveryChartFamily();
  // Cut in the middle of the data sheet's cells: the open's walk finds no
  // end-of-file record.
  const Bytes cut(charts.begin(), charts.end() - 40);
  if (!Write(dir + "/every-chart-family.wb2", charts) || !Write(dir + "/markup.wb2", Markup()) ||
      !Write(dir + "/one-column.wb2", OneColumn()) || !Write(dir + "/truncated.wb2", cut)) {
    std::perror(dir.c_str());
    return 1;
  }
  return 0;
}
