#pragma once

// Random lower words for the VU differential soak, beside the FMAC words of
// VuRandomUpper and within its register plan: lower results go to VF28-VF31
// (or VF0), which no upper op reads; MOVE and MR32 write the upper results'
// VF16-VF27. VI1-VI14 are free; VI15 holds the program's end. The operands
// of the FDIV and EFU ops sit in registers no op writes, with values whose
// quotients and roots are exact: VF13 (powers of two), VF14 (powers of four,
// one negative) and VF15 (x = y = 0, z and w powers of four). The forms the
// documented divergences name are left out (the program writer keeps some
// pairs apart as well).

#include "vu/VUmicro.h"

#include "support/VuEncoder.h"
#include "support/VuRandomUpper.h"

#include <cstdint>
#include <cstring>

namespace KvTest
{
	class VuRandomLower
	{
	public:
		VuRandomLower(VuRandomUpper& random, unsigned unit)
			: m_r(random)
			, m_unit(unit & 1)
		{
		}

		// The operand registers of the FDIV and EFU ops, VI1-VI14, R and
		// data memory (patterns of exact values).
		void FillRegisters(VuRegisters& vu, uint32_t dataBytes)
		{
			for (int lane = 0; lane < 4; ++lane)
			{
				vu.VF[13].UL[lane] = powerOfTwo(int(m_r.Below(5)) - 2, m_r.Below(2) != 0);
				vu.VF[14].UL[lane] = powerOfTwo(2 * (int(m_r.Below(3)) - 1), lane == 3);
			}
			vu.VF[15].UL[0] = vu.VF[15].UL[1] = 0;
			vu.VF[15].UL[2] = powerOfTwo(2 * (int(m_r.Below(3)) - 1), false);
			vu.VF[15].UL[3] = powerOfTwo(2 * (int(m_r.Below(3)) - 1), false);
			for (int r = 1; r < 15; ++r)
				vu.VI[r].UL = m_r.Below(0x10000);
			vu.VI[REG_R].UL = 0x3F800000 | m_r.Below(0x800000);
			uint32_t* data = reinterpret_cast<uint32_t*>(vu.dataMemory);
			for (uint32_t i = 0; i < dataBytes / 4; ++i)
				data[i] = m_r.Below(4) ? m_r.Value() : m_r.Below(0x10000);
		}

		// Forward conditional branches are made by the program writer; this
		// is every other lower op.
		uint32_t Word()
		{
			using namespace VuEnc;
			const uint32_t dest = m_r.Dest();
			switch (m_r.Below(14))
			{
				case 0: return loadStore();
				case 1: return loadStore();
				case 2: return viLoadStore();
				case 3: return integer();
				case 4: return integer();
				case 5: // MOVE, MR32
					return LowerExt(60 + m_r.Below(2), 12, dest, m_r.Result(), m_r.AnyReg());
				case 6: // MFIR, MTIR
					return vfViMove(dest);
				case 7: return randomOp(dest);
				case 8: return statusOrMacOp();
				case 9: return clipOp();
				case 10: return fdiv();
				case 11: return m_unit ? efu() : fdiv();
				case 12: // WAITQ, WAITP, XITOP; MFP on VU1
					switch (m_r.Below(4))
					{
						case 0: return LowerExt(63, 14, 0, 0, 0);
						case 1: return LowerExt(63, 30, 0, 0, 0);
						case 2: return LowerExt(61, 26, 0, writtenVi(), 0);
						default: return m_unit ? LowerExt(60, 25, dest, lowerResult(), 0) : LowerExt(63, 14, 0, 0, 0);
					}
				default: // XTOP on VU1
					return m_unit ? LowerExt(60, 26, 0, writtenVi(), 0) : integer();
			}
		}

