// The register-usage rules of every VU instruction and the usage tables.
// The rules keep the console's own irregularities (which VF00 operands count,
// when MUL forms report no sources, when ACC counts as read): the pipeline
// timing depends on them.

#include "vu/VuRegUsage.h"

#include "vu/VUmicro.h"
#include "vu/VuInstruction.h"
#include "vu/VuOpList.h"

#include <cstddef>

// Works out, for the instruction word in a VU unit's `code`, which registers and flags it touches
// and which pipeline it takes. Each mnemonic has a compile-time VuUsageRule built by chaining
// small setters; vuBindUsage joins a rule to a unit, and vuApplyRule decodes the word against it
// into the caller's record. The vuMake functions place those routines in per-unit tables. A lookup
// starts at the upper or lower table, and second-level entries index a deeper table with other
// bits of the same word, so `code` must hold the instruction beforehand. This empty function fills
// unlisted entries, so they can be called without a null check.
void vuUnknownUsage(VuInstructionRegUsage&)
{
}

namespace
{
	using namespace VuField;

	// None yields register number 0, the same number an operand naming VF00 yields, so the stored
	// number cannot tell the two apart. The VF00 cases are carried separately by Vf00Rule.
	enum class VfSel : uint8_t
	{
		None, // register number 0
		Fd,
		Fs,
		Ft,
	};

	// How an operand's xyzw mask is derived. Keep differs from Const with mask 0: the first leaves
	// the byte as the caller had it, the second stores 0.
	enum class FieldSel : uint8_t
	{
		Keep,    // fields byte left as it is
		Dest,    // the word's dest
		Const,   // a fixed mask
		Fsf,     // 8 >> fsf
		Ftf,     // 8 >> ftf
		RotDest, // the fs fields MR32 reads: x<-y, y<-z, z<-w, w<-x
	};

	// None gives no mask bit at all, unlike a field that names VI[0], which gives bit 0.
	enum class ViSel : uint8_t
	{
		None,
		Is,
		It,
		Id,
	};

	// When bit 24 (a VF00 source) is set.
	enum class Vf00Rule : uint8_t
	{
		None,
		V1, // fs = 0 or ft = 0
		V2, // fs = 0
		V3, // ft = 0
		V4, // fs = 0 and ft != 0
		V5, // exactly one of fs and ft is 0
	};

	// With IfPartial, a write that skips some ACC fields depends on the old ACC, because the
	// skipped fields stay in it. Dest 15 therefore counts as no read, dest 14 as a read.
	enum class AccRead : uint8_t
	{
		Never,
		Always,
		IfPartial, // unless all four fields are written
	};

	// The mask matters only with FieldSel::Const; the other choices take their bits from the word
	// or leave the byte alone.
	struct VfOperand
	{
		VfSel reg;
		FieldSel fields;
		uint8_t mask;
	};

	// One instruction's rule. Each setter changes a copy and returns it, so a shared base such as
	// fmac stays as it was, and a later call to the same setter replaces the earlier one. RSQRT
	// relies on this: it starts from DIV's rule, and its Latency(12) overrides the 6.
	struct VuUsageRule
	{
		VuPipeKind pipe;
		VfOperand dest, src0, src1;
		// Fixed bits such as VuUsageAcc or VuUsageQ, ORed on application with the VI bit that
		// writeVi selects from the word.
		uint32_t writeBits;
		ViSel writeVi;
		uint32_t readBits;
		ViSel readVi0, readVi1;
		AccRead acc;
		Vf00Rule vf00;
		// When false, the record's latency is left alone; Latency(0) sets this flag and so stores
		// an explicit 0.
		bool setsLatency;
		uint32_t latency;
		bool ruleZ; // ft = VF00 with all fields written: no sources at all

