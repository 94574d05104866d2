// SuperVU's lane clamp and merge sequences.

#include "x86/supervu/SuperVuClamp.h"

#include "x86/FloatClampBounds.h"
#include "x86/supervu/SuperVuEmitHelpers.h"

#include "settings/Config.h"
#include "vu/VUmicro.h"

#include "x86emitter/CpuDetect.h"
#include "x86emitter/IntegerForms.h"
#include "x86emitter/Jumps.h"
#include "x86emitter/SimdForms.h"

#include <utility>

namespace
{
	// Emits SSE code that brings infinite and NaN lanes to finite values and copies chosen lanes
	// between XMM registers. The sequences are templates on the four-bit lane mask, expanded into
	// 16-entry tables, so picking one is an index by mask. They either bring lanes to lane 0 in
	// turn or clamp the whole register and put the excluded lanes back. The settings are read and
	// SSE4.1 is checked while emitting, so the generated code carries no such tests.
	constexpr uint32_t svuLaneBit(unsigned lane)
	{
		return 8u >> lane; // x is bit 3
	}

	constexpr SvuMaskRows svuRows(uint32_t selected, uint32_t kept)
	{
		SvuMaskRows r{};
		for (unsigned m = 0; m < 16; ++m)
			for (unsigned lane = 0; lane < 4; ++lane)
				r[m][lane] = (m & svuLaneBit(lane)) ? selected : kept;
		return r;
	}

	bool svuHasSse41()
	{
		return HostCpuCaps.Has(CpuFeature_SSE41);
	}

	const xSimdOpcode svuMOVHLPS(0x00, 0x12);
	const xSimdOpcode svuMOVDToGpr(0x66, 0x7E);   // MOVD r32, xmm (ModRM reg = xmm)
	const xSimdOpcode svuMOVDFromGpr(0x66, 0x6E); // MOVD xmm, r32

	void S(int reg, uint8_t imm) { xSHUFPS.RegRegImm(svuXmm(reg), svuXmm(reg), imm); }
	void L(int reg, uint8_t imm) { xPSHUFLW.RegRegImm(svuXmm(reg), svuXmm(reg), imm); }
	void D(int reg, uint8_t imm) { xPSHUFD.RegRegImm(svuXmm(reg), svuXmm(reg), imm); }

	// C: lane 0 clamped (a NaN becomes +max: MINSS returns the memory operand then).
	void C(int reg)
	{
		// The minimum must come first: MAXSS also returns its memory operand for a NaN, so the
		// other order would turn a NaN into -max.
		xMINSS.RegInd(svuXmm(reg), svuMem(maxFloatVec));
		xMAXSS.RegInd(svuXmm(reg), svuMem(minFloatVec));
	}

	// F: every lane clamped.
	void F(int reg)
	{
		xMINPS.RegInd(svuXmm(reg), svuMem(maxFloatVec));
		xMAXPS.RegInd(svuXmm(reg), svuMem(minFloatVec));
	}

	// The one- and two-lane masks and 15: lanes brought to lane 0 in turn.
	void svuClampRow(unsigned m, int reg)
	{
		// 0x27 swaps x with w, 0xC6 x with z, and PSHUFLW 0x4E x with y. Each swap undoes itself,
		// so the one-lane rows simply repeat it.
		switch (m)
		{
			case 1:
				S(reg, 0x27);
				C(reg);
				S(reg, 0x27);
				break;
			case 2:
				S(reg, 0xC6);
				C(reg);
				S(reg, 0xC6);
				break;
			case 3:
				S(reg, 0xC6);
				C(reg);
				S(reg, 0x27);
				C(reg);
				// The lanes stand as w, y, x, z here; 0x36 picks 2, 1, 3, 0 and restores x, y, z,
				// w.
				S(reg, 0x36);
				break;
			case 4:
				L(reg, 0x4E);
				C(reg);
				L(reg, 0x4E);
				break;
			case 5:
				L(reg, 0x4E);
				C(reg);
				S(reg, 0x27);
				C(reg);
				// From w, x, z, y, the picks 1, 3, 2, 0 restore the order.
				S(reg, 0x2D);
				break;
			case 6:
				L(reg, 0x4E);
				C(reg);
				S(reg, 0xC6);
				C(reg);
				// From z, x, y, w, the picks 1, 2, 0, 3 restore the order.
				S(reg, 0xC9);
				break;
			case 8: C(reg); break;
			case 9:
				C(reg);
				S(reg, 0x27);
				C(reg);
				S(reg, 0x27);
				break;
			case 10:
				C(reg);
				S(reg, 0xC6);
				C(reg);
				S(reg, 0xC6);
				break;
			case 12:
				C(reg);
				L(reg, 0x4E);
				C(reg);
				L(reg, 0x4E);
				break;
			case 15: F(reg); break;
			default: break;
		}
	}

