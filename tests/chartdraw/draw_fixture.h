// A document made ready for drawing without a chart section start: the
// module core linked into the test, a stream over the given cell records
// (sheet 0 starts at offset 0), and a chart state filled the way a section
// start leaves it for a plain chart.  Tests change the fields they are
// about and call the drawing routines directly.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "drawing_reader.h"
#include "filter/parts.h"
#include "filter/vwproc.h"
#include "notebook_writer.h"
#include "recording_host.h"

namespace chartdrawtest {

using qpwtest::DrawOp;
using Words = std::vector<int>;

class DrawTest : public ::testing::Test {
 protected:
  std::unique_ptr<qpwtest::RecordingHost> host;
  VwProc* p = nullptr;
  ChartState* c = nullptr;

  void SetUp() override { Load(qpwtest::NotebookWriter()); }

  // The cells of sheet 0; the writer's bytes are the whole file.
  void Load(qpwtest::NotebookWriter cells) {
    cells.CellAreaEnd();
    host = std::make_unique<qpwtest::RecordingHost>(qpwtest::ModuleApi::Linked());
    host->Load(cells.data);
    p = host->Proc;
    p->Doc.Stream = host->Stream;
    p->Doc.Sheet.SheetCellStart[0] = 0;
    c = &p->Section.Chart;
    c->PointCount = 1;
    c->SeriesCount = 1;
    c->ChartSheet = 0;
    c->ScaledHigh = 100;
    c->ScaledLow = 0;
    c->ScaledStep = 25;
    c->ScaleSpan = 100;
    c->LegendSize = 50;
    c->MarkerSize = 50;
    SetRect(c->PlotRect, 100, 100, 2400, 1400);
    c->Header = VectorHeader{20, -500, -500, 3000, 2000, 144, 144, 2, 0x00FFFFFFu};
    for (SeriesSlot& s : c->Series) s.Pattern = 154;
    p->Doc.Draw.Font.Height = 300;
    p->Doc.Draw.Font.Weight = 400;
    std::strcpy(p->Doc.Draw.Font.FaceName, "Arial");
  }

  static void SetRect(ChartRect& r, int16_t left, int16_t top, int16_t right, int16_t bottom) {
    r = ChartRect{left, top, right, bottom};
  }
  static void SetText(TextStyle& t, const char* text, int16_t size) {
    std::strncpy(t.Text, text, sizeof t.Text - 1);
    t.Size = size;
  }
  // Series slot i over the given range of sheet 0.
  void SetRange(int i, uint8_t col1, int16_t row1, uint8_t col2, int16_t row2) {
    SeriesSlot& s = c->Series[i];
    s.Col1 = col1;
    s.Row1 = row1;
    s.Col2 = col2;
    s.Row2 = row2;
    s.Sheet1 = 0;
  }

  // What the drawing routines work on, gathered as the entry points do.
  DrawParts Parts() const { return DrawPartsOf(p); }

  std::vector<DrawOp> Ops() const { return qpwtest::DrawingOf(host->Calls); }
  std::vector<DrawOp> Objects(uint16_t code) const { return qpwtest::ObjectsOf(Ops(), code); }
  std::vector<Words> WordsOf(uint16_t code) const {
    std::vector<Words> out;
    for (const DrawOp& op : Objects(code)) out.push_back(op.Words);
    return out;
  }
  void Clear() { host->ClearCalls(); }
};

}  // namespace chartdrawtest