		constexpr VuUsageRule Dst(VfSel r, FieldSel f, uint8_t m = 0) const
		{
			VuUsageRule c = *this;
			c.dest = {r, f, m};
			return c;
		}
		constexpr VuUsageRule Src0(VfSel r, FieldSel f, uint8_t m = 0) const
		{
			VuUsageRule c = *this;
			c.src0 = {r, f, m};
			return c;
		}
		constexpr VuUsageRule Src1(VfSel r, FieldSel f, uint8_t m = 0) const
		{
			VuUsageRule c = *this;
			c.src1 = {r, f, m};
			return c;
		}
		// Sets the fixed bits and the VI selector together. Writes(bits) alone drops a VI chosen
		// earlier, and WritesVi drops the fixed bits, so the last of these calls in a chain wins.
		constexpr VuUsageRule Writes(uint32_t bits, ViSel vi = ViSel::None) const
		{
			VuUsageRule c = *this;
			c.writeBits = bits;
			c.writeVi = vi;
			return c;
		}
		constexpr VuUsageRule WritesVi(ViSel vi) const { return Writes(0, vi); }
		// Unlike Writes, this leaves the VI selectors alone, so Reads and ReadsVi combine in
		// either order. FMEQ needs both, for the MAC flag and for the register named by is.
		constexpr VuUsageRule Reads(uint32_t bits) const
		{
			VuUsageRule c = *this;
			c.readBits = bits;
			return c;
		}
		// Replaces both selectors: a single argument resets the second to None. If both fields
		// name the same register, their bits simply merge in the OR of vuApplyRule.
		constexpr VuUsageRule ReadsVi(ViSel a, ViSel b = ViSel::None) const
		{
			VuUsageRule c = *this;
			c.readVi0 = a;
			c.readVi1 = b;
			return c;
		}
		constexpr VuUsageRule Acc(AccRead a) const
		{
			VuUsageRule c = *this;
			c.acc = a;
			return c;
		}
		constexpr VuUsageRule Vf00(Vf00Rule v) const
		{
			VuUsageRule c = *this;
			c.vf00 = v;
			return c;
		}
		constexpr VuUsageRule Latency(uint32_t l) const
		{
			VuUsageRule c = *this;
			c.setsLatency = true;
			c.latency = l;
			return c;
		}
		constexpr VuUsageRule Z() const
		{
			VuUsageRule c = *this;
			c.ruleZ = true;
			return c;
		}
	};

	// An unused operand still stores register 0 when applied, but its fields byte stays as it was.
	constexpr VfOperand NoVf = {VfSel::None, FieldSel::Keep, 0};

	// The neutral start of every rule: a pipe without operands, bits or latency. The initialiser
	// is positional, so its values must follow the member order of VuUsageRule.
	constexpr VuUsageRule Rule(VuPipeKind pipe)
	{
		return {pipe, NoVf, NoVf, NoVf, 0, ViSel::None, 0, ViSel::None, ViSel::None, AccRead::Never,
			Vf00Rule::None, false, 0, false};
	}

	constexpr uint8_t vfNumber(VfSel sel, uint32_t code)
	{
		switch (sel)
		{
			case VfSel::Fd: return (uint8_t)Fd(code);
			case VfSel::Fs: return (uint8_t)Fs(code);
			case VfSel::Ft: return (uint8_t)Ft(code);
			default: return 0;
		}
	}

	// The register number is stored in every case, the fields byte only when the rule names a
	// mask.
	inline void vuApplyVf(const VfOperand& op, uint32_t code, uint8_t& reg, uint8_t& fields)
	{
		reg = vfNumber(op.reg, code);
		const uint32_t dest = Dest(code);
		switch (op.fields)
		{
			case FieldSel::Keep: break;
			case FieldSel::Dest: fields = (uint8_t)dest; break;
			case FieldSel::Const: fields = op.mask; break;
			// Selects a single component: fsf 0 gives 8 (x), 2 gives 2 (z), 3 gives 1 (w).
			case FieldSel::Fsf: fields = (uint8_t)(8 >> Fsf(code)); break;
			case FieldSel::Ftf: fields = (uint8_t)(8 >> Ftf(code)); break;
			// Rotates the four-bit mask right by one, carrying w round to x. Writing x and w, dest
			// 9, gives 8 | 4 = 12, a read of x and y.
			case FieldSel::RotDest: fields = (uint8_t)(((dest & 1) << 3) | (dest >> 1)); break;
		}
	}

	// Register number 3 gives mask 8. The number must stay below 16, because the mask bits from 16
	// up stand for flags and special registers.
	constexpr uint32_t viBit(ViSel sel, uint32_t code)
	{
		switch (sel)
		{
			case ViSel::Is: return 1u << Is(code);
			case ViSel::It: return 1u << It(code);
			case ViSel::Id: return 1u << Id(code);
			default: return 0;
		}
	}

	// With fs and ft both 0, V1, V2 and V3 hold but V4 and V5 do not. With fs = 0 and ft = 5, V1,
	// V2, V4 and V5 hold. The test looks at the ft field even where ft is the destination, as in
	// fmacUnary.
	constexpr bool vf00Holds(Vf00Rule rule, uint32_t code)
	{
		const bool fs0 = Fs(code) == 0, ft0 = Ft(code) == 0;
		switch (rule)
		{
			case Vf00Rule::V1: return fs0 || ft0;
			case Vf00Rule::V2: return fs0;
			case Vf00Rule::V3: return ft0;
			case Vf00Rule::V4: return fs0 && !ft0;
			case Vf00Rule::V5: return fs0 != ft0;
			default: return false;
		}
	}

