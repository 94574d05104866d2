// LUI, the conditional moves and the moves between general registers and
// HI/LO. The HI/LO moves work with the copies the allocator holds where they
// are (a general register in an MMX or XMM register, HI or LO in an XMM
// register), so that a cached value is not forced back to memory.

#include "x86/ee/EeRecMove.h"

#include "ee/R5900Fields.h"
#include "x86/ee/EeRecTemplates.h"
#include "x86/ee/EeRecTranslations.h"

namespace
{
	int Rs() { return int(EeField::Rs()); }
	int Rt() { return int(EeField::Rt()); }
	int Rd() { return int(EeField::Rd()); }

	const xSimdOpcode MovqStoreXmm(0x66, 0xD6); // MOVQ m64, xmm
	const xSimdOpcode MovqLoadMmx(0x00, 0x6F);  // MOVQ mm, m64
	const xSimdOpcode MovqStoreMmx(0x00, 0x7F); // MOVQ m64, mm
	const xSimdOpcode Movdq2q(0xF2, 0xD6);      // MOVDQ2Q mm, xmm

	// Address of byte `offset` inside a register's 16-byte slot. HI and LO have their own slots
	// outside the GPR array, so their indices must be caught before indexing it.
	xMem Slot(int gpr, int offset = 0)
	{
		const EeReg128* slot = gpr == REC_GPR_HI ? &cpuRegs.HI : gpr == REC_GPR_LO ? &cpuRegs.LO
																				   : &cpuRegs.GPR[gpr];
		return xMem::FromPointer(reinterpret_cast<const uint8_t*>(slot) + offset);
	}

	// The type check matters because an entry's reg number alone does not say that it holds a
	// general register. Returns -1 when gpr has no XMM copy.
	int XmmOf(int gpr)
	{
		for (int i = 0; i < RegTableSize; ++i)
			if (xmmRegTable[i].inuse && xmmRegTable[i].type == XMMTYPE_GPRREG && xmmRegTable[i].reg == gpr)
				return i;
		return -1;
	}

	// Takes the MMX table's own numbering, so callers pass MMX_GPR + n for general register n.
	int MmxOf(int gpr)
	{
		for (int i = 0; i < RegTableSize; ++i)
			if (mmxRegTable[i].inuse && mmxRegTable[i].reg == gpr)
				return i;
		return -1;
	}

	void MarkDirty(XMMRegInfo& x) { x.mode |= MODE_READ | MODE_WRITE; }
	void MarkDirty(MMXRegInfo& m) { m.mode |= MODE_READ | MODE_WRITE; }

	// 64 bits from one place of the register file to another through EAX:EDX.
	void CopyThroughEaxEdx(const xMem& from, const xMem& to)
	{
		// Both words are loaded before either is stored. EAX and EDX are overwritten.
		xMovRegInd(EAX, xMem32(from));
		xMovRegInd(EDX, xMem32(xMem(from).AddDisplacement(4)));
		xMovIndReg(xMem32(to), EAX);
		xMovIndReg(xMem32(xMem(to).AddDisplacement(4)), EDX);
	}

	void StoreConst64(const xMem& to, uint64_t value)
	{
		// Two 32-bit stores, low word first: 0xFFFFFFFF80000000 becomes 0x80000000 at +0 and
		// 0xFFFFFFFF at +4.
		xMovIndImm(xMem32(to), int32_t(value));
		xMovIndImm(xMem32(xMem(to).AddDisplacement(4)), int32_t(value >> 32));
	}

	// ---- MOVZ, MOVN ----
	template <bool onZero>
	bool MoveHappens(uint64_t rtValue)
	{
		return (rtValue == 0) == onZero;
	}

	void MoveFold() { recConst(Rd()) = recConst(Rs()); }

	// MOV EAX, [rt.lo]; OR EAX, [rt.hi]; the jump over what follows.
	template <bool onZero>
	xFwdJump TestRt()
	{
		// The OR is zero only if all 64 bits of rt are. The jump takes the opposite condition, so
		// MOVZ skips on NE and MOVN on E; the caller must set its target after the move.
		xMovRegInd(EAX, recGprLo(Rt()));
		xOR.RegInd(EAX, recGprHi(Rt()));
		return xFwdJump(1, onZero ? Cond_NE : Cond_E);
	}

	template <bool onZero>
	void MoveRsKnown(uint32_t)
	{
		const xFwdJump over = TestRt<onZero>();
		StoreConst64(Slot(Rd()), recConst(Rs()));
		over.SetTarget(1);
	}

	// No run-time test: CompileConditionalMove has already returned if the known rt rules the move
	// out.
	void MoveRtKnown(uint32_t) { CopyThroughEaxEdx(Slot(Rs()), Slot(Rd())); }

	template <bool onZero>
	void MoveGeneral(uint32_t)
	{
		const xFwdJump over = TestRt<onZero>();
		CopyThroughEaxEdx(Slot(Rs()), Slot(Rd()));
		over.SetTarget(1);
	}

