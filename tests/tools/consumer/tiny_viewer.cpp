// A tiny viewer on the installed host library: prints each sheet's name and
// the displayed text of its cells in A1 order.  Usage: tiny_viewer NOTEBOOK
#include <qpwhost/host.h>

#include <cstdio>

namespace {
class Printer : public qpwhost::Visitor {
 public:
  void BeginSheet(const qpwhost::SheetInfo& s) override { std::printf("sheet %s\n", s.name.c_str()); }
  void Row(uint32_t row, const std::vector<qpwhost::Cell>& cells) override {
    for (size_t c = 0; c < cells.size(); ++c) {
      if (cells[c].type != qpwhost::CellType::Empty)
        std::printf("  %zu,%u %s\n", c, static_cast<unsigned>(row), cells[c].display.c_str());
    }
  }
};
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  qpwhost::Error err;
  qpwhost::Document doc = qpwhost::Document::Open(argv[1], {}, err);
  if (!err.ok()) {
    std::fprintf(stderr, "%s\n", err.message.c_str());
    return qpwhost::ExitCodeOf(err.status);
  }
  Printer p;
  err = doc.Visit(p);
  if (!err.ok()) std::fprintf(stderr, "%s\n", err.message.c_str());
  return qpwhost::ExitCodeOf(err.status);
}