	// Decodes the word against one rule. R is a template argument, so its choices are constants in
	// each instantiation and only the word's fields vary at run time. Take ADDAx with dest 12, fs
	// 2 and ft 3: vfDest is 0 with fields 12, vfSrc0 is 2 with fields 12, vfSrc1 is 3 with fields
	// 8. ACC enters the write mask, and also the read mask because dest is not 15; the VF00 bit
	// stays clear.
	template <const VuUsageRule& R>
	void vuApplyRule(uint32_t code, VuInstructionRegUsage& u)
	{
		u.pipeKind = R.pipe;
		vuApplyVf(R.dest, code, u.vfDest, u.vfDestFields);
		vuApplyVf(R.src0, code, u.vfSrc0, u.vfSrc0Fields);
		vuApplyVf(R.src1, code, u.vfSrc1, u.vfSrc1Fields);
		// Both masks are assigned whole, not merged with what the record held.
		u.viWriteMask = R.writeBits | viBit(R.writeVi, code);
		uint32_t read = R.readBits | viBit(R.readVi0, code) | viBit(R.readVi1, code);
		if (R.acc == AccRead::Always || (R.acc == AccRead::IfPartial && Dest(code) != 15))
			read |= VuUsageAcc;
		if (vf00Holds(R.vf00, code))
			read |= VuUsageVf00;
		u.viReadMask = read;
		if (R.setsLatency)
			u.latency = R.latency;
		// This has to come last, because it wipes source registers and read bits set above, the
		// VF00 bit included. MULx with ft = 0 and dest 15 ends with both source numbers and
		// viReadMask at 0, while the destination and the field masks stay. With dest 14 the
		// ordinary result stands.
		if (R.ruleZ && Ft(code) == 0 && Dest(code) == 15)
		{
			u.vfSrc0 = 0;
			u.vfSrc1 = 0;
			u.viReadMask = 0;
		}
	}

	// ----------------------------------------------------------------------------------
	//  Row shapes
	// ----------------------------------------------------------------------------------
	using V = Vf00Rule;

	// Also the base of lower instructions such as LQ, SQ and FCSET, which occupy the same pipe.
	constexpr VuUsageRule fmac = Rule(VuPipeFmac);

	// fd = fs op ft.bc (the bc forms), fd = fs op Q/I, fd = fs op ft.
	constexpr VuUsageRule fmacBc(uint8_t bc, V v) { return fmac.Dst(VfSel::Fd, FieldSel::Dest).Src0(VfSel::Fs, FieldSel::Dest).Src1(VfSel::Ft, FieldSel::Const, bc).Vf00(v); }
	constexpr VuUsageRule fmacQI(uint32_t qi) { return fmac.Dst(VfSel::Fd, FieldSel::Dest).Src0(VfSel::Fs, FieldSel::Dest).Reads(qi).Vf00(V::V2); }
	// Both sources are read over the written fields: dest 12 gives 12 for each source mask.
	constexpr VuUsageRule fmacFull() { return fmac.Dst(VfSel::Fd, FieldSel::Dest).Src0(VfSel::Fs, FieldSel::Dest).Src1(VfSel::Ft, FieldSel::Dest).Vf00(V::V1); }

	// The same into ACC.
	constexpr VuUsageRule accBc(uint8_t bc, V v, AccRead acc) { return fmac.Dst(VfSel::None, FieldSel::Dest).Src0(VfSel::Fs, FieldSel::Dest).Src1(VfSel::Ft, FieldSel::Const, bc).Writes(VuUsageAcc).Acc(acc).Vf00(v); }
	// No VF register is written, yet the dest fields are still recorded; the ACC write itself
	// shows only in the write mask.
	constexpr VuUsageRule accQI(uint32_t qi, AccRead acc) { return fmac.Dst(VfSel::None, FieldSel::Dest).Src0(VfSel::Fs, FieldSel::Dest).Writes(VuUsageAcc).Reads(qi).Acc(acc).Vf00(V::V2); }
	// The argument separates ADDA, SUBA and MULA, which depend on the old ACC only for a partial
	// write, from MADDA and MSUBA, which compute with it whatever dest is.
	constexpr VuUsageRule accFull(AccRead acc) { return fmac.Dst(VfSel::None, FieldSel::Dest).Src0(VfSel::Fs, FieldSel::Dest).Src1(VfSel::Ft, FieldSel::Dest).Writes(VuUsageAcc).Acc(acc).Vf00(V::V1); }

