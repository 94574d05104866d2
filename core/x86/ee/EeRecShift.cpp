// Shifts by a constant (recCompileShiftImmOp) and by a register
// (recCompileRegOp, the amount in rs's low word). The 64-bit shifts by 0-31
// and the variable 64-bit shifts run in MMX registers and leave rd cached
// there, dirty; the rest work on the register file.

#include "x86/ee/EeRecShift.h"

#include "ee/R5900Fields.h"
#include "x86/ee/EeRecServices.h"
#include "x86/ee/EeRecTemplates.h"
#include "x86/ee/EeRecTranslations.h"

namespace
{
	using EeField::Sext32;

	int Rs() { return int(EeField::Rs()); }
	int Rt() { return int(EeField::Rt()); }
	int Rd() { return int(EeField::Rd()); }

	// MOVQ moves the whole 64-bit value, while MOVD fills the low 32 bits and clears the upper 32,
	// so a count loaded from EAX is valid as the 64-bit count operand of the MMX shifts.
	const xSimdOpcode MovqMmx(0x00, 0x6F);   // MOVQ mm, mm/m64
	const xSimdOpcode MovdToMmx(0x00, 0x6E); // MOVD mm, r32

	const xShiftOp& X86Shift(RecShiftKind kind)
	{
		return kind == RecShiftLeft ? xSHL : kind == RecShiftRightLogical ? xSHR
																		  : xSAR;
	}

	// The folded value: 32-bit shifts of the low word sign-extended, 64-bit ones of the whole.
	uint64_t Shifted(RecShiftKind kind, bool wide, uint64_t value, uint32_t amount)
	{
		if (!wide)
		{
			// Even a logical right shift ends in a sign extension of the 32-bit result: 0x80000000
			// shifted by 0 folds to 0xFFFFFFFF80000000. The int32_t cast makes the third case
			// replicate bit 31.
			const uint32_t lo = uint32_t(value);
			return Sext32(kind == RecShiftLeft     ? lo << amount
					: kind == RecShiftRightLogical ? lo >> amount
												   : uint32_t(int32_t(lo) >> amount));
		}
		return kind == RecShiftLeft        ? value << amount
			: kind == RecShiftRightLogical ? value >> amount
										   : uint64_t(int64_t(value) >> amount);
	}

	// ---- MMX registers ----
	int AllocTempMmx()
	{
		// The table entry is filled in by hand under the MMX_TEMP tag with mode 0, so the register
		// stands for no guest register and has nothing to write back. The caller ends its use with
		// FreeTempMmx.
		const int reg = getFreeMMXreg();
		MMXRegInfo& info = mmxRegTable[reg];
		info.inuse = 1;
		info.reg = MMX_TEMP;
		info.mode = 0;
		info.needed = 1;
		return reg;
	}

	void FreeTempMmx(int reg)
	{
		mmxRegTable[reg].inuse = 0;
	}

	// rd's register: rt's own when rd is rt, else a written one (the copy
	// from rt's comes with `copy`).
	int AssignRd(int mt, bool copy)
	{
		const int rt = Rt(), rd = Rd();
		// The shift needs the old value here, so the register is requested for reading as well as
		// writing; callers recognise this case by md == mt.
		if (rd == rt)
			return allocMMXreg(MMX_GPR + rd, MODE_READ | MODE_WRITE);
		// Requested for writing only, so its contents mean nothing until rt's value is copied in,
		// here or by the caller.
		const int md = allocMMXreg(MMX_GPR + rd, MODE_WRITE);
		if (copy)
			MovqMmx.MmxRegReg(xRegMmx(md), xRegMmx(mt));
		return md;
	}

