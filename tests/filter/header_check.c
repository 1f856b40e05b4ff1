/* Built as C11: the public header must stand on its own in C. */
#include "qpwfilter/filter.h"

int main(void) {
  CellRec cell = {0};
  cell.Size = (uint16_t)sizeof(CellRec);
  return cell.Size == 32 && sizeof(VectorHeader) == 20 ? 0 : 1;
}
