// Parallel (MMI) multiplies, multiply-adds, divides and the moves between
// HI/LO and the general registers. HI and LO are four words each here:
// words 0-1 belong to pipeline 0, words 2-3 to pipeline 1 (HI1, LO1).

#include "ee/R5900Fields.h"
#include "ee/R5900OpcodeTables.h"

#include <algorithm>
#include <cstdint>

using namespace EeField;

namespace
{
	void writeRd(const EeReg128& value)
	{
		if (Rd() != 0)
			cpuRegs.GPR[Rd()] = value;
	}

	int32_t clampToWord(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }
	int16_t clampToHalf(int32_t v) { return int16_t(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)); }

	// ---- Word multiplies: lanes 0 and 1 use the even words 0 and 2 ---------------------

	enum class WordMul
	{
		Signed,
		Unsigned,
		AddSigned,
		AddUnsigned,
		SubSigned,
	};

	void multiplyWords(WordMul kind)
	{
		const EeReg128 s = RsReg(), t = RtReg();
		EeReg128 d = {};
		for (unsigned i = 0; i < 2; ++i)
		{
			const unsigned w = 2 * i;
			const uint64_t sp = uint64_t(int64_t(s.SL[w]) * int64_t(t.SL[w]));
			const uint64_t up = uint64_t(s.UL[w]) * uint64_t(t.UL[w]);
			// HI:LO of this lane, LO taken without sign.
			const uint64_t acc = (uint64_t(cpuRegs.HI.UL[w]) << 32) | cpuRegs.LO.UL[w];
			uint64_t p = 0;
			switch (kind)
			{
				case WordMul::Signed: p = sp; break;
				case WordMul::Unsigned: p = up; break;
				case WordMul::AddSigned: p = acc + sp; break;
				case WordMul::AddUnsigned: p = acc + up; break;
				case WordMul::SubSigned: p = acc - sp; break;
			}
			cpuRegs.LO.UD[i] = Sext32(uint32_t(p));
			cpuRegs.HI.UD[i] = Sext32(uint32_t(p >> 32));
			d.UD[i] = p;
		}
		writeRd(d);
	}

	// ---- Halfword multiplies ----------------------------------------------------------

	// Where product j of a halfword multiply lands: LO for pairs 0, 2, HI for
	// pairs 1, 3; words 0-1 for the low four products, 2-3 for the high four.
	uint32_t& productWord(unsigned j)
	{
		EeReg128& target = ((j >> 1) & 1) ? cpuRegs.HI : cpuRegs.LO;
		return target.UL[(j & 1) + (j >= 4 ? 2 : 0)];
	}

	void halfProducts(uint32_t (&p)[8])
	{
		const EeReg128 s = RsReg(), t = RtReg();
		for (unsigned j = 0; j < 8; ++j)
			p[j] = uint32_t(int32_t(s.SS[j]) * int32_t(t.SS[j]));
	}

	// rd words = LO.w0, HI.w0, LO.w2, HI.w2.
	void writeRdFromHiLoEvenWords()
	{
		EeReg128 d;
		d.UL[0] = cpuRegs.LO.UL[0];
		d.UL[1] = cpuRegs.HI.UL[0];
		d.UL[2] = cpuRegs.LO.UL[2];
		d.UL[3] = cpuRegs.HI.UL[2];
		writeRd(d);
	}

	enum class HalfMul
	{
		Set,
		Add,
		Sub,
	};

	void multiplyHalves(HalfMul kind)
	{
		uint32_t p[8];
		halfProducts(p);
		for (unsigned j = 0; j < 8; ++j)
		{
			uint32_t& w = productWord(j);
			switch (kind)
			{
				case HalfMul::Set: w = p[j]; break;
				case HalfMul::Add: w += p[j]; break;
				case HalfMul::Sub: w -= p[j]; break;
			}
		}
		writeRdFromHiLoEvenWords();
	}

	// Pair k of products (2k, 2k+1) goes to the words of products 2k and 2k+1:
	// the even word gets the pair's sum or difference, the odd word the odd
	// product (or its complement for the subtracting form).
	void multiplyHorizontal(bool subtract)
	{
		uint32_t p[8];
		halfProducts(p);
		for (unsigned k = 0; k < 4; ++k)
		{
			const uint32_t even = p[2 * k], odd = p[2 * k + 1];
			productWord(2 * k) = subtract ? odd - even : odd + even;
			productWord(2 * k + 1) = subtract ? ~odd : odd;
		}
		writeRdFromHiLoEvenWords();
	}

	// ---- Divides ----------------------------------------------------------------------

	struct Division
	{
		uint32_t quotient, remainder;
	};

	Division divideSigned(int32_t n, int32_t d)
	{
		if (n == INT32_MIN && d == -1)
			return {0x80000000u, 0};
		if (d == 0)
			return {n < 0 ? 1u : 0xFFFFFFFFu, uint32_t(n)};
		return {uint32_t(n / d), uint32_t(n % d)};
	}

	Division divideUnsigned(uint32_t n, uint32_t d)
	{
		if (d == 0)
			return {0xFFFFFFFFu, n};
		return {n / d, n % d};
	}

	template <typename Divide>
	void divideWordLanes(Divide divide)
	{
		const EeReg128 s = RsReg(), t = RtReg();
		for (unsigned i = 0; i < 2; ++i)
		{
			const Division r = divide(s, t, 2 * i);
			cpuRegs.LO.UD[i] = Sext32(r.quotient);
			cpuRegs.HI.UD[i] = Sext32(r.remainder);
		}
	}
} // namespace