	// md = value >> amount (arithmetic), from a sign mask: the logical shift
	// ORed with the high word's sign shifted in from the left.
	void EmitArithmeticByRegister(int md, int value, int amount)
	{
		// md must already hold the value. Example: 0x8000000000000000 by 4 gives
		// 0x0800000000000000 from the logical shift, the mask shifted left by 64 - 4 = 60 is
		// 0xF000000000000000, and the OR yields 0xF800000000000000. With amount 0 the count is 64,
		// for which PSLLQ gives zero, so the OR changes nothing.
		const int mask = AllocTempMmx();
		const int count = AllocTempMmx();
		const xRegMmx m(mask), c(count), d(md), n(amount);
		xPXOR.MmxRegReg(m, m);
		// Has to come before md is shifted, since value and md can be the same register. The
		// compare 0 > value works per 32-bit half, and the unpack after it spreads the high half's
		// result over all 64 bits.
		xPCMPGTD.MmxRegReg(m, xRegMmx(value));
		xPUNPCKHDQ.MmxRegReg(m, m);
		xMovRegImm(EAX, 64);
		MovdToMmx.RegReg(c, EAX);
		xPSUBD.MmxRegReg(c, n);
		xPSRL.Q.RegForm.MmxRegReg(d, n);
		xPSLL.Q.RegForm.MmxRegReg(m, c);
		xPOR.MmxRegReg(d, m);
		FreeTempMmx(mask);
		FreeTempMmx(count);
	}

	void EmitShiftByRegister(RecShiftKind kind, int md, int value, int amount)
	{
		// The logical shifts ignore value and work on md in place, so md must be loaded beforehand
		// for every kind.
		if (kind == RecShiftRightArithmetic)
			EmitArithmeticByRegister(md, value, amount);
		else
			(kind == RecShiftLeft ? xPSLL : xPSRL).Q.RegForm.MmxRegReg(xRegMmx(md), xRegMmx(amount));
	}

	// MOV EAX, [rs.lo]; AND EAX, 0x3F; MOVD tmp, EAX.
	int PrepareAmount64()
	{
		const int amount = AllocTempMmx();
		xMovRegInd(EAX, recGprLo(Rs()));
		// MMX shifts do not wrap their count: 64 or more clears the register. The guest uses the
		// low six bits, so an amount of 65 has to become 1 first.
		xAND.RegImm(EAX, 0x3F);
		MovdToMmx.RegReg(xRegMmx(amount), EAX);
		return amount;
	}

	// ---- shifts by sa ----
	template <RecShiftKind kind, bool wide, uint32_t plus>
	void ShiftImmFold()
	{
		// For the 32-63 forms plus is 32, so sa = 4 folds as a shift by 36.
		recConst(Rd()) = Shifted(kind, wide, recConst(Rt()), EeField::Sa() + plus);
	}

	template <RecShiftKind kind>
	void Shift32Run(uint32_t)
	{
		recEmitShift32(kind, EeField::Sa());
	}
	template <RecShiftKind kind>
	void Shift64Run(uint32_t)
	{
		recEmitShift64(kind, EeField::Sa());
	}
	template <RecShiftKind kind>
	void Shift64HiRun(uint32_t)
	{
		// sa is passed without the 32, which the emitter supplies by moving a whole word.
		recEmitShift64Hi(kind, EeField::Sa());
	}

	// ---- shifts by rs ----
	template <RecShiftKind kind, bool wide>
	void ShiftVarFold()
	{
		// An rs of 33 shifts a 32-bit value by 1 and a 64-bit one by 33. The mask also keeps the
		// C++ shifts within their defined range.
		recConst(Rd()) = Shifted(kind, wide, recConst(Rt()), recConstLo(Rs()) & (wide ? 63 : 31));
	}

	// EAX holds the value: AND ECX, 0x1F; SHx EAX, CL; CDQ; the stores.
	void FinishShift32ByCl(RecShiftKind kind)
	{
		xAND.RegImm(ECX, 0x1F);
		X86Shift(kind).RegCl(EAX);
		recStoreSignExtended(Rd(), false);
	}

	template <RecShiftKind kind>
	void Shift32VarRsKnown(uint32_t)
	{
		recEmitShift32(kind, recConstLo(Rs()) & 31);
	}
	template <RecShiftKind kind>
	void Shift32VarRtKnown(uint32_t)
	{
		xMovRegInd(ECX, recGprLo(Rs()));
		// rt's constant goes in as an immediate because a fold emits no store, so the register
		// file may not hold it yet.
		xMovRegImm(EAX, int32_t(recConstLo(Rt())));
		FinishShift32ByCl(kind);
	}
	template <RecShiftKind kind>
	void Shift32VarGeneral(uint32_t)
	{
		xMovRegInd(EAX, recGprLo(Rt()));
		xMovRegInd(ECX, recGprLo(Rs()));
		FinishShift32ByCl(kind);
	}

