// Opening a notebook: the version check and the scan of the records ahead
// of the first sheet (graphs, fonts, styles, custom number formats).
#pragma once

#include <cstdint>

struct VwProc;

uint16_t OpenNotebook(VwProc* p, uint16_t fileTypeId, void* fileInfo);
void ReleaseGraphTable(VwProc* p);
