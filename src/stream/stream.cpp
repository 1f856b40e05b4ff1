// Refill and seek of the stream window; the fetches are inline in stream.h.
#include "stream/stream.h"

#include "stream/memory.h"

StreamBuffer* StreamCreate(HostFile* file) {
  auto* s = static_cast<StreamBuffer*>(MemAlloc(sizeof(StreamBuffer)));
  if (s == nullptr) return nullptr;
  s->File = file;
  s->MemHandle = s;
  s->BytesLeft = 0;
  s->BufferCount = 0;
  s->BufferStart = 0;
  s->Cursor = s->Buffer;
  s->Window = s->Buffer;
  s->Kept = nullptr;
  s->KeptSlot = kNoKeptWindow;
  s->Placed = 0;
  return s;
}

HostFile* StreamDestroy(StreamBuffer* s) {
  if (s == nullptr) return nullptr;
  HostFile* file = s->File;
  if (s->Kept != nullptr) {
    for (KeptWindow& w : s->Kept->Slot) MemFree(w.Bytes);
    MemFree(s->Kept);
  }
  MemFree(s->MemHandle);
  return file;
}

int16_t StreamRefill(StreamBuffer* s) {
  s->BufferStart += s->BufferCount;
  HostFile* f = s->File;
  // Something else may have moved the host file; a Tell that fails leaves
  // `where` unequal so that the read is still positioned.
  uint32_t where = s->BufferStart + 1;
  bool placed = f->Tell(f, &where) == 0 && where == s->BufferStart;
  if (where != s->BufferStart) placed = f->Seek(f, 0, s->BufferStart) == 0;
  s->Placed = placed ? 1 : 0;
  uint32_t count = 0;
  if (f->Read(f, s->Window, kStreamWindow, &count) != 0) count = 0;
  if (count > kStreamWindow) count = kStreamWindow;  // never trust a count past the window
  s->BufferCount = count;
  StreamNoteKeptWindow(s);
  if (count == 0) {
    s->BytesLeft = -1;
    return -1;
  }
  s->BytesLeft = static_cast<int16_t>(count - 1);
  s->Cursor = s->Window + 1;
  return s->Window[0];
}

uint16_t StreamSeekOutside(StreamBuffer* s, uint32_t offset) {
  s->BufferCount = 0;
  s->BytesLeft = 0;
  s->BufferStart = offset;
  s->Cursor = s->Window;
  StreamNoteKeptWindow(s);
  HostFile* f = s->File;
  return f->Seek(f, 0, offset) != 0 ? 0xFFFFu : 0u;
}

namespace {

// Kept window `slot` with its bytes, allocated on first use; null when
// memory is refused (the stream then goes on in the window it has).
KeptWindow* KeptWindowOf(StreamBuffer* s, uint16_t slot) {
  if (slot >= kKeptWindows) return nullptr;
  if (s->Kept == nullptr) {
    s->Kept = static_cast<KeptWindows*>(MemAlloc(sizeof(KeptWindows)));
    if (s->Kept == nullptr) return nullptr;
  }
  KeptWindow& w = s->Kept->Slot[slot];
  if (w.Bytes == nullptr) w.Bytes = static_cast<uint8_t*>(MemAlloc(kStreamWindow));
  return w.Bytes != nullptr ? &w : nullptr;
}

}  // namespace

uint16_t StreamSeekKeptOutside(StreamBuffer* s, uint16_t slot, uint32_t offset) {
  KeptWindow* to = KeptWindowOf(s, slot);
  if (to == nullptr) return StreamSeekOutside(s, offset);
  if (s->KeptSlot != slot) {
    StreamUseKeptWindow(s, slot);
    if (StreamSeekInWindow(s, offset)) return 0;
  }
  return StreamSeekOutside(s, offset);
}

void StreamDropKeptWindows(StreamBuffer* s) {
  if (s->Kept == nullptr) return;
  for (uint16_t i = 0; i < kKeptWindows; ++i)
    if (i != s->KeptSlot) s->Kept->Slot[i].Count = 0;
}