		// Only the loads, stores and VF/VI moves of Word().
		uint32_t MemoryOrMove()
		{
			using namespace VuEnc;
			const uint32_t dest = m_r.Dest();
			switch (m_r.Below(5))
			{
				case 0: return loadStore();
				case 1: return loadStore();
				case 2: return viLoadStore();
				case 3: return LowerExt(60 + m_r.Below(2), 12, dest, m_r.Result(), m_r.AnyReg());
				default: return vfViMove(dest);
			}
		}

		// Only the R ops of Word().
		uint32_t RandomNumber() { return randomOp(m_r.Dest()); }

		// Only the flag-register ops of Word().
		uint32_t FlagOp() { return m_r.Below(2) ? statusOrMacOp() : clipOp(); }

	private:
		static uint32_t powerOfTwo(int e, bool negative)
		{
			float f = 1.0f;
			for (int i = 0; i < e; ++i)
				f *= 2;
			for (int i = 0; i > e; --i)
				f /= 2;
			uint32_t v;
			std::memcpy(&v, &f, 4);
			return v | (negative ? 0x80000000u : 0);
		}

		uint32_t vi() { return m_r.Below(16); }
		uint32_t writtenVi() { return m_r.Below(8) == 0 ? 0 : 1 + m_r.Below(14); }
		uint32_t anyVf() { return m_r.Below(32); }
		uint32_t lowerResult() { return 28 + m_r.Below(4); }
		uint32_t imm11() { return m_r.Below(0x800); }

		// A base register for an offset form: VI0 only with offsets that stay
		// below bit 10 on VU0.
		uint32_t offsetBase(uint32_t& offset)
		{
			const uint32_t base = vi();
			if (base == 0 && m_unit == 0)
				offset &= 0x3FF;
			return base;
		}

		uint32_t loadStore()
		{
			using namespace VuEnc;
			const uint32_t dest = m_r.Dest();
			uint32_t offset = imm11();
			switch (m_r.Below(6))
			{
				case 0: // LQ
				{
					const uint32_t base = offsetBase(offset);
					return LowerFields(0x00, dest, m_r.Below(6) ? lowerResult() : 0, base, offset);
				}
				case 1: // SQ
				{
					const uint32_t base = offsetBase(offset);
					return LowerFields(0x01, dest, base, anyVf(), offset);
				}
				case 2: return LowerExt(60, 13, dest, m_r.Below(6) ? lowerResult() : 0, writtenVi()); // LQI
				case 3: return LowerExt(61, 13, dest, writtenVi(), anyVf());                          // SQI
				case 4: return LowerExt(62, 13, dest, lowerResult(), 1 + m_r.Below(14));              // LQD
				default: return LowerExt(63, 13, dest, 1 + m_r.Below(14), anyVf());                   // SQD
			}
		}

		// ISW, ISWR. ILW and ILWR are left out: the engines time the VI
		// load's latency differently (a listed divergence).
		uint32_t viLoadStore()
		{
			using namespace VuEnc;
			uint32_t offset = imm11();
			if (m_r.Below(2))
			{
				const uint32_t base = offsetBase(offset);
				return LowerFields(0x05, m_r.Dest(), vi(), base, offset);
			}
			return LowerExt(63, 15, m_r.Dest(), vi(), vi());
		}

		uint32_t vfViMove(uint32_t dest)
		{
			using namespace VuEnc;
			return m_r.Below(2) ? LowerExt(61, 15, dest, lowerResult(), vi()) : LowerExt(60, 15, m_r.Below(4), writtenVi(), anyVf());
		}

		uint32_t integer()
		{
			using namespace VuEnc;
			const uint32_t t = writtenVi(), s = vi(), d = writtenVi();
			const uint32_t imm15 = m_r.Below(0x8000);
			switch (m_r.Below(7))
			{
				case 0: return LowerSpecial(48, vi(), s, d);
				case 1: return LowerSpecial(49, vi(), s, d);
				case 2: return LowerSpecial(50, t, s, m_r.Below(32));
				case 3: return LowerSpecial(52, vi(), s, d);
				case 4: return LowerSpecial(53, vi(), s, d);
				case 5: return Lower(8, (imm15 >> 11) << 21 | t << 16 | s << 11 | (imm15 & 0x7FF));
				default: return Lower(9, (imm15 >> 11) << 21 | t << 16 | s << 11 | (imm15 & 0x7FF));
			}
		}

