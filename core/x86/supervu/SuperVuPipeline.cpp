// SuperVU's pipeline model of one instruction pair.

#include "x86/supervu/SuperVuPipeline.h"

#include "vu/VuInstruction.h"
#include "vu/VuOpList.h"
#include "x86/supervu/SuperVU.h"

#include "Utilities/Console.h"

#include <cstring>

// Works out when each instruction pair of a block issues, by moving a simulated clock past
// whatever its operands and units are still waiting for. svuSimulatePair fetches the pair, applies
// the upper half's stalls and then the lower's, records the issue cycle, and only then queues the
// results the pair starts. The queues, the clock and the pc are globals that carry over from pair
// to pair, so the caller sets the unit, pc and starting state before a block's first pair. Pairs
// must be simulated in program order, since each one's stalls depend on the entries left by those
// before it.
SuperVuPipeState svuPipes;
uint32_t svuAnalysisCycle = 0;
uint32_t svuCurPc = 0;
uint32_t svuBlockEnd = 0;
unsigned svuCurUnit = 0;

const uint32_t svuQLatencyTable[2] = {6, 12};
const uint32_t svuPLatencyTable[7] = {53, 43, 28, 23, 17, 11, 10};

namespace
{
	// The latency row of a lower extension entry; the Q and P writers are all there.
	uint16_t svuLatencyRow(uint32_t lowerWord)
	{
		const uint32_t funct = VuField::SpecialOpcode(lowerWord);
		// Below the extension slots there is no row to look up, and the subtraction that follows
		// would wrap.
		if (funct < VuFirstExtEntry)
			return 0;
		return vuLowerExtInfo[funct - VuFirstExtEntry][VuField::ExtOpcode(lowerWord)].latencyRow;
	}
} // namespace

uint16_t svuQTableIndex(uint32_t lowerWord)
{
	return svuLatencyRow(lowerWord);
}

uint16_t svuPTableIndex(uint32_t lowerWord)
{
	return svuLatencyRow(lowerWord);
}

VuInstructionRegUsage svuUsageOf(unsigned unit, uint32_t word, bool upper)
{
	// The usage tables read the unit's current word; the live one is put back.
	VuRegisters& vu = vuUnitRegs(unit);
	const uint32_t saved = vu.code;
	vu.code = word;
	VuInstructionRegUsage usage{};
	if (upper)
		VuUpperUsageTable[unit & 1][VuField::UpperOpcode(word)](usage);
	else
		VuLowerUsageTable[unit & 1][VuField::LowerOpcode(word)](usage);
	vu.code = saved;
	return usage;
}

bool svuUpperWritesFlags(uint32_t upperWord)
{
	const VuFlagEffect effect = vuUpperFlagEffect(upperWord);
	return effect == VuFlagEffect::Mac || effect == VuFlagEffect::MacQ;
}

namespace
{
	uint32_t svuElapsed(uint32_t startCycle)
	{
		// Unsigned subtraction keeps the distance right even if the cycle counter wraps.
		return svuAnalysisCycle - startCycle;
	}

	// Frees every entry whose latency has passed: strictly past it after a stall.
	template <typename Entry>
	void svuRetire(Entry& e, bool strict)
	{
		// An FMAC result started on cycle 10 has latency 3 and can be read on 14. The pass at a
		// pair's end runs before the clock advances, so on 13 it may already free the entry for
		// the next pair. After a stall the clock stands on the current pair's own cycle, so there
		// the entry must wait until 14.
		if (e.busy && (strict ? svuElapsed(e.startCycle) > e.latency : svuElapsed(e.startCycle) >= e.latency))
			e.busy = 0;
	}

	void svuRetireAll(bool strict)
	{
		for (FmacPipeEntry& e : svuPipes.fmac)
			svuRetire(e, strict);
		svuRetire(svuPipes.fdiv, strict);
		svuRetire(svuPipes.efu, strict);
		for (IaluPipeEntry& e : svuPipes.ialu)
			svuRetire(e, strict);
	}

	// A free entry, or (after the error line) the oldest: no index leaves the queue.
	template <typename Entry>
	Entry& svuTakeEntry(Entry (&queue)[SvuPipeEntries], const char* error)
	{
		for (Entry& e : queue)
			if (!e.busy)
				return e;
		Console.Error(error);
		Entry* oldest = &queue[0];
		// The signed difference orders start cycles correctly across a counter wrap. The caller
		// overwrites the entry returned, so the oldest result is the one given up.
		for (Entry& e : queue)
			if ((int32_t)(e.startCycle - oldest->startCycle) < 0)
				oldest = &e;
		return *oldest;
	}