	template <RecShiftKind kind>
	void Shift64VarRsKnown(uint32_t)
	{
		// A known amount picks the cheaper emitter: 31 stays with the MMX shift, 40 becomes the
		// word-moving form with 8.
		const uint32_t amount = recConstLo(Rs()) & 63;
		if (amount < 32)
			recEmitShift64(kind, amount);
		else
			recEmitShift64Hi(kind, amount - 32);
	}

	template <RecShiftKind kind>
	void Shift64VarRtKnown(uint32_t)
	{
		const int amount = PrepareAmount64();
		// The MOVQ below reads rt from the register file, so the constant has to be stored there
		// first.
		flushConstReg(Rt()); // rt stays known
		const int md = allocMMXreg(MMX_GPR + Rd(), MODE_WRITE);
		MovqMmx.RegInd(xRegMmx(md), xMem::FromPointer(&cpuRegs.GPR[Rt()]));
		EmitShiftByRegister(kind, md, md, amount);
		FreeTempMmx(amount);
		setMmxUsed();
	}

	template <RecShiftKind kind>
	void Shift64VarGeneral(uint32_t)
	{
		const int mt = allocMMXreg(MMX_GPR + Rt(), MODE_READ);
		const int md = AssignRd(mt, false);
		const int amount = PrepareAmount64();
		// AssignRd was told not to copy, so rt's value moves here; when rd is rt it is already in
		// place.
		if (md != mt)
			MovqMmx.MmxRegReg(xRegMmx(md), xRegMmx(mt));
		EmitShiftByRegister(kind, md, mt, amount);
		FreeTempMmx(amount);
		setMmxUsed();
	}

	// Without RECOP_READS_RD the template drops rd's MMX copy unsaved. If rd is also a source, its
	// value was written back just before.
	const uint32_t ShiftVarFlags = RECOP_WRITES_RD | RECOP_READS_RS | RECOP_READS_RT;
} // namespace

void recEmitShift32(RecShiftKind kind, uint32_t amount)
{
	// rt is read from memory, so its dirty cached copies must have gone home already, which the
	// templates see to.
	xMovRegInd(EAX, recGprLo(Rt()));
	X86Shift(kind).RegImm(EAX, uint8_t(amount));
	recStoreSignExtended(Rd(), false);
}

void recEmitShift64(RecShiftKind kind, uint32_t amount)
{
	// An arithmetic shift by 0 emits no shift, as AssignRd has already put rt's value in md.
	const int mt = allocMMXreg(MMX_GPR + Rt(), MODE_READ);
	const int md = AssignRd(mt, true);
	const xRegMmx d(md);
	if (kind == RecShiftLeft)
		xPSLL.Q.MmxImm(d, uint8_t(amount));
	else if (kind == RecShiftRightLogical)
		xPSRL.Q.MmxImm(d, uint8_t(amount));
	else if (amount)
	{
		// The low word from the logical shift, the high word from the arithmetic one.
		const int tmp = AllocTempMmx();
		const xRegMmx t(tmp);
		// Copied before md is shifted, because md is mt when rd is rt. Example: 0x8000000100000000
		// by 4 has the logical low word 0x10000000 and the arithmetic high word 0xF8000000, which
		// the unpacks join to 0xF800000010000000.
		MovqMmx.MmxRegReg(t, xRegMmx(mt));
		xPSRA.D.MmxImm(t, uint8_t(amount));
		xPSRL.Q.MmxImm(d, uint8_t(amount));
		xPUNPCKHDQ.MmxRegReg(t, t);
		xPUNPCKLDQ.MmxRegReg(d, t);
		FreeTempMmx(tmp);
	}
	setMmxUsed();
}

void recEmitShift64Hi(RecShiftKind kind, uint32_t amount)
{
	// Each case loads its source word before storing anything, so rd may be rt. The result goes to
	// memory only, so no cached copy of rd may remain.
	const int rt = Rt(), rd = Rd();
	switch (kind)
	{
		case RecShiftLeft:
			xMovRegInd(EAX, recGprLo(rt));
			xSHL.RegImm(EAX, uint8_t(amount));
			xMovIndImm(recGprLo(rd), 0);
			xMovIndReg(recGprHi(rd), EAX);
			break;
		case RecShiftRightLogical:
			xMovRegInd(EAX, recGprHi(rt));
			xSHR.RegImm(EAX, uint8_t(amount));
			xMovIndReg(recGprLo(rd), EAX);
			xMovIndImm(recGprHi(rd), 0);
			break;
		case RecShiftRightArithmetic:
			xMovRegInd(EAX, recGprHi(rt));
			// EDX becomes 32 copies of the sign, the result's high word: a high word of 0x80000000
			// with amount 4 gives low 0xF8000000 and high 0xFFFFFFFF.
			xWrite8(0x99); // CDQ
			xSAR.RegImm(EAX, uint8_t(amount));
			xMovIndReg(recGprLo(rd), EAX);
			xMovIndReg(recGprHi(rd), EDX);
			break;
	}
}

