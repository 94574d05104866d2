#pragma once

// Random upper (FMAC) words and register values for the VU differential
// runs. Values are small integers times small powers of two, so that every
// sum, product and multiply-add is exact in single precision: the engines
// then agree bit for bit whatever their rounding. VF1-VF15 are the sources
// of the multiplying ops and of ITOF; results go to VF16-VF27 (or VF0), which
// only the non-multiplying ops read back, and conversions to VF28-VF31.

#include "vu/VUmicro.h"

#include "support/VuEncoder.h"

#include <cstdint>
#include <cstring>
#include <random>

namespace KvTest
{
	class VuRandomUpper
	{
	public:
		explicit VuRandomUpper(uint32_t seed)
			: m_random(seed)
		{
		}

		uint32_t Below(uint32_t n) { return uint32_t(m_random() % n); }

		// k * 2^e with |k| < 16 and e in -2..2 (a zero now and then).
		uint32_t Value()
		{
			const int k = int(Below(31)) - 15;
			const int e = int(Below(5)) - 2;
			float f = float(k);
			for (int i = 0; i < e; ++i)
				f *= 2;
			for (int i = 0; i > e; --i)
				f /= 2;
			uint32_t bits;
			std::memcpy(&bits, &f, 4);
			return bits;
		}

		// The registers the programs start from.
		void FillRegisters(VuRegisters& vu)
		{
			for (int r = 1; r < 32; ++r)
				for (int lane = 0; lane < 4; ++lane)
					vu.VF[r].UL[lane] = Value();
			for (int lane = 0; lane < 4; ++lane)
				vu.ACC.UL[lane] = Value();
			vu.VF[0].UL[0] = vu.VF[0].UL[1] = vu.VF[0].UL[2] = 0;
			vu.VF[0].UL[3] = 0x3F800000;
			vu.VI[REG_I].UL = Value();
			vu.VI[REG_Q].UL = Value();
		}

		uint32_t Dest()
		{
			// One lane now and then, in every position.
			static const uint32_t masks[] = {15, 8, 4, 2, 1, 14, 12, 3, 5, 10, 7, 9, 15, 15};
			return masks[Below(sizeof(masks) / sizeof(masks[0]))];
		}
		uint32_t Source() { return Below(16); }
		uint32_t AnyReg() { return Below(28); }
		uint32_t Result() { return Below(8) == 0 ? 0 : 16 + Below(12); }
		// ITOF of a float pattern gives values near 2^30: nothing adds them.
		uint32_t ConversionResult() { return Below(8) == 0 ? 0 : 28 + Below(4); }

		// One upper word of any FMAC form.
		uint32_t Word()
		{
			using namespace VuEnc;
			const uint32_t dest = Dest();
			switch (Below(12))
			{
				case 0: // ADD/SUB/MAX/MINI by broadcast: also of earlier results
				{
					static const uint32_t bases[] = {0, 4, 16, 20};
					return NoMinusZeroBesideVf00(Upper(bases[Below(4)] + Below(4), dest, AnyReg(), AnyReg(), Result()));
				}
				case 1: // MADD, MSUB, MUL by broadcast
				{
					static const uint32_t bases[] = {8, 12, 24};
					return Upper(bases[Below(3)] + Below(4), dest, Source(), Source(), Result());
				}
				case 2: // the I and Q forms
					return Upper(28 + Below(12), dest, 0, Source(), Result());
				case 3: // full ADD, MAX, SUB, MINI
				{
					static const uint32_t ops[] = {40, 43, 44, 47};
					return Upper(ops[Below(4)], dest, AnyReg(), AnyReg(), Result());
				}
				case 4: // full MADD, MUL, MSUB
				{
					static const uint32_t ops[] = {41, 42, 45};
					return Upper(ops[Below(3)], dest, Source(), Source(), Result());
				}
				case 5:
					return Upper(46, 14, Source(), Source(), Result()); // OPMSUB
				case 6:                                                 // ADDA, SUBA, MADDA, MSUBA, MULA by broadcast
				{
					static const uint32_t entries[] = {0, 1, 2, 3, 6};
					return UpperExt(60 + Below(4), entries[Below(5)], dest, Source(), Source());
				}
				case 7: // the accumulator I and Q forms
					return UpperExt(60 + Below(4), 8 + Below(2), dest, 0, Source());
				case 8: // MULAq, MULAi; ADDA, MADDA, MULA; SUBA, MSUBA
				{
					static const uint32_t pick[][2] = {{60, 7}, {62, 7}, {60, 10}, {61, 10}, {62, 10}, {60, 11}, {61, 11}};
					const auto& p = pick[Below(7)];
					return UpperExt(p[0], p[1], dest, Source(), Source());
				}
				case 9: // OPMULA, CLIP
					return Below(2) ? UpperExt(62, 11, 14, Source(), Source()) : UpperExt(63, 7, 14, AnyReg(), AnyReg());
				case 10: // ITOF0/4/12/15 (of source patterns, which convert exactly), ABS
					return Below(5) ? UpperExt(60 + Below(4), 4, dest, ConversionResult(), Source())
									: UpperExt(61, 7, dest, ConversionResult(), AnyReg());
				default: // FTOI0/4/12/15
					return UpperExt(60 + Below(4), 5, dest, ConversionResult(), AnyReg());
			}
		}

