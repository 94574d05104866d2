/*
 * Defines the two clamp bounds once, aligned for SSE memory operands.
 */
#include "x86/FloatClampBounds.h"

alignas(16) const uint32_t maxFloatVec[4] = {0x7F7FFFFF, 0x7F7FFFFF, 0x7F7FFFFF, 0x7F7FFFFF};
alignas(16) const uint32_t minFloatVec[4] = {0xFF7FFFFF, 0xFF7FFFFF, 0xFF7FFFFF, 0xFF7FFFFF};