	void svuAddFmac(const VuInstructionRegUsage& usage)
	{
		FmacPipeEntry& e = svuTakeEntry(svuPipes.fmac, "*KOLVO*: error , out of fmacs");
		e = FmacPipeEntry{};
		e.busy = 1;
		// Without a VF destination the entry keeps a field mask of 0, so no register read can
		// stall on it, though it still takes up a queue slot.
		if (usage.vfDest)
		{
			e.reg = usage.vfDest;
			e.fieldMask = usage.vfDestFields;
		}
		else
			e.reg = (usage.viWriteMask & VuUsageClipFlag) ? -18 : 0;
		e.startCycle = svuAnalysisCycle;
		e.latency = 3;
	}

	void svuAddIalu(int32_t reg, uint32_t latency)
	{
		IaluPipeEntry& e = svuTakeEntry(svuPipes.ialu, "*KOLVO*: error , out of ialus");
		e = IaluPipeEntry{1, reg, svuAnalysisCycle, latency};
	}

	void svuFmacStall(uint32_t reg, uint32_t mask)
	{
		for (FmacPipeEntry& e : svuPipes.fmac)
		{
			// Lanes count separately: a read of x does not wait for a pending write of y.
			if (!e.busy || e.reg != (int32_t)reg || !(e.fieldMask & mask))
				continue;
			// A result started on cycle 10 and read on 11 moves the clock to 14; a read on 14 or
			// later costs nothing.
			if (svuElapsed(e.startCycle) < 4)
				svuAnalysisCycle = e.startCycle + 4;
			e.busy = 0;
			svuRetireAll(true);
			return;
		}
	}

	void svuStallOnVfReads(const VuInstructionRegUsage& usage)
	{
		// When both operands name one register, a single lookup with the joined masks covers the
		// lanes of either. Register 0 is skipped throughout, as VF00 is constant.
		if (usage.vfSrc0 && usage.vfSrc0 == usage.vfSrc1)
		{
			svuFmacStall(usage.vfSrc0, usage.vfSrc0Fields | usage.vfSrc1Fields);
			return;
		}
		if (usage.vfSrc0)
			svuFmacStall(usage.vfSrc0, usage.vfSrc0Fields);
		if (usage.vfSrc1)
			svuFmacStall(usage.vfSrc1, usage.vfSrc1Fields);
	}

	void svuIaluStall(int32_t reg)
	{
		for (IaluPipeEntry& e : svuPipes.ialu)
		{
			if (!e.busy || e.reg != reg)
				continue;
			// With latency 3, a result started on cycle 10 is readable from 14, matching the
			// strict test in svuRetire.
			if (svuElapsed(e.startCycle) < e.latency + 1)
				svuAnalysisCycle = e.startCycle + e.latency + 1;
			e.busy = 0;
			svuRetireAll(true);
			return;
		}
	}

	// The lowest and the highest VI register (1-15) the op reads.
	void svuStallOnViReads(const VuInstructionRegUsage& usage)
	{
		const uint32_t regs = usage.viReadMask & 0xFFFE;
		// The early return is required, because the bit-scan builtins are undefined for 0. Reads
		// of VI03 and VI07 give 0x88, hence lowest 3 and highest 31 - 24 = 7.
		if (!regs)
			return;
		const int32_t lowest = __builtin_ctz(regs);
		const int32_t highest = 31 - __builtin_clz(regs);
		svuIaluStall(lowest);
		if (highest != lowest)
			svuIaluStall(highest);
	}

	template <typename Entry>
	void svuWaitUnit(Entry& unit, uint32_t extra)
	{
		if (!unit.busy)
			return;
		// For FDIV the extra cycle makes an operation started on 20 with latency 6 hold the next
		// one until 27. EFU callers pass 0 and wait for the bare latency.
		const uint32_t ready = unit.startCycle + unit.latency + extra;
		if ((int32_t)(ready - svuAnalysisCycle) > 0)
			svuAnalysisCycle = ready;
		// Freed even when no wait was needed, so that an op producing a new result can occupy the
		// unit afterwards.
		unit.busy = 0;
	}

	template <typename Entry>
	void svuOccupy(Entry& unit, uint32_t latency)
	{
		unit = Entry{};
		unit.busy = 1;
		unit.startCycle = svuAnalysisCycle;
		unit.latency = latency;
	}

	void svuNoteFlagAccess(SuperVuInstr& pair, const VuInstructionRegUsage& usage)
	{
		// Bits are added, never assigned, because the upper half may already have recorded its own
		// accesses in the same fields.
		if (usage.viReadMask & VuUsageStatus)
			pair.statusUse |= 2;
		if (usage.viWriteMask & VuUsageStatus)
			pair.statusUse |= 4;
		if (usage.viReadMask & VuUsageMacFlag)
			pair.macUse |= 2;
		if (usage.viWriteMask & VuUsageMacFlag)
			pair.macUse |= 4;
		if (usage.viReadMask & VuUsageQ)
			pair.qUse |= 2;
		if (usage.viReadMask & VuUsageP)
			pair.pUse |= 2;
	}

