// VwProc: the per-document working record the host allocates and passes to
// every entry point.  Its head is the two blocks a host saves to resume a
// position (VwSaveData, VwSectionData); the output-routine table sits at a
// fixed offset the host is told by VwGetInfo.  Everything else is the
// document-wide reading state, rebuilt or kept for the whole document.
#pragma once

#include <cstddef>
#include <cstdint>

#include "chartdecode/chart_desc.h"
#include "chartsetup/chartstate.h"
#include "notebook/numformat.h"
#include "qpwfilter/filter.h"
#include "stream/output.h"
#include "stream/stream.h"

struct VwSaveData {
  uint32_t ResumePos;
  uint16_t CurRow;
  uint16_t CurCol;
  uint16_t LastCol;
  uint16_t RowCount;
  uint8_t SheetNum;
  // 1 when the current sheet's section start found no record 150: the sheet
  // end then ends the document.  Kept here, in a byte the layout leaves
  // free, so that a restored position ends the same way.
  uint8_t SheetFailed;
  uint8_t Pad[2];
  uint32_t CellAreaStart;
  uint32_t CellAreaEnd;
  uint32_t ChartDrawn;
  int16_t GraphCount;
  int16_t GraphsStarted;
};
static_assert(sizeof(VwSaveData) == VW_SAVEDATA_SIZE);
static_assert(offsetof(VwSaveData, SheetNum) == 12);
static_assert(offsetof(VwSaveData, GraphsStarted) == 30);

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

inline constexpr int kMaxColumns = 256;
inline constexpr int kMaxSheets = 256;
inline constexpr int kMaxFonts = 128;
inline constexpr uint16_t kNoSheetLoaded = 0xFFFF;  // no sheet number is above 255
inline constexpr int kStyleCacheSize = 64;
inline constexpr uint16_t kStyleCacheNotStyle = 0x8000;  // the numbered record is no style record

// Document-wide reading state: not part of the saved blocks.
struct VwDocState {
  StreamBuffer* Stream;
  uint32_t* GraphTable;  // header offsets of the graph-name records
  void* GraphTableHandle;
  uint16_t GraphTableCapacity;
  uint16_t FileTypeId;

  // Open scan (front records)
  uint32_t StyleRecStart;
  uint16_t FontCount;
  uint16_t FontTable[kMaxFonts];
  uint16_t NumFormatCount;
  NumFormat NumFormats[kNumFormatMax];
  uint16_t FieldOrderTable[kFieldOrderCount];

  // Sheet reading
  uint16_t ReqFirstCol;
  uint16_t ReqLastCol;
  uint16_t DeliverLastCol;
  uint16_t RecType;
  uint16_t RecLen;
  uint16_t LoadedSheet;
  uint8_t SheetEnded;   // set by the cell reader when the sheet is done
  uint32_t ColFirstCell[kMaxColumns];
  uint32_t ColHintPos[kMaxColumns];
  uint16_t ColHintRow[kMaxColumns];
  uint32_t SheetCellStart[kMaxSheets];
  CellRec Cell;
  TextCellRec TextCell;
  char TextBuf[128];

  // Chart decoding and drawing
  uint8_t ChartRecBuf[kChartRecBufSize];
  FontDesc Font;
  PenDesc Pen;
  BrushDesc Brush;
  TextRec CurText;
  char LabelBuf[64];
  PointRec ShapeBuf[132];
  PointRec MarkerPts[4];
  double CellValue;
  int32_t CellValueInt;
};

inline constexpr size_t kDocStateRoom = VW_SORTN_OFFSET - VW_SAVEDATA_SIZE - VW_SECTIONDATA_SIZE;
static_assert(sizeof(VwDocState) <= kDocStateRoom, "document state must fit before the routines");

// Style lookup cache (sheet/style.cpp): what style records already read
// give a cell, resolved (format kind, detail and flags, alignment, font
// bits), so that a styled cell neither sends the stream to the front of the
// file and back nor decodes the record again.  The fields lie together in
// CellRec (bytes 4 to 19, with its two padding words), and a style leaves
// some of them as they were: applying it is (bytes AND Keep) OR Value over
// those 16 bytes.  Emptied by every open.
inline constexpr size_t kStyleFieldsAt = offsetof(CellRec, FmtKind);
inline constexpr size_t kStyleFieldsSize = 16;
static_assert(kStyleFieldsAt == 4 && offsetof(CellRec, FontBits) + 2 <= kStyleFieldsAt + kStyleFieldsSize);
static_assert(offsetof(CellRec, Value) == kStyleFieldsAt + kStyleFieldsSize);

struct StyleCacheEntry {
  uint16_t Key;  // 0 empty, else style number | kStyleCacheNotStyle
  uint16_t Pad[3];
  uint64_t Keep[2];   // 1 bits: the cell keeps its own
  uint64_t Value[2];  // what the style sets, 0 where the cell keeps its own
};

struct VwStyleCache {
  StyleCacheEntry Entries[kStyleCacheSize];
  uint8_t Stride;  // 0 until the first lookup, then 12 or 16
};

struct VwProc {
  VwSaveData Save;
  VwSectionData Section;
  VwDocState Doc;
  uint8_t Spare[kDocStateRoom - sizeof(VwDocState)];
  OutputRoutines Out;
  // Past everything the host is told about: the module's own cache.
  VwStyleCache Styles;
};
static_assert(offsetof(VwProc, Save) == 0);
static_assert(offsetof(VwProc, Section) == VW_SAVEDATA_SIZE);
static_assert(offsetof(VwProc, Out) == VW_SORTN_OFFSET);
static_assert(offsetof(VwProc, Out.User1) == VW_SORTN_OFFSET + SO_ROUTINE_COUNT * sizeof(VwRoutine));
static_assert(offsetof(VwProc, Out.User2) == offsetof(VwProc, Out.User1) + 4);
