#pragma once

// Bulk copy and block compare for the emulation's inner loops.

#include <cstddef>

// Copies size bytes; the blocks must not overlap. Large copies bypass the
// cache (non-temporal stores) so a bulk transfer does not evict the
// emulator's working set.
void FastMemcpy(void* dest, const void* src, size_t size);

// True as soon as the blocks differ. Compares in 8-byte lanes: the first 32
// bytes, then 64 at a time, then 32, then a rest of exactly 24, 16 or 8
// bytes; any other rest is not compared, so pass multiples of 8.
bool MemBlocksDiffer(const void* a, const void* b, size_t size);
