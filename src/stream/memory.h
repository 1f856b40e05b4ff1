// Zero-filled memory blocks.  Everything the module allocates comes from
// here, so the tests' build of it can make an allocation fail at a chosen
// point.
#pragma once

#include <cstdint>

void* BlockAlloc(uint16_t size);  // zero-filled; 1 byte when size is 0
void BlockFree(void* address);    // null is ignored

// Larger tables (the graph table grows past 64 KiB).
void* MemAlloc(uint32_t size);
void* MemGrow(void* address, uint32_t oldSize, uint32_t newSize);  // new bytes zeroed
void MemFree(void* address);

#ifdef QPW_ALLOC_FAILURE_HOOK
// In the tests' build only: the number of allocations that still succeed
// before the next one fails; negative means never fail.
extern int32_t gMemFailAfter;
#endif