	template <bool onZero>
	void CompileConditionalMove()
	{
		const int rs = Rs(), rt = Rt(), rd = Rd();
		// With rd equal to rs the register keeps its value whether or not the move happens.
		if (rd == rs)
			return;
		if (recIsConst(rt))
		{
			if (!MoveHappens<onZero>(recConst(rt)))
				return;
		}
		else if (rd != 0)
			recDeleteGpr(rd, true); // the slot holds rd's value when the move does not happen
		// rd counts as read too, because its old value survives a move that does not happen.
		recCompileRegOp(MoveFold, MoveRsKnown<onZero>, MoveRtKnown, MoveGeneral<onZero>,
			RECOP_WRITES_RD | RECOP_READS_RD | RECOP_READS_RS);
	}
} // namespace

void recLUI()
{
	const int rt = Rt();
	if (rt == 0)
		return;
	recClearConstBit(rt);
	const int xmm = XmmOf(rt);
	// LUI defines only bytes 0-7, so bytes 8-15 of a cached copy go to the slot before the
	// register is given up.
	if (xmm >= 0)
	{
		xMOVHPS.IndReg(Slot(rt, 8), xRegXmm(xmm));
		xmmRegTable[xmm].inuse = 0;
	}
	deleteGPRtoXMMreg(rt, 2);
	deleteMMXreg(MMX_GPR + rt, 2);
	// The new value exists only as a known constant; clearing the written bit records that the
	// slot does not hold it yet.
	eeConstKnownMask |= 1u << rt;
	eeConstWrittenMask &= ~(1u << rt);
	// An immediate of 0x8000 gives 0x80000000, sign-extended to 0xFFFFFFFF80000000.
	recConst(rt) = EeField::Sext32(EeField::Imm() << 16);
}

void recMOVZ()
{
	CompileConditionalMove<true>();
}

void recMOVN()
{
	CompileConditionalMove<false>();
}

void recEmitMoveFromHiLo(int src)
{
	const int rd = Rd();
	if (rd == 0)
		return;
	recClearConstBit(rd);
	const int xs = XmmOf(src), xd = XmmOf(rd), md = MmxOf(MMX_GPR + rd);
	if (xs >= 0)
	{
		if (xd >= 0)
		{
			// The slot is put together from two registers: the low half from HI or LO, the high
			// half from rd's own copy. That copy's low half is then out of date, so it is
			// released.
			MovqStoreXmm.RegInd(xRegXmm(xs), Slot(rd));
			xMOVHPS.IndReg(Slot(rd, 8), xRegXmm(xd));
			xmmRegTable[xd].inuse = 0;
		}
		else if (md >= 0)
		{
			Movdq2q.RegReg(xRegMmx(md), xRegXmm(xs));
			MarkDirty(mmxRegTable[md]);
			setMmxUsed();
		}
		else
			MovqStoreXmm.RegInd(xRegXmm(xs), Slot(rd));
		return;
	}
	if (xd >= 0)
	{
		// The load replaces only the low half, so rd's bytes 8-15 stay in the register.
		xMOVLPS.RegInd(xRegXmm(xd), Slot(src));
		MarkDirty(xmmRegTable[xd]);
	}
	else if (md >= 0)
	{
		MovqLoadMmx.RegInd(xRegMmx(md), Slot(src));
		MarkDirty(mmxRegTable[md]);
		setMmxUsed();
	}
	else
		CopyThroughEaxEdx(Slot(src), Slot(rd));
}

void recEmitMoveToHiLo(int dst)
{
	const int rs = Rs();
	const bool known = recIsConst(rs);
	// A known rs is treated as uncached, so its constant is used in preference to a register copy.
	const int xdst = XmmOf(dst), xs = known ? -1 : XmmOf(rs), ms = known ? -1 : MmxOf(MMX_GPR + rs);
	if (xdst >= 0)
	{
		if (known)
			flushConstReg(rs); // read from its slot below
		if (xs >= 0)
		{
			// rs's register takes dst's upper half and becomes dst's.
			if (xmmRegTable[xs].mode & MODE_WRITE)
				xMOVAPS.IndReg(Slot(rs), xRegXmm(xs));
			// With dst = {A, B} and rs = {C, D}, low half first, this makes dst's register {B, B}
			// and the next line makes rs's {C, B}: the new low half with dst's old upper half.
			xPUNPCKHQDQ.RegReg(xRegXmm(xdst), xRegXmm(xdst));
			xPUNPCKLQDQ.RegReg(xRegXmm(xs), xRegXmm(xdst));
			xmmRegTable[xdst].inuse = 0;
			recXmmReassign(xs, XMMTYPE_GPRREG, dst, MODE_READ | MODE_WRITE);
		}
		else if (ms >= 0)
		{
			// The two stores together complete dst's slot, so its XMM copy can be dropped without
			// a write-back.
			xMOVHPS.IndReg(Slot(dst, 8), xRegXmm(xdst));
			MovqStoreMmx.RegInd(xRegMmx(ms), Slot(dst));
			xmmRegTable[xdst].inuse = 0;
			setMmxUsed();
		}
		else
		{
			xMOVLPS.RegInd(xRegXmm(xdst), Slot(rs));
			MarkDirty(xmmRegTable[xdst]);
		}
		return;
	}
	if (xs >= 0)
		MovqStoreXmm.RegInd(xRegXmm(xs), Slot(dst));
	else if (ms >= 0)
	{
		MovqStoreMmx.RegInd(xRegMmx(ms), Slot(dst));
		setMmxUsed();
	}
	else if (known)
		StoreConst64(Slot(dst), recConst(rs));
	else
		CopyThroughEaxEdx(Slot(rs), Slot(dst));
}