	bool svuIsThreeLane(unsigned m)
	{
		return m == 7 || m == 11 || m == 13 || m == 14;
	}

	// The shuffle that brings the lane a three-lane mask leaves out to lane 0
	// (its own inverse); `dword` uses PSHUFD instead of SHUFPS.
	void svuExcludedLaneToX(unsigned m, int reg, bool dword)
	{
		// Mask 7 leaves out x, which is in lane 0 already, so it needs no shuffle.
		switch (m)
		{
			case 11: L(reg, 0x4E); break;
			case 13: dword ? D(reg, 0xC6) : S(reg, 0xC6); break;
			case 14: dword ? D(reg, 0x27) : S(reg, 0x27); break;
			default: break;
		}
	}

	void svuLane0FromEax(int reg)
	{
		if (svuHasSse41())
			xPINSRD.RegRegLane0(svuXmm(reg), EAX);
		else
		{
			// PINSRW moves 16 bits at a time, so the halves go in separately and EAX is destroyed.
			xPinsrwRegRegImm(svuXmm(reg), EAX, 0);
			xSHR.RegImm(EAX, 16);
			xPinsrwRegRegImm(svuXmm(reg), EAX, 1);
		}
	}

	template <unsigned M>
	void svuClampNoTempSeq(int reg, int)
	{
		if (!svuIsThreeLane(M))
		{
			svuClampRow(M, reg);
			return;
		}
		// The excluded lane's raw bits wait in EAX while all four lanes are clamped, so even a NaN
		// there survives without a spare XMM register.
		svuExcludedLaneToX(M, reg, false);
		svuMOVDToGpr.RegReg(svuXmm(reg), EAX);
		F(reg);
		svuLane0FromEax(reg);
		svuExcludedLaneToX(M, reg, false);
	}

	template <unsigned M>
	void svuClampTempSeq(int reg, int other)
	{
		const xRegXmm r = svuXmm(reg), o = svuXmm(other);
		switch (M)
		{
			case 5:
			case 6:
			case 9:
			case 10:
				if (!svuHasSse41())
				{
					svuClampRow(M, reg);
					return;
				}
				// The unsigned minimum caps -inf and -NaN at -max; -NaN lanes,
				// moved by more than 1, get their sign flipped to +max.
				xMOVAPS.RegReg(o, r);
				// A -NaN 0xFFC00000 drops to 0xFF7FFFFF, a move of 0x400001, and the sign flip
				// makes it 0x7F7FFFFF. -inf moves by exactly 1 and stays at 0xFF7FFFFF; unselected
				// lanes move by 0.
				xPMINUD.RegInd(r, svuMem(svuMinFloatsByMask[M].data()));
				xPSUBD.RegReg(o, r);
				xPCMPGTD.RegInd(o, svuMem(svuOnes));
				xPMINSD.RegInd(r, svuMem(svuMaxFloatsByMask[M].data()));
				xPSLL.D.XmmImm(o, 31);
				xXORPS.RegReg(r, o);
				return;
			case 3:
				xMOVSD.RegReg(o, r);
				F(reg);
				xMOVSD.RegReg(r, o);
				return;
			case 7:
				xMOVSS.RegReg(o, r);
				F(reg);
				xMOVSS.RegReg(r, o);
				return;
			case 11:
				xMOVAPS.RegReg(o, r);
				F(reg);
				// The scratch now has clamped x beside raw y, and the MOVSD puts that pair over
				// the low half, leaving z and w clamped.
				xMOVSS.RegReg(o, r);
				xMOVSD.RegReg(r, o);
				return;
			case 12:
				svuMOVHLPS.RegReg(o, r);
				F(reg);
				xPUNPCKLQDQ.RegReg(r, o);
				return;
			case 13:
				xMOVAPS.RegReg(o, r);
				F(reg);
				// The scratch becomes clamped z, clamped w, raw z, raw w. 0x64 takes raw z and
				// clamped w from it; 0xC4 in case 14 takes clamped z and raw w.
				svuMOVHLPS.RegReg(o, r);
				xSHUFPS.RegRegImm(r, o, 0x64);
				return;
			case 14:
				xMOVAPS.RegReg(o, r);
				F(reg);
				svuMOVHLPS.RegReg(o, r);
				xSHUFPS.RegRegImm(r, o, 0xC4);
				return;
			default: svuClampRow(M, reg); return;
		}
	}

