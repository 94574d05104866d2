/*
 * Places the guest registers of an MMI instruction in XMM registers and packs their numbers into
 * one word. Known constants are flushed first, then the operands are marked as needed, then the
 * sources, rd, LO and HI are placed in that order. An rd without a register may take over a
 * source's, so callers must emit code that allows aliased operands. The marks are still set on
 * return.
 */
#include "x86/ee/EeRecMmiOp.h"

#include "ee/R5900Fields.h"

namespace
{
	bool IsDirty(int xmmreg)
	{
		return (xmmRegTable[xmmreg].mode & MODE_WRITE) != 0;
	}

	// A source's register may hold rd when the source is r0 or not read again.
	bool SourceFreeForRd(int gpr)
	{
		const uint8_t usage = recUsageGpr(gpr);
		return gpr == 0 || (usage & EEINST_LASTUSE) || !(usage & (EEINST_LIVE0 | EEINST_LIVE2));
	}

	// The register number stays the same, so the caller sees dReg equal to that source. An MMX
	// copy of rd is dropped because the new value will be in XMM.
	int TakeSourceRegister(int xmmreg, int rd, int mode)
	{
		freeXMMreg(xmmreg);
		deleteMMXreg(MMX_GPR + rd, 2);
		recXmmReassign(xmmreg, XMMTYPE_GPRREG, rd, mode);
		return xmmreg;
	}

	// LO or HI in an XMM register when the flags read or write it: its info bits.
	uint32_t PlaceHiLo(uint32_t flags, int gpr, uint32_t reads, uint32_t writes, int shift, uint32_t inXmm)
	{
		if (!(flags & (reads | writes)))
			return 0;
		const int mode = ((flags & reads) ? MODE_READ : 0) | ((flags & writes) ? MODE_WRITE : 0);
		// The shift binds before the OR: LO in register 5 gives 5 << 20 | 0x040 = 0x00500040.
		return uint32_t(allocGPRtoXMMreg(gpr, mode)) << shift | inXmm;
	}
} // namespace

MmiOpInfo recMmiOp(uint32_t flags)
{
	const int rs = int(EeField::Rs()), rt = int(EeField::Rt()), rd = int(EeField::Rd());

	// Sources are flushed before rd's known bit is cleared, or a constant would be lost when rd is
	// also a source.
	if (flags & RECOP_READS_RT)
		flushConstReg(rt);
	if (flags & RECOP_READS_RS)
		flushConstReg(rs);
	if (flags & RECOP_WRITES_RD)
	{
		// An rd that is read keeps its value when it loses the known bit.
		if (flags & RECOP_READS_RD)
			flushConstReg(rd);
		recClearConstBit(rd);
	}

	// All marks are set before the first allocation, so that placing one operand does not evict
	// another.
	if (flags & (RECOP_READS_LO | RECOP_WRITES_LO))
		addNeededGPRtoXMMreg(REC_GPR_LO);
	if (flags & (RECOP_READS_HI | RECOP_WRITES_HI))
		addNeededGPRtoXMMreg(REC_GPR_HI);
	if (flags & RECOP_READS_RS)
		addNeededGPRtoXMMreg(rs);
	if (flags & RECOP_READS_RT)
		addNeededGPRtoXMMreg(rt);
	if (flags & RECOP_WRITES_RD)
		addNeededGPRtoXMMreg(rd);

	MmiOpInfo info;
	info.Word = RecXmmOpInfo::InXmm;
	int s = -1, t = -1;
	if (flags & RECOP_READS_RS)
	{
		s = allocGPRtoXMMreg(rs, MODE_READ);
		info.Word |= uint32_t(s) << 8 | (IsDirty(s) ? RecXmmOpInfo::SDirty : 0);
	}
	if (flags & RECOP_READS_RT)
	{
		t = allocGPRtoXMMreg(rt, MODE_READ);
		info.Word |= uint32_t(t) << 12 | (IsDirty(t) ? RecXmmOpInfo::TDirty : 0);
	}

	if (flags & RECOP_WRITES_RD)
	{
		int mode = MODE_WRITE;
		if (flags & RECOP_READS_RD)
			mode |= MODE_READ | ((flags & RECOP_READS_RD_LOW) ? MODE_XMMLOW64 : 0);
		int d = checkXMMreg(XMMTYPE_GPRREG, rd, mode);
		if (d < 0)
		{
			const bool rdRead = (flags & RECOP_READS_RD) != 0;
			// An rd that is also read needs its old value, so it cannot take a source's register.
			// rt is tried before rs.
			if (!rdRead && (flags & RECOP_READS_RT) && SourceFreeForRd(rt))
				d = TakeSourceRegister(t, rd, mode);
			else if (!rdRead && (flags & RECOP_READS_RS) && SourceFreeForRd(rs))
				d = TakeSourceRegister(s, rd, mode);
			else
				d = allocGPRtoXMMreg(rd, mode);
		}
		info.Word |= uint32_t(d) << 16;
	}

	info.Word |= PlaceHiLo(flags, REC_GPR_LO, RECOP_READS_LO, RECOP_WRITES_LO, 20, MmiOpInfo::LoInXmm);
	info.Word |= PlaceHiLo(flags, REC_GPR_HI, RECOP_READS_HI, RECOP_WRITES_HI, 24, MmiOpInfo::HiInXmm);
	return info;
}