namespace EeInterp
{
	// ---- HI/LO moves ------------------------------------------------------------------

	void PMFHI() { writeRd(cpuRegs.HI); }
	void PMFLO() { writeRd(cpuRegs.LO); }
	void PMTHI() { cpuRegs.HI = RsReg(); }
	void PMTLO() { cpuRegs.LO = RsReg(); }

	void PMTHL()
	{
		if (Sa() != 0)
			return;
		const EeReg128 s = RsReg();
		cpuRegs.LO.UL[0] = s.UL[0];
		cpuRegs.HI.UL[0] = s.UL[1];
		cpuRegs.LO.UL[2] = s.UL[2];
		cpuRegs.HI.UL[2] = s.UL[3];
	}

	void PMFHL()
	{
		const EeReg128& hi = cpuRegs.HI;
		const EeReg128& lo = cpuRegs.LO;
		EeReg128 d;
		switch (Sa())
		{
			case 0: // lw
				d.UL[0] = lo.UL[0];
				d.UL[1] = hi.UL[0];
				d.UL[2] = lo.UL[2];
				d.UL[3] = hi.UL[2];
				break;
			case 1: // uw
				d.UL[0] = lo.UL[1];
				d.UL[1] = hi.UL[1];
				d.UL[2] = lo.UL[3];
				d.UL[3] = hi.UL[3];
				break;
			case 2: // slw: HI:LO of each pipeline, saturated to a word
				for (unsigned i = 0; i < 2; ++i)
				{
					const int64_t v = int64_t((uint64_t(hi.UL[2 * i]) << 32) | lo.UL[2 * i]);
					d.SD[i] = clampToWord(v);
				}
				break;
			case 3: // lh
			{
				const uint16_t order[8] = {lo.US[0], lo.US[2], hi.US[0], hi.US[2], lo.US[4], lo.US[6], hi.US[4], hi.US[6]};
				std::copy(order, order + 8, d.US);
				break;
			}
			case 4: // sh
			{
				const int32_t order[8] = {lo.SL[0], lo.SL[1], hi.SL[0], hi.SL[1], lo.SL[2], lo.SL[3], hi.SL[2], hi.SL[3]};
				for (unsigned j = 0; j < 8; ++j)
					d.SS[j] = clampToHalf(order[j]);
				break;
			}
			default:
				return;
		}
		writeRd(d);
	}

	// ---- Multiplies -------------------------------------------------------------------

	void PMULTW() { multiplyWords(WordMul::Signed); }
	void PMULTUW() { multiplyWords(WordMul::Unsigned); }
	void PMADDW() { multiplyWords(WordMul::AddSigned); }
	void PMADDUW() { multiplyWords(WordMul::AddUnsigned); }
	void PMSUBW() { multiplyWords(WordMul::SubSigned); }

	void PMULTH() { multiplyHalves(HalfMul::Set); }
	void PMADDH() { multiplyHalves(HalfMul::Add); }
	void PMSUBH() { multiplyHalves(HalfMul::Sub); }
	void PHMADH() { multiplyHorizontal(false); }
	void PHMSBH() { multiplyHorizontal(true); }

	// ---- Divides ----------------------------------------------------------------------

	void PDIVW()
	{
		divideWordLanes([](const EeReg128& s, const EeReg128& t, unsigned w) { return divideSigned(s.SL[w], t.SL[w]); });
	}

	void PDIVUW()
	{
		divideWordLanes([](const EeReg128& s, const EeReg128& t, unsigned w) { return divideUnsigned(s.UL[w], t.UL[w]); });
	}

	// Four words of rs by the signed halfword rt.h0; plain words, no extension.
	void PDIVBW()
	{
		const EeReg128 s = RsReg();
		const int32_t divisor = RtReg().SS[0];
		for (unsigned j = 0; j < 4; ++j)
		{
			const Division r = divideSigned(s.SL[j], divisor);
			cpuRegs.LO.UL[j] = r.quotient;
			cpuRegs.HI.UL[j] = r.remainder;
		}
	}
} // namespace EeInterp
