#pragma once

// SuperVU's CLIP: VF[fs].xyz judged against +-|VF[ft].w| (+-1.0 for ft = 0);
// the six new judgment bits (+x, -x, +y, -y, +z, -z from bit 0) go below
// the previous clip value shifted up by six, 24 bits kept, into the pair's
// clip cell. A NaN in fs sets its minus bit.

#include <cstdint>

struct VuRegisters;

alignas(16) extern const uint32_t svuAbsMask[4];   // 0x7FFFFFFF x4
alignas(16) extern const uint32_t svuPlusOnes[4];  // 1.0 x4
alignas(16) extern const uint32_t svuMinusOnes[4]; // -1.0 x4

// Without a clip cell for the pair: "skipping vu clip", nothing emitted.
void svuEmitCLIP(VuRegisters& regs, uint32_t info);
// The sub-op table entry.
void svuCLIP(VuRegisters& regs, uint32_t info);
