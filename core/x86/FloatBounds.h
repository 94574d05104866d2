#pragma once

// The largest finite singles as 16-byte constants, four lanes each, for the
// clamps of the recompilers (the console's floats have no infinities or NaNs).

#include <cstdint>

alignas(16) extern const uint32_t maxFloatVec[4]; // 0x7F7FFFFF
alignas(16) extern const uint32_t minFloatVec[4]; // 0xFF7FFFFF
