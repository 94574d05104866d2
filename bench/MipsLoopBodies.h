#pragma once

// The guest loop bodies the EE and IOP interpreter benchmarks share, so both
// CPUs' figures come from the same instructions. Each benchmark closes the
// body with its own loop end.

#include "MipsWords.h"

#include <cstdint>
#include <vector>

namespace MipsLoopBodies
{
	using namespace MipsWords;

	// Register-to-register work with a multiply; no memory access.
	inline std::vector<uint32_t> Alu()
	{
		return {
			addu(t0, t0, t1),
			R(38, t2, t0, t2) /* xor */,
			R(0, 0, t0, t3, 3) /* sll */,
			R(3, 0, t2, t4, 5) /* sra */,
			R(37, t3, t4, t5) /* or */,
			R(43, t5, t0, t6) /* sltu */,
			R(35, t1, t6, t1) /* subu */,
			addiu(t1, t1, 3),
			R(24, t0, t1, 0) /* mult */,
			R(18, 0, 0, t7) /* mflo */,
		};
	}

	// Loads and stores walking a 64 KB buffer: t0 = its base, t1 = the offset
	// within it. `wideLoad` and `wideStore` are the opcodes of the pair that
	// differs by CPU (the EE's doubleword, the IOP's halfword).
	inline std::vector<uint32_t> LoadStore(uint32_t wideLoad, uint32_t wideStore)
	{
		return {
			addu(t2, t0, t1),
			I(35, t2, t3, 0) /* lw */,
			addiu(t3, t3, 1),
			I(43, t2, t3, 0) /* sw */,
			I(wideLoad, t2, t4, 8),
			I(wideStore, t2, t4, 16),
			I(32, t2, t5, 5) /* lb */,
			I(40, t2, t5, 24) /* sb */,
			addiu(t1, t1, 32),
			andi(t1, t1, 0xFFFF),
		};
	}

	// Both arms have the same length, so every iteration runs 9 instructions.
	inline std::vector<uint32_t> Branchy()
	{
		return {
			addiu(t0, t0, 1), andi(t1, t0, 1),
			beq(t1, 0, 4), nop,                  // even: to the even arm
			addiu(t2, t2, 1), beq(0, 0, 4), nop, // odd arm, then to the join
			addiu(t3, t3, 1), nop, nop,          // even arm
		};
	}
} // namespace MipsLoopBodies
