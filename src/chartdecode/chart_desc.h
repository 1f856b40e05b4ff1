// The chart description: a chart's properties as chart setup reads them,
// converted from the chart image of a property record (record 730) and
// amended by partial property sub-records.  Fields follow the image's
// order within each record but are naturally aligned, so that a field can
// be used as an ordinary variable; the image is read field by field.  The
// whole description fits one 16-bit memory block.
//
// Decoding keeps no state outside its arguments: the record source names
// the document's stream and record buffer, and the LZW bit reader lives on
// the expansion's stack.
#pragma once

#include <cstddef>
#include <cstdint>

#include "notebook/records.h"

struct StreamBuffer;

// The image's 20-byte fill record, its fields in an aligned order; the two
// unnamed pieces are carried along.
struct FillRec {
  uint16_t Pattern;    // image offset 0
  uint16_t Word12;     // 12
  uint32_t Colour;     // 2
  uint32_t Colour2;    // 6
  uint16_t PatternId;  // 18
  uint8_t Unused10[2];
  uint8_t Unused14[4];
};
static_assert(sizeof(FillRec) == 20);

// The image's 48-byte font block in an aligned order, and 2 bytes of the
// description's own.
struct FontBlock {
  uint16_t Size;       // image offset 0
  uint16_t Style;      // 2
  char Face[32];       // 4, NUL-terminated when shorter
  uint32_t Colour;     // 38
  uint16_t PatternId;  // 46
  uint8_t Unused36[2];
  uint8_t Unused42[4];
  uint8_t Extra[2];
};
static_assert(sizeof(FontBlock) == 52);

struct AxisDesc {
  int16_t Rect[4];
  uint32_t Flags;  // bit 0: the scale is set by hand
  double High, Low, Step, Value4, Minor;
  uint8_t ByteA;
  uint16_t WordA;
  uint8_t ByteB;
  uint16_t WordB;
  uint8_t ByteC;
  uint16_t WordC;
  uint32_t Dword1;
  uint16_t PatchWord;
  uint16_t TitleAttr;
  uint32_t AxisFlags;  // bit 0: automatic scale; bits 8, 9 fixed per axis
  uint16_t Ticks[5][4];
  FontBlock Font;
};
static_assert(sizeof(AxisDesc) == 176);

struct BoxDesc {
  int16_t Rect[4];
  uint16_t Flags;
  FillRec Fill;
  uint16_t Word16;
  uint8_t Mode;
};
static_assert(sizeof(BoxDesc) == 36);

inline constexpr uint32_t kChartTextSize = 39;  // 38 characters and a NUL

struct TextDesc {
  int16_t Rect[4];
  uint16_t Flags;  // bit 0: the position is given; bit 1: it is computed
  uint16_t Word;
  char Text[kChartTextSize];
  char Text2[kChartTextSize];
  FontBlock Font;
};
static_assert(sizeof(TextDesc) == 144);

struct FrameDesc {
  uint8_t Zero[8];
  uint16_t Flags;
  FillRec Fill;
  uint16_t Word20;
};
static_assert(sizeof(FrameDesc) == 36);

struct PieDesc {
  uint16_t Word0;
  uint8_t LabelMode;
  uint8_t Zero;
  uint16_t Word84;
  uint8_t Entries[80];
};
static_assert(sizeof(PieDesc) == 86);

struct PlotDesc {
  int16_t Rect[4];
  uint16_t Flags;
  FillRec Fill;
  uint16_t Flags2;
};
static_assert(sizeof(PlotDesc) == 36);

struct LegendDesc {
  int16_t Rect[4];
  uint16_t Flags;
  FillRec Fill;
  uint16_t Word90;
  uint16_t Shown;
  uint8_t Placement;  // 0: below the plot
  uint16_t Word88;
  FontBlock Font;
};
static_assert(sizeof(LegendDesc) == 92);

struct ViewDesc {
  uint8_t Byte0;
  uint8_t Byte2;
  uint16_t Word4;
  uint8_t Byte6;
  uint8_t Byte8;
  uint8_t PatchSize;
  uint8_t PatchBytes[4];
  uint16_t Five;
  uint16_t One;
  uint32_t Zero;
};
static_assert(sizeof(ViewDesc) == 20);

