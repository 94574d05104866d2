#pragma once

// Programs for the zavedER block-compiler tests: micro memory filled with
// NOP pairs and then the given pairs, and the analysis of a block of it.

#include "x86/zaveder/ZavedErBlockCompiler.h"

#include "vu/VUmicro.h"

#include "support/VuEncoder.h"
#include "support/VuTestUnit.h"

#include <utility>
#include <vector>

namespace KvTest
{
	constexpr uint32_t ZavedErLowerNop = 0x8000033C; // MOVE VF0, VF0

	// NOP pairs over the unit's micro memory, then (upper, lower) pairs from pair 0.
	inline void WriteVuPairs(unsigned unit, const std::vector<std::pair<uint32_t, uint32_t>>& pairs)
	{
		VuRegisters& vu = vuUnitRegs(unit);
		const uint32_t size = unit ? Vu1MemorySize : Vu0MemorySize;
		for (uint32_t at = 0; at < size; at += 8)
			VuEnc::PutPair(vu.microMemory, at, VuTest::UpperNop, ZavedErLowerNop);
		for (size_t i = 0; i < pairs.size(); ++i)
			VuEnc::PutPair(vu.microMemory, uint32_t(8 * i), pairs[i].first, pairs[i].second);
	}

	// A fresh program as the unit's current one (freed with the unit's
	// programs), and the block at start analysed with its flag instances.
	inline uint32_t AnalyzeZavedErBlock(ZavedErState& state, uint32_t start, const MicroPipelineState& entry)
	{
		MicroProgram* program = new MicroProgram();
		state.programLists[0]->push_front(program);
		state.currentProgram = program;
		state.matchesMemory = 0;
		dOV_SetupBlock(state, start, entry);
		const uint32_t pairs = dOV_AnalysisPass(state);
		dOV_AssignFlagInstances(state, dOV_MarkStatusUse(state));
		return pairs;
	}
} // namespace KvTest
