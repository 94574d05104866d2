// The IOP recompiler's register cache and constant propagation: known
// register values folded at translation time and written to the register
// file only when code needs them, the operand-form templates, and the
// backward usage analysis of a block.

#include "x86/iop/IopRecCompiler.h"

#include "iop/IopHle.h"
#include "iop/R3000OpList.h"

#include <cstring>

// Tracks at translation time which guest registers hold known values, so instructions on them fold
// into constants and emit no code until the register file must be correct. Two bit masks share
// this work: one marks the known registers, the other the known ones whose value the register file
// already holds. Operand-form templates look at the masks, pick a variant of the translation, then
// mark the destination unknown unless the constant variant set it. Code that calls out or reads a
// register from memory must flush first. Bit 0 stays set in both masks, so r0 is known as 0 and
// not stored.
uint32_t iopRecKnownMask = 1;
uint32_t iopRecWrittenMask = 1;
uint32_t iopRecConstValues[32];

namespace
{
	// One static copy, not a stack: a save overwrites the one before, so a second save must not
	// come before the load that belongs to the first.
	struct BranchState
	{
		uint32_t blockCycles;
		uint32_t values[32];
		uint32_t known, written;
		X86RegInfo regs[RegTableSize];
		RecRegUsage* usage;
	} savedBranchState;

	unsigned fieldRs() { return (iopRegs.code >> 21) & 31; }
	unsigned fieldRt() { return (iopRegs.code >> 16) & 31; }
	unsigned fieldRd() { return (iopRegs.code >> 11) & 31; }

	// Writes back and frees every host register that caches guest register r.
	void freeHostCopies(unsigned r)
	{
		for (int i = 0; i < RegTableSize; ++i)
			if (x86RegTable[i].inuse && x86RegTable[i].type == X86TYPE_PSX && x86RegTable[i].reg == r)
				freeX86reg(i);
	}

	void keepHostCopy(unsigned r) { deleteX86reg(X86TYPE_PSX, int(r), 1); }

	void runVariant(const IopRecVariants& v, bool rsKnown, bool rtKnown)
	{
		if (rsKnown && rtKnown)
			v.constant();
		else if (rsKnown)
			v.rsConst();
		else if (rtKnown)
			v.rtConst();
		else
			v.general();
	}

	// The marker of an IOP module's import stub: the emulation routine of the
	// export runs first; a served call continues at the pc it set.
	void emitImportHook()
	{
		xMovIndImm(iopRecWord(&iopRegs.code), int32_t(iopRegs.code));
		xMovIndImm(iopRecWord(&iopRegs.pc), int32_t(iopRecPc));
		iopRecFlushCall(IopRecFlushAll);
		// The name is looked up now and its address goes into the emitted code as an immediate, so
		// the string must outlive the block. Without a name just the two stores and the flush
		// remain.
		const char* const lib = iopImportLibName(iopRecPc);
		if (!lib)
			return;
		xMovRegImm(ECX, int32_t(iopRecCodeAddress(lib)));
		xMovRegImm(EDX, int32_t(iopRegs.code & 0xFFFF));
		iopRecEmitCall(reinterpret_cast<const void*>(&iopRecImportExec));
		xCmpRegImm(EAX, 0);
		iopRecEmitJumpShortOrNear(Cond_NE, iopRecDispatchReg);
	}

	void usageRead(RecRegUsage& before, RecRegUsage& after, unsigned r)
	{
		// The analysis runs from the block's end to its start, so a register not yet marked used
		// has no later use: this one is the last.
		if (!(after.regs[r] & EEINST_USED))
			after.regs[r] |= EEINST_LASTUSE;
		before.regs[r] |= EEINST_LIVE0 | EEINST_USED;
		after.regs[r] |= EEINST_USED;
		for (int i = 0; i < 4; ++i)
			if (after.readType[i] == 0)
			{
				after.readType[i] = 5;
				after.readReg[i] = uint8_t(r);
				break;
			}
	}

