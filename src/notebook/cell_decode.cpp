// The parts of the cell decoder that read past a record's fixed fields:
// the string record of a formula, and label text.
#include "notebook/cell_decode.h"

#include <cstring>

bool OpenFormulaString(StreamBuffer* s, RecordBody& text, uint8_t& prefix) {
  if (StreamGetWord(s) != kRecFormulaString) {
    StreamSeek(s, static_cast<uint32_t>(-2), kSeekCur);
    return false;
  }
  text = BodyOf(s, StreamGetWord(s));
  BodySkip(text, kFormulaStringHead);  // its place and style word
  prefix = BodyByte(text);
  return true;
}

uint16_t ReadCellText(RecordBody& body, char* out, uint16_t max, bool& complete) {
  uint16_t count = 0;
  complete = false;
  while (count < max) {
    if (!BodyLeft(body)) break;
    // The stretch the window holds is searched for the NUL and copied in one
    // step; the byte-wise fetch below takes over at the window's end and
    // once the data has ended.
    uint16_t run = BodyWindowLeft(body);
    if (run > max - count) run = static_cast<uint16_t>(max - count);
    if (run > 0 && !body.DataEnded) {
      const uint8_t* from = body.Stream->Cursor;
      const auto* nul = static_cast<const uint8_t*>(std::memchr(from, 0, run));
      const uint16_t text = nul != nullptr ? static_cast<uint16_t>(nul - from) : run;
      std::memcpy(out + count, from, text);
      count = static_cast<uint16_t>(count + text);
      BodyTake(body, nul != nullptr ? static_cast<uint16_t>(text + 1u) : run);
      if (nul != nullptr) {
        complete = true;
        return count;
      }
      continue;
    }
    const uint8_t c = BodyByte(body);
    if (body.DataEnded || c == 0) {
      complete = true;
      return count;
    }
    out[count++] = static_cast<char>(c);
  }
  // A text area without a NUL is all text.
  if (!BodyLeft(body)) complete = true;
  return count;
}