		// Word(), redrawn while SuperVU's result may differ from the
		// interpreter's by the sign of a zero (the documented divergence
		// "SuperVU's MSUB in place and VF00 multiply shortcuts").
		uint32_t SuperVuWord()
		{
			uint32_t word;
			do
				word = Word();
			while (SuperVuSignedZeroForm(word));
			return word;
		}

		// MUL, MADD and their ACC forms by VF00's x, y or z; MADDi, MADDq and
		// their ACC forms of VF00; MSUB into a VF register under mask 15.
		static bool SuperVuSignedZeroForm(uint32_t word)
		{
			const uint32_t op = word & 63, sub = (word >> 6) & 31, mask = (word >> 21) & 15;
			const uint32_t fs = (word >> 11) & 31, ft = (word >> 16) & 31, fd = (word >> 6) & 31;
			const bool byVf00Xyz = ft == 0 && (word & 3) != 3;
			if (op < 48)
			{
				const bool broadcastMulOrMadd = (op >= 8 && op < 12) || (op >= 24 && op < 28);
				const bool msub = (op >= 12 && op < 16) || op == 37 || op == 39 || op == 45;
				return (broadcastMulOrMadd && byVf00Xyz) || ((op == 33 || op == 35) && fs == 0) ||
					(msub && mask == 15 && fd != 0);
			}
			if (op < 60)
				return false;
			const bool maddaByCell = sub == 8 && (op == 61 || op == 63);
			return ((sub == 2 || sub == 6) && byVf00Xyz) || (maddaByCell && fs == 0);
		}

		// One 16-bit VI arithmetic lower word (IADD, ISUB, IADDI, IAND, IOR,
		// IADDIU, ISUBIU) on any registers, VI0 included.
		uint32_t IntegerLower()
		{
			using namespace VuEnc;
			const uint32_t t = Below(16), s = Below(16), d = Below(16), imm15 = Below(0x8000);
			switch (Below(7))
			{
				case 0: return LowerSpecial(48, t, s, d);
				case 1: return LowerSpecial(49, t, s, d);
				case 2: return LowerSpecial(50, t, s, Below(32));
				case 3: return LowerSpecial(52, t, s, d);
				case 4: return LowerSpecial(53, t, s, d);
				case 5: return Lower(8, (imm15 >> 11) << 21 | t << 16 | s << 11 | (imm15 & 0x7FF));
				default: return Lower(9, (imm15 >> 11) << 21 | t << 16 | s << 11 | (imm15 & 0x7FF));
			}
		}

	private:
		// SuperVU's ADDx..ADDw with VF00 as one operand drop the add of 0.0 and
		// keep a -0.0 (a listed divergence): the other operand is then a source
		// register, which holds none.
		static uint32_t NoMinusZeroBesideVf00(uint32_t word)
		{
			const uint32_t ft = (word >> 16) & 31, fs = (word >> 11) & 31;
			if ((word & 63) >= 4)
				return word;
			if (ft == 0)
				return (word & ~(31u << 11)) | (fs % 16) << 11;
			if (fs == 0)
				return (word & ~(31u << 16)) | (ft % 16) << 16;
			return word;
		}

		std::mt19937 m_random;
	};
} // namespace KvTest