struct WallsDesc {
  uint16_t Word66;
  uint16_t Flags;
  FillRec Fill[3];
};
static_assert(sizeof(WallsDesc) == 64);

struct ProjDesc {
  float Float0, Float4;
  uint16_t Word8, Word10;
  double Double14, Double22, Double30;
  uint16_t Word92, Word94;
  uint16_t Flags;
};
static_assert(sizeof(ProjDesc) == 48);

struct MiscDesc {
  uint8_t Bytes[3];
  uint16_t Word;
};
static_assert(sizeof(MiscDesc) == 6);

struct MarkerFontDesc {
  uint16_t Present;
  uint32_t Value50;
  uint8_t Byte54;
  FontBlock Font;
};
static_assert(sizeof(MarkerFontDesc) == 64);

struct SeriesDesc {
  FillRec Fill;
  uint16_t Line[4];
  uint16_t Marker;
  uint8_t MarkerAux;
  uint8_t SeriesFlags;
  uint8_t Zero[4];
  uint8_t Bytes[3];
  uint8_t Last;
};
static_assert(sizeof(SeriesDesc) == 40);

struct PatchBlock {
  int16_t Values[4];  // values 1 to 4
  int16_t Value5;
  uint8_t Bytes[2];
  uint32_t Long;
  FontBlock Font;
};
static_assert(sizeof(PatchBlock) == 68);

struct ChartDesc {
  uint16_t DescVersion;  // always 21
  uint32_t TypeCode;
  uint16_t Zero[3];
  uint16_t ExtraWords[3];
  AxisDesc Axis[3];
  BoxDesc BackBox;
  TextDesc Text[5];  // title, subtitle, x-axis title, y-axis title, fifth
  FrameDesc Frame;
  PieDesc Pie;
  PlotDesc Plot;
  LegendDesc Legend;
  ViewDesc View;
  WallsDesc Walls;
  ProjDesc Projection;
  MiscDesc Misc;
  MarkerFontDesc MarkerFont;
  SeriesDesc Series[16];
  PatchBlock PatchA;
  PatchBlock PatchB;
};
static_assert(sizeof(ChartDesc) == 2544);
static_assert(sizeof(ChartDesc) <= 0xFFFF, "a ChartDesc is one BlockAlloc block");


inline constexpr uint16_t kChartDescVersion = 21;

inline constexpr uint32_t kChartRecBufSize = 2048;

// Where a document's chart records are read: its stream, and the buffer of
// kChartRecBufSize bytes that takes a record's body.
struct ChartRecordSource {
  StreamBuffer* Stream;
  uint8_t* Buf;
};

// The record input of the decoder: reads one record from `source`, reports
// its type minus 730 and the length of the body it holds, and returns the
// body.
using ChartRecordInput = const uint8_t* (*)(ChartRecordSource* source, uint16_t* typeCode, uint16_t* length);

// Reads the record at the source's stream into its buffer (at most 2048
// bytes are kept) and leaves the stream after the whole record.  The
// length reported is the count of body bytes in the buffer.  Without a
// source the record reads as the end of the data.
const uint8_t* ReadChartRecord(ChartRecordSource* source, uint16_t* typeCode, uint16_t* length);

// Fills `desc` from the property record that `input` delivers from
// `source`; a record of another type or no memory leaves it as it was.
// Always 0.
uint16_t DecodeChartDesc(ChartDesc* desc, ChartRecordInput input, ChartRecordSource* source);

// XORs the stored image with the default words, word by word, except three
// words that keep their stored value (2197, 2205, 2227); the default words
// after each of them are taken one place earlier.  Applied twice it gives
// back the stored image.
void CombineChartImage(uint8_t* image, const uint8_t* defaults);

// The image's fill record and font block (20 and 48 bytes, little-endian).
void ReadFillRec(FillRec* fill, const uint8_t* bytes);
void ReadFontBlock(FontBlock* font, const uint8_t* bytes);

// Converts a combined 4698-byte chart image into `desc`.
void ConvertChartImage(ChartDesc* desc, const uint8_t* image);

// Applies a partial property sub-record (its type minus 730 as `code`).
// 1 when applied or ignored; 0 when there is no data, or a code-2
// sub-record is shorter than 14 bytes.
uint16_t ApplyChartPatch(ChartDesc* desc, uint16_t code, uint16_t length, const uint8_t* data);