	template <unsigned M>
	void svuClampKeepSignSeq(int reg, int other)
	{
		const xRegXmm r = svuXmm(reg), o = svuXmm(other);
		if (M == 0)
			return;
		if (svuHasSse41())
		{
			// As integers: the signed minimum caps +inf and +NaN, the unsigned one -inf and -NaN.
			xPMINSD.RegInd(r, svuMem(svuMaxFloatsByMask[M].data()));
			xPMINUD.RegInd(r, svuMem(svuMinFloatsByMask[M].data()));
			return;
		}
		if (!svuIsThreeLane(M))
		{
			// The saved sign turns a -NaN's +max back into -max: 0x7F7FFFFF | 0x80000000 =
			// 0xFF7FFFFF. Lanes left alone only get a sign bit they already have.
			xMOVAPS.RegReg(o, r);
			xANDPS.RegInd(o, svuMem(svuSignMask));
			svuClampRow(M, reg);
			xORPS.RegReg(r, o);
			return;
		}
		// The shuffle precedes the sign copy so that signs and lanes line up. The raw lane goes
		// back after the OR, which would otherwise act on it too.
		svuExcludedLaneToX(M, reg, true);
		svuMOVDToGpr.RegReg(r, EAX);
		xMOVAPS.RegReg(o, r);
		xANDPS.RegInd(o, svuMem(svuSignMask));
		F(reg);
		xORPS.RegReg(r, o);
		svuMOVDFromGpr.RegReg(o, EAX);
		xMOVSS.RegReg(r, o);
		svuExcludedLaneToX(M, reg, true);
	}

