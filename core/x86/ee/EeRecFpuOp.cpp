/*
 * Maps the operands of an FPU instruction onto XMM registers at translation time and hands the
 * result to an emitter. Sources are placed first, because the destination may then take over the
 * register of one that is not read again. Register numbers and dirty bits are collected in one
 * info word, which borrowing corrects as it goes. The allocator's tables are shared state, so
 * marking, allocation, borrowing and emission must keep their order.
 */
#include "x86/ee/EeRecFpuOp.h"

#include "ee/R5900.h"

namespace
{
	int FieldFs() { return int((cpuRegs.code >> 11) & 31); }
	int FieldFt() { return int((cpuRegs.code >> 16) & 31); }
	int FieldFd() { return int((cpuRegs.code >> 6) & 31); }

	bool IsDirty(int xmmreg)
	{
		return xmmreg >= 0 && (xmmRegTable[xmmreg].mode & MODE_WRITE);
	}

	// A source (or the accumulator) at its last use, or dead, lends its
	// register to the destination; a live one is written back first.
	// The info word loses the source's dirty bit then.
	bool MayLend(int xmmreg, int usageReg)
	{
		return xmmreg >= 0 && (recUsageFloatLastUse(usageReg) || !recUsageFloatLive(usageReg));
	}

	int Lend(int xmmreg, int usageReg, uint32_t dirtyBit, FpuOpInfo& info)
	{
		if (recUsageFloatLive(usageReg))
		{
			freeXMMreg(xmmreg);
			info.Word &= ~dirtyBit;
		}
		return xmmreg;
	}

	// The register of fs or ft (when lent), or -1.
	int BorrowSource(uint32_t flags, int s, int t, int fs, int ft, FpuOpInfo& info)
	{
		if ((flags & FPUOP_READS_FT) && MayLend(t, ft))
			return Lend(t, ft, RecXmmOpInfo::TDirty, info);
		if ((flags & FPUOP_READS_FS) && MayLend(s, fs))
			return Lend(s, fs, RecXmmOpInfo::SDirty, info);
		return -1;
	}
} // namespace

void recFpuOp(FpuOpEmitter emitter, uint32_t flags)
{
	const int fs = FieldFs(), ft = FieldFt(), fd = FieldFd();
	const bool usesAcc = (flags & (FPUOP_READS_ACC | FPUOP_WRITES_ACC)) != 0;

	if (flags & FPUOP_READS_FS)
		addNeededFPtoXMMreg(fs);
	if (flags & FPUOP_READS_FT)
		addNeededFPtoXMMreg(ft);
	if (flags & (FPUOP_WRITES_FD | FPUOP_READS_FD))
		addNeededFPtoXMMreg(fd);
	if (usesAcc)
		addNeededFPACCtoXMMreg();

	int s = -1, t = -1, d = -1, a = -1;
	// At its last use ft is only looked up, so t may stay -1 and the emitter then gets no FtInXmm.
	if (flags & FPUOP_READS_FT)
		t = recUsageFloatLastUse(ft) ? checkXMMreg(XMMTYPE_FPREG, ft, MODE_READ) : allocFPtoXMMreg(-1, ft, MODE_READ);
	if (flags & FPUOP_READS_FS)
	{
		// When ft is read but has no register, fs is allocated even at its last use, so a
		// two-source operation has at least one source in XMM.
		const bool lookUpOnly = (!(flags & FPUOP_READS_FT) || t >= 0) && recUsageFloatLastUse(fs);
		s = lookUpOnly ? checkXMMreg(XMMTYPE_FPREG, fs, MODE_READ) : allocFPtoXMMreg(-1, fs, MODE_READ);
	}

	FpuOpInfo info;
	info.Word = RecXmmOpInfo::InXmm | (IsDirty(s) ? RecXmmOpInfo::SDirty : 0) | (IsDirty(t) ? RecXmmOpInfo::TDirty : 0);

	if (flags & FPUOP_READS_FD)
		d = allocFPtoXMMreg(-1, fd, MODE_READ);

	if (flags & FPUOP_READS_ACC)
	{
		if (!(flags & FPUOP_WRITES_ACC) && recUsageFloatLastUse(ft))
			a = checkXMMreg(XMMTYPE_FPACC, 0, MODE_READ);
		else
			a = allocFPACCtoXMMreg(MODE_READ);
	}

	if (flags & FPUOP_WRITES_ACC)
	{
		const int mode = MODE_WRITE | ((flags & FPUOP_READS_ACC) ? MODE_READ : 0);
		a = checkXMMreg(XMMTYPE_FPACC, 0, mode);
		if (a < 0)
		{
			a = BorrowSource(flags, s, t, fs, ft, info);
			if (a >= 0)
			{
				deleteMMXreg(MMX_FPUACC, 2);
				recXmmReassign(a, XMMTYPE_FPACC, 0, mode);
			}
			else
				a = allocFPACCtoXMMreg(mode);
		}
		xmmRegTable[a].mode |= MODE_WRITE;
	}
	else if (flags & FPUOP_WRITES_FD)
	{
		const int mode = MODE_WRITE | ((flags & FPUOP_READS_FD) ? MODE_READ : 0);
		d = (flags & FPUOP_READS_FD) ? allocFPtoXMMreg(-1, fd, mode) : checkXMMreg(XMMTYPE_FPREG, fd, mode);
		if (d < 0)
		{
			// ft is tried before fs, and the accumulator last. The lent register stays in the
			// source's field of the info word, so fdReg() can equal fsReg() or ftReg() and the
			// emitter must read that source before overwriting it.
			d = BorrowSource(flags, s, t, fs, ft, info);
			if (d < 0 && (flags & FPUOP_READS_ACC) && MayLend(a, REC_FPU_ACC))
				d = Lend(a, REC_FPU_ACC, 0, info);
			if (d >= 0)
			{
				deleteMMXreg(MMX_FPU + fd, 2);
				recXmmReassign(d, XMMTYPE_FPREG, fd, mode);
			}
			else
				d = allocFPtoXMMreg(-1, fd, mode);
		}
	}

	// With fs in register 1 and fd in register 3, these steps add 0x104 and 0x30000 to the word.
	if (flags & FPUOP_WRITES_FD)
		info.Word |= uint32_t(d) << 16;
	if (usesAcc && a >= 0)
		info.Word |= uint32_t(a) << 20 | FpuOpInfo::AccInXmm;
	if ((flags & FPUOP_READS_FS) && s >= 0)
		info.Word |= uint32_t(s) << 8 | FpuOpInfo::FsInXmm;
	if ((flags & FPUOP_READS_FT) && t >= 0)
		info.Word |= uint32_t(t) << 12 | FpuOpInfo::FtInXmm;

	emitter(info);
	clearNeededXMMregs();
}
