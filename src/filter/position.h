// Saving and resuming a reading position.
#pragma once

#include <cstdint>

struct VwProc;
struct StreamBuffer;

extern "C" uint16_t VwStreamTell(StreamBuffer* s, VwProc* p);
extern "C" uint16_t VwStreamSeek(StreamBuffer* s, VwProc* p);