	template <unsigned M>
	void svuMergeSeq(int dest, int src)
	{
		const xRegXmm d = svuXmm(dest), s = svuXmm(src);
		switch (M)
		{
			case 1:
				// src becomes d.z, d.w, s.z, s.w, from which 0xC4 takes d.z and s.w, and 0x64 in
				// case 2 takes s.z and d.w.
				svuMOVHLPS.RegReg(s, d);
				xSHUFPS.RegRegImm(d, s, 0xC4);
				break;
			case 2:
				svuMOVHLPS.RegReg(s, d);
				xSHUFPS.RegRegImm(d, s, 0x64);
				break;
			case 3: xSHUFPS.RegRegImm(d, s, 0xE4); break;
			case 4:
				xMOVSS.RegReg(s, d);
				xMOVSD.RegReg(d, s);
				break;
			case 5:
				// SHUFPS fills its low half from dest and its high half from src, so interleaved
				// masks need a second pass: d.x, d.z, s.y, s.w is reordered to d.x, s.y, d.z, s.w.
				xSHUFPS.RegRegImm(d, s, 0xD8);
				xSHUFPS.RegRegImm(d, d, 0xD8);
				break;
			case 6:
				xSHUFPS.RegRegImm(d, s, 0x9C);
				xSHUFPS.RegRegImm(d, d, 0x78);
				break;
			case 7:
				xMOVSS.RegReg(s, d);
				xMOVAPS.RegReg(d, s);
				break;
			case 8: xMOVSS.RegReg(d, s); break;
			case 9:
				xSHUFPS.RegRegImm(d, s, 0xC9);
				xSHUFPS.RegRegImm(d, d, 0xD2);
				break;
			case 10:
				xSHUFPS.RegRegImm(d, s, 0x8D);
				xSHUFPS.RegRegImm(d, d, 0x72);
				break;
			case 11:
				xMOVSS.RegReg(d, s);
				xSHUFPS.RegRegImm(d, s, 0xE4);
				break;
			case 12: xMOVSD.RegReg(d, s); break;
			case 13:
				// dest becomes s.z, s.w, d.z, d.w; the merged value is then built in src and
				// copied over.
				svuMOVHLPS.RegReg(d, s);
				xSHUFPS.RegRegImm(s, d, 0x64);
				xMOVAPS.RegReg(d, s);
				break;
			case 14:
				svuMOVHLPS.RegReg(d, s);
				xSHUFPS.RegRegImm(s, d, 0xC4);
				xMOVAPS.RegReg(d, s);
				break;
			case 15: xMOVAPS.RegReg(d, s); break;
			default: break;
		}
	}

	template <template <unsigned> class Seq, size_t... M>
	constexpr std::array<SvuLaneSequence, 16> svuTable(std::index_sequence<M...>)
	{
		return {Seq<M>::run...};
	}

	// Class wrappers are needed because a function template cannot be a template template
	// argument.
	template <unsigned M>
	struct NoTemp
	{
		static void run(int a, int b) { svuClampNoTempSeq<M>(a, b); }
	};
	template <unsigned M>
	struct Temp
	{
		static void run(int a, int b) { svuClampTempSeq<M>(a, b); }
	};
	template <unsigned M>
	struct KeepSign
	{
		static void run(int a, int b) { svuClampKeepSignSeq<M>(a, b); }
	};
	template <unsigned M>
	struct Merge
	{
		static void run(int a, int b) { svuMergeSeq<M>(a, b); }
	};

	constexpr auto Masks = std::make_index_sequence<16>{};
} // namespace

alignas(16) const uint32_t svuSignMask[4] = {0x80000000, 0x80000000, 0x80000000, 0x80000000};
alignas(16) const uint32_t svuOnes[4] = {1, 1, 1, 1};
// The values for unselected lanes are neutral: no signed integer exceeds 0x7FFFFFFF and no
// unsigned one 0xFFFFFFFF, so the minimum leaves those lanes as they were.
alignas(16) const SvuMaskRows svuMaxFloatsByMask = svuRows(0x7F7FFFFF, 0x7FFFFFFF);
alignas(16) const SvuMaskRows svuMinFloatsByMask = svuRows(0xFF7FFFFF, 0xFFFFFFFF);

const std::array<SvuLaneSequence, 16> svuClampKeepSignTable = svuTable<KeepSign>(Masks);
const std::array<SvuLaneSequence, 16> svuClampNoTempTable = svuTable<NoTemp>(Masks);
const std::array<SvuLaneSequence, 16> svuClampTempTable = svuTable<Temp>(Masks);
const std::array<SvuLaneSequence, 16> svuMergeTable = svuTable<Merge>(Masks);

void svuClampSource(int reg, int other, unsigned mask)
{
	mask &= 15;
	const auto& rec = EmuConfig.Cpu.Recompiler;
	// vuSignOverflow only chooses between the tables; alone it turns nothing on.
	if (!rec.vuOverflow)
		return;
	if (rec.vuSignOverflow)
		svuClampKeepSignTable[mask](reg, other);
	else
		svuClampTempTable[mask](reg, other);
}

void svuClampNoTemp(int reg, unsigned mask)
{
	if (EmuConfig.Cpu.Recompiler.vuOverflow)
		svuClampNoTempTable[mask & 15](reg, reg);
}

