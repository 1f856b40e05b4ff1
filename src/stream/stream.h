// The stream: a 2048-byte window over the host's file.  Every byte of a
// notebook reaches the module through here.  The fetches are inline because
// they sit on the path of every byte; only one fetch in 2048 calls the host,
// and seeks that land inside the window never do.
//
// Besides its own window the stream can keep windows it has left: a reader
// that goes back and forth between several stretches of the file (the cell
// reader, one stretch per column) names a kept window with each seek, and a
// seek into what that window still holds switches the stream to it without
// calling the host.  A kept window holds only bytes a refill read at its
// offset, so the bytes fetched, the offsets told and the offsets at which
// the data ends are those of a stream that refilled at the seek.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qpwfilter/filter.h"

inline constexpr uint32_t kStreamWindow = 2048;
// At most this many kept windows a stream, 512 KiB of bytes; each is
// allocated when first named.
inline constexpr uint16_t kKeptWindows = 256;
inline constexpr uint16_t kNoKeptWindow = 0xFFFF;

struct KeptWindow {
  uint8_t* Bytes;  // kStreamWindow bytes, or null before first use
  uint32_t Start;  // file offset of Bytes[0]
  uint32_t Count;  // valid bytes, 0 when the window holds nothing
};

struct KeptWindows {
  KeptWindow Slot[kKeptWindows];
};

// While the stream reads in a kept window, that window's record always
// says what the stream's window holds (nothing, when its last refill may
// have read elsewhere), so that a switch to another window need not save
// it.
struct StreamBuffer {
  int16_t BytesLeft;     // bytes not yet fetched; negative means refill
  uint32_t BufferCount;  // valid bytes in the window, 0..2048
  uint32_t BufferStart;  // file offset of Window[0]
  uint8_t Buffer[kStreamWindow];  // the stream's own window
  const uint8_t* Cursor;  // next byte of Window to fetch
  HostFile* File;
  void* MemHandle;  // the block holding this StreamBuffer
  uint8_t* Window;  // the window's bytes: Buffer or a kept window's
  KeptWindows* Kept;  // null until a kept window is first named
  uint16_t KeptSlot;  // the kept window Window belongs to, or kNoKeptWindow
  // The last refill was positioned at BufferStart for sure (the host's tell
  // agreed or its seek succeeded); a window read from elsewhere is not kept.
  uint8_t Placed;
};

// Keeps the record of the kept window in use up to date; called wherever
// the window's start or count changes.
inline void StreamNoteKeptWindow(StreamBuffer* s) {
  if (s->KeptSlot == kNoKeptWindow) return;
  KeptWindow& w = s->Kept->Slot[s->KeptSlot];
  w.Start = s->BufferStart;
  w.Count = s->Placed ? s->BufferCount : 0;
}

StreamBuffer* StreamCreate(HostFile* file);
HostFile* StreamDestroy(StreamBuffer* stream);

// Moves the window on and fetches the first byte of the new window, or -1.
int16_t StreamRefill(StreamBuffer* stream);

// The next byte as 0..255, or -1 at the end of the data.
inline int16_t StreamGetByte(StreamBuffer* s) {
  if (--s->BytesLeft < 0) return StreamRefill(s);
  return *s->Cursor++;
}

// Bytes the window holds that fetches would return without a refill.  While
// BytesLeft is positive Cursor points at the next of them.
inline uint32_t StreamWindowLeft(const StreamBuffer* s) {
  return s->BytesLeft > 0 ? static_cast<uint32_t>(s->BytesLeft) : 0u;
}

// Consumes n bytes the window holds (n at most StreamWindowLeft), leaving
// the stream exactly as n fetches would; readers that copy several bytes at
// once from Cursor call it afterwards.
inline void StreamTake(StreamBuffer* s, uint32_t n) {
  s->Cursor += n;
  s->BytesLeft = static_cast<int16_t>(static_cast<uint32_t>(s->BytesLeft) - n);
}

// Two fetches, low byte first; a word wholly past the end reads 0xFFFF.
// When both bytes are in the window they are taken in one step.
inline uint16_t StreamGetWord(StreamBuffer* s) {
  if (s->BytesLeft >= 2) {
    const uint8_t* c = s->Cursor;
    StreamTake(s, 2);
    return static_cast<uint16_t>(c[0] | (c[1] << 8));
  }
  const uint16_t lo = static_cast<uint16_t>(StreamGetByte(s)) & 0xFFu;
  const uint16_t hi = static_cast<uint16_t>(StreamGetByte(s));
  return static_cast<uint16_t>(lo | static_cast<uint16_t>(hi << 8));
}

