// Names of the cell fields, shared by the JSON and HTML writers.
#include "writer.h"

namespace qpwview {

const char* FormatKindName(uint16_t kind) {
  switch (kind) {
    case FMT_GENERAL: return "general";
    case FMT_CURRENCY: return "currency";
    case FMT_PERCENT: return "percent";
    case FMT_EXPONENTIAL: return "exponential";
    case FMT_NUMERIC: return "fixed";
    case FMT_CUSTOM: return "custom";
    case FMT_DATE: return "date";
    case FMT_TIME: return "time";
    default: return "unknown";
  }
}

const char* AlignName(uint16_t align) {
  switch (align) {
    case ALIGN_LEFT: return "left";
    case ALIGN_RIGHT: return "right";
    case ALIGN_CENTRE: return "centre";
    default: return "left";
  }
}

const char* CellTypeName(qpwhost::CellType type) {
  switch (type) {
    case qpwhost::CellType::Empty: return "empty";
    case qpwhost::CellType::Integer: return "integer";
    case qpwhost::CellType::Number: return "number";
    case qpwhost::CellType::Label: return "label";
  }
  return "empty";
}

}  // namespace qpwview
