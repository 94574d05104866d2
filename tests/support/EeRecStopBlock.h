#pragma once

// A block compiler for runs of the EE recompiler that must end at a known
// address: every block is compiled as usual except the one at the stop
// address, which becomes a jump to the exit stub, so running into it leaves
// Execute. Install with eeRecBlockCompiler = EeRecStopBlock::CompileOrStop.

#include "x86/ee/EeRecBlockCompiler.h"
#include "x86/ee/EeRecRuntime.h"

#include "x86emitter/x86emitter.h"

#include <cstdint>

namespace EeRecStopBlock
{
	inline uint32_t stopAddress = 0xFFFFFFFF;

	inline void CompileOrStop(uint32_t startpc)
	{
		if (startpc != stopAddress)
		{
			recCompileBlock(startpc);
			return;
		}
		xWritePtr = eeRecWritePos;
		uint8_t* const code = xWritePtr;
		xWrite8(0xE9);
		xWrite32(uint32_t(uintptr_t(eeRecStubs.exit) - uintptr_t(xWritePtr + 4)));
		eeRecWritePos = xWritePtr;
		*eeRecSlotOf(startpc) = uint32_t(uintptr_t(code));
	}
} // namespace EeRecStopBlock
