// PLACEHOLDER: replaced by position save and seek.
#include "filter/position.h"

#include "filter/vwproc.h"

extern "C" uint16_t VwStreamTell(StreamBuffer* s, VwProc* p) {
  p->Save.ResumePos = StreamTell(s);
  return 0;
}
extern "C" uint16_t VwStreamSeek(StreamBuffer* s, VwProc* p) {
  p->Doc.Stream = s;
  return StreamSeek(s, p->Save.ResumePos, kSeekSet);
}
