#pragma once

// Runs single VU instructions through a unit's own dispatch tables, under a
// hostile host MXCSR (flush to zero, denormals as zero, round toward zero)
// that must come back unchanged.

#include "vu/VUmicro.h"
#include "vu/VuTables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <xmmintrin.h>

namespace VuTest
{
	constexpr unsigned HostileMxcsr = 0x1f80 | 0x8000 | 0x0040 | 0x6000;

	template <typename Run>
	void UnderHostileMxcsr(Run run)
	{
		const unsigned saved = _mm_getcsr();
		_mm_setcsr(HostileMxcsr);
		run();
		const unsigned after = _mm_getcsr();
		_mm_setcsr(saved);
		EXPECT_EQ(after & ~0x3fu, HostileMxcsr) << "host MXCSR restored";
	}

	inline void RunUpper(unsigned unit, uint32_t word)
	{
		vuUnitRegs(unit).code = word;
		UnderHostileMxcsr([&] { VuUpperTable[unit][word & 63](); });
	}

	inline void RunLower(unsigned unit, uint32_t word)
	{
		vuUnitRegs(unit).code = word;
		UnderHostileMxcsr([&] { VuLowerTable[unit][word >> 25](); });
	}

	inline void SetVec(VuReg128& r, uint32_t x, uint32_t y, uint32_t z, uint32_t w)
	{
		r.UL[0] = x;
		r.UL[1] = y;
		r.UL[2] = z;
		r.UL[3] = w;
	}

	inline uint32_t Bits(float f)
	{
		uint32_t b;
		std::memcpy(&b, &f, 4);
		return b;
	}

	inline float Float(uint32_t b)
	{
		float f;
		std::memcpy(&f, &b, 4);
		return f;
	}

	// Both units' registers cleared to a known state, VF0 as after a reset.
	inline void ClearUnits()
	{
		for (unsigned unit = 0; unit < 2; ++unit)
		{
			VuRegisters& vu = vuUnitRegs(unit);
			std::memset(vu.VF, 0, sizeof(vu.VF));
			std::memset(vu.VI, 0, sizeof(vu.VI));
			std::memset(&vu.ACC, 0, sizeof(vu.ACC));
			vu.VF[0].UL[3] = 0x3f800000;
			vu.macAccum = vu.statusAccum = vu.clipAccum = 0;
			vu.pendingQ.UL = vu.pendingP.UL = 0;
		}
	}
} // namespace VuTest

#include "hw/Hw.h"
#include "vif/Vif.h"

namespace VuTest
{
	// The VU memory reserve of the test process, reserved once.
	inline VuMemoryReserve& Memory()
	{
		static VuMemoryReserve reserve;
		static bool reserved = false;
		if (!reserved)
		{
			reserve.Reserve();
			reserved = true;
		}
		return reserve;
	}

	// Every execution field after the registers cleared (cycles, countdowns,
	// pipelines); the memory pointers kept.
	inline void ClearExecutionState(VuRegisters& vu)
	{
		uint8_t* data = vu.dataMemory;
		uint8_t* micro = vu.microMemory;
		const size_t from = offsetof(VuRegisters, cycleCount);
		std::memset(reinterpret_cast<uint8_t*>(&vu) + from, 0, sizeof(VuRegisters) - from);
		vu.dataMemory = data;
		vu.microMemory = micro;
	}

	// Memories and registers zero, every execution field of both units
	// cleared, VPU-STAT, FBRST and the VIF STAT words clear.
	inline void ResetMachine()
	{
		Memory().Reset();
		for (unsigned unit = 0; unit < 2; ++unit)
		{
			VuRegisters& vu = vuUnitRegs(unit);
			ClearExecutionState(vu);
			vu.pendingQ.UL = vu.pendingP.UL = 0;
		}
		vif0Regs.stat = vif1Regs.stat = 0;
		eeHwReg32(0x1000F000) = 0; // INTC_STAT
	}

	// Writes pairs one after another into a unit's micro memory.
	class Program
	{
		uint8_t* m_micro;
		uint32_t m_at;

	public:
		explicit Program(unsigned unit, uint32_t start = 0)
			: m_micro(vuUnitRegs(unit).microMemory)
			, m_at(start)
		{
		}
		Program& Pair(uint32_t upper, uint32_t lower)
		{
			std::memcpy(m_micro + m_at, &lower, 4);
			std::memcpy(m_micro + m_at + 4, &upper, 4);
			m_at += 8;
			return *this;
		}
		uint32_t Next() const { return m_at; }
	};

	constexpr uint32_t UpperNop = 0x000002ff;
	constexpr uint32_t LowerNothing = 0x04000000; // an empty lower entry: no pipeline activity

	// Fills a unit's whole micro memory with pairs of `upper` and no E bit: a
	// program that runs until its cycle budget is used up.
	inline void WriteProgramWithoutEnd(unsigned unit, uint32_t upper = UpperNop)
	{
		const uint32_t size = unit ? Vu1MemorySize : Vu0MemorySize;
		Program program(unit);
		while (program.Next() < size)
			program.Pair(upper, LowerNothing);
	}

	// From pair 0 of VU1: `outer` loops over 32767 inner ones of 16 pairs
	// (about 524,000 cycles each), then ISW.x of the loop count to data word 0
	// and the E bit.
	inline void WriteLongVu1Loop(uint32_t outer)
	{
		constexpr uint32_t Nop = 0x8000033C;
		Program p(1);
		p.Pair(UpperNop, 0x10010000 | outer); // IADDIU vi1, vi0, outer
		p.Pair(UpperNop, 0x11E207FF);         // outer: IADDIU vi2, vi0, 0x7FFF
		p.Pair(UpperNop, 0x800217F2);         // inner: IADDI vi2, vi2, -1
		for (int i = 0; i < 13; ++i)
			p.Pair(UpperNop, Nop);
		p.Pair(UpperNop, 0x520207F1); // IBNE vi2, vi0, inner
		p.Pair(UpperNop, Nop);
		p.Pair(UpperNop, 0x80031872); // IADDI vi3, vi3, 1
		p.Pair(UpperNop, 0x80010FF2); // IADDI vi1, vi1, -1
		p.Pair(UpperNop, Nop);
		p.Pair(UpperNop, 0x520107EB); // IBNE vi1, vi0, outer
		p.Pair(UpperNop, Nop);
		p.Pair(UpperNop, 0x0B030000);       // ISW.x vi3, 0(vi0)
		p.Pair(UpperNop | 0x40000000, Nop); // E bit
		p.Pair(UpperNop, Nop);
	}
} // namespace VuTest