	// ft = f(fs) over dest, no second source.
	constexpr VuUsageRule fmacUnary = fmac.Dst(VfSel::Ft, FieldSel::Dest).Src0(VfSel::Fs, FieldSel::Dest).Src1(VfSel::None, FieldSel::Const, 255).Vf00(V::V4);

	// Integer rows add only VI selectors and a latency to this base: 3 for the load ILW, 0 for
	// arithmetic such as IADD.
	constexpr VuUsageRule ialu = Rule(VuPipeIalu);
	// Branch rows add the VI registers they test or jump through, and the link register written by
	// BAL and JALR.
	constexpr VuUsageRule branch = Rule(VuPipeBranch);
	// Reads fs over the dest fields and delivers its result in P. The latency comes from the row,
	// from 10 for ESADD up to 53 for EATANxy.
	constexpr VuUsageRule efuVector(uint32_t latency) { return Rule(VuPipeEfu).Src0(VfSel::Fs, FieldSel::Dest).Writes(VuUsageP).Vf00(V::V2).Latency(latency); }
	// Differs from efuVector only in reading the single field that fsf selects.
	constexpr VuUsageRule efuScalar(uint32_t latency) { return Rule(VuPipeEfu).Src0(VfSel::Fs, FieldSel::Fsf).Writes(VuUsageP).Vf00(V::V2).Latency(latency); }

	constexpr AccRead accAlways = AccRead::Always, accPartial = AccRead::IfPartial;
	// In a broadcast form one component of ft serves all written fields, so the mask of ft comes
	// from the mnemonic and not from dest.
	constexpr uint8_t bcX = 8, bcY = 4, bcZ = 2, bcW = 1;

	// ----------------------------------------------------------------------------------
	//  Upper instructions
	// ----------------------------------------------------------------------------------
// The rules stand in rows of related instructions.
// clang-format off
#define VU_RULE(name, rule) constexpr VuUsageRule vuRule##name = rule;

	// Each row defines a constant named vuRule plus the mnemonic, which VU_SET_USAGE finds by that
	// name. A listed instruction without a rule, or an alias placed above the rule it copies, does
	// not compile. Neighbouring rows are not interchangeable: with fs and ft both 0, ADDx (V1)
	// sets the VF00 bit while MAXx (V5) does not; MULw lacks the Z() that MULx, MULy and MULz
	// carry; MADDw uses V2 where MADDx uses V4.
	VU_RULE(ADDx, fmacBc(bcX, V::V1)) VU_RULE(ADDy, fmacBc(bcY, V::V1)) VU_RULE(ADDz, fmacBc(bcZ, V::V1)) VU_RULE(ADDw, fmacBc(bcW, V::V1))
	VU_RULE(SUBx, fmacBc(bcX, V::V1)) VU_RULE(SUBy, fmacBc(bcY, V::V1)) VU_RULE(SUBz, fmacBc(bcZ, V::V1)) VU_RULE(SUBw, fmacBc(bcW, V::V1))
	VU_RULE(MINIx, fmacBc(bcX, V::V1)) VU_RULE(MINIy, fmacBc(bcY, V::V1)) VU_RULE(MINIz, fmacBc(bcZ, V::V1)) VU_RULE(MINIw, fmacBc(bcW, V::V1))
	VU_RULE(MAXx, fmacBc(bcX, V::V5)) VU_RULE(MAXy, fmacBc(bcY, V::V5)) VU_RULE(MAXz, fmacBc(bcZ, V::V5)) VU_RULE(MAXw, fmacBc(bcW, V::V5))
	VU_RULE(MULx, fmacBc(bcX, V::V2).Z()) VU_RULE(MULy, fmacBc(bcY, V::V2).Z()) VU_RULE(MULz, fmacBc(bcZ, V::V2).Z())
	VU_RULE(MULw, fmacBc(bcW, V::V2))
	VU_RULE(MADDx, fmacBc(bcX, V::V4).Acc(accAlways)) VU_RULE(MADDy, fmacBc(bcY, V::V4).Acc(accAlways)) VU_RULE(MADDz, fmacBc(bcZ, V::V4).Acc(accAlways))
	VU_RULE(MADDw, fmacBc(bcW, V::V2).Acc(accAlways))
	VU_RULE(MSUBx, fmacBc(bcX, V::V1).Acc(accAlways)) VU_RULE(MSUBy, fmacBc(bcY, V::V1).Acc(accAlways))
	VU_RULE(MSUBz, fmacBc(bcZ, V::V1).Acc(accAlways)) VU_RULE(MSUBw, fmacBc(bcW, V::V1).Acc(accAlways))

