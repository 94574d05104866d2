#pragma once

// Direct calls and jumps to fixed targets, as the EE recompiler emits them:
// jumps take the 2-byte form when the displacement fits a signed byte.

#include "x86emitter/x86emitter.h"

#include <cstdint>

namespace EeRecEmit
{
	inline uint32_t Rel32(const void* target, const uint8_t* after)
	{
		return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(target) - reinterpret_cast<uintptr_t>(after));
	}

	inline void Rel32Form(uint8_t opcode, const void* target)
	{
		xWrite8(opcode);
		xWrite32(Rel32(target, xWritePtr + 4));
	}

	inline void Call(const void* target) { Rel32Form(0xE8, target); }

	inline void Jmp(const void* target)
	{
		const intptr_t near = reinterpret_cast<intptr_t>(target) - reinterpret_cast<intptr_t>(xWritePtr + 2);
		if (near == static_cast<int8_t>(near))
		{
			xWrite8(0xEB);
			xWrite8(static_cast<uint8_t>(near));
			return;
		}
		Rel32Form(0xE9, target);
	}

	inline void Jcc(int cc, const void* target)
	{
		const intptr_t near = reinterpret_cast<intptr_t>(target) - reinterpret_cast<intptr_t>(xWritePtr + 2);
		if (near == static_cast<int8_t>(near))
		{
			xWrite8(static_cast<uint8_t>(0x70 + cc));
			xWrite8(static_cast<uint8_t>(near));
			return;
		}
		xJccRel32(cc, Rel32(target, xWritePtr + 6));
	}
} // namespace EeRecEmit
