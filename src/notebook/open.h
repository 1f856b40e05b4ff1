// Opening a notebook: the version check and the scan of the records ahead
// of the first sheet (graphs, fonts, styles, custom number formats).
#pragma once

#include <cstdint>

#include "notebook/notebook_state.h"
#include "notebook/position_block.h"
#include "notebook/style.h"
#include "stream/stream.h"

// Fills the host's file information, empties the notebook part and the
// style cache, checks the version and scans up to the first sheet's record
// 202, where it leaves the stream; the graphs it finds are counted in the
// position block.  A status word (VW_OK or an error).
uint16_t OpenNotebook(StreamBuffer* s, NotebookState& d, StyleCache& styles, VwSaveData& save, uint16_t fileTypeId,
                      void* fileInfo);
void ReleaseGraphTable(NotebookState& d);
