// Reads the drawing calls a RecordingHost saw (SoVectorAttr and
// SoVectorObject) as decoded operations, so that tests state geometry as
// numbers: a box as its four corners, a wedge as its box and two angles,
// a text as its anchor, alignment, count and characters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "recording_host.h"

namespace qpwtest {

struct DrawOp {
  bool Attr = false;  // SoVectorAttr, else SoVectorObject
  uint16_t Code = 0;
  uint32_t Size = 0;
  Bytes Data;
  // Objects: the record's signed 16-bit words (for a text or a wedge text
  // only its head), and the characters of a text.
  std::vector<int> Words;
  std::string Text;
  // Attributes, decoded when the code is theirs.
  FontDesc Font{};
  PenDesc Pen{};
  BrushDesc Brush{};

  bool Is(uint16_t code) const { return !Attr && Code == code; }
  bool IsAttr(uint16_t code) const { return Attr && Code == code; }
};

// The drawing operations among `calls`, in order.
std::vector<DrawOp> DrawingOf(const std::vector<Call>& calls);

// The objects with the given code, in order.
std::vector<DrawOp> ObjectsOf(const std::vector<DrawOp>& ops, uint16_t code);

// The points of every polygon, in order; a polygon whose VoPolyPoints
// disagrees with its head's count is reported as an empty list.
std::vector<std::vector<int>> PolygonsOf(const std::vector<DrawOp>& ops);

// The characters of every VoText, in order.
std::vector<std::string> TextsOf(const std::vector<DrawOp>& ops);

// A one-line description ("VoLine 100 1400 2400 1400"), for failure messages.
std::string Describe(const DrawOp& op);
std::string Describe(const std::vector<DrawOp>& ops);

}  // namespace qpwtest