void svuClampMemory(const uint32_t* cell)
{
	if (!EmuConfig.Cpu.Recompiler.vuOverflow)
		return;
	const xMem32 at = xMem32::FromPointer(cell);
	// Negative values are below as signed and go on to the second test; a cell just set to
	// 0x7F7FFFFF passes that one untouched. NaNs keep their sign here: 0xFFC00000 ends as
	// 0xFF7FFFFF.
	xCmpIndImm(at, 0x7F800000);
	xFwdJump finite(1, Cond_L); // signed: +inf and +NaN are not below
	xMovIndImm(at, 0x7F7FFFFF);
	finite.SetTarget(1);
	xCmpIndImm(at, (int32_t)0xFF800000);
	xFwdJump below(1, Cond_B); // unsigned: -inf and -NaN are not below
	xMovIndImm(at, (int32_t)0xFF7FFFFF);
	below.SetTarget(1);
}

void svuMergeLanes(int dest, int src, unsigned mask)
{
	mask &= 15;
	if (dest == src || mask == 0)
		return;
	if (svuHasSse41() && mask != 8 && mask != 15)
	{
		// BLENDPS counts lanes from bit 0, the reverse of the VU mask: mask 12 (x, y) gives 3 and
		// mask 10 (x, z) gives 5.
		uint8_t imm = 0;
		for (unsigned lane = 0; lane < 4; ++lane)
			if (mask & svuLaneBit(lane))
				imm |= (uint8_t)(1u << lane);
		xBLENDPS.RegRegImm(svuXmm(dest), svuXmm(src), imm);
		return;
	}
	svuMergeTable[mask](dest, src);
}

void svuMoveLaneToX(int dest, int src, unsigned k)
{
	const xRegXmm d = svuXmm(dest), s = svuXmm(src);
	switch (k)
	{
		case 0: xMOVSS.RegReg(d, s); break;
		case 1:
			// INSERTPS 0x40 takes source lane 1 into lane 0; PSHUFLW 0xEE copies y's two words
			// down instead.
			if (svuHasSse41())
				xINSERTPS.RegRegImm(d, s, 0x40);
			else
				xPSHUFLW.RegRegImm(d, s, 0xEE);
			break;
		case 2: svuMOVHLPS.RegReg(d, s); break;
		case 3:
			if (svuHasSse41())
				xINSERTPS.RegRegImm(d, s, 0xC0);
			else
			{
				// z and w land in lanes 0 and 1, then w is copied down to lane 0.
				svuMOVHLPS.RegReg(d, s);
				xPSHUFLW.RegRegImm(d, d, 0xEE);
			}
			break;
		default: break;
	}
}

void svuSwapLaneWithX(int reg, unsigned k)
{
	switch (k)
	{
		case 1: L(reg, 0x4E); break;
		case 2: S(reg, 0xC6); break;
		case 3: S(reg, 0x27); break;
		default: break;
	}
}

namespace
{
	// The lane the current instruction's mask names first among y, z, w; 0 for none.
	unsigned svuFlaggedLane(const VuRegisters& regs)
	{
		const unsigned mask = (regs.code >> 21) & 15;
		// The x bit is not looked at: mask 8 gives 0 and mask 12 gives 1.
		return (mask & 4) ? 1 : (mask & 2) ? 2
			: (mask & 1)                   ? 3
										   : 0;
	}
} // namespace

void svuFlipSingleLane(const VuRegisters& regs, int reg)
{
	svuSwapLaneWithX(reg, svuFlaggedLane(regs));
}

void svuMoveFlaggedLaneToX(const VuRegisters& regs, int dest, int src)
{
	svuMoveLaneToX(dest, src, svuFlaggedLane(regs));
}

void svuBroadcastLane(int dest, int src, unsigned k)
{
	// The lane number repeats in all four 2-bit fields: k = 2 gives 0xAA.
	static const uint8_t imm[4] = {0x00, 0x55, 0xAA, 0xFF};
	if (k < 4)
		xPSHUFD.RegRegImm(svuXmm(dest), svuXmm(src), imm[k]);
}