// With rd = 0 the template returns before emitting anything, which covers the all-zero word, the
// usual MIPS no-op.
void recSLL()
{
	recCompileShiftImmOp(ShiftImmFold<RecShiftLeft, false, 0>, Shift32Run<RecShiftLeft>);
}
void recSRL()
{
	recCompileShiftImmOp(ShiftImmFold<RecShiftRightLogical, false, 0>, Shift32Run<RecShiftRightLogical>);
}
void recSRA()
{
	recCompileShiftImmOp(ShiftImmFold<RecShiftRightArithmetic, false, 0>, Shift32Run<RecShiftRightArithmetic>);
}
void recDSLL()
{
	recCompileShiftImmOp(ShiftImmFold<RecShiftLeft, true, 0>, Shift64Run<RecShiftLeft>);
}
void recDSRL()
{
	recCompileShiftImmOp(ShiftImmFold<RecShiftRightLogical, true, 0>, Shift64Run<RecShiftRightLogical>);
}
void recDSRA()
{
	recCompileShiftImmOp(ShiftImmFold<RecShiftRightArithmetic, true, 0>, Shift64Run<RecShiftRightArithmetic>);
}
void recDSLL32()
{
	recCompileShiftImmOp(ShiftImmFold<RecShiftLeft, true, 32>, Shift64HiRun<RecShiftLeft>);
}
void recDSRL32()
{
	recCompileShiftImmOp(ShiftImmFold<RecShiftRightLogical, true, 32>, Shift64HiRun<RecShiftRightLogical>);
}
void recDSRA32()
{
	recCompileShiftImmOp(ShiftImmFold<RecShiftRightArithmetic, true, 32>, Shift64HiRun<RecShiftRightArithmetic>);
}

namespace
{
	template <RecShiftKind kind>
	void CompileShift32Var()
	{
		// Both sources known folds; otherwise a known rs is tested before a known rt, so the
		// rt-known generator can rely on rs being unknown.
		recCompileRegOp(ShiftVarFold<kind, false>, Shift32VarRsKnown<kind>, Shift32VarRtKnown<kind>,
			Shift32VarGeneral<kind>, ShiftVarFlags);
	}
	template <RecShiftKind kind>
	void CompileShift64Var()
	{
		recCompileRegOp(ShiftVarFold<kind, true>, Shift64VarRsKnown<kind>, Shift64VarRtKnown<kind>,
			Shift64VarGeneral<kind>, ShiftVarFlags);
	}
} // namespace

void recSLLV()
{
	CompileShift32Var<RecShiftLeft>();
}
void recSRLV()
{
	CompileShift32Var<RecShiftRightLogical>();
}
void recSRAV()
{
	CompileShift32Var<RecShiftRightArithmetic>();
}
void recDSLLV()
{
	CompileShift64Var<RecShiftLeft>();
}
void recDSRLV()
{
	CompileShift64Var<RecShiftRightLogical>();
}
void recDSRAV()
{
	CompileShift64Var<RecShiftRightArithmetic>();
}

// Each op listed must have a record with an interpreter routine, or recTranslate's assertion
// fails.
void recInstallShiftTranslations()
{
	recTranslate({
		{EeOp::SLL, recSLL},
		{EeOp::SRL, recSRL},
		{EeOp::SRA, recSRA},
		{EeOp::SLLV, recSLLV},
		{EeOp::SRLV, recSRLV},
		{EeOp::SRAV, recSRAV},
		{EeOp::DSLLV, recDSLLV},
		{EeOp::DSRLV, recDSRLV},
		{EeOp::DSRAV, recDSRAV},
		{EeOp::DSLL, recDSLL},
		{EeOp::DSRL, recDSRL},
		{EeOp::DSRA, recDSRA},
		{EeOp::DSLL32, recDSLL32},
		{EeOp::DSRL32, recDSRL32},
		{EeOp::DSRA32, recDSRA32},
	});
}