inline uint32_t StreamGetLong(StreamBuffer* s) {
  const uint32_t lo = StreamGetWord(s);
  const uint32_t hi = StreamGetWord(s);
  return lo | (hi << 16);
}

// File offset of the next byte.
inline uint32_t StreamTell(const StreamBuffer* s) {
  return s->BufferStart + s->BufferCount - static_cast<uint32_t>(static_cast<int32_t>(s->BytesLeft));
}

inline constexpr uint16_t kSeekSet = 0;
inline constexpr uint16_t kSeekCur = 1;

// Empties the window and asks the host to seek to `offset`; StreamSeek's
// way out of the window.
uint16_t StreamSeekOutside(StreamBuffer* s, uint32_t offset);

// Positions the stream at `offset` when the window holds it; false otherwise.
inline bool StreamSeekInWindow(StreamBuffer* s, uint32_t offset) {
  if (offset < s->BufferStart ||
      static_cast<uint64_t>(offset) >= static_cast<uint64_t>(s->BufferStart) + s->BufferCount)
    return false;
  const uint32_t into = offset - s->BufferStart;
  s->BytesLeft = static_cast<int16_t>(s->BufferCount - into);
  s->Cursor = s->Window + into;
  return true;
}

// Mode 0: absolute offset; mode 1: relative to StreamTell (wraps in 32 bits,
// so -4 steps back over a record header).  Returns 0, or 0xFFFF when the
// host had to be called and its seek failed.  A seek into the window, which
// the readers make for most records they pass over, is inline.
inline uint16_t StreamSeek(StreamBuffer* s, uint32_t offset, uint16_t mode) {
  if (mode == kSeekCur) offset += StreamTell(s);
  if (StreamSeekInWindow(s, offset)) return 0;
  return StreamSeekOutside(s, offset);
}

// StreamSeekKept's way out of the window: switches to kept window `slot`
// and seeks in it, or empties it and asks the host to seek.
uint16_t StreamSeekKeptOutside(StreamBuffer* s, uint16_t slot, uint32_t offset);

// Makes kept window `slot` (allocated) the window in use, holding what its
// record says; the stream's position is then to be set in it.
inline void StreamUseKeptWindow(StreamBuffer* s, uint16_t slot) {
  const KeptWindow& to = s->Kept->Slot[slot];
  s->KeptSlot = slot;
  s->Window = to.Bytes;
  s->BufferStart = to.Start;
  s->BufferCount = to.Count;
  s->Placed = 1;
}

// The part of StreamSeekKept that calls no host routine: positions the
// stream at `offset` when the window in use holds it, or else switches to
// kept window `slot` when that holds it (true); otherwise leaves the
// stream as it was (false).  Inline, because a reader going from stretch to
// stretch makes it for nearly every record.
inline bool StreamSeekHeld(StreamBuffer* s, uint16_t slot, uint32_t offset) {
  if (StreamSeekInWindow(s, offset)) return true;
  if (slot >= kKeptWindows || slot == s->KeptSlot || s->Kept == nullptr) return false;
  const KeptWindow& to = s->Kept->Slot[slot];
  if (offset < to.Start || offset - to.Start >= to.Count) return false;
  StreamUseKeptWindow(s, slot);
  return StreamSeekInWindow(s, offset);
}

// An absolute seek that names the kept window for the stretch of the file
// it goes to (slot below kKeptWindows).  The window in use serves it when
// it holds `offset`; else kept window `slot`, without a host call, when it
// still holds `offset`; else the stream goes to that window empty, makes
// the host seek a plain seek makes, and its next refill fills it.  When
// memory for the window is refused the seek is a plain seek.  Returns as
// StreamSeek does.
inline uint16_t StreamSeekKept(StreamBuffer* s, uint16_t slot, uint32_t offset) {
  if (StreamSeekHeld(s, slot, offset)) return 0;
  return StreamSeekKeptOutside(s, slot, offset);
}

// Forgets what the kept windows other than the one in use hold (their bytes
// stay allocated for reuse); the window in use stays, like the stream's own.
void StreamDropKeptWindows(StreamBuffer* s);

// Passes over n bytes by fetching them; used where the count is small.
inline void StreamSkipBytes(StreamBuffer* s, uint32_t n) {
  while (n-- > 0) StreamGetByte(s);
}

// The stream as the byte source of the framing steps (stream/framing.h).
struct StreamSource {
  StreamBuffer* Stream;
  int16_t Byte() { return StreamGetByte(Stream); }
  bool Skip(uint32_t n) { return StreamSeek(Stream, n, kSeekCur) == 0; }
};