	void usageWrite(RecRegUsage& before, RecRegUsage& after, unsigned r)
	{
		// A write makes the older value dead, so the record before this instruction loses the live
		// flag.
		before.regs[r] &= ~EEINST_LIVE0;
		if (!(after.regs[r] & EEINST_USED))
			after.regs[r] |= EEINST_LASTUSE;
		after.regs[r] |= EEINST_USED;
		before.regs[r] |= EEINST_USED;
		for (int i = 0; i < 3; ++i)
			if (after.writeType[i] == 0)
			{
				after.writeType[i] = 5;
				after.writeReg[i] = uint8_t(r);
				break;
			}
	}
} // namespace

void iopRecResetConsts()
{
	iopRecKnownMask = 1;
	iopRecWrittenMask = 1;
	iopRecConstValues[0] = 0;
}

// Emits nothing: lui r4, 0x1234 followed by ori r4, r4, 0x5678 leaves 0x12345678 here and costs
// one store at the next flush. Callers keep r0 out, since its entry has to stay 0.
void iopRecSetConst(unsigned r, uint32_t value)
{
	iopRecKnownMask |= 1u << r;
	iopRecWrittenMask &= ~(1u << r);
	iopRecConstValues[r] = value;
}

void iopRecClearConst(unsigned r)
{
	if (r < 32 && r != 0)
		iopRecKnownMask &= ~(1u << r);
}

void iopRecFlushConst(unsigned r)
{
	if (r >= 32 || !iopRecIsConst(r) || (iopRecWrittenMask >> r) & 1)
		return;
	xMovIndImm(iopRecGpr(r), int32_t(iopRecConstValues[r]));
	iopRecWrittenMask |= 1u << r;
}

void iopRecFlushConsts()
{
	// Equal masks mean that no known value is still waiting for its store, so the loop can end
	// early.
	for (unsigned r = 1; r < 32 && iopRecWrittenMask != iopRecKnownMask; ++r)
		iopRecFlushConst(r);
}

void iopRecDeleteReg(unsigned r, bool flush)
{
	// A known register is stored and stays known. Without flush its value is dropped unstored,
	// which suits a register about to be overwritten.
	if (flush && r < 32 && iopRecIsConst(r))
	{
		iopRecFlushConst(r);
		return;
	}
	iopRecClearConst(r);
	deleteX86reg(X86TYPE_PSX, int(r), flush ? 0 : 2);
}

void iopRecFlushCall(uint32_t flags)
{
	// A called routine may change these three registers under the host's calling convention, so
	// nothing may stay cached in them.
	freeX86reg(EAX.Id);
	freeX86reg(ECX.Id);
	freeX86reg(EDX.Id);
	if (flags & IopRecFlushAll)
		iopRecFlushConsts();
}

void iopRecFlushAllUnused()
{
	// While instructions remain in the block the next one's record decides, otherwise the current
	// one's. Indices 32 and 33 lie past the constant table, hence the test of r below.
	const RecRegUsage& record = iopRecPc < iopRecBlockEnd ? iopRecCurUsage[1] : iopRecCurUsage[0];
	for (unsigned r = 0; r < 34; ++r)
	{
		if (record.regs[r] & EEINST_USED)
			continue;
		if (r < 32 && iopRecIsConst(r))
			iopRecFlushConst(r);
		else
			deleteX86reg(X86TYPE_PSX, int(r), 1);
	}
}

void iopRecMoveGprToEsi(unsigned r)
{
	// A known value may not have reached the register file yet, so it is loaded as an immediate.
	if (iopRecIsConst(r))
		xMovRegImm(ESI, int32_t(iopRecConst(r)));
	else
		xMovRegInd(ESI, iopRecGpr(r));
}

void iopRecSaveBranchState()
{
	savedBranchState.blockCycles = iopRecBlockCycles;
	std::memcpy(savedBranchState.values, iopRecConstValues, sizeof(iopRecConstValues));
	savedBranchState.known = iopRecKnownMask;
	savedBranchState.written = iopRecWrittenMask;
	std::memcpy(savedBranchState.regs, x86RegTable, sizeof(x86RegTable));
	savedBranchState.usage = iopRecCurUsage;
}

// Translating a delay slot changes constants, host registers and cycles; the second path of a
// branch must start from what held at the branch. iopRecPc is not saved, the caller puts it back.
void iopRecLoadBranchState()
{
	iopRecBlockCycles = savedBranchState.blockCycles;
	std::memcpy(iopRecConstValues, savedBranchState.values, sizeof(iopRecConstValues));
	iopRecKnownMask = savedBranchState.known;
	iopRecWrittenMask = savedBranchState.written;
	std::memcpy(x86RegTable, savedBranchState.regs, sizeof(x86RegTable));
	iopRecCurUsage = savedBranchState.usage;
}

