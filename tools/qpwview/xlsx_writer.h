// XLSX: one workbook per notebook, written with libxlsxwriter in its
// constant-memory mode (each row goes to a temporary file as the next one
// starts), so memory stays bounded whatever a sheet's size.  A worksheet
// per sheet holds every cell with its number format, alignment and font
// bits, and the sheet's column widths; a worksheet per chart holds the
// chart's picture.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qpwhost/host.h"
#include "writer.h"

namespace qpwview {

// A chart section as the writer received it, for the renderer that turns
// it into a picture.
struct ChartRecording {
  qpwhost::ChartInfo info;
  std::vector<uint32_t> palette;  // 0x00RRGGBB
  ::VectorHeader header{};
  bool haveHeader = false;
  struct Item {
    bool isObject;  // SoVectorObject; otherwise SoVectorAttr
    uint16_t code;
    std::vector<uint8_t> data;
  };
  std::vector<Item> items;  // in the order they came
};

// Draws a chart as PNG bytes at the drawing's proportions; false (with a
// one-line reason) when it cannot.
using ChartPngRenderer = std::function<bool(const ChartRecording&, std::vector<uint8_t>& png, std::string& why)>;

// STEM.xlsx in the output folder.  `notebookPath` gives the workbook its
// creation time (the notebook's modification time), so that converting the
// same notebook twice gives the same bytes.  Without a renderer, chart
// sections get no worksheet.
std::unique_ptr<Writer> MakeXlsxWriter(const DocumentInfo&, const std::string& notebookPath,
                                       ChartPngRenderer renderer = {});

// The XLSX number format code for a cell's format fields, read as the
// displayed text reads them ("General" for the general format).
std::string XlsxFormatCode(const qpwhost::CellFormat&);

// A valid worksheet name for `name`, unlike every name in `used` (compared
// as the spreadsheet programs compare them, ignoring case), which it joins:
// forbidden characters become "_", an apostrophe may not open or close it,
// 31 characters at most, a clash gets " (2)", " (3)", ...; an empty name
// becomes `fallback`.
std::string UniqueWorksheetName(const std::string& name, const std::string& fallback,
                                std::vector<std::string>& used);

}  // namespace qpwview
