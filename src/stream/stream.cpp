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
  return s;
}

HostFile* StreamDestroy(StreamBuffer* s) {
  if (s == nullptr) return nullptr;
  HostFile* file = s->File;
  MemFree(s->MemHandle);
  return file;
}

int16_t StreamRefill(StreamBuffer* s) {
  s->BufferStart += s->BufferCount;
  HostFile* f = s->File;
  // Something else may have moved the host file; a Tell that fails leaves
  // `where` unequal so that the read is still positioned.
  uint32_t where = s->BufferStart + 1;
  f->Tell(f, &where);
  if (where != s->BufferStart) f->Seek(f, 0, s->BufferStart);
  uint32_t count = 0;
  if (f->Read(f, s->Buffer, kStreamWindow, &count) != 0) count = 0;
  if (count > kStreamWindow) count = kStreamWindow;  // never trust a count past the window
  s->BufferCount = count;
  if (count == 0) {
    s->BytesLeft = -1;
    return -1;
  }
  s->BytesLeft = static_cast<int16_t>(count - 1);
  s->Cursor = s->Buffer + 1;
  return s->Buffer[0];
}

uint16_t StreamSeekOutside(StreamBuffer* s, uint32_t offset) {
  s->BufferCount = 0;
  s->BytesLeft = 0;
  s->BufferStart = offset;
  s->Cursor = s->Buffer;
  HostFile* f = s->File;
  return f->Seek(f, 0, offset) != 0 ? 0xFFFFu : 0u;
}
