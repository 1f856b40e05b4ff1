// The custom number-format parser (record 230 bodies).
#pragma once

#include <cstdint>

#include "notebook/notebook_state.h"
#include "stream/stream.h"

void InitFieldOrderTable(NotebookState& d);
// Reads the record 230 body at the stream position into the next entry of
// NumFormats: 1 when the table is full (nothing read), 0 after consuming
// the body up to and including its NUL.
uint16_t ParseCustomFormat(StreamBuffer* s, NotebookState& d);
