// XLSX: one workbook per notebook, written with libxlsxwriter in its
// constant-memory mode (each row goes to a temporary file as the next one
// starts), so memory stays bounded whatever a sheet's size.  A worksheet
// per sheet holds every cell with its number format, alignment and font
// bits, and the sheet's column widths; each chart is a native chart on a
// chart sheet of its own, or a worksheet holding its picture.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qpwhost/chart.h"
#include "qpwhost/host.h"
#include "options.h"
#include "writer.h"

namespace qpwview {

// Draws a chart as PNG bytes; false (with a one-line reason) when it cannot.
using ChartPngRenderer = std::function<bool(const qpwhost::ChartDrawing&, std::string& png, std::string& why)>;

// How the workbook carries a notebook's charts: as native charts bound to
// the cells of its sheets (a chart sheet each), as today's pictures (a
// worksheet each), or both.  A chart that cannot be a native one (a type
// that draws nothing, no series on a sheet of the workbook) is a picture.

// STEM.xlsx in the output folder.  `notebookPath` gives the workbook its
// creation time (the notebook's modification time), so that converting the
// same notebook twice gives the same bytes.  Chart pictures are the
// chart's ChartPicture PNG (the picture the PNG files show), or come from
// `renderer` when one is given.
std::unique_ptr<Writer> MakeXlsxWriter(const DocumentInfo&, const std::string& notebookPath,
                                       ChartPngRenderer renderer = {}, XlsxCharts charts = XlsxCharts::Native);

// A valid worksheet name for `name`, unlike every name in `used` (compared
// as the spreadsheet programs compare them, ignoring case), which it joins:
// forbidden characters and bytes that are not UTF-8 become "_", an
// apostrophe may not open or close it, 31 characters at most, a clash gets
// " (2)", " (3)", ...; an empty name becomes `fallback`.
std::string UniqueWorksheetName(const std::string& name, const std::string& fallback,
                                std::vector<std::string>& used);

}  // namespace qpwview
