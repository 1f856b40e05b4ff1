// Decoding of the recorded drawing calls.
#include "drawing_reader.h"

#include <algorithm>
#include <cstring>

namespace qpwtest {

namespace {

// Turns a host's recorded vector calls into DrawOp values and picks out the parts that tests
// compare. DrawingOf filters and decodes the calls in order; ObjectsOf, PolygonsOf and TextsOf
// then select from its result, and Describe prints it. Data shorter than expected gives zeros or
// fewer words and is not read past its end.
int WordAt(const Bytes& b, size_t at) {
  if (at + 2 > b.size()) return 0;
  return static_cast<int16_t>(static_cast<uint16_t>(b[at] | (b[at + 1] << 8)));
}

std::vector<int> WordsOf(const Bytes& b, size_t count) {
  std::vector<int> w;
  // An odd last byte is dropped, so 5 bytes give two words even when more are asked for.
  for (size_t i = 0; i < count && 2 * i + 2 <= b.size(); ++i) w.push_back(WordAt(b, 2 * i));
  return w;
}

// T has to be a plain record that can be copied byte by byte. Fields beyond the end of short data
// stay zero, and extra bytes are ignored.
template <typename T>
T RecordOf(const Bytes& b) {
  T r{};
  std::memcpy(&r, b.data(), std::min(b.size(), sizeof r));
  return r;
}

const char* NameOf(bool attr, uint16_t code) {
  if (attr) {
    switch (code) {
      case VaFont: return "VaFont";
      case VaPen: return "VaPen";
      case VaBrush: return "VaBrush";
      case VaHatchMode: return "VaHatchMode";
      default: return "Va?";
    }
  }
  switch (code) {
    case VoEllipse: return "VoEllipse";
    case VoLine: return "VoLine";
    case VoPolyBegin: return "VoPolyBegin";
    case VoPolyEnd: return "VoPolyEnd";
    case VoRectangle: return "VoRectangle";
    case VoFigureBegin: return "VoFigureBegin";
    case VoFigureEnd: return "VoFigureEnd";
    case VoFigureDraw: return "VoFigureDraw";
    case VoText: return "VoText";
    case VoPolyPoints: return "VoPolyPoints";
    case VoFigureArc: return "VoFigureArc";
    case VoWedge: return "VoWedge";
    case VoFigureArcTo: return "VoFigureArcTo";
    case VoWedgeText: return "VoWedgeText";
    default: return "Vo?";
  }
}

}  // namespace

std::vector<DrawOp> DrawingOf(const std::vector<Call>& calls) {
  std::vector<DrawOp> ops;
  for (const Call& c : calls) {
    if (c.Index != SO_VECTORATTR && c.Index != SO_VECTOROBJECT) continue;
    DrawOp op;
    op.Attr = c.Index == SO_VECTORATTR;
    // The code is the first argument and the size the second. A call recorded with fewer arguments
    // throws from at().
    op.Code = static_cast<uint16_t>(c.Args.at(0));
    op.Size = c.Args.at(1);
    op.Data = c.Data;
    if (op.Attr) {
      if (op.Code == VaFont) op.Font = RecordOf<FontDesc>(op.Data);
      if (op.Code == VaPen) op.Pen = RecordOf<PenDesc>(op.Data);
      if (op.Code == VaBrush) op.Brush = RecordOf<BrushDesc>(op.Data);
      op.Words = WordsOf(op.Data, op.Data.size() / 2);
    } else if (op.Code == VoText || op.Code == VoWedgeText) {
      // Only the fixed head is read as words, otherwise the characters behind it would show up as
      // numbers.
      const size_t head = op.Code == VoText ? sizeof(TextRec) : sizeof(WedgeTextRec);
      op.Words = WordsOf(op.Data, head / 2);
      // Data that ends inside the head leaves Text empty; without this test the start would lie
      // past the end.
      if (op.Data.size() > head) op.Text.assign(op.Data.begin() + static_cast<long>(head), op.Data.end());
    } else {
      op.Words = WordsOf(op.Data, op.Data.size() / 2);
    }
    ops.push_back(std::move(op));
  }
  return ops;
}

std::vector<DrawOp> ObjectsOf(const std::vector<DrawOp>& ops, uint16_t code) {
  std::vector<DrawOp> out;
  for (const DrawOp& op : ops)
    if (op.Is(code)) out.push_back(op);
  return out;
}

std::vector<std::vector<int>> PolygonsOf(const std::vector<DrawOp>& ops) {
  std::vector<std::vector<int>> out;
  for (size_t i = 0; i < ops.size(); ++i) {
    if (!ops[i].Is(VoPolyBegin)) continue;
    std::vector<int> points;
    // The three calls must follow each other directly, and the length test comes first so the
    // indexes stay in range. A point is two 16-bit words, so a count of 3 needs a size of 12 and
    // gives six numbers. The cast restores counts above 32767, which Words holds as negative.
    const bool whole = i + 2 < ops.size() && ops[i + 1].Is(VoPolyPoints) && ops[i + 2].Is(VoPolyEnd) &&
                       ops[i].Words.size() == 2 && ops[i].Words[0] == 2 &&
                       ops[i + 1].Size == 4u * static_cast<uint16_t>(ops[i].Words[1]);
    if (whole) points = ops[i + 1].Words;
    // Added even when empty, so entry n belongs to the nth VoPolyBegin.
    out.push_back(points);
  }
  return out;
}

std::vector<std::string> TextsOf(const std::vector<DrawOp>& ops) {
  std::vector<std::string> out;
  for (const DrawOp& op : ops)
    if (op.Is(VoText)) out.push_back(op.Text);
  return out;
}

std::string Describe(const DrawOp& op) {
  std::string s = NameOf(op.Attr, op.Code);
  // Attributes return early with their decoded fields, so the raw words they also carry are not
  // printed.
  if (op.IsAttr(VaFont)) {
    s += " height " + std::to_string(op.Font.Height) + " esc " + std::to_string(op.Font.Escapement);
    return s;
  }
  if (op.IsAttr(VaPen)) {
    s += " style " + std::to_string(op.Pen.Style) + " width " + std::to_string(op.Pen.WidthX) + " colour " +
         std::to_string(op.Pen.Colour);
    return s;
  }
  if (op.IsAttr(VaBrush)) {
    s += " style " + std::to_string(op.Brush.Style) + " hatch " + std::to_string(op.Brush.Hatch) + " colour " +
         std::to_string(op.Brush.Colour);
    return s;
  }
  for (int w : op.Words) s.append(" ").append(std::to_string(w));
  if (!op.Text.empty()) s += " \"" + op.Text + "\"";
  return s;
}

std::string Describe(const std::vector<DrawOp>& ops) {
  std::string s;
  for (const DrawOp& op : ops) s += Describe(op) + "\n";
  return s;
}

}  // namespace qpwtest
