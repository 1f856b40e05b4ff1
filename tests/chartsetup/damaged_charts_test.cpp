// Damaged notebooks (cases/) whose labels come from ranges on a sheet with
// a stray record among its cells: the category labels after a record typed
// 0xFFFF are still found and drawn along the plot's bottom edge, and a
// number record of length 0 after a legend range takes neither place nor
// value from the records behind it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "chart_run.h"
#include "drawing_reader.h"

namespace {

using namespace charttest;
using Texts = std::vector<std::string>;

Bytes Fixture(const std::string& name) {
  std::ifstream in(std::string(QPW_SOURCE_DIR) + "/tests/chartsetup/cases/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The calls of the n-th chart section (from 0), from its section type to
// the next section's.
std::vector<qpwtest::Call> ChartSectionCalls(const std::vector<qpwtest::Call>& calls, int n) {
  std::vector<qpwtest::Call> out;
  int chart = -1;
  bool in = false;
  for (const qpwtest::Call& c : calls) {
    if (c.Index == SO_SECTIONTYPE) {
      if (c.Args[0] == SECTION_CHART) ++chart;
      in = c.Args[0] == SECTION_CHART && chart == n;
    }
    if (in) out.push_back(c);
  }
  return out;
}

struct Anchored {
  int X, Y;
  std::string Text;
  bool operator==(const Anchored&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Anchored& a) {
  return os << "(" << a.X << ", " << a.Y << ") \"" << a.Text << "\"";
}

TEST(DamagedCharts, CategoryLabelsAfterARecordTypedFFFFAreDrawn) {
  const struct {
    const char* File;
    int Left, Step, Bottom;  // the first label's x, the category step, the plot's bottom
    Texts Labels;            // every category's label, "" where none is drawn
  } cases[] = {
      // An area chart (points on the category edges) on a plot only 25
      // units high: the labels' font is lowered to 2 and they all fit.
      {"area-chart-category-labels-after-a-record-typed-ffff.wb2", 1770, 180, -134,
       {"6yXbPa1C m", "$vNMiYQQYp,", "YfJ", "/S2(GanfZ 2^Z5b", "Qd(qgPy,bCXE", "qI(q,,hN/", "xQ-DNwT$5yF", "L1b5",
        "bbmGg1'.", "87", "2", "D1- b/"}},
      // Stacked bars: each label in the middle of its category.
      {"stacked-bars-category-labels-after-a-record-typed-ffff.wb2", 100 + 95, 191, 1400,
       {"", "$q", "W2K5uH5OPS1 4a", "hS k0zS", "Rtl,VjgCgj9", "SoW09K", "/Y8lTELjY-gu.", "26", "Q6Js4 m^iRpHO/",
        "3Y,qMoDW7cm^M", "", "9Zx"}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.File);
    const ChartRun run = RunCharts(Fixture(k.File));
    ASSERT_TRUE(run.Completed);
    ASSERT_FALSE(run.States.empty());
    std::vector<Anchored> expected;
    for (size_t j = 0; j < k.Labels.size(); ++j) {
      if (!k.Labels[j].empty())
        expected.push_back({k.Left + static_cast<int>(j) * k.Step, k.Bottom, k.Labels[j]});
    }
    // The category labels are the centred, top-aligned texts on the plot's
    // bottom edge.
    std::vector<Anchored> drawn;
    for (const qpwtest::DrawOp& op : qpwtest::DrawingOf(ChartSectionCalls(run.Host->Calls, 0))) {
      if (op.Is(VoText) && op.Words[1] == k.Bottom && op.Words[2] == 6) drawn.push_back({op.Words[0], op.Words[1], op.Text});
    }
    EXPECT_EQ(drawn, expected);
  }
}

// The legend range's cells come first; behind them a number record states
// a length of 0.  Its place would have to be taken from the bytes of the
// record after it, which name no cell of the range: the legend's last entry
// stays empty.
TEST(DamagedCharts, ANumberRecordOfLength0AfterTheLegendRangeFillsNoEntry) {
  const ChartRun run = RunCharts(Fixture("stacked-bars-legend-range-then-a-number-record-of-length-0.wb2"));
  ASSERT_TRUE(run.Completed);
  ASSERT_FALSE(run.States.empty());
  const ChartState& c = run.States[0];
  EXPECT_EQ(Label(c.LegendText[0]), "dV22MmB79%");
  EXPECT_EQ(Label(c.LegendText[1]), "kmtHWne/G");
  EXPECT_EQ(Label(c.LegendText[15]), "");
}

}  // namespace
