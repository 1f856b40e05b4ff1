// Starting a chart section for the next recorded graph.
#pragma once

#include <cstdint>

#include "chartsetup/setup_parts.h"
#include "stream/stream.h"

// Runs the whole chart section start for the next recorded graph: resets
// the chart state, reads the graph's records, sends the palette and the
// vector header, and gathers the value-axis scale.  Always 0.
uint16_t ChartSectionStart(const ChartSetupParts& p);

// Steps over one embedded object at the stream position: two words, 68
// bytes, two words, a 32-bit length and that many bytes.  Returns 80, the
// size of its fixed part.
uint16_t SkipEmbeddedObject(StreamBuffer* s);