void iopRecConst0(const IopRecVariants& v)
{
	const unsigned rs = fieldRs(), rt = fieldRt(), rd = fieldRd();
	if (rd == 0)
		return;
	keepHostCopy(rs);
	keepHostCopy(rt);
	freeHostCopies(rd);
	const bool rsKnown = iopRecIsConst(rs), rtKnown = iopRecIsConst(rt);
	if (rsKnown && rtKnown)
	{
		v.constant();
		return;
	}
	runVariant(v, rsKnown, rtKnown);
	// Cleared after the variant has run, because rd may also be the known source: with addu r4,
	// r4, r5 and r4 known, the variant still reads the constant of r4.
	iopRecClearConst(rd);
}

void iopRecConst1(const IopRecVariants& v)
{
	const unsigned rs = fieldRs(), rt = fieldRt();
	if (rt == 0)
	{
		// A write to r0 has no effect, so this form is free to carry the import marker; otherwise
		// it emits no code.
		if (r3000IsImportMarker(iopRegs.code))
			emitImportHook();
		return;
	}
	keepHostCopy(rs);
	freeHostCopies(rt);
	if (iopRecIsConst(rs))
	{
		v.constant();
		return;
	}
	v.general();
	iopRecClearConst(rt);
}

void iopRecConst2(const IopRecVariants& v)
{
	const unsigned rt = fieldRt(), rd = fieldRd();
	if (rd == 0)
		return;
	keepHostCopy(rt);
	freeHostCopies(rd);
	if (iopRecIsConst(rt))
	{
		v.constant();
		return;
	}
	v.general();
	iopRecClearConst(rd);
}

void iopRecConst3(const IopRecVariants& v, bool hiLo)
{
	const unsigned rs = fieldRs(), rt = fieldRt();
	keepHostCopy(rs);
	keepHostCopy(rt);
	if (hiLo)
	{
		keepHostCopy(IopGpr_Hi);
		keepHostCopy(IopGpr_Lo);
	}
	runVariant(v, iopRecIsConst(rs), iopRecIsConst(rt));
}

// The cases record writes before reads. In addu r4, r4, r5 the write clears the live flag of r4
// and the read sets it again; the other order would call the old r4 dead.
void iopRecAnalyze(RecRegUsage& before, RecRegUsage& after)
{
	const unsigned rs = fieldRs(), rt = fieldRt(), rd = fieldRd();
	auto read = [&](unsigned r) { usageRead(before, after, r); };
	auto write = [&](unsigned r) { usageWrite(before, after, r); };

	switch (r3000OpInfo(iopRegs.code).use)
	{
		case R3000Use::None:
			break;
		case R3000Use::Barrier:
			before.Reset();
			before.info = 0;
			break;
		case R3000Use::Rs:
			read(rs);
			break;
		case R3000Use::Rt:
			read(rt);
			break;
		case R3000Use::RsRt:
			read(rs);
			read(rt);
			break;
		case R3000Use::RtRs:
			read(rt);
			read(rs);
			break;
		case R3000Use::Wt:
			write(rt);
			break;
		case R3000Use::Wra:
			write(31);
			break;
		case R3000Use::WtRs:
			write(rt);
			read(rs);
			break;
		case R3000Use::WdRt:
			write(rd);
			read(rt);
			break;
		case R3000Use::WdRs:
			write(rd);
			read(rs);
			break;
		case R3000Use::WdRsRt:
			write(rd);
			read(rs);
			read(rt);
			break;
		case R3000Use::WdHi:
			write(rd);
			read(IopGpr_Hi);
			break;
		case R3000Use::WdLo:
			write(rd);
			read(IopGpr_Lo);
			break;
		case R3000Use::WhiRs:
			write(IopGpr_Hi);
			read(rs);
			break;
		case R3000Use::WloRs:
			write(IopGpr_Lo);
			read(rs);
			break;
		case R3000Use::WloWhiRsRt:
			write(IopGpr_Lo);
			write(IopGpr_Hi);
			read(rs);
			read(rt);
			break;
	}
}
