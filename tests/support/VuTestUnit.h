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
