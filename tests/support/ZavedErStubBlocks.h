#pragma once

// A stand-in for the zavedER block compiler: each "block" records the
// registers it was entered with, stores a marker (its start address),
// optionally spends some of the cycle budget, and jumps to the exit routine.
// It registers itself in the current program like a compiled block, with a
// range of a chosen number of pairs.

#include "x86/zaveder/ZavedErProgramCache.h"
#include "x86/zaveder/ZavedErState.h"

#include "x86emitter/IntegerForms.h"
#include "x86emitter/ModRm.h"
#include "x86emitter/SimdForms.h"
#include "x86emitter/xWriter.h"

#include <cstdint>
#include <new>

namespace KvTest
{
	struct ZavedErStubRecord
	{
		uint32_t builds = 0;        // blocks built
		uint32_t marker = 0;        // start address of the block that ran last
		uint32_t pairs = 1;         // range length of the next blocks
		uint32_t spendCycles = 0;   // subtracted from the budget by the block
		bool throwOnBuild = false;  // the builder throws std::bad_alloc
		bool skipToCodeEnd = false; // the builder moves the write position to codeEnd
		// What the block saw.
		uint32_t ebx = 0, ebp = 0, esi = 0, edi = 0, mxcsr = 0;
		alignas(16) uint32_t xmm7[4] = {};
	};

	inline ZavedErStubRecord& zavedErStub()
	{
		static ZavedErStubRecord record;
		return record;
	}

	inline uint8_t* ZavedErStubBuilder(ZavedErState& state, uint32_t startPc, const MicroPipelineState& entry)
	{
		ZavedErStubRecord& r = zavedErStub();
		if (r.throwOnBuild)
			throw std::bad_alloc();
		r.builds++;
		dOV_RecordRange(state, startPc, true);
		dOV_RecordRange(state, startPc + 8 * (r.pairs - 1), false);

		uint8_t* const code = xWritePtr;
		xMovIndReg(xMem32::FromPointer(&r.ebx), EBX);
		xMovIndReg(xMem32::FromPointer(&r.ebp), EBP);
		xMovIndReg(xMem32::FromPointer(&r.esi), ESI);
		xMovIndReg(xMem32::FromPointer(&r.edi), EDI);
		xMOVAPS.IndReg(xMem::FromPointer(r.xmm7), XMM7);
		xWrite8(0x0F); // STMXCSR
		xWrite8(0xAE);
		xWriteModRmDisp32(3, uint32_t(reinterpret_cast<uintptr_t>(&r.mxcsr)));
		xMovIndImm(xMem32::FromPointer(&r.marker), int32_t(startPc));
		if (r.spendCycles)
			xSUB.IndImm(xMem32::FromPointer(&state.cycleBudget), int32_t(r.spendCycles));
		xWrite8(0xE9);
		xWrite32(uint32_t(reinterpret_cast<uintptr_t>(state.exitDispatcher) - reinterpret_cast<uintptr_t>(xWritePtr + 4)));
		if (r.skipToCodeEnd)
			xWritePtr = state.codeEnd;

		MicroCodeBlockImage image{};
		image.entryState = entry;
		image.exitState = entry;
		image.codeEntry = code;
		MicroCodeBlockList*& list = state.currentProgram->blockLists[(startPc / 8) & 2047];
		if (!list)
			list = new MicroCodeBlockList();
		list->FindOrAdd(image, state.stateComparator);
		return code;
	}
} // namespace KvTest