	VU_RULE(ADDq, fmacQI(VuUsageQ)) VU_RULE(SUBq, fmacQI(VuUsageQ)) VU_RULE(MULq, fmacQI(VuUsageQ))
	VU_RULE(ADDi, fmacQI(VuUsageI)) VU_RULE(SUBi, fmacQI(VuUsageI)) VU_RULE(MULi, fmacQI(VuUsageI))
	VU_RULE(MAXi, fmacQI(VuUsageI)) VU_RULE(MINIi, fmacQI(VuUsageI))
	VU_RULE(MADDq, fmacQI(VuUsageQ).Acc(accAlways)) VU_RULE(MSUBq, fmacQI(VuUsageQ).Acc(accAlways))
	VU_RULE(MADDi, fmacQI(VuUsageI).Acc(accAlways)) VU_RULE(MSUBi, fmacQI(VuUsageI).Acc(accAlways))

	VU_RULE(ADD, fmacFull()) VU_RULE(SUB, fmacFull()) VU_RULE(MUL, fmacFull()) VU_RULE(MAX, fmacFull()) VU_RULE(MINI, fmacFull())
	VU_RULE(MADD, fmacFull().Acc(accAlways)) VU_RULE(MSUB, fmacFull().Acc(accAlways))
	VU_RULE(OPMSUB, fmac.Dst(VfSel::Fd, FieldSel::Const, 14).Src0(VfSel::Fs, FieldSel::Const, 14).Src1(VfSel::Ft, FieldSel::Const, 14).Acc(accAlways).Vf00(V::V1))

	VU_RULE(ADDAx, accBc(bcX, V::V1, accPartial)) VU_RULE(ADDAy, accBc(bcY, V::V1, accPartial))
	VU_RULE(ADDAz, accBc(bcZ, V::V1, accPartial)) VU_RULE(ADDAw, accBc(bcW, V::V1, accPartial))
	VU_RULE(SUBAx, accBc(bcX, V::V1, accPartial)) VU_RULE(SUBAy, accBc(bcY, V::V1, accPartial))
	VU_RULE(SUBAz, accBc(bcZ, V::V1, accPartial)) VU_RULE(SUBAw, accBc(bcW, V::V1, accPartial))
	VU_RULE(MADDAx, accBc(bcX, V::V1, accAlways)) VU_RULE(MADDAy, accBc(bcY, V::V1, accAlways))
	VU_RULE(MADDAz, accBc(bcZ, V::V1, accAlways)) VU_RULE(MADDAw, accBc(bcW, V::V1, accAlways))
	VU_RULE(MSUBAx, accBc(bcX, V::V1, accAlways)) VU_RULE(MSUBAy, accBc(bcY, V::V1, accAlways))
	VU_RULE(MSUBAz, accBc(bcZ, V::V1, accAlways)) VU_RULE(MSUBAw, accBc(bcW, V::V1, accAlways))
	VU_RULE(MULAx, accBc(bcX, V::V2, accPartial).Z()) VU_RULE(MULAy, accBc(bcY, V::V2, accPartial).Z())
	VU_RULE(MULAz, accBc(bcZ, V::V2, accPartial).Z())
	VU_RULE(MULAw, accBc(bcW, V::V2, accPartial))

	VU_RULE(ADDAq, accQI(VuUsageQ, accPartial)) VU_RULE(SUBAq, accQI(VuUsageQ, accPartial)) VU_RULE(MULAq, accQI(VuUsageQ, accPartial))
	VU_RULE(ADDAi, accQI(VuUsageI, accPartial)) VU_RULE(SUBAi, accQI(VuUsageI, accPartial)) VU_RULE(MULAi, accQI(VuUsageI, accPartial))
	VU_RULE(MADDAq, accQI(VuUsageQ, accAlways)) VU_RULE(MSUBAq, accQI(VuUsageQ, accAlways))
	VU_RULE(MADDAi, accQI(VuUsageI, accAlways)) VU_RULE(MSUBAi, accQI(VuUsageI, accAlways))
	VU_RULE(ADDA, accFull(accPartial)) VU_RULE(SUBA, accFull(accPartial)) VU_RULE(MULA, accFull(accPartial))
	VU_RULE(MADDA, accFull(accAlways)) VU_RULE(MSUBA, accFull(accAlways))
	VU_RULE(OPMULA, fmac.Dst(VfSel::None, FieldSel::Const, 14).Src0(VfSel::Fs, FieldSel::Const, 14).Src1(VfSel::Ft, FieldSel::Const, 14).Writes(VuUsageAcc).Acc(accAlways).Vf00(V::V1))

