// The name of a cell's type, for the JSON writer; the format kind's and
// alignment's names come from the host library.
#include "writer.h"

namespace qpwview {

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
