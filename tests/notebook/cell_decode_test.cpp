// The cell decoder: what each cell record holds, read within the stated
// length (a cut field comes as 0) or past it when the caller widens the
// body, where the stream is left, the string record after a formula, and
// label text in pieces.
#include "notebook/cell_decode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "notebook_writer.h"
#include "recording_host.h"

namespace {

using qpwtest::Body;
using qpwtest::Bytes;
using qpwtest::NotebookWriter;
namespace rec = qpwtest::rec;

struct StreamOver {
  qpwtest::MemoryFile file;
  StreamBuffer* s = nullptr;
  explicit StreamOver(const Bytes& data) {
    file.Data = data;
    s = StreamCreate(&file.Base);
  }
  ~StreamOver() { StreamDestroy(s); }
};

// Reads the record at the start of `data` as a reader does: the header,
// then the place, the style word and the value through a body of the
// stated length, or of at least the type's fixed fields with `widen`.
struct Decoded {
  CellFields Cell;
  uint32_t After;  // stream offset once the value is read
};

Decoded Decode(const Bytes& data, bool widen) {
  StreamOver in(data);
  const uint16_t type = StreamGetWord(in.s);
  const uint16_t len = StreamGetWord(in.s);
  Decoded d{CellFieldsOf(type, len), 0};
  RecordBody body = BodyOf(in.s, widen ? std::max({len, kCellHeadSize, CellFieldsSize(type)}) : len);
  d.Cell.Place = ReadCellPlace(body);
  ReadCellStyle(body, d.Cell);
  ReadCellValue(body, d.Cell);
  d.After = StreamTell(in.s);
  return d;
}

Bytes Head(uint8_t col, uint16_t row, uint16_t style, uint8_t sheet) {
  return Body().U8(col).U8(sheet).U16(row).U16(NotebookWriter::StyleWord(style));
}

double AsDouble(const uint8_t raw[8]) {
  double v;
  std::memcpy(&v, raw, sizeof v);
  return v;
}

TEST(CellDecode, WhatEachRecordHolds) {
  const Bytes stringResult = NotebookWriter::StringResultMarker();
  const Bytes noNumber16 = {0x34, 0x12, 0, 0, 0, 0, 0xF0, 0x7F};
  struct Case {
    const char* what;
    Bytes record;
    CellPlace place;
    uint16_t style;
    int16_t integer;
    double number;
    bool noNumber;
    uint16_t low16;
    uint8_t prefix;
    uint32_t after;
  };
  const Case cases[] = {
      {"blank", NotebookWriter().Blank(4, 300, 17, 3).data, {300, 4, 3}, 17, 0, 0.0, false, 0, 0, 10},
      {"integer", NotebookWriter().Integer(3, 7, -5, 9, 2).data, {7, 3, 2}, 9, -5, 0.0, false, 0, 0, 12},
      {"number", NotebookWriter().Number(1, 2, 2.5).data, {2, 1, 0}, 0, 0, 2.5, false, 0, 0, 18},
      {"number whose bytes are no number: only a formula result is marked",
       NotebookWriter().Record(rec::kNumber, Body().Raw(Head(0, 0, 0, 0)).Raw(noNumber16)).data,
       {0, 0, 0}, 0, 0, AsDouble(noNumber16.data()), false, 0, 0, 18},
      {"formula with a number result", NotebookWriter().Formula(5, 1, -0.75, 4093).data, {1, 5, 0}, 4093, 0,
       -0.75, false, 0, 0, 18},
      {"formula with a string result", NotebookWriter().FormulaRaw(0, 9, stringResult).data, {9, 0, 0}, 0, 0,
       AsDouble(stringResult.data()), true, 0, 0, 18},
      {"formula whose result is no number: its first 16 bits", NotebookWriter().FormulaRaw(0, 9, noNumber16).data,
       {9, 0, 0}, 0, 0, AsDouble(noNumber16.data()), true, 0x1234, 0, 18},
      {"label: the prefix, then the text", NotebookWriter().Label(2, 65535, "abc", '^', 1).data, {-1, 2, 0}, 1, 0,
       0.0, false, 0, '^', 11},
      {"a record that is no cell reads no value", NotebookWriter().Record(rec::kCellAreaEnd, Head(1, 2, 3, 4)).data,
       {2, 1, 4}, 3, 0, 0.0, false, 0, 0, 10},
  };
  for (const Case& c : cases) {
    for (bool widen : {false, true}) {
      const Decoded d = Decode(c.record, widen);
      const std::string what = std::string(c.what) + (widen ? ", widened" : "");
      EXPECT_EQ(d.Cell.Place.Row, c.place.Row) << what;
      EXPECT_EQ(d.Cell.Place.Col, c.place.Col) << what;
      EXPECT_EQ(d.Cell.Place.Sheet, c.place.Sheet) << what;
      EXPECT_EQ(d.Cell.Style, c.style) << what;
      EXPECT_EQ(d.Cell.Integer, c.integer) << what;
      EXPECT_EQ(std::memcmp(&d.Cell.Number, &c.number, sizeof c.number), 0) << what;
      EXPECT_EQ(d.Cell.NoNumber, c.noNumber) << what;
      EXPECT_EQ(d.Cell.Low16, c.low16) << what;
      EXPECT_EQ(d.Cell.Prefix, c.prefix) << what;
      EXPECT_FALSE(FieldsCut(d.Cell)) << what;
      EXPECT_EQ(d.After, c.after) << what;  // a full record reads the same either way
    }
  }
}

// A length word shorter than the fields: read within it, the missing bytes
// come as 0 and nothing of what follows is taken; widened, the bytes past
// it are read as the rest of the cell.
TEST(CellDecode, AStatedLengthShorterThanTheFields) {
  struct Case {
    const char* what;
    Bytes record;
    uint16_t fieldsSize;
    int16_t integerWithin, integerWidened;
    double numberWithin, numberWidened;
    uint32_t afterWithin, afterWidened;
  };
  Bytes half = Body().F64(1.1);  // its low four bytes are not 0
  std::fill(half.begin() + 4, half.end(), 0);
  const Case cases[] = {
      {"integer of length 6", NotebookWriter().RecordStated(rec::kInteger, 6, Body().Raw(Head(1, 1, 0, 0)).I16(-5)).data,
       8, 0, -5, 0.0, 0.0, 10, 12},
      {"number of length 10",
       NotebookWriter().RecordStated(rec::kNumber, 10, Body().Raw(Head(1, 1, 0, 0)).F64(1.1)).data, 14, 0, 0,
       AsDouble(half.data()), 1.1, 14, 18},
      {"blank of length 0", NotebookWriter().RecordStated(rec::kBlank, 0, Head(1, 1, 0, 0)).data, 6, 0, 0, 0.0, 0.0,
       4, 10},
  };
  for (const Case& c : cases) {
    const Decoded within = Decode(c.record, false);
    EXPECT_EQ(CellFieldsSize(within.Cell.Type), c.fieldsSize) << c.what;
    EXPECT_TRUE(FieldsCut(within.Cell)) << c.what;
    EXPECT_EQ(within.Cell.Integer, c.integerWithin) << c.what;
    EXPECT_EQ(within.Cell.Number, c.numberWithin) << c.what;
    EXPECT_EQ(within.After, c.afterWithin) << c.what;
    const Decoded widened = Decode(c.record, true);
    EXPECT_EQ(widened.Cell.Place.Col, 1) << c.what;
    EXPECT_EQ(widened.Cell.Integer, c.integerWidened) << c.what;
    EXPECT_EQ(widened.Cell.Number, c.numberWidened) << c.what;
    EXPECT_EQ(widened.After, c.afterWidened) << c.what;
  }
  // Three bytes of place: the row's high byte comes as 0.
  const Decoded place = Decode(NotebookWriter().RecordStated(rec::kBlank, 3, Head(7, 0x0305, 0, 2)).data, false);
  EXPECT_EQ(place.Cell.Place.Col, 7);
  EXPECT_EQ(place.Cell.Place.Sheet, 2);
  EXPECT_EQ(place.Cell.Place.Row, 5);
  EXPECT_EQ(place.After, 7u);
}

TEST(CellDecode, TheStringRecordAfterAFormula) {
  NotebookWriter w;
  w.FormulaString("total", '"').Integer(0, 0, 1);
  StreamOver in(w.data);
  RecordBody text{};
  uint8_t prefix = 0;
  ASSERT_TRUE(OpenFormulaString(in.s, text, prefix));
  EXPECT_EQ(prefix, '"');
  EXPECT_EQ(text.Len, 6u + 1u + 6u);
  char out[16] = {};
  bool complete = false;
  EXPECT_EQ(ReadCellText(text, out, sizeof out, complete), 5);
  EXPECT_TRUE(complete);
  EXPECT_STREQ(out, "total");
  BodySkipRest(text);
  // Another record after it: the stream stays on its header.
  const uint32_t at = StreamTell(in.s);
  EXPECT_FALSE(OpenFormulaString(in.s, text, prefix));
  EXPECT_EQ(StreamTell(in.s), at);
  EXPECT_EQ(StreamGetWord(in.s), rec::kInteger);
}

TEST(CellDecode, LabelTextInPieces) {
  struct Case {
    const char* what;
    Bytes body;       // the text area
    int dataEndsAt;   // file bytes kept of the body, -1 for all
    uint16_t max;
    std::vector<std::string> pieces;
    bool completeLast;
  };
  const std::string long300(300, 'q');
  const Case cases[] = {
      {"ends at its NUL, which is not kept", Body().Cstr("North").Text("junk"), -1, 128, {"North"}, true},
      {"longer than a piece", Body().Cstr(long300), -1, 128, {long300.substr(0, 128), long300.substr(128, 128),
                                                              long300.substr(256)}, true},
      {"no NUL: the body is all text", Body().Text("abcdef"), -1, 4, {"abcd", "ef"}, true},
      {"a piece stops at its size, before a NUL right after it", Body().Cstr("0123456789abcdefXYZ"), -1, 16,
       {"0123456789abcdef", "XYZ"}, true},
      {"the data end inside the text", Body().Cstr("truncated"), 4, 128, {"trun"}, true},
  };
  for (const Case& c : cases) {
    Bytes file = c.body;
    if (c.dataEndsAt >= 0) file.resize(static_cast<size_t>(c.dataEndsAt));
    StreamOver in(file);
    RecordBody body = BodyOf(in.s, static_cast<uint16_t>(c.body.size()));
    std::vector<std::string> got;
    bool complete = false;
    while (!complete && got.size() < 10) {
      char out[128];
      const uint16_t n = ReadCellText(body, out, c.max, complete);
      got.emplace_back(out, n);
    }
    EXPECT_EQ(got, c.pieces) << c.what;
    EXPECT_EQ(complete, c.completeLast) << c.what;
  }
}

}  // namespace
