// Zero-filled blocks over the C allocator.  The unit tests link a second
// build of this file that can be told to refuse allocations; the module is
// built without it.
#include "stream/memory.h"

#include <cstdlib>
#include <cstring>

#ifdef QPW_ALLOC_FAILURE_HOOK
int32_t gMemFailAfter = -1;

static bool AllocationRefused() {
  if (gMemFailAfter < 0) return false;
  if (gMemFailAfter == 0) return true;
  --gMemFailAfter;
  return false;
}
#else
static constexpr bool AllocationRefused() { return false; }
#endif

void* MemAlloc(uint32_t size) {
  if (AllocationRefused()) return nullptr;
  return std::calloc(size == 0 ? 1 : size, 1);
}

void* MemGrow(void* address, uint32_t oldSize, uint32_t newSize) {
  if (AllocationRefused()) return nullptr;
  auto* grown = static_cast<uint8_t*>(std::realloc(address, newSize == 0 ? 1 : newSize));
  if (grown != nullptr && newSize > oldSize) std::memset(grown + oldSize, 0, newSize - oldSize);
  return grown;
}

void MemFree(void* address) { std::free(address); }

void* BlockAlloc(uint16_t size) { return MemAlloc(size); }

void BlockFree(void* address) {
  if (address != nullptr) MemFree(address);
}
