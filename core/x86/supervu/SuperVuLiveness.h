#pragma once

// The passes between SuperVU's analysis and its code generation: per-pair
// register sets, liveness over the block graph, pruning of flag results
// nobody reads, and the choice of the host XMM register of every operand.
// Assignment only simulates the allocator: nothing is loaded or emitted.

#include "x86/supervu/SuperVuProgram.h"

#include <cstdint>

// Indices of the per-half assignment arrays of SuperVuInstr.
constexpr unsigned SvuLowerHalf = 0;
constexpr unsigned SvuUpperHalf = 1;

// The accumulator's bit in VF sets.
constexpr uint32_t SvuVfAccBit = 1u << 19;

// Top bit of tempRegs: the half has no temporary.
constexpr uint32_t SvuNoTempRegs = 0x80000000u;

// Fills the read, keep and used-ahead sets of the block's pairs.
void svuComputePairSets(SuperVuBlock& block);
// Live sets of every pair of svuBlocks, iterated to the fixed point.
void svuComputeLiveness();
// Drops the marker bits of flag results nobody reads and puts the needed
// ones back into their producers' VI-write masks.
void svuPruneFlagWrites();
// Assigns XMM registers in the block and every block reachable from it;
// clears the visited marks of svuBlocks first.
void svuAssignRegisters(SuperVuBlock& entry);

// Whether the pair's FMAC code must compute MAC and status (information-word bit 4).
inline bool svuPairComputesFlags(const SuperVuInstr& pair)
{
	constexpr uint32_t flags = VuUsageStatus | VuUsageMacFlag;
	return ((pair.lowerUsage.viWriteMask | pair.upperUsage.viWriteMask) & flags) != 0;
}