	VU_RULE(ITOF0, fmacUnary) VU_RULE(ITOF4, fmacUnary) VU_RULE(ITOF12, fmacUnary) VU_RULE(ITOF15, fmacUnary)
	VU_RULE(FTOI0, fmacUnary) VU_RULE(FTOI4, fmacUnary) VU_RULE(FTOI12, fmacUnary) VU_RULE(FTOI15, fmacUnary)
	VU_RULE(ABS, fmacUnary)
	VU_RULE(CLIP, fmac.Src0(VfSel::Fs, FieldSel::Const, 14).Src1(VfSel::Ft, FieldSel::Const, 1).Writes(VuUsageClipFlag).Reads(VuUsageClipFlag).Vf00(V::V1))
	VU_RULE(NOP, Rule(VuPipeNone))

	// ----------------------------------------------------------------------------------
	//  Lower instructions
	// ----------------------------------------------------------------------------------
	VU_RULE(LQ, fmac.Dst(VfSel::Ft, FieldSel::Dest).ReadsVi(ViSel::Is))
	VU_RULE(SQ, fmac.Src0(VfSel::Fs, FieldSel::Dest).ReadsVi(ViSel::It))
	VU_RULE(LQI, fmac.Dst(VfSel::Ft, FieldSel::Dest).WritesVi(ViSel::Is).ReadsVi(ViSel::Is))
	VU_RULE(LQD, vuRuleLQI)
	VU_RULE(SQI, fmac.Src0(VfSel::Fs, FieldSel::Dest).WritesVi(ViSel::It).ReadsVi(ViSel::It))
	VU_RULE(SQD, vuRuleSQI)
	VU_RULE(MOVE, fmacUnary)
	VU_RULE(MR32, fmacUnary.Src0(VfSel::Fs, FieldSel::RotDest))
	VU_RULE(MTIR, fmac.Src0(VfSel::Fs, FieldSel::Fsf).WritesVi(ViSel::It).Vf00(V::V2))
	VU_RULE(MFIR, fmac.Dst(VfSel::Ft, FieldSel::Dest).ReadsVi(ViSel::Is))

	VU_RULE(ILW, ialu.WritesVi(ViSel::It).ReadsVi(ViSel::Is).Latency(3)) VU_RULE(ILWR, vuRuleILW)
	VU_RULE(ISW, ialu.ReadsVi(ViSel::Is, ViSel::It)) VU_RULE(ISWR, vuRuleISW)
	VU_RULE(IADDIU, ialu.WritesVi(ViSel::It).ReadsVi(ViSel::Is).Latency(0))
	VU_RULE(ISUBIU, vuRuleIADDIU) VU_RULE(IADDI, vuRuleIADDIU)
	VU_RULE(IADD, ialu.WritesVi(ViSel::Id).ReadsVi(ViSel::Is, ViSel::It).Latency(0))
	VU_RULE(ISUB, vuRuleIADD) VU_RULE(IAND, vuRuleIADD) VU_RULE(IOR, vuRuleIADD)
	VU_RULE(XTOP, ialu.WritesVi(ViSel::It).Latency(0)) VU_RULE(XITOP, vuRuleXTOP)

	VU_RULE(FCEQ, fmac.Writes(1u << 1).Reads(VuUsageClipFlag)) VU_RULE(FCAND, vuRuleFCEQ) VU_RULE(FCOR, vuRuleFCEQ)
	VU_RULE(FCSET, fmac.Writes(VuUsageClipFlag))
	VU_RULE(FCGET, fmac.WritesVi(ViSel::It).Reads(VuUsageClipFlag))
	VU_RULE(FSEQ, fmac.WritesVi(ViSel::It).Reads(VuUsageStatus)) VU_RULE(FSAND, vuRuleFSEQ) VU_RULE(FSOR, vuRuleFSEQ)
	VU_RULE(FSSET, fmac.Writes(VuUsageStatus))
	VU_RULE(FMEQ, fmac.WritesVi(ViSel::It).ReadsVi(ViSel::Is).Reads(VuUsageMacFlag)) VU_RULE(FMAND, vuRuleFMEQ) VU_RULE(FMOR, vuRuleFMEQ)

	VU_RULE(B, branch)
	VU_RULE(BAL, branch.WritesVi(ViSel::It))
	VU_RULE(JR, branch.ReadsVi(ViSel::Is))
	VU_RULE(IBLTZ, vuRuleJR) VU_RULE(IBGTZ, vuRuleJR) VU_RULE(IBLEZ, vuRuleJR) VU_RULE(IBGEZ, vuRuleJR)
	VU_RULE(JALR, branch.WritesVi(ViSel::It).ReadsVi(ViSel::Is))
	VU_RULE(IBEQ, branch.ReadsVi(ViSel::Is, ViSel::It)) VU_RULE(IBNE, vuRuleIBEQ)

