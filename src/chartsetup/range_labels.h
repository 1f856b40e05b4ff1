// Category and legend labels from a cell range of a sheet.
#pragma once

#include <cstdint>

#include "chartdata/chart_state.h"

#include "chartsetup/setup_parts.h"

// Scans the cell records of sheet `sheet` from its first one and writes
// the label of every cell of the range (rows r1..r2, columns c1..c2) into
// the entry of `table` (of `capacity` entries) that matches its place in the
// range: down the first column, then down the next; cells past the table
// all land in its last entry.  Texts are cut to 15 characters; numbers are
// written in the cell's number format.  Nothing is done for a sheet whose
// section has not been started.  The stream is left where it was.
void CollectRangeLabels(int16_t r1, uint16_t c1, int16_t r2, uint16_t c2, uint16_t sheet, uint16_t capacity,
                        char (*table)[kLabelSize], const ChartSetupParts& p);