		uint32_t randomOp(uint32_t dest)
		{
			using namespace VuEnc;
			switch (m_r.Below(4))
			{
				// RINIT, RXOR read registers no op writes (the engines stall
				// them differently on a pending write).
				case 0: return LowerExt(62, 16, m_r.Below(4), 0, m_r.Below(16));
				case 1: return LowerExt(63, 16, m_r.Below(4), 0, m_r.Below(16));
				case 2: return LowerExt(60, 16, dest, lowerResult(), 0);                     // RNEXT
				default: return LowerExt(61, 16, dest, m_r.Below(6) ? lowerResult() : 0, 0); // RGET
			}
		}

		// Status reads see only Z and S (the other bits are documented
		// divergences); FSOR sets all of them. FSSET writes sticky bits.
		uint32_t statusOrMacOp()
		{
			using namespace VuEnc;
			auto imm12 = [](uint32_t op, uint32_t it, uint32_t imm) { return Lower(op, (imm & 0x800) << 10 | it << 16 | (imm & 0x7FF)); };
			switch (m_r.Below(6))
			{
				case 0: return imm12(0x16, writtenVi(), m_r.Below(4));         // FSAND
				case 1: return imm12(0x17, writtenVi(), m_r.Below(4) | 0xFFC); // FSOR
				case 2: return imm12(0x15, 0, m_r.Below(0x1000));              // FSSET
				case 3: return Lower(0x1A, writtenVi() << 16 | vi() << 11);    // FMAND
				case 4: return Lower(0x1B, writtenVi() << 16 | vi() << 11);    // FMOR
				default: return Lower(0x18, writtenVi() << 16 | vi() << 11);   // FMEQ
			}
		}

		uint32_t clipOp()
		{
			using namespace VuEnc;
			static const uint32_t ops[] = {0x10, 0x11, 0x12, 0x13};
			if (m_r.Below(5) == 0)
				return Lower(0x1C, writtenVi() << 16); // FCGET
			return Lower(ops[m_r.Below(4)], m_r.Below(0x1000000));
		}

		// DIV x / VF13, SQRT of VF14, RSQRT x / sqrt(VF14).
		uint32_t fdiv()
		{
			using namespace VuEnc;
			const uint32_t fsf = m_r.Below(4), ftf = m_r.Below(4);
			const uint32_t fields = ftf << 2 | fsf;
			switch (m_r.Below(3))
			{
				case 0: return LowerExt(60, 14, fields, 13, 1 + m_r.Below(15));
				case 1: return LowerExt(61, 14, fields, 14, 0);
				default: return LowerExt(62, 14, fields, 14, 1 + m_r.Below(15));
			}
		}

		// The EFU ops whose results are exact for VF15.
		uint32_t efu()
		{
			using namespace VuEnc;
			static const uint32_t maskOps[][2] = {{60, 28}, {61, 28}, {62, 28}, {63, 28}, {62, 29}}; // ESADD ERSADD ELENG ERLENG ESUM
			static const uint32_t laneOps[][2] = {{60, 30}, {61, 30}, {62, 30}};                     // ESQRT ERSQRT ERCPR
			if (m_r.Below(2))
			{
				const auto& op = maskOps[m_r.Below(5)];
				return LowerExt(op[0], op[1], 15, 0, 15);
			}
			const auto& op = laneOps[m_r.Below(3)];
			return LowerExt(op[0], op[1], 2 + m_r.Below(2), 0, 15);
		}

		VuRandomUpper& m_r;
		unsigned m_unit;
	};
} // namespace KvTest
