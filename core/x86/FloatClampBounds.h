#pragma once

// The bounds of the float clamps of the EE FPU and vector-unit recompilers:
// four lanes of the largest finite single, +3.4028235e38 (0x7F7FFFFF), and of
// its negative (0xFF7FFFFF). Generated code reads them by absolute address.

#include <cstdint>

alignas(16) extern const uint32_t maxFloatVec[4];
alignas(16) extern const uint32_t minFloatVec[4];
