// The no-op output routine: every slot holds it until the host installs
// its own, and the calls in output.h pass it by.
#include "stream/output.h"

extern "C" uint16_t SoNoOp() { return 0; }

void ResetOutputRoutines(OutputRoutines& o) {
  for (VwRoutine& slot : o.Routines) slot = SoNoOpRoutine();
}
