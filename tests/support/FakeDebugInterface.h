/*
 * Backs the debugger's memory and register calls with a plain byte vector and a register array, so
 * tests can set up state and look at it directly. Guest reads and writes pass the address check
 * first, then index the vector with the top three address bits masked off. The pc, hi and lo
 * accessors share the array that the numbered register calls use, so a change through either shows
 * in both.
 */
#pragma once

// A CPU for the debugger's back end without a machine: 2 MB of memory (the
// 0x80000000 and 0xA0000000 segments mirror it; below 0x00080000 and past
// the end is invalid, reading 0xFFFFFFFF) and one category of 35 registers
// (32 general, pc, hi, lo) with the EE's names.

#include "debugger/DebugInterface.h"

#include <cstring>
#include <vector>

namespace KvTest
{
	class FakeDebugInterface : public DebugInterface
	{
	public:
		static constexpr uint32_t MemorySize = 0x200000;
		std::vector<uint8_t> memory = std::vector<uint8_t>(MemorySize);
		u128 registers[35] = {};

		void SetRegister32(uint32_t number, uint32_t value)
		{
			// Clears the upper 96 bits, so no stale data stays above the new word.
			registers[number] = {};
			registers[number].UL[0] = value;
		}
		// Skips the validity check, so the masked address must leave four bytes before the end of
		// memory.
		void Store32(uint32_t address, uint32_t value) { std::memcpy(&memory[address & 0x1FFFFFFF], &value, 4); }

		bool IsValidAddress(uint32_t address) override
		{
			const uint32_t physical = address & 0x1FFFFFFF;
			// The top three bits pick the segment: 0x80080000 is segment 4 and valid, 0x20080000
			// is segment 1 and refused.
			return physical >= 0x00080000 && physical < MemorySize && (address >> 29) != 1 && (address >> 29) < 6;
		}
		uint32_t Read8(uint32_t a) override { return IsValidAddress(a) ? memory[a & 0x1FFFFFFF] : 0xFFFFFFFF; }
		uint32_t Read16(uint32_t a) override { return IsValidAddress(a) ? uint32_t(Read(a, 2)) : 0xFFFFFFFF; }
		uint32_t Read32(uint32_t a) override { return IsValidAddress(a) ? uint32_t(Read(a, 4)) : 0xFFFFFFFF; }
		uint64_t Read64(uint32_t a) override { return IsValidAddress(a) ? Read(a, 8) : ~0ull; }
		u128 Read128(uint32_t a) override
		{
			u128 v = {};
			v.UD[0] = Read64(a);
			// Each half is checked alone: at 0x001FFFF8 the low half is real data and the high
			// half all ones.
			v.UD[1] = Read64(a + 8);
			return v;
		}
		void Write8(uint32_t a, uint8_t v) override
		{
			if (IsValidAddress(a))
				memory[a & 0x1FFFFFFF] = v;
		}
		int GetRegisterCategoryCount() override { return 1; }
		const char* GetRegisterCategoryName(uint32_t c) override { return c == 0 ? "GPR" : "Invalid"; }
		int GetRegisterSize(uint32_t c) override { return c == 0 ? 128 : 0; }
		int GetRegisterCount(uint32_t c) override { return c == 0 ? 35 : 0; }
		RegisterType GetRegisterType(uint32_t) override { return REGTYPE_NORMAL; }
		const char* GetRegisterName(uint32_t c, uint32_t n) override { return eeDebug.GetRegisterName(c, n); }
		u128 GetRegister(uint32_t c, uint32_t n) override { return c == 0 && n < 35 ? registers[n] : u128{}; }
		wxString GetRegisterString(uint32_t, uint32_t) override { return wxString(); }
		u128 GetHi() override { return registers[33]; }
		u128 GetLo() override { return registers[34]; }
		uint32_t GetPc() override { return registers[32].UL[0]; }
		void SetPc(uint32_t v) override { SetRegister32(32, v); }
		void SetRegister(uint32_t c, uint32_t n, u128 v) override
		{
			if (c == 0 && n < 35)
				registers[n] = v;
		}
		uint32_t GetCycles() override { return 0; }

	private:
		uint64_t Read(uint32_t a, size_t n)
		{
			uint64_t v = ~0ull;
			// The caller checked only the first byte; four bytes at 0x001FFFFE would end at
			// 0x00200002, so the result stays all ones.
			if ((a & 0x1FFFFFFF) + n <= MemorySize)
				v = 0, std::memcpy(&v, &memory[a & 0x1FFFFFFF], n);
			return v;
		}
	};
} // namespace KvTest
