// Large-notebook generator: front records (version, fonts, styles, a custom
// format), then each sheet's header and its cells column by column.  A
// small xorshift generator keeps every run byte-identical for a given seed.
#include "big_notebook.h"

#include <cstdio>
#include <string>

namespace qpwbench {

using qpwtest::Body;
using qpwtest::Bytes;
using qpwtest::NotebookWriter;

namespace {

struct Rng {
  uint32_t State;
  uint32_t Next() {
    State ^= State << 13;
    State ^= State >> 17;
    State ^= State << 5;
    return State;
  }
  uint32_t Below(uint32_t n) { return Next() % n; }
};

// The style mix: general, fixed, scientific, currency, percent, comma,
// built-in dates and times, and the custom format 1; alignments and fonts
// vary so that every field of a cell record gets exercised.
void WriteFront(NotebookWriter& w, const BigShape& shape) {
  const int styleBody = shape.FileType == 1429 ? 12 : 8;
  w.Version(0x1002);
  w.Font(0).Font(1).Font(2).Font(4 | 1).Font(0x20);
  w.CustomFormat(1, "Tdd.mm.yy");
  static const uint8_t kFormats[] = {0x00, 0x12, 0x22, 0x32, 0x42, 0x52, 0x05, 0x07,
                                     0x0A, 0x0C, 0x71, 0x14, 0x13, 0x31, 0x40, 0x08};
  for (uint16_t k = 0; k < kBigStyleCount; ++k) {
    const uint8_t format = kFormats[k % sizeof kFormats];
    const auto align = static_cast<uint8_t>(k % 8);
    const auto font = static_cast<uint8_t>(k % 6);  // 0: none, 1..5: the fonts above
    w.Style(format, align, font, styleBody);
  }
}

void WriteSheetHeader(NotebookWriter& w, const BigShape& shape, uint8_t sheet) {
  w.SheetStart(sheet);
  w.SheetName("Big " + std::to_string(sheet));
  w.DefaultWidth(9 * 144);
  for (uint16_t c = 0; c < shape.Cols; c += 3) w.ColumnWidth(c, static_cast<uint16_t>((8 + c % 7) * 144));
  w.Extent({{static_cast<uint16_t>(shape.Cols - 1), static_cast<uint16_t>(shape.Rows - 1)}});
}

const std::string& Filler() {
  static const std::string text =
      "Quarterly figures for the northern region, revised after the audit of the second half year, "
      "with notes on currency effects, one-off items and the reclassified leases carried forward.";
  return text;
}

// One cell; the kind depends on the column and a random draw so that every
// row mixes kinds and every column holds runs of each.
void WriteCell(NotebookWriter& w, Rng& rng, uint8_t col, uint16_t row, uint8_t sheet, BigStats& st) {
  const uint32_t draw = rng.Below(100);
  const uint16_t style = rng.Below(10) < 8 ? static_cast<uint16_t>(1 + rng.Below(kBigStyleCount)) : 0;
  if (style != 0) ++st.Styled;
  const uint32_t kind = (draw + col * 7u) % 100;
  if (kind < 35) {
    w.Number(col, row, static_cast<double>(rng.Next()) / 1024.0 - 2000000.0, style, sheet);
    ++st.Numbers;
  } else if (kind < 60) {
    w.Integer(col, row, static_cast<int16_t>(static_cast<int32_t>(rng.Below(65536)) - 32768), style, sheet);
    ++st.Integers;
  } else if (kind < 85) {
    // Mostly short labels; one in twenty longer than one text piece.
    const uint32_t len = rng.Below(20) == 0 ? 130 + rng.Below(60) : 1 + rng.Below(24);
    const std::string& f = Filler();
    std::string text;
    while (text.size() < len) text += f.substr(0, std::min<size_t>(f.size(), len - text.size()));
    static const char kPrefixes[] = {'\'', '\'', '"', '^'};
    w.Label(col, row, text, kPrefixes[rng.Below(4)], style, sheet);
    ++st.Labels;
  } else if (kind < 97) {
    w.Formula(col, row, static_cast<double>(rng.Below(1000000)) / 8.0, style, sheet);
    ++st.Formulas;
  } else {
    // The string record carries the formula's cell address, as the notebook
    // program writes it, so that a walk along the column passes over it.
    w.FormulaRaw(col, row, NotebookWriter::StringResultMarker(), style, {0x03, 0x00}, sheet);
    w.Record(qpwtest::rec::kFormulaString, Body()
                                               .U8(col)
                                               .U8(sheet)
                                               .U16(row)
                                               .U16(NotebookWriter::StyleWord(style))
                                               .U8('\'')
                                               .Cstr("total " + std::to_string(row)));
    ++st.StringFormulas;
    ++st.Records;  // the string record
  }
  ++st.Cells;
  ++st.Records;
}

}  // namespace

BigStats WriteBigNotebook(const BigShape& shape, const std::function<void(const Bytes&)>& sink) {
  BigStats st;
  Rng rng{shape.Seed == 0 ? 1u : shape.Seed};
  auto flush = [&](NotebookWriter& w) {
    st.Bytes += w.data.size();
    sink(w.data);
    w.data.clear();
  };
  NotebookWriter w;
  WriteFront(w, shape);
  st.Records += 1 + 5 + 1 + kBigStyleCount;
  for (uint16_t s = 0; s < shape.Sheets; ++s) {
    const auto sheet = static_cast<uint8_t>(s);
    WriteSheetHeader(w, shape, sheet);
    st.Records += 4 + (shape.Cols + 2) / 3;
    flush(w);
    for (uint16_t c = 0; c < shape.Cols; ++c) {
      for (uint32_t r = 0; r < shape.Rows; ++r)
        WriteCell(w, rng, static_cast<uint8_t>(c), static_cast<uint16_t>(r), sheet, st);
      flush(w);
    }
    w.CellAreaEnd();
    ++st.Records;
  }
  w.EndOfSheets();
  w.EndOfFile();
  st.Records += 2;
  flush(w);
  return st;
}

Bytes MakeBigNotebook(const BigShape& shape, BigStats* stats) {
  Bytes all;
  const BigStats st = WriteBigNotebook(shape, [&](const Bytes& piece) { all.insert(all.end(), piece.begin(), piece.end()); });
  if (stats != nullptr) *stats = st;
  return all;
}

bool WriteBigNotebookFile(const BigShape& shape, const std::string& path, BigStats* stats) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = true;
  const BigStats st = WriteBigNotebook(shape, [&](const Bytes& piece) {
    if (!piece.empty() && std::fwrite(piece.data(), 1, piece.size(), f) != piece.size()) ok = false;
  });
  if (std::fclose(f) != 0) ok = false;
  if (stats != nullptr) *stats = st;
  return ok;
}

}  // namespace qpwbench