	void svuSimulateLower(SuperVuInstr& pair, uint32_t lower)
	{
		const unsigned unit = svuCurUnit;
		pair.lowerUsage = svuUsageOf(unit, lower, false);
		// FSSET keeps bits 0-5 of the last status: it reads the status too, so
		// the op that produced that status computes it.
		if (VuField::LowerOpcode(lower) == VuLower::FSSET)
			pair.lowerUsage.viReadMask |= VuUsageStatus;
		const VuInstructionRegUsage& usage = pair.lowerUsage;
		switch (usage.pipeKind)
		{
			case VuPipeFmac:
				svuStallOnVfReads(usage);
				svuStallOnViReads(usage);
				break;
			case VuPipeFdiv:
				svuStallOnVfReads(usage);
				svuStallOnViReads(usage);
				svuWaitUnit(svuPipes.fdiv, 1);
				break;
			case VuPipeEfu:
				svuStallOnVfReads(usage);
				svuStallOnViReads(usage);
				svuWaitUnit(svuPipes.efu, 0);
				break;
			case VuPipeIalu:
			case VuPipeBranch:
				svuStallOnViReads(usage);
				break;
			default:
				break;
		}
		// Taken after every stall of both halves, so it is the cycle on which the pair issues as a
		// whole.
		pair.issueCycle = svuAnalysisCycle;
		if (usage.pipeKind == VuPipeBranch)
			svuBlockEnd |= SvuEndBranch;

		// An FDIV op that writes no Q only waits for the unit: it gets the 1 | 8 mark and starts
		// no result. The P case below works the same way.
		if (usage.viWriteMask & VuUsageQ)
		{
			pair.qUse |= 4;
			pair.pqLatency = usage.latency;
			pair.pqTableIndex = svuQTableIndex(lower);
		}
		else if (usage.pipeKind == VuPipeFdiv)
		{
			pair.qUse |= 1 | 8;
			pair.pqTableIndex = 0;
		}
		if (usage.viWriteMask & VuUsageP)
		{
			pair.pUse |= 4;
			pair.pqLatency = usage.latency;
			pair.pqTableIndex = svuPTableIndex(lower);
		}
		else if (usage.pipeKind == VuPipeEfu)
			pair.pUse |= 1 | 8;
		svuNoteFlagAccess(pair, usage);

		// Results are queued in a second switch because their start cycle must include the stalls
		// applied above.
		switch (usage.pipeKind)
		{
			case VuPipeFmac:
				svuAddFmac(usage);
				break;
			case VuPipeFdiv:
				if (usage.viWriteMask & VuUsageQ)
					svuOccupy(svuPipes.fdiv, usage.latency);
				break;
			case VuPipeEfu:
				if (usage.viWriteMask & VuUsageP)
					svuOccupy(svuPipes.efu, usage.latency);
				break;
			case VuPipeIalu:
				// An integer op with latency 0, or one that writes no register of VI01-VI15,
				// leaves no entry, so later reads never wait for it. The mask test also keeps 0
				// away from the bit scan.
				if (usage.latency && (usage.viWriteMask & 0xFFFE))
					svuAddIalu(31 - __builtin_clz(usage.viWriteMask & 0xFFFE), usage.latency);
				break;
			default:
				break;
		}
	}
} // namespace

void svuSimulatePair(SuperVuInstr& pair)
{
	const unsigned unit = svuCurUnit;
	const uint8_t* micro = vuUnitRegs(unit).microMemory;
	// The mask wraps the pc within micro memory and aligns it to a pair, which relies on a
	// power-of-two size: with 4 KB it is 0xFF8, so pc 0x1000 fetches the pair at 0. svuCurPc
	// itself is not wrapped.
	const uint32_t at = svuCurPc & (svuMicroMemSize(unit) - 8);
	uint32_t lower, upper;
	std::memcpy(&lower, micro + at, 4);
	std::memcpy(&upper, micro + at + 4, 4);
	svuCurPc += 8;
	if (upper & VuField::EBit)
		svuBlockEnd |= SvuEndProgram;

	pair.upperUsage = svuUsageOf(unit, upper, true);
	if (pair.upperUsage.pipeKind == VuPipeFmac)
		svuStallOnVfReads(pair.upperUsage);
	if (svuUpperWritesFlags(upper))
		pair.statusUse = pair.macUse = 4;
	if (pair.upperUsage.viReadMask & VuUsageQ)
		pair.qUse |= 2;
	if (pair.upperUsage.viReadMask & VuUsageP)
		pair.pUse |= 2;

	if (upper & VuField::IBit)
	{
		pair.issueCycle = svuAnalysisCycle;
		pair.lowerUsage = VuInstructionRegUsage{};
	}
	else
		svuSimulateLower(pair, lower);

	// Queued only after the lower half has been handled. Earlier, a lower op reading the register
	// this upper op writes would stall on its own pair, and the start cycle would miss the lower
	// half's stalls.
	if (pair.upperUsage.pipeKind == VuPipeFmac)
		svuAddFmac(pair.upperUsage);
	svuRetireAll(false);
	svuAnalysisCycle += 1;
}
