#pragma once

// Emits a merge of some 32-bit lanes of one vector register into another.

#include "x86emitter/x86types.h"

// Lane sets: X (lane 0) = 8, Y = 4, Z = 2, W = 1.
// Copies the lanes named by `lanes` from source into target and keeps the
// others. Nothing is emitted when both are the same register or the set is
// empty. BLENDPS with SSE4.1, else a move (all four lanes) or
// XORPS/ANDPS/XORPS with a lane constant.
// srcInX: source holds a one-lane value in lane x that belongs to the single
// lane of `lanes` (y, z or w; x needs nothing). INSERTPS with SSE4.1, else
// source is first broadcast (PSHUFD), the one case that changes source.
void MergeXmmLanes(const xRegXmm& target, const xRegXmm& source, int lanes, bool srcInX = false);

// The BLENDPS immediate of a lane set (bit n selects lane n).
constexpr uint8_t xLaneSetToBlendImm(int lanes)
{
	return uint8_t(((lanes >> 3) & 1) | ((lanes >> 1) & 2) | ((lanes << 1) & 4) | ((lanes << 3) & 8));
}

// 16 constants, indexed by lane set: all ones in the lanes of the set, zero
// in the others (16-byte aligned, for memory operands of generated code).
extern const uint32_t xLaneSetMasks[16][4];
