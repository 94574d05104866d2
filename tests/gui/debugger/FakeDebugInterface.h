/*
 * Backs the debugger's CPU interface with a plain byte vector and register array, both public so a
 * test can fill or check them directly. The 16-bit and wider reads are assembled from bytes by
 * ReadN, and reads outside the memory yield all ones rather than throwing.
 */
#pragma once

// A CPU for the debugger windows' tests: 64 KiB of memory at 0x00480000,
// general registers the test sets, everything else invalid.

#include "debugger/DebugInterface.h"

#include <cstring>
#include <vector>

namespace KvTest
{
	class FakeDebugInterface : public DebugInterface
	{
	public:
		static constexpr uint32_t Base = 0x00480000;
		static constexpr uint32_t Size = 0x10000;

		FakeDebugInterface()
			: memory(Size, 0)
		{
			std::memset(gpr, 0, sizeof(gpr));
		}

		std::vector<uint8_t> memory;
		u128 gpr[32];
		// Counts calls to Write8, including those whose address is invalid and whose byte is
		// dropped.
		int writes = 0;

		uint32_t Read8(uint32_t a) override { return IsValidAddress(a) ? memory[a - Base] : 0xFFFFFFFF; }
		uint32_t Read16(uint32_t a) override { return ReadN(a, 2); }
		uint32_t Read32(uint32_t a) override { return ReadN(a, 4); }
		// The halves fail separately: at 0x0048FFFC the low word is real and the high word is
		// 0xFFFFFFFF. The cast must precede the shift, since shifting a 32-bit value by 32 is
		// undefined.
		uint64_t Read64(uint32_t a) override { return ReadN(a, 4) | (uint64_t(ReadN(a + 4, 4)) << 32); }
		u128 Read128(uint32_t a) override
		{
			u128 v;
			v.UD[0] = Read64(a);
			v.UD[1] = Read64(a + 8);
			return v;
		}
		void Write8(uint32_t a, uint8_t value) override
		{
			writes++;
			if (IsValidAddress(a))
				memory[a - Base] = value;
		}
		int GetRegisterCategoryCount() override { return 1; }
		const char* GetRegisterCategoryName(uint32_t) override { return "GPR"; }
		int GetRegisterSize(uint32_t c) override { return c == 0 ? 128 : 0; }
		int GetRegisterCount(uint32_t c) override { return c == 0 ? 32 : 0; }
		RegisterType GetRegisterType(uint32_t) override { return REGTYPE_NORMAL; }
		const char* GetRegisterName(uint32_t c, uint32_t n) override { return c == 0 && n < 32 ? R3000GprNames[n] : "Invalid"; }
		u128 GetRegister(uint32_t c, uint32_t n) override { return c == 0 && n < 32 ? gpr[n] : u128{}; }
		wxString GetRegisterString(uint32_t, uint32_t) override { return wxString(); }
		u128 GetHi() override { return u128{}; }
		u128 GetLo() override { return u128{}; }
		uint32_t GetPc() override { return 0; }
		void SetPc(uint32_t) override {}
		void SetRegister(uint32_t c, uint32_t n, u128 value) override
		{
			if (c == 0 && n < 32)
				gpr[n] = value;
		}
		bool IsValidAddress(uint32_t a) override { return a >= Base && a - Base < Size; }
		uint32_t GetCycles() override { return 0; }

	private:
		// Goes from the highest address down, so the result is little-endian: bytes 78 56 34 12
		// give 0x12345678. One byte out of range fails the whole read.
		uint32_t ReadN(uint32_t a, int bytes)
		{
			uint32_t v = 0;
			for (int i = bytes - 1; i >= 0; i--)
			{
				if (!IsValidAddress(a + i))
					return 0xFFFFFFFF;
				v = (v << 8) | memory[a + i - Base];
			}
			return v;
		}
	};
} // namespace KvTest
