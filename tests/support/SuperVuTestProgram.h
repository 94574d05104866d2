/*
 * Builds VU micro programs as lists of upper and lower words and stores them in a unit's micro
 * memory. The constexpr helpers turn operands into words through the VuEnc encoders, and Pairs
 * holds those words in execution order. Call FreshMachine before WriteProgram, since filling with
 * NOPs afterwards would overwrite the program.
 */
#pragma once

// Instruction words for the SuperVU analysis tests, and a fixture that writes
// a program of pairs into VU1's (or VU0's) micro memory.

#include "support/VuEncoder.h"
#include "support/VuTestUnit.h"

#include "vu/VuInstruction.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace SvuTest
{
	using VuEnc::Lower;
	using VuEnc::LowerExt;
	using VuEnc::LowerFields;
	using VuEnc::Upper;
	using VuEnc::UpperExt;

	constexpr uint32_t Nop = VuTest::UpperNop;
	constexpr uint32_t Nothing = VuTest::LowerNothing;
	constexpr uint32_t Ebit = VuField::EBit;
	constexpr uint32_t Ibit = VuField::IBit;

	// Operands come in assembly order, but Upper takes ft before fs and fd last: Add(0, 1, 2) is
	// Upper(40, 0xF, 2, 1, 0).
	constexpr uint32_t Add(uint32_t fd, uint32_t fs, uint32_t ft, uint32_t dest = 0xF) { return Upper(40, dest, ft, fs, fd); }
	constexpr uint32_t Max(uint32_t fd, uint32_t fs, uint32_t ft) { return Upper(43, 0xF, ft, fs, fd); }
	constexpr uint32_t Ilw(uint32_t it, uint32_t is) { return LowerFields(4, 0x8, it, is, 0); }
	constexpr uint32_t Iaddiu(uint32_t it, uint32_t is, uint32_t imm) { return LowerFields(8, 0, it, is, imm); }
	constexpr uint32_t Ibne(uint32_t it, uint32_t is, uint32_t imm) { return LowerFields(41, 0, it, is, imm); }
	constexpr uint32_t Ibeq(uint32_t it, uint32_t is, uint32_t imm) { return LowerFields(40, 0, it, is, imm); }
	constexpr uint32_t B(uint32_t imm) { return LowerFields(32, 0, 0, 0, imm); }
	constexpr uint32_t Bal(uint32_t it, uint32_t imm) { return LowerFields(33, 0, it, 0, imm); }
	constexpr uint32_t Jalr(uint32_t it, uint32_t is) { return LowerFields(37, 0, it, is, 0); }
	constexpr uint32_t Ibgtz(uint32_t is, uint32_t imm) { return LowerFields(45, 0, 0, is, imm); }
	constexpr uint32_t Jr(uint32_t is) { return LowerFields(36, 0, 0, is, 0); }
	constexpr uint32_t Div(uint32_t fs, uint32_t ft) { return LowerExt(60, 14, 0, ft, fs); }
	constexpr uint32_t WaitQ() { return LowerExt(63, 14, 0, 0, 0); }
	constexpr uint32_t Esadd(uint32_t fs) { return LowerExt(60, 28, 0xF, 0, fs); }
	constexpr uint32_t Move(uint32_t ft, uint32_t fs) { return LowerExt(60, 12, 0xF, ft, fs); }
	constexpr uint32_t Fmand(uint32_t it, uint32_t is) { return LowerFields(26, 0, it, is, 0); }
	// Bit 11 of the immediate goes apart from the low eleven, to bit 21 of the word: 0x801 gives
	// 0x001 in the immediate field and 0x200000 above it.
	constexpr uint32_t Fsand(uint32_t it, uint32_t imm12) { return LowerFields(22, 0, it, 0, imm12 & 0x7FF) | (imm12 & 0x800) << 10; }

	using Pairs = std::vector<std::pair<uint32_t, uint32_t>>; // upper, lower

	// Clears the VU machine and fills both micro memories with NOP pairs.
	inline void FreshMachine()
	{
		VuTest::ResetMachine();
		for (unsigned unit = 0; unit < 2; ++unit)
		{
			VuTest::Program fill(unit);
			while (fill.Next() < (unit ? Vu1MemorySize : Vu0MemorySize))
				fill.Pair(Nop, Nothing);
		}
	}

	// Writes the pairs from `start` on.
	inline void WriteProgram(unsigned unit, const Pairs& pairs, uint32_t start = 0)
	{
		// Pairs not covered by the list keep their old contents, and no E bit is added, so the
		// caller must supply one.
		VuTest::Program program(unit, start);
		for (const auto& p : pairs)
			program.Pair(p.first, p.second);
	}
} // namespace SvuTest
