// VwProc: the per-document working record the host allocates and passes to
// every entry point, assembled from the parts the layers below work on.
// Its head is the two blocks a host saves to resume a position (VwSaveData,
// VwSectionData); the output-routine table sits at a fixed offset the host
// is told by VwGetInfo.  Everything else is the document-wide reading state,
// rebuilt or kept for the whole document.
#pragma once

#include <cstddef>
#include <cstdint>

#include "chartdata/chart_state.h"
#include "chartdata/fetch_cell.h"
#include "chartdecode/chart_desc.h"
#include "chartdraw/draw_records.h"
#include "notebook/notebook_state.h"
#include "notebook/position_block.h"
#include "notebook/style.h"
#include "qpwfilter/filter.h"
#include "sheet/sheet_state.h"
#include "stream/output.h"
#include "stream/stream.h"

// The records that keep their fields from one output to the next: an empty
// cell goes out with the format fields of the cell before it, a drawing
// step sends the pen, brush and font fields it did not set as they were.
// VwStreamTell copies them into the section block and VwStreamSeek back, so
// that reading on from a restored position sends what a straight read sends.
struct CarriedRecords {
  CellRec Cell;
  TextCellRec TextCell;
  uint16_t Pad;
  FontDesc Font;
  PenDesc Pen;
  BrushDesc Brush;
  TextRec CurText;
};

struct VwSectionData {
  uint16_t SectionKind;  // SECTION_SHEET or SECTION_CHART
  uint16_t Pad[3];
  ChartState Chart;
  CarriedRecords Carried;
  uint8_t Spare[VW_SECTIONDATA_SIZE - 8 - sizeof(ChartState) - sizeof(CarriedRecords)];
};
static_assert(sizeof(VwSectionData) == VW_SECTIONDATA_SIZE);
static_assert(offsetof(VwSectionData, Chart) == 8);

// Document-wide reading state: not part of the saved blocks.  Each entry
// point sets Stream to the stream it is given.
struct VwDocState {
  StreamBuffer* Stream;
  NotebookState Notebook;
  SheetState Sheet;
  uint8_t ChartRecBuf[kChartRecBufSize];  // a chart record's body
  DrawRecords Draw;
  FetchedCell ChartCell;
};

inline constexpr size_t kDocStateRoom = VW_SORTN_OFFSET - VW_SAVEDATA_SIZE - VW_SECTIONDATA_SIZE;
static_assert(sizeof(VwDocState) <= kDocStateRoom, "document state must fit before the routines");

struct VwProc {
  VwSaveData Save;
  VwSectionData Section;
  VwDocState Doc;
  uint8_t Spare[kDocStateRoom - sizeof(VwDocState)];
  OutputRoutines Out;
  // Past everything the host is told about: the module's own cache.
  StyleCache Styles;
};
static_assert(offsetof(VwProc, Save) == 0);
static_assert(offsetof(VwProc, Section) == VW_SAVEDATA_SIZE);
static_assert(offsetof(VwProc, Out) == VW_SORTN_OFFSET);
static_assert(offsetof(VwProc, Out.User1) == VW_SORTN_OFFSET + SO_ROUTINE_COUNT * sizeof(VwRoutine));
static_assert(offsetof(VwProc, Out.User2) == offsetof(VwProc, Out.User1) + 4);