	VU_RULE(DIV, Rule(VuPipeFdiv).Src0(VfSel::Fs, FieldSel::Fsf).Src1(VfSel::Ft, FieldSel::Ftf).Writes(VuUsageQ).Vf00(V::V1).Latency(6))
	VU_RULE(SQRT, Rule(VuPipeFdiv).Src0(VfSel::None, FieldSel::Const, 0).Src1(VfSel::Ft, FieldSel::Ftf).Writes(VuUsageQ).Vf00(V::V3).Latency(6))
	VU_RULE(RSQRT, vuRuleDIV.Latency(12))
	VU_RULE(WAITQ, Rule(VuPipeFdiv))

	VU_RULE(RNEXT, fmac.Dst(VfSel::Ft, FieldSel::Dest).Writes(VuUsageR).Reads(VuUsageR))
	VU_RULE(RGET, fmac.Dst(VfSel::Ft, FieldSel::Dest).Reads(VuUsageR))
	VU_RULE(RINIT, fmac.Src0(VfSel::Fs, FieldSel::Fsf).Writes(VuUsageR).Vf00(V::V2))
	VU_RULE(RXOR, vuRuleRINIT.Reads(VuUsageR))
	VU_RULE(MFP, fmac.Dst(VfSel::Ft, FieldSel::Dest).Reads(VuUsageP))
	VU_RULE(XGKICK, Rule(VuPipeXgkick).ReadsVi(ViSel::Is))

	VU_RULE(ESADD, efuVector(10)) VU_RULE(ERSADD, efuVector(17)) VU_RULE(ELENG, efuVector(17)) VU_RULE(ERLENG, efuVector(23))
	VU_RULE(ESUM, efuVector(11)) VU_RULE(EATANxy, efuVector(53)) VU_RULE(EATANxz, efuVector(53))
	VU_RULE(ESQRT, efuScalar(11)) VU_RULE(ERCPR, efuScalar(11)) VU_RULE(ERSQRT, efuScalar(17))
	VU_RULE(ESIN, efuScalar(28)) VU_RULE(EATAN, efuScalar(53)) VU_RULE(EEXP, efuScalar(43))
	VU_RULE(WAITP, Rule(VuPipeEfu))

#undef VU_RULE
		// clang-format on

		// ----------------------------------------------------------------------------------
		//  The tables
		// ----------------------------------------------------------------------------------
		template <unsigned U, const VuUsageRule& R>
		void vuBindUsage(VuInstructionRegUsage& u)
	{
		// Unit and rule are both template arguments, which leaves the plain VuUsageOp signature a
		// table entry needs. The word is fetched at call time, not when the table is built.
		vuApplyRule<R>(vuUnitRegs(U).code, u);
	}

	// Second step for an upper word. The first-level entry fixes N, and ExtOpcode, which must stay
	// below 32, picks the routine. The table can be named before its definition because the header
	// declares it extern.
	template <unsigned U, unsigned N>
	void vuUpperExtUsage(VuInstructionRegUsage& u)
	{
		VuUpperExtUsageTable[U][N][ExtOpcode(vuUnitRegs(U).code)](u);
	}

	// Second step for a lower word whose first opcode is 64. The entry called here may itself be a
	// vuLowerExtUsage, so a lower word takes up to three lookups before a rule fills the record.
	template <unsigned U>
	void vuLowerSpecialUsage(VuInstructionRegUsage& u)
	{
		VuLowerSpecialUsageTable[U][SpecialOpcode(vuUnitRegs(U).code)](u);
	}

	// Last step for a lower word: a special opcode of VuFirstExtEntry + 2 arrives with N = 2, and
	// ExtOpcode then selects within that table.
	template <unsigned U, unsigned N>
	void vuLowerExtUsage(VuInstructionRegUsage& u)
	{
		VuLowerExtUsageTable[U][N][ExtOpcode(vuUnitRegs(U).code)](u);
	}

	// A value-initialised array holds null pointers, so each slot gets vuUnknownUsage before the
	// instruction lists overwrite theirs.
	template <size_t N>
	constexpr std::array<VuUsageOp, N> vuEmptyUsage()
	{
		std::array<VuUsageOp, N> t{};
		for (size_t i = 0; i < N; ++i)
			t[i] = vuUnknownUsage;
		return t;
	}

	using ExtUsage = std::array<std::array<VuUsageOp, 32>, 4>;

// Expects an array named t and a template parameter U where it is used, and ignores the list's
// further arguments.
#define VU_SET_USAGE(index, name, ...) t[index] = &vuBindUsage<U, vuRule##name>;

