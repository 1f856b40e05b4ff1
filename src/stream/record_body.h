// Reading inside one record body without passing its stated length.  The
// sheet readers expect fixed fields (a cell address, a style word, a value),
// but a damaged record can be shorter than those.  A fetch past the body is
// then not made and yields a fill value, so no reader ever consumes the next
// record's bytes, and what is left of a body can always be passed over
// exactly.
#pragma once

#include <cstdint>
#include <cstring>

#include "stream/stream.h"

struct RecordBody {
  StreamBuffer* Stream;
  uint16_t Len;   // stated body length
  uint16_t Used;  // body bytes fetched so far
  bool DataEnded; // a fetch inside the body met the end of the data
};

inline RecordBody BodyOf(StreamBuffer* s, uint16_t len) { return RecordBody{s, len, 0, false}; }

inline bool BodyLeft(const RecordBody& b) { return b.Used < b.Len; }

// The next body byte; `fill` past the body, 0xFF at the end of the data (as
// the stream itself answers when only 8 bits are kept).
inline uint8_t BodyByte(RecordBody& b, uint8_t fill = 0) {
  if (b.Used >= b.Len) return fill;
  ++b.Used;
  const int16_t v = StreamGetByte(b.Stream);
  if (v < 0) {
    b.DataEnded = true;
    return 0xFF;
  }
  return static_cast<uint8_t>(v);
}

// Body bytes that the window holds, so that a reader may take them straight
// from the stream's Cursor and then call BodyTake.
inline uint16_t BodyWindowLeft(const RecordBody& b) {
  const uint32_t body = b.Used < b.Len ? static_cast<uint32_t>(b.Len - b.Used) : 0u;
  const uint32_t window = StreamWindowLeft(b.Stream);
  return static_cast<uint16_t>(body < window ? body : window);
}

// Consumes n of the bytes BodyWindowLeft counted, as n BodyByte calls would.
inline void BodyTake(RecordBody& b, uint16_t n) {
  StreamTake(b.Stream, n);
  b.Used = static_cast<uint16_t>(b.Used + n);
}

// n body bytes into `out`, as n BodyByte calls would give them; in one copy
// when they all lie in the body and in the window.
inline void BodyBytes(RecordBody& b, uint8_t* out, uint16_t n, uint8_t fill = 0) {
  if (BodyWindowLeft(b) >= n) {
    std::memcpy(out, b.Stream->Cursor, n);
    BodyTake(b, n);
    return;
  }
  for (uint16_t i = 0; i < n; ++i) out[i] = BodyByte(b, fill);
}

inline uint16_t BodyWord(RecordBody& b, uint8_t fill = 0) {
  if (BodyWindowLeft(b) >= 2) {
    const uint8_t* c = b.Stream->Cursor;
    BodyTake(b, 2);
    return static_cast<uint16_t>(c[0] | (c[1] << 8));
  }
  const uint16_t lo = BodyByte(b, fill);
  const uint16_t hi = BodyByte(b, fill);
  return static_cast<uint16_t>(lo | static_cast<uint16_t>(hi << 8));
}

inline void BodySkip(RecordBody& b, uint16_t n) {
  const uint16_t left = static_cast<uint16_t>(b.Len - b.Used);
  if (n > left) n = left;
  if (n == 0) return;
  StreamSeek(b.Stream, n, kSeekCur);
  b.Used = static_cast<uint16_t>(b.Used + n);
}

inline void BodySkipRest(RecordBody& b) { BodySkip(b, static_cast<uint16_t>(b.Len - b.Used)); }
