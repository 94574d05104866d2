#pragma once

// Runs a piece of emitted code with every general register loaded from a
// table and stores every register afterwards, so a test can check what the
// code computed.

#include "EmitterFixture.h"

namespace KvTest
{
	struct RegisterFile
	{
		uint32_t r[8]; // by register number; the ESP entry holds ESP as the code saw it
	};

	class RegisterHarness
	{
	public:
		// Emits: save the callee-saved registers, load the table (not ESP), the
		// body, store the registers, restore, return.
		void (*Build(CodeBuffer& buffer, const std::function<void()>& body))()
		{
			uint8_t* entry = xWritePtr;
			for (int r : {3, 5, 6, 7}) // push ebx, ebp, esi, edi
				xWrite8(static_cast<uint8_t>(0x50 + r));
			for (int r = 0; r < 8; ++r)
				if (r != 4)
					xMovRegInd(xReg32(r), xMem32::FromPointer(&in.r[r]));
			body();
			for (int r = 0; r < 8; ++r)
				xMovIndReg(xMem32::FromPointer(&out.r[r]), xReg32(r));
			for (int r : {7, 6, 5, 3})
				xWrite8(static_cast<uint8_t>(0x58 + r));
			xWrite8(0xC3);
			return reinterpret_cast<void (*)()>(entry);
		}

		RegisterFile in{};
		RegisterFile out{};
	};
} // namespace KvTest