	// The second-level entries are set after the list, so they would win over an instruction
	// listed at the same index. As the result initialises a constexpr table, an index past the 64
	// entries stops the build.
	template <unsigned U>
	constexpr std::array<VuUsageOp, 64> vuMakeUpperUsage()
	{
		auto t = vuEmptyUsage<64>();
		VU_UPPER_OPS(VU_SET_USAGE)
		t[VuFirstExtEntry + 0] = &vuUpperExtUsage<U, 0>;
		t[VuFirstExtEntry + 1] = &vuUpperExtUsage<U, 1>;
		t[VuFirstExtEntry + 2] = &vuUpperExtUsage<U, 2>;
		t[VuFirstExtEntry + 3] = &vuUpperExtUsage<U, 3>;
		return t;
	}

	// VU_SET_USAGE writes to whatever t names, so each block binds t to another sub-table. The
	// order must match N in vuUpperExtUsage: tables[0] takes the EXT60 list and is reached through
	// VuFirstExtEntry + 0.
	template <unsigned U>
	constexpr ExtUsage vuMakeUpperExtUsage()
	{
		ExtUsage tables{};
		// Iterating by reference matters: filling a copy would leave null pointers in the real
		// tables.
		for (auto& table : tables)
			table = vuEmptyUsage<32>();
		{
			auto& t = tables[0];
			VU_UPPER_EXT60_OPS(VU_SET_USAGE)
		}
		{
			auto& t = tables[1];
			VU_UPPER_EXT61_OPS(VU_SET_USAGE)
		}
		{
			auto& t = tables[2];
			VU_UPPER_EXT62_OPS(VU_SET_USAGE)
		}
		{
			auto& t = tables[3];
			VU_UPPER_EXT63_OPS(VU_SET_USAGE)
		}
		return tables;
	}

	// Entry 64 is no instruction of its own but the way into the special table.
	template <unsigned U>
	constexpr std::array<VuUsageOp, 128> vuMakeLowerUsage()
	{
		auto t = vuEmptyUsage<128>();
		VU_LOWER_OPS(VU_SET_USAGE)
		t[64] = &vuLowerSpecialUsage<U>;
		return t;
	}

	template <unsigned U>
	constexpr std::array<VuUsageOp, 64> vuMakeLowerSpecialUsage()
	{
		auto t = vuEmptyUsage<64>();
		VU_LOWER_SPECIAL_OPS(VU_SET_USAGE)
		t[VuFirstExtEntry + 0] = &vuLowerExtUsage<U, 0>;
		t[VuFirstExtEntry + 1] = &vuLowerExtUsage<U, 1>;
		t[VuFirstExtEntry + 2] = &vuLowerExtUsage<U, 2>;
		t[VuFirstExtEntry + 3] = &vuLowerExtUsage<U, 3>;
		return t;
	}

	// The first index is the N of vuLowerExtUsage, so the four blocks must keep this order.
	template <unsigned U>
	constexpr ExtUsage vuMakeLowerExtUsage()
	{
		ExtUsage tables{};
		for (auto& table : tables)
			table = vuEmptyUsage<32>();
		{
			auto& t = tables[0];
			VU_LOWER_EXT60_OPS(VU_SET_USAGE)
		}
		{
			auto& t = tables[1];
			VU_LOWER_EXT61_OPS(VU_SET_USAGE)
		}
		{
			auto& t = tables[2];
			VU_LOWER_EXT62_OPS(VU_SET_USAGE)
		}
		{
			auto& t = tables[3];
			VU_LOWER_EXT63_OPS(VU_SET_USAGE)
		}
		return tables;
	}

#undef VU_SET_USAGE
} // namespace

// The extern declarations in the header give these constants external linkage, which constexpr
// alone would not. Each unit has its own instantiations, so routines under [1] read only unit 1's
// `code`. The tables are constant-initialised and therefore ready before any run-time initialiser
// runs.
constexpr std::array<VuUsageOp, 64> VuUpperUsageTable[2] = {vuMakeUpperUsage<0>(), vuMakeUpperUsage<1>()};
constexpr ExtUsage VuUpperExtUsageTable[2] = {vuMakeUpperExtUsage<0>(), vuMakeUpperExtUsage<1>()};
constexpr std::array<VuUsageOp, 128> VuLowerUsageTable[2] = {vuMakeLowerUsage<0>(), vuMakeLowerUsage<1>()};
constexpr std::array<VuUsageOp, 64> VuLowerSpecialUsageTable[2] = {vuMakeLowerSpecialUsage<0>(), vuMakeLowerSpecialUsage<1>()};
constexpr ExtUsage VuLowerExtUsageTable[2] = {vuMakeLowerExtUsage<0>(), vuMakeLowerExtUsage<1>()};