void recEmitMoveFromHiLo1(int src)
{
	const int rd = Rd();
	if (rd == 0)
		return;
	recClearConstBit(rd);
	const int xs = XmmOf(src), xd = XmmOf(rd), md = MmxOf(MMX_GPR + rd);
	if (xs >= 0)
	{
		if (xd >= 0)
		{
			// Moves the upper half of HI or LO into rd's low half and leaves rd's upper half
			// alone.
			xMOVLPS.RegReg(xRegXmm(xd), xRegXmm(xs)); // MOVHLPS
			MarkDirty(xmmRegTable[xd]);
			return;
		}
		// The store below replaces all 64 bits the MMX copy stood for, so it is dropped unsaved.
		if (md >= 0)
			mmxRegTable[md].inuse = 0;
		xMOVHPS.IndReg(Slot(rd), xRegXmm(xs));
		return;
	}
	if (xd >= 0)
	{
		// With rd = {A, B} and the source {C, D}, low half first, the unpack gives {B, D}; shuffle
		// 0x4E swaps the halves to {D, B}, so rd keeps its upper half.
		xPUNPCKHQDQ.RegInd(xRegXmm(xd), Slot(src));
		xPSHUFD.RegRegImm(xRegXmm(xd), xRegXmm(xd), 0x4E);
		MarkDirty(xmmRegTable[xd]);
	}
	else if (md >= 0)
	{
		MovqLoadMmx.RegInd(xRegMmx(md), Slot(src, 8));
		MarkDirty(mmxRegTable[md]);
		setMmxUsed();
	}
	else
		CopyThroughEaxEdx(Slot(src, 8), Slot(rd));
}

void recEmitMoveToHiLo1(int dst)
{
	const int rs = Rs();
	const bool known = recIsConst(rs);
	const int xdst = XmmOf(dst), xs = known ? -1 : XmmOf(rs), ms = known ? -1 : MmxOf(MMX_GPR + rs);
	if (xdst >= 0)
	{
		// With dst = {A, B} and rs = {C, D}, low half first, the result is {A, C}: pipeline 0's
		// half is untouched.
		if (xs >= 0)
			xPUNPCKLQDQ.RegReg(xRegXmm(xdst), xRegXmm(xs));
		else
		{
			// The unpack below reads rs from its slot, so an MMX copy or a known constant has to
			// reach memory first.
			if (ms >= 0)
				deleteMMXreg(MMX_GPR + rs, 0); // written back when dirty, released
			if (known)
				flushConstReg(rs);
			xPUNPCKLQDQ.RegInd(xRegXmm(xdst), Slot(rs));
		}
		MarkDirty(xmmRegTable[xdst]);
		return;
	}
	// dst has no XMM copy here, so writing at offset 8 updates the slot directly and leaves bytes
	// 0-7 as they are.
	if (xs >= 0)
		MovqStoreXmm.RegInd(xRegXmm(xs), Slot(dst, 8));
	else if (ms >= 0)
	{
		MovqStoreMmx.RegInd(xRegMmx(ms), Slot(dst, 8));
		setMmxUsed();
	}
	else if (known)
		StoreConst64(Slot(dst, 8), recConst(rs));
	else
		CopyThroughEaxEdx(Slot(rs), Slot(dst, 8));
}

void recMFHI() { recEmitMoveFromHiLo(REC_GPR_HI); }
void recMFLO() { recEmitMoveFromHiLo(REC_GPR_LO); }
void recMTHI() { recEmitMoveToHiLo(REC_GPR_HI); }
void recMTLO() { recEmitMoveToHiLo(REC_GPR_LO); }
void recMFHI1() { recEmitMoveFromHiLo1(REC_GPR_HI); }
void recMFLO1() { recEmitMoveFromHiLo1(REC_GPR_LO); }
void recMTHI1() { recEmitMoveToHiLo1(REC_GPR_HI); }
void recMTLO1() { recEmitMoveToHiLo1(REC_GPR_LO); }

void recInstallMoveTranslations()
{
	recTranslate({
		{EeOp::LUI, recLUI},
		{EeOp::MOVZ, recMOVZ},
		{EeOp::MOVN, recMOVN},
		{EeOp::MFHI, recMFHI},
		{EeOp::MTHI, recMTHI},
		{EeOp::MFLO, recMFLO},
		{EeOp::MTLO, recMTLO},
		{EeOp::MFHI1, recMFHI1},
		{EeOp::MTHI1, recMTHI1},
		{EeOp::MFLO1, recMFLO1},
		{EeOp::MTLO1, recMTLO1},
	});
}
