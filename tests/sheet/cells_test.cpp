// Cell reading through the host: every cell type, the style lookup with
// every row of the format table, label text pieces, the requested column
// range, the sheet end, chunked reading, and damaged cell areas.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "cell_trace.h"
#include "filter/vwproc.h"
#include "notebook_writer.h"
#include "recording_host.h"

namespace {

using qpwtest::Body;
using qpwtest::Bytes;
using qpwtest::ModuleApi;
using qpwtest::NotebookWriter;
using qpwtest::RecordingHost;
using sheettest::Lines;
namespace rec = qpwtest::rec;

// The high four bits of format pick a class and the low four a code or digit count within it, so
// 0x23 is class 2 with 3. align is an alignment code, and font is a one-based position in
// BookPlan::fonts, with 0 for no font.
struct StyleDef {
  uint8_t format, align, font;
};

// Fonts and styles are numbered by their position in these lists, counting from 1, while a custom
// format carries its own number. Reordering styles therefore changes what the style numbers in a
// test's cells mean. styleBody is the byte length of every style record's body and is independent
// of fileType, so a test can combine them freely.
struct BookPlan {
  uint16_t fileType = VW_FILETYPE_QPW6;
  int styleBody = 12;
  std::vector<uint8_t> fonts;  // attribute bytes
  std::vector<std::pair<uint16_t, std::string>> customFormats;
  std::vector<StyleDef> styles;
};

// The callback writes whole sheets, including the end of each cell area; Book adds just the
// records before them and the end of the file. Fonts go out in list order because styles refer to
// them by position.
Bytes Book(const BookPlan& plan, const std::function<void(NotebookWriter&)>& sheets) {
  NotebookWriter w;
  // The version word has to go with the file type that the test later passes to Open.
  w.Version(plan.fileType == VW_FILETYPE_QPW6 ? 0x1002 : 0x1001);
  for (uint8_t f : plan.fonts) w.Font(f);
  for (const auto& [id, text] : plan.customFormats) w.CustomFormat(id, text);
  for (const StyleDef& s : plan.styles) w.Style(s.format, s.align, s.font, plan.styleBody);
  sheets(w);
  w.EndOfFile();
  return w.data;
}

// Opens, starts the first section and reads it to its closing break.
Lines ReadFirstSheet(RecordingHost& host, uint16_t fileType = VW_FILETYPE_QPW6) {
  // EXPECT is used because gtest's ASSERT macros need a function returning void; a failed open is
  // reported and the reading still goes on.
  EXPECT_EQ(host.Open(fileType), 0);
  EXPECT_EQ(host.Section(), 0);
  // Drops the calls made while opening and starting the section, so the breaks and cells looked at
  // below come from the reads alone.
  host.ClearCalls();
  // The limit keeps a sheet that gives no closing break from hanging the test. Calls pile up over
  // the reads, so the returned lines hold the cells of all of them, also when the host stops in
  // between.
  for (int reads = 0; reads < 100; ++reads) {
    host.Read();
    for (const auto& c : host.CallsOf(SO_BREAK))
      if (c.Args[0] == BREAK_SECTION || c.Args[0] == BREAK_LAST_SECTION) return sheettest::Cells(host.Calls);
  }
  ADD_FAILURE() << "no closing break";
  return {};
}

// One number cell per style, in column 0, row i with style i + 1.
Lines StyledNumbers(const BookPlan& plan, double value, size_t count) {
  // Needs a count from 1 to 65536: with 0 the last row, count - 1, would wrap to 65535 and the
  // sheet would claim 65536 rows.
  RecordingHost host;
  host.Load(Book(plan, [&](NotebookWriter& w) {
    w.SheetStart(0).Extent({{0, static_cast<uint16_t>(count - 1)}});
    // Rows count from 0 and styles from 1, hence i + 1. A count larger than the number of styles
    // makes the last cells name styles that have no record, which the style stepping test uses.
    for (size_t i = 0; i < count; ++i)
      w.Number(0, static_cast<uint16_t>(i), value, static_cast<uint16_t>(i + 1));
    w.CellAreaEnd();
  }));
  return ReadFirstSheet(host, plan.fileType);
}

TEST(CellStyle, EveryRowOfTheFormatTable) {
  struct Case {
    uint8_t format;
    std::string line;
  };
  // Low codes 5 to 9 give dates (kind 6) and 10 to 13 times (kind 7), each with its own detail and
  // flags.
  const std::vector<std::pair<uint8_t, std::string>> dateTime = {
      {5, "k6 d1616 x212200"}, {6, "k6 d80 x202200"},   {7, "k6 d1032 x12200"},
      {8, "k6 d1672 x214100"}, {9, "k6 d136 x204100"},  {10, "k7 d4096 xC0000"},
      {11, "k7 d4096 xA0000"}, {12, "k7 d4096 x40000"}, {13, "k7 d4096 x20000"}};
  std::vector<Case> cases;
  // The date and time codes mean the same in class 0 and class 6: 0x05 and 0x65 both give "k6
  // d1616 x212200".
  for (uint8_t cls : {0, 6})
    for (const auto& [code, fields] : dateTime) cases.push_back({static_cast<uint8_t>(cls << 4 | code), "N0.5 " + fields});
  // Codes of class 0 outside 5 to 13, and 0x60 below, leave the number as bare as one without a
  // style.
  for (uint8_t code : {0, 4, 14, 15}) cases.push_back({code, "N0.5"});
  cases.push_back({0x60, "N0.5"});
  // In classes 1 to 5 the low four bits become the detail: 0x14 gives kind 4 with detail 4, and
  // 0x52 gives the same kind with detail 2 and flag 8 added.
  cases.push_back({0x14, "N0.5 k4 d4"});
  cases.push_back({0x23, "N0.5 k3 d3"});
  cases.push_back({0x32, "N0.5 k1 d2 x8"});
  cases.push_back({0x41, "N0.5 k2 d1"});
  cases.push_back({0x52, "N0.5 k4 d2 x8"});
  // In class 7 the low four bits name a custom format by its own number. Format 3 stands second in
  // the plan below, so a lookup by position would miss it.
  cases.push_back({0x73, "N0.5 k5 d1616 x214500"});  // the custom format numbered 3
  cases.push_back({0x79, "N0.5"});                   // no custom format 9
  BookPlan plan;
  plan.customFormats = {{1, "N0.00"}, {3, "Tdd.mm.yy"}};
  Lines expected;
  // Style and expected line are added in step, so case i is style i + 1 and lands in row i.
  for (const Case& c : cases) {
    plan.styles.push_back({c.format, 0, 0});
    expected.push_back(c.line);
  }
  // The value 0.5 has no whole part, so the time formats, which take the whole part off a positive
  // number, still show N0.5 and one value serves all rows.
  EXPECT_EQ(StyledNumbers(plan, 0.5, cases.size()), expected);
}

TEST(CellStyle, AlignmentCodesAndFonts) {
  BookPlan plan;
  // The second font's 0x26 is expected as f14: bits 1 and 2 keep their values, 2 + 4, and bit 5
  // arrives as 8. The third shows bits 0 to 2 passing through unchanged as 7.
  plan.fonts = {0x01, 0x26, 0x07};  // bold; italic, underline, strike-out; and bits 0..2
  // Alignment codes 0..7 over a number's own right alignment.
  const std::vector<std::string> align = {"", " a0", " a2", "", "", "", " a2", ""};
  Lines expected;
  // Code 1 gives left (a0), codes 2 and 6 give centre (a2). The other codes show nothing because
  // the cell stays right-aligned, which CellLine leaves out.
  for (uint8_t code = 0; code < 8; ++code) {
    plan.styles.push_back({0, code, 0});
    expected.push_back("N1" + align[code]);
  }
  const std::vector<std::pair<uint8_t, std::string>> fonts = {
      {0, ""}, {1, " f1"}, {2, " f14"}, {3, " f7"}, {4, ""}, {129, ""}, {255, ""}};
  // Font 0 is none and 4 is the first number past the three fonts. 129 would turn into font 1 if
  // its top bit were dropped, so it checks that the whole byte is compared with the number of
  // fonts.
  for (const auto& [font, bits] : fonts) {
    plan.styles.push_back({0, 0, font});
    expected.push_back("N1" + bits);
  }
  // The eight alignment rows and seven font rows make 15 cells, one for each style in the plan.
  EXPECT_EQ(StyledNumbers(plan, 1.0, expected.size()), expected);
}

TEST(CellStyle, StyleRecordsAreSteppedByTheFirstOnesSize) {
  // Three styles; cells name styles 1, 2, 3 and 4 (past the last record).
  struct Case {
    const char* what;
    uint16_t fileType;
    int body;
  };
  // The third case pairs the file type that has 8-byte bodies in the second with 12-byte ones, so
  // a step taken from the file type instead of the record would fail here.
  for (const Case c : {Case{"1429, 12-byte bodies", VW_FILETYPE_QPW6, 12},
                       Case{"1420, 8-byte bodies", VW_FILETYPE_QPW, 8},
                       Case{"1420 written with 12-byte bodies", VW_FILETYPE_QPW, 12}}) {
    BookPlan plan;
    plan.fileType = c.fileType;
    plan.styleBody = c.body;
    plan.styles = {{0x14, 0, 0}, {0x23, 0, 0}, {0x32, 0, 0}};
    // Style 1 reads right with any step; a wrong step shows at styles 2 and 3. The fourth cell
    // names a style past the last record and stays bare.
    EXPECT_EQ(StyledNumbers(plan, 2.0, 4), (Lines{"N2 k4 d4", "N2 k3 d3", "N2 k1 d2 x8", "N2"})) << c.what;
  }
}

TEST(CellStyle, StyleNumbersPastTheRecordsOrWithoutStylesChangeNothing) {
  BookPlan plan;
  plan.styles = {{0x14, 3, 0}};
  RecordingHost host;
  host.Load(Book(plan, [](NotebookWriter& w) {
    // One style exists. Style 2 is just past it and 4095 far past it, and both numbers stay bare;
    // the integer with style 1 shows that the style itself is found. Its alignment code 3 leaves
    // the right alignment as it is.
    w.SheetStart(0).Extent({{0, 2}}).Number(0, 0, 1.0, 2).Number(0, 1, 1.0, 4095).Integer(0, 2, 3, 1).CellAreaEnd();
  }));
  EXPECT_EQ(ReadFirstSheet(host), (Lines{"N1", "N1", "I3 k4 d4"}));

  // With styles present, a label that has neither prefix nor style takes the first style, as the
  // label alignment test shows. Here there is no first style, so the label must stay left without
  // font bits.
  RecordingHost bare;  // a notebook without style records
  bare.Load(Book({}, [](NotebookWriter& w) {
    w.SheetStart(0).Extent({{0, 1}}).Number(0, 0, 1.0, 1).Label(0, 1, "x", '\0').CellAreaEnd();
  }));
  EXPECT_EQ(ReadFirstSheet(bare), (Lines{"N1", "T'x'"}));
}

TEST(CellReaders, NumbersIntegersAndFormulas) {
  // Stored low byte first, this is a NaN whose lowest 16 bits are 0x1234. It is not the string
  // marker, so the cell arrives as the integer made of those bits, 4660. The infinity below has
  // zeros there and arrives as 0.
  const Bytes nanWithLow = {0x34, 0x12, 0, 0, 0, 0, 0xF8, 0x7F};
  const Bytes infinity = {0, 0, 0, 0, 0, 0, 0xF0, 0x7F};
  struct Case {
    const char* what;
    std::function<void(NotebookWriter&)> cell;  // at column 0, row 0
    Lines lines;
  };
  // A time format takes the whole part off a positive value, 3.25 to 0.25, but leaves -1.5 as it
  // is; a date format keeps 3.25 whole. The same holds for formula results that are numbers. A
  // result that is no finite number becomes an integer and still carries its style's format
  // fields.
  const std::vector<Case> cases = {
      {"integer -2", [](NotebookWriter& w) { w.Integer(0, 0, -2); }, {"I-2"}},
      {"integer 32767", [](NotebookWriter& w) { w.Integer(0, 0, 32767); }, {"I32767"}},
      {"integer styled", [](NotebookWriter& w) { w.Integer(0, 0, -2, 2); }, {"I-2 k1 d2 x8"}},
      {"time of 3.25", [](NotebookWriter& w) { w.Number(0, 0, 3.25, 1); }, {"N0.25 k7 d4096 xC0000"}},
      {"time of 0.5", [](NotebookWriter& w) { w.Number(0, 0, 0.5, 1); }, {"N0.5 k7 d4096 xC0000"}},
      {"time of 1.5", [](NotebookWriter& w) { w.Number(0, 0, 1.5, 1); }, {"N0.5 k7 d4096 xC0000"}},
      {"time of -1.5", [](NotebookWriter& w) { w.Number(0, 0, -1.5, 1); }, {"N-1.5 k7 d4096 xC0000"}},
      {"date of 3.25", [](NotebookWriter& w) { w.Number(0, 0, 3.25, 3); }, {"N3.25 k6 d1616 x212200"}},
      {"formula number", [](NotebookWriter& w) { w.Formula(0, 0, 4.5); }, {"N4.5"}},
      {"formula time", [](NotebookWriter& w) { w.Formula(0, 0, 2.75, 1); }, {"N0.75 k7 d4096 xC0000"}},
      {"formula string",
       [](NotebookWriter& w) { w.FormulaRaw(0, 0, NotebookWriter::StringResultMarker(), 2).FormulaString("Total", '^'); },
       {"T'Total' a2"}},
      {"formula no number, no string",
       [&](NotebookWriter& w) { w.FormulaRaw(0, 0, nanWithLow, 2); }, {"I4660 k1 d2 x8"}},
      {"formula infinity under a time format",
       [&](NotebookWriter& w) { w.FormulaRaw(0, 0, infinity, 1); }, {"I0 k7 d4096 xC0000"}},
      {"blank", [](NotebookWriter& w) { w.Blank(0, 0, 2); }, {"E"}},
  };
  // Style 1 is a time, style 2 has kind 1 with two digits, and style 3 is a date.
  BookPlan plan;
  plan.styles = {{0x0A, 0, 0}, {0x32, 0, 0}, {0x05, 0, 0}};
  for (const Case& c : cases) {
    RecordingHost host;
    host.Load(Book(plan, [&](NotebookWriter& w) {
      w.SheetStart(0).Extent({{0, 0}});
      c.cell(w);
      w.CellAreaEnd();
    }));
    EXPECT_EQ(ReadFirstSheet(host), c.lines) << c.what;
  }
}

TEST(CellReaders, StringFormulaResultIsPartOfItsCell) {
  // The string record after a formula carries no address of its own; the
  // column's next cell is still found after it.
  RecordingHost host;
  host.Load(Book({}, [](NotebookWriter& w) {
    // Column 0 is inside the extent but holds no cells, so every row of the expected list opens
    // with an empty cell. Both string records lie between cells of column 1, where taking one for
    // a cell would shift the rows after it.
    w.SheetStart(0).Extent({{1, 2}});
    w.FormulaRaw(1, 0, NotebookWriter::StringResultMarker()).FormulaString("a");
    w.FormulaRaw(1, 1, NotebookWriter::StringResultMarker()).FormulaString("b");
    w.Integer(1, 2, 3).CellAreaEnd();
  }));
  EXPECT_EQ(ReadFirstSheet(host), (Lines{"E", "T'a'", "E", "T'b'", "E", "I3"}));
}

TEST(LabelText, PiecesOfAtMost128Bytes) {
  struct Case {
    size_t length;
    Lines lines;
  };
  const auto s = [](size_t n, char c) { return std::string(n, c); };
  // A piece of 128 bytes that has not met the NUL is marked as continued. A text of exactly 128 or
  // 256 bytes therefore ends with an empty piece, while 200 splits into 128 and 72.
  const std::vector<Case> cases = {
      {0, {"T''"}},
      {127, {"T'" + s(127, 'a') + "'"}},
      {128, {"T'" + s(128, 'a') + "'+", "+''"}},
      {200, {"T'" + s(128, 'a') + "'+", "+'" + s(72, 'a') + "'"}},
      {256, {"T'" + s(128, 'a') + "'+", "+'" + s(128, 'a') + "'+", "+''"}},
      {300, {"T'" + s(128, 'a') + "'+", "+'" + s(128, 'a') + "'+", "+'" + s(44, 'a') + "'"}},
  };
  for (const Case& c : cases) {
    RecordingHost host;
    host.Load(Book({}, [&](NotebookWriter& w) {
      // The integer in the next row shows that reading goes on at the right record once the last
      // piece is out.
      w.SheetStart(0).Extent({{0, 1}}).Label(0, 0, std::string(c.length, 'a')).Integer(0, 1, 1).CellAreaEnd();
    }));
    Lines expected = c.lines;
    expected.push_back("I1");
    EXPECT_EQ(ReadFirstSheet(host), expected) << c.length;
  }
}

TEST(LabelText, TextAreaWithoutNulIsAllText) {
  // Labels whose stated length ends before any NUL: the text stops at the
  // record's end and the next record is read from there.
  const auto label = [](const std::string& text) {
    // The body is column, a zero byte, row, style word, prefix and text, without a NUL after it.
    return Body().U8(0).U8(0).U16(0).U16(0).U8('\'').Text(text).bytes();
  };
  for (size_t n : {5u, 128u, 130u}) {
    RecordingHost host;
    host.Load(Book({}, [&](NotebookWriter& w) {
      w.SheetStart(0).Extent({{0, 1}}).Record(rec::kLabel, label(std::string(n, 'z'))).Integer(0, 1, 8).CellAreaEnd();
    }));
    Lines expected;
    // When the record's length ends the text, 128 bytes are known to be complete and come as one
    // piece without a continuation, unlike a NUL-ended text of that length. 130 bytes split into
    // 128 and 2.
    if (n <= 128) {
      expected = {"T'" + std::string(n, 'z') + "'"};
    } else {
      expected = {"T'" + std::string(128, 'z') + "'+", "+'" + std::string(n - 128, 'z') + "'"};
    }
    expected.push_back("I8");
    EXPECT_EQ(ReadFirstSheet(host), expected) << n;
  }
}

// The text is copied out of the stream window in runs; hosts that serve a
// few bytes per read end the window inside the text at every offset, and the
// pieces must still carry the text byte for byte.  The text varies so that
// a run copied from the wrong place shows.
TEST(LabelText, SameBytesWhereverTheWindowEnds) {
  const auto text = [](size_t n) {
    // The pattern repeats every 53 bytes, which does not divide 128, so the pieces begin with
    // different letters: 'A' at 0, 'W' at 128 and 'm' at 256. No byte of it is a NUL.
    std::string t;
    for (size_t i = 0; i < n; ++i) t.push_back(static_cast<char>('A' + i % 53));
    return t;
  };
  const auto withoutNul = [](const std::string& t) {
    return Body().U8(1).U8(0).U16(0).U16(0).U8('\'').Text(t).bytes();
  };
  for (uint32_t chunk : {0u, 1u, 7u, 61u}) {
    // The lengths lie on both sides of the 128-byte piece limit, and 300 needs three pieces.
    for (size_t n : {0u, 1u, 127u, 128u, 129u, 200u, 300u}) {
      const std::string t = text(n);
      RecordingHost host;
      host.Load(Book({}, [&](NotebookWriter& w) {
        // The NUL-ended label goes in column 0 and the same text without a NUL in column 1, so one
        // sheet covers both ways a text can end.
        w.SheetStart(0).Extent({{1, 1}}).Label(0, 0, t).Integer(0, 1, 1);
        w.Record(rec::kLabel, withoutNul(t)).Integer(1, 1, 2).CellAreaEnd();
      }));
      host.File.MaxChunk = chunk;
      // With a NUL a text that fills its last piece is followed by an
      // empty one; without a NUL the text ends with the record.
      const auto cut = [&](bool nulEnded) {
        Lines lines;
        // For 128 bytes with a NUL, the first piece has n - at = 128 and goes on, then at = 128
        // gives an empty last piece; without a NUL the first piece is the last. The unsigned n -
        // at cannot wrap, because the loop returns before at passes n.
        for (size_t at = 0;; at += 128) {
          const size_t len = std::min<size_t>(128, n - at);
          const bool last = nulEnded ? n - at < 128 : n - at <= 128;
          lines.push_back((at == 0 ? "T'" : "+'") + t.substr(at, len) + (last ? "'" : "'+"));
          if (last) return lines;
        }
      };
      const Lines pieces = cut(true), area = cut(false);
      // The file holds the cells column by column, but they are delivered row by row: both labels
      // of row 0 come first, then the integers of row 1.
      Lines expected = pieces;
      expected.insert(expected.end(), area.begin(), area.end());
      expected.push_back("I1");
      expected.push_back("I2");
      EXPECT_EQ(ReadFirstSheet(host), expected) << "chunk " << chunk << ", length " << n;
    }
  }
}

TEST(LabelText, AlignmentFromPrefixAndStyle) {
  BookPlan plan;
  plan.fonts = {0x01};
  plan.styles = {{0, 2, 1}, {0, 1, 0}, {0, 0, 0}};  // 1: centre, bold; 2: left; 3: no alignment
  RecordingHost host;
  host.Load(Book(plan, [](NotebookWriter& w) {
    w.SheetStart(0).Extent({{0, 6}});
    w.Label(0, 0, "q", '\'').Label(0, 1, "r", '"').Label(0, 2, "c", '^');
    w.Label(0, 3, "s", '^', 2);   // the style's left replaces the prefix's centre
    w.Label(0, 4, "t", '"', 3);   // a style without alignment keeps the prefix's
    w.Label(0, 5, "u", '\0');     // no prefix, no style: the first style decides
    w.Label(0, 6, "v", '\\');     // any other prefix is left
    w.CellAreaEnd();
  }));
  // The label "u" takes both the centre alignment and the bold font of style 1, while "q", which
  // has a prefix and no style either, takes neither. Left is a label's default in these lines and
  // is not shown.
  EXPECT_EQ(ReadFirstSheet(host), (Lines{"T'q'", "T'r' a1", "T'c' a2", "T's'", "T't' a1", "T'u' a2 f1", "T'v'"}));
}

// A sheet of 6 columns and 2 rows whose cells hold 10 * row + column.
Bytes Grid() {
  return Book({}, [](NotebookWriter& w) {
    w.SheetStart(0).Extent({{5, 1}});
    // Written by column, as in a notebook; the value tells row and column apart, so I13 is row 1,
    // column 3.
    for (uint8_t col = 0; col < 6; ++col)
      for (uint16_t row = 0; row < 2; ++row) w.Integer(col, row, static_cast<int16_t>(10 * row + col));
    w.CellAreaEnd();
  });
}

TEST(ColumnRange, HostChoosesTheColumnsOfEachRow) {
  struct Case {
    uint32_t first, last;
    Lines trace;  // after the section start, queries left out
  };
  // A last column past the sheet is cut to column 5. A first column above the last gives no cells
  // at all, just the closing break. The test for that uses the request as the host made it: 7 to
  // 10 is a proper range and yields one empty cell per row, although both lie past the sheet.
  const std::vector<Case> cases = {
      {2, 10, {"I2", "B4", "I3", "B4", "I4", "B4", "I5", "B4", "I12", "B4", "I13", "B4", "I14", "B4", "I15", "B4", "B2"}},
      {7, 3, {"B2"}},
      {0, 0, {"I0", "B4", "I10", "B4", "B2"}},
      {4, 256, {"I4", "B4", "I5", "B4", "I14", "B4", "I15", "B4", "B2"}},
      {7, 10, {"E", "B4", "E", "B4", "B2"}},     // past the last column: one empty cell a row
      {300, 1000, {"E", "B4", "E", "B4", "B2"}},  // both lowered to 255
  };
  for (const Case& c : cases) {
    RecordingHost host;
    host.Load(Grid());
    ASSERT_EQ(host.Open(), 0);
    ASSERT_EQ(host.Section(), 0);
    host.ClearCalls();
    // The answer packs the last column into the upper 16 bits and the first into the lower.
    host.QueryAnswer = c.last << 16 | c.first;
    host.Read();
    EXPECT_EQ(sheettest::Trace(host.Calls), c.trace) << c.first << ".." << c.last;
    // The range is asked for once per read, not once per row, so both rows here use the same
    // answer.
    EXPECT_EQ(host.Count(SO_QUERY), 1u);
  }
}

TEST(ColumnRange, FullRequestClampsTheLastColumnTo255) {
  // The linked module is used so that the test can look into the state behind host.Proc.
  RecordingHost host(ModuleApi::Linked());
  host.Load(Grid());
  ASSERT_EQ(host.Open(), 0);
  ASSERT_EQ(host.Section(), 0);
  // Asks for columns 0 to 256. The request is kept as 0 to 255, and delivery is limited further to
  // the sheet's last column, 5, which gives 6 columns by 2 rows, 12 cells.
  host.QueryAnswer = 256u << 16;
  host.Read();
  EXPECT_EQ(host.Proc->Doc.Sheet.ReqFirstCol, 0);
  EXPECT_EQ(host.Proc->Doc.Sheet.ReqLastCol, 255);
  EXPECT_EQ(host.Proc->Doc.Sheet.DeliverLastCol, 5);
  EXPECT_EQ(host.Count(SO_CELLDATA), 12u);
}

TEST(ColumnRange, NewFirstColumnTakesEffectAtOnceOnlyToTheRight) {
  RecordingHost host;
  host.Load(Grid());
  ASSERT_EQ(host.Open(), 0);
  ASSERT_EQ(host.Section(), 0);
  // Answering 1 ends the read after each cell, so every following read asks for the columns anew.
  host.BreakAnswer = [](uint16_t) { return uint16_t{1}; };
  host.QueryAnswer = 5u << 16 | 0u;
  host.Read();               // I0
  host.QueryAnswer = 5u << 16 | 3u;
  host.Read();               // right of the current column: at once
  // Columns 4 and 5 of row 0 are still to come, so I4 and I5 follow before the new first column 1
  // applies, with I11 opening row 1.
  host.QueryAnswer = 5u << 16 | 1u;
  host.Read();               // left of it: from the next row
  host.Read();
  host.Read();
  host.Read();
  EXPECT_EQ(sheettest::Cells(host.Calls), (Lines{"I0", "I3", "I4", "I5", "I11", "I12"}));
}

TEST(SheetEnd, WhatFollowsTheSheetDecidesTheBreak) {
  struct Case {
    const char* what;
    std::function<void(NotebookWriter&)> after;  // after the first sheet's cell area
    bool graph;
    uint32_t code;
    uint16_t kind;
  };
  // A next sheet gives a section break even with another record in front of it. Without one, the
  // graph name written before the sheets decides: with it a chart section follows, without it the
  // sheet was the last section.
  const std::vector<Case> cases = {
      {"next sheet", [](NotebookWriter& w) { w.Record(999, Body().Zeros(5)).SheetStart(1).Extent({}); }, false,
       BREAK_SECTION, SECTION_SHEET},
      {"end of sheets", [](NotebookWriter& w) { w.EndOfSheets(401); }, false, BREAK_LAST_SECTION, SECTION_SHEET},
      {"chart record 414", [](NotebookWriter& w) { w.EndOfSheets(414); }, false, BREAK_LAST_SECTION, SECTION_SHEET},
      {"end of data", [](NotebookWriter&) {}, false, BREAK_LAST_SECTION, SECTION_SHEET},
      {"end of sheets, graphs to come", [](NotebookWriter& w) { w.EndOfSheets(409); }, true, BREAK_SECTION,
       SECTION_CHART},
      {"end of data, graphs to come", [](NotebookWriter&) {}, true, BREAK_SECTION, SECTION_CHART},
  };
  for (const Case& c : cases) {
    // The notebook is built by hand because Book would add an end-of-file record, and two cases
    // need the data to stop right after the cell area.
    NotebookWriter w;
    w.Version();
    if (c.graph) w.GraphName("Sales");
    w.SheetStart(0).Extent({{0, 0}}).Integer(0, 0, 1).CellAreaEnd();
    c.after(w);
    RecordingHost host(ModuleApi::Linked());
    host.Load(w.data);
    ASSERT_EQ(host.Open(), 0) << c.what;
    ASSERT_EQ(host.Section(), 0);
    // Appended rather than "B" + std::string&&, which g++ 12 at -O3
    // reports as a false -Wrestrict.
    const std::string closing = std::string("B").append(std::to_string(c.code));
    host.ClearCalls();
    host.Read();
    EXPECT_EQ(sheettest::Trace(host.Calls), (Lines{"I1", "B4", closing})) << c.what;
    // The section kind already names the coming section once the closing break is out; after a
    // last break it stays at the sheet.
    EXPECT_EQ(host.Proc->Section.SectionKind, c.kind) << c.what;
    // Read again after the closing break: the same break again, no cells
    // (a chart section that follows is drawn first: its opening font).
    host.ClearCalls();
    host.Read();
    const Lines again = c.kind == SECTION_CHART ? Lines{"#53", closing} : Lines{closing};
    EXPECT_EQ(sheettest::Trace(host.Calls), again) << c.what;
  }
}

TEST(SheetEnd, SheetWithoutRowsEndsAtTheFirstRead) {
  RecordingHost host;
  host.Load(Book({}, [](NotebookWriter& w) { w.SheetStart(0).Extent({}).CellAreaEnd(); }));
  ASSERT_EQ(host.Open(), 0);
  ASSERT_EQ(host.Section(), 0);
  // A sheet with an empty extent still announces one column, though it delivers neither a cell nor
  // a cell break.
  EXPECT_EQ(host.Count(SO_COLUMN), 1u);
  host.ClearCalls();
  host.Read();
  EXPECT_EQ(sheettest::Trace(host.Calls), (Lines{"B2"}));
}

TEST(SheetEnd, HostAnsweringZeroToTheClosingBreakStillGetsControlBack) {
  RecordingHost host;
  host.Load(Grid());
  ASSERT_EQ(host.Open(), 0);
  ASSERT_EQ(host.Section(), 0);
  int breaks = 0;
  // Zero tells the module to go on, so one read has to run through all 12 cells and must stop by
  // itself at the closing break. The counter ends a runaway loop, and the check below then fails.
  host.BreakAnswer = [&](uint16_t) { return static_cast<uint16_t>(++breaks > 10000 ? 1 : 0); };  // 1 only as a way out
  host.Read();
  EXPECT_LT(breaks, 10000);
  EXPECT_EQ(host.Count(SO_CELLDATA), 12u);
  const auto all = sheettest::Trace(host.Calls);
  EXPECT_EQ(all.back(), "B2");
  EXPECT_EQ(std::count(all.begin(), all.end(), "B2"), 1);
}

// Several sheets with every cell type, styles, fonts, a custom format and
// column widths.
Bytes Notebook() {
  BookPlan plan;
  plan.fonts = {0x01, 0x06};
  plan.customFormats = {{3, "Tdd.mm.yy"}};
  // Style 1 is centred and bold, 2 has two digits and bold, 3 is a time, and 4 uses custom format
  // 3, centred, with the second font.
  plan.styles = {{0x00, 2, 1}, {0x32, 3, 1}, {0x0A, 0, 0}, {0x73, 2, 2}};
  return Book(plan, [](NotebookWriter& w) {
    // The widths 1440 and 2880 arrive as 10 and 20 in the trace. The later sheets set no width and
    // get 9.
    w.SheetStart(0).SheetName("Data").DefaultWidth(1440).ColumnWidth(1, 2880).Extent({{3, 2}});
    w.Label(0, 0, "Item").Label(0, 1, "Tea", '"').Label(0, 2, "Cake", '^');
    w.Integer(1, 0, 12, 2).Number(1, 1, 3.25, 3).Formula(1, 2, 4.5);
    w.FormulaRaw(2, 0, NotebookWriter::StringResultMarker()).FormulaString("str").Blank(2, 1, 4);
    w.Number(3, 0, 36000.0, 4).FormulaRaw(3, 1, {0x34, 0x12, 0, 0, 0, 0, 0xF8, 0x7F}).Integer(3, 2, -2);
    w.CellAreaEnd();
    // This sheet has no name record, and the trace expects "Sheet B" for it, the second sheet.
    w.SheetStart(1).Extent({{1, 1}});
    // Without prefix and style the label takes style 1, hence "T'x' a2 f1". Nothing is written at
    // column 0, row 1, which the trace shows as an empty cell.
    w.Label(0, 0, "x", '\0').Integer(1, 0, 7).Number(1, 1, 1e10);
    w.CellAreaEnd();
    w.SheetStart(2).SheetName("Last").Extent({}).CellAreaEnd();
  });
}

const Lines kNotebookTrace = {
    "S1", "name Data", "cols", "C:A=10", "C:B=20", "C:C=10", "C:D=10", "/cols", "date 2415019",
    "T'Item'", "B4", "I12 k1 d2 x8 f1", "B4", "T'str'", "B4", "N36000 k5 d1616 x214500 a2 f6", "B4",
    "T'Tea' a1", "B4", "N0.25 k7 d4096 xC0000", "B4", "E", "B4", "I4660", "B4",
    "T'Cake' a2", "B4", "N4.5", "B4", "E", "B4", "I-2", "B4", "B3",
    "S1", "name Sheet B", "cols", "C:A=9", "C:B=9", "/cols", "date 2415019",
    "T'x' a2 f1", "B4", "I7", "B4", "E", "B4", "N10000000000", "B4", "B3",
    "S1", "name Last", "cols", "C:A=9", "/cols", "date 2415019", "B2"};

TEST(Notebook, SheetsAreDeliveredSectionByColumnByCell) {
  RecordingHost host;
  host.Load(Notebook());
  ASSERT_EQ(host.Open(), 0);
  ASSERT_TRUE(host.DriveAll(100));
  EXPECT_EQ(sheettest::Trace(host.Calls), kNotebookTrace);
  EXPECT_EQ(host.Count(SO_QUERY), 2u);  // one read per sheet with rows
  EXPECT_EQ(host.UserWordErrors, 0);
}

TEST(Notebook, HostStoppingAfterEveryCellGetsTheSameCells) {
  for (uint32_t chunk : {0u, 7u}) {  // and a host file serving 7 bytes a read
    RecordingHost host;
    host.Load(Notebook());
    host.File.MaxChunk = chunk;
    host.BreakAnswer = [](uint16_t) { return uint16_t{1}; };
    ASSERT_EQ(host.Open(), 0);
    ASSERT_TRUE(host.DriveAll(100));
    EXPECT_EQ(sheettest::Trace(host.Calls), kNotebookTrace) << chunk;
    // The first sheet has 4 columns by 3 rows and the second 2 by 2, which makes 12 + 4 cells,
    // empty ones included.
    EXPECT_EQ(host.Count(SO_QUERY), 16u);  // one per cell; the reads that end a sheet ask nothing
  }
}

// Damaged cell areas: each is read by the rules, inside its records, to
// the end.
TEST(DamagedCells, EachIsReadToTheEnd) {
  // The address that opens a cell record: column, a zero byte and row. The cases cut their records
  // off at various points after it.
  const auto cell = [](uint8_t col, uint16_t row) { return Body().U8(col).U8(0).U16(row); };
  struct Case {
    const char* what;
    uint16_t lastCol, lastRow;
    std::function<void(NotebookWriter&)> cells;
    Lines lines;
  };
  // A row that comes after a later row in its column is passed over, but columns may stand in any
  // order. The start of another sheet ends the cell area even without an end record. Missing value
  // bytes count as zero: the formula cut after a single byte of 1 holds the bit pattern 1, the
  // smallest double above zero. After a record too short for an address, the column gives no more
  // cells.
  const std::vector<Case> cases = {
      {"rows out of order", 0, 3,
       [](NotebookWriter& w) { w.Integer(0, 2, 2).Integer(0, 1, 1).Integer(0, 3, 3); }, {"E", "E", "I2", "I3"}},
      {"columns out of order", 1, 1,
       [](NotebookWriter& w) { w.Integer(1, 0, 10).Integer(1, 1, 11).Integer(0, 0, 0).Integer(0, 1, 1); },
       {"I0", "I10", "I1", "I11"}},
      {"no end record before the next sheet", 0, 1,
       [](NotebookWriter& w) { w.Integer(0, 0, 1).SheetStart(1).Extent({{0, 1}}).Integer(0, 1, 9).CellAreaEnd(); },
       {"I1", "E"}},
      {"number without its value", 0, 1,
       [&](NotebookWriter& w) { w.Record(rec::kNumber, cell(0, 0).U16(0)).Integer(0, 1, 4); }, {"N0", "I4"}},
      {"integer without its value", 0, 1,
       [&](NotebookWriter& w) { w.Record(rec::kInteger, cell(0, 0).U16(0)).Integer(0, 1, 4); }, {"I0", "I4"}},
      {"integer with half a style word", 0, 1,
       [&](NotebookWriter& w) { w.Record(rec::kInteger, cell(0, 0).U8(0)).Integer(0, 1, 4); }, {"I0", "I4"}},
      {"label without prefix and text", 0, 1,
       [&](NotebookWriter& w) { w.Record(rec::kLabel, cell(0, 0).U16(0)).Integer(0, 1, 4); }, {"T''", "I4"}},
      {"formula without its result", 0, 1,
       [&](NotebookWriter& w) { w.Record(rec::kFormula, cell(0, 0).U16(0).U8(1)).Integer(0, 1, 4); },
       {"N4.9406564584124654e-324", "I4"}},
      {"record too short for an address", 0, 1,
       [](NotebookWriter& w) { w.Record(rec::kInteger, Body().U8(0).U8(0)).Integer(0, 1, 4); }, {"E", "E"}},
      {"string record cut short", 0, 1,
       [](NotebookWriter& w) {
         w.FormulaRaw(0, 0, NotebookWriter::StringResultMarker()).Record(rec::kFormulaString, Body().Zeros(3));
         w.Integer(0, 1, 4);
       },
       {"T''", "I4"}},
      {"cell area running into the end of the data", 1, 1, [](NotebookWriter& w) { w.Integer(1, 1, 5).RecordStated(rec::kInteger, 40, Body().U8(1).bytes()); },
       {"E", "E", "E", "I5"}},
  };
  for (const Case& c : cases) {
    NotebookWriter w;
    w.Version().SheetStart(0).Extent({{c.lastCol, c.lastRow}});
    c.cells(w);
    w.CellAreaEnd().EndOfFile();
    RecordingHost host;
    host.Load(w.data);
    ASSERT_EQ(host.Open(), 0) << c.what;
    // The result is left unchecked here; what counts is which cells the read delivers and that it
    // closes once.
    host.Section();
    host.ClearCalls();
    host.Read();
    EXPECT_EQ(sheettest::Cells(host.Calls), c.lines) << c.what;
    // The first sheet ends with one closing break, whatever follows.
    size_t closing = 0;
    // Any break other than a cell break counts, so the check holds whether the sheet is the last
    // section or another follows.
    for (const auto& b : host.CallsOf(SO_BREAK)) closing += b.Args[0] != BREAK_CELL;
    EXPECT_EQ(closing, 1u) << c.what;
  }
}

}  // namespace
