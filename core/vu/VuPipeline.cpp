// The interpreter's pipeline model.

#include "vu/VuPipeline.h"

namespace
{
	template <typename Entry>
	bool vuIsDue(const VuRegisters& vu, const Entry& e)
	{
		// Unsigned subtraction survives the counter's wrap: start 0xFFFFFFFE and cycle 1 differ by
		// 3, which is due at latency 3.
		return e.busy && (uint32_t)(vu.cycleCount - e.startCycle) >= e.latency;
	}

	void vuRetireFmac(VuRegisters& vu, FmacPipeEntry& e)
	{
		// The flags come from the entry's own snapshot, not the live accumulators, which newer
		// instructions may have changed.
		e.busy = 0;
		vu.VI[REG_MAC_FLAG].UL = e.macFlag;
		vu.VI[REG_STATUS_FLAG].UL = e.statusFlag;
		vu.VI[REG_CLIP_FLAG].UL = e.clipFlag;
	}

	void vuRetireFdiv(VuRegisters& vu)
	{
		vu.fdivPipe.busy = 0;
		vu.VI[REG_Q].UL = vu.fdivPipe.result;
		vu.VI[REG_STATUS_FLAG].UL = vu.fdivPipe.statusFlag;
	}

	void vuRetireEfu(VuRegisters& vu)
	{
		vu.efuPipe.busy = 0;
		vu.VI[REG_P].UL = vu.efuPipe.result;
	}

	// The slot for a new FMAC entry. With all eight busy there is no ninth:
	// the oldest entry retires early and gives up its slot.
	FmacPipeEntry& vuFreeFmacSlot(VuRegisters& vu)
	{
		for (FmacPipeEntry& e : vu.fmacPipe)
			if (e.busy != 1)
				return e;
		FmacPipeEntry* oldest = &vu.fmacPipe[0];
		// The signed difference keeps the order across a wrap: start 0xFFFFFFFF counts as older
		// than 1, by -2.
		for (FmacPipeEntry& e : vu.fmacPipe)
			if ((int32_t)(e.startCycle - oldest->startCycle) < 0)
				oldest = &e;
		vuRetireFmac(vu, *oldest);
		return *oldest;
	}
} // namespace

void vuTestPipes(VuRegisters& vu)
{
	for (FmacPipeEntry& e : vu.fmacPipe)
		if (vuIsDue(vu, e))
			vuRetireFmac(vu, e);
	if (vuIsDue(vu, vu.fdivPipe))
		vuRetireFdiv(vu);
	if (vuIsDue(vu, vu.efuPipe))
		vuRetireEfu(vu);
}

void vuTestFmacStall(VuRegisters& vu, uint32_t reg, uint32_t fields)
{
	for (FmacPipeEntry& e : vu.fmacPipe)
	{
		if (!e.busy || e.reg != (int32_t)reg || !(e.fieldMask & fields))
			continue;
		// An entry started at 10 with latency 3 and read at 11 gives a stall of 3, so the unit
		// resumes at 14.
		const uint32_t stall = e.startCycle + e.latency - vu.cycleCount + 1;
		vuRetireFmac(vu, e);
		vu.cycleCount += stall;
		// The jump may have brought other entries due, so they retire here too.
		vuTestPipes(vu);
		return;
	}
}

void vuCheckFmacReads(VuRegisters& vu, const VuInstructionRegUsage& usage)
{
	if (usage.vfSrc0)
		vuTestFmacStall(vu, usage.vfSrc0, usage.vfSrc0Fields);
	if (usage.vfSrc1)
		vuTestFmacStall(vu, usage.vfSrc1, usage.vfSrc1Fields);
}

void vuStartFmac(VuRegisters& vu, int32_t reg, uint32_t fieldMask)
{
	FmacPipeEntry& e = vuFreeFmacSlot(vu);
	e.busy = 1;
	e.reg = reg;
	e.fieldMask = fieldMask;
	e.startCycle = vu.cycleCount;
	e.latency = VuFmacLatency;
	// Snapshots of the accumulators as they stand now; later instructions change those without
	// touching this entry.
	e.macFlag = vu.macAccum;
	e.statusFlag = vu.statusAccum;
	e.clipFlag = vu.clipAccum;
}

void vuAddFmacEntry(VuRegisters& vu, const VuInstructionRegUsage& usage)
{
	// An instruction with no VF destination still gets an entry to deliver its flags; its zero
	// field mask keeps it from stalling a read.
	if (usage.vfDest)
		vuStartFmac(vu, usage.vfDest, usage.vfDestFields);
	else
		vuStartFmac(vu, (usage.viWriteMask & VuUsageClipFlag) ? -18 : 0, 0);
}

// There is one divider slot and no busy check: an entry still in flight is overwritten, so
// vuWaitFdiv has to come first.
void vuStartFdiv(VuRegisters& vu, uint32_t latency)
{
	FdivPipeEntry& e = vu.fdivPipe;
	e.startCycle = vu.cycleCount;
	e.result = vu.pendingQ.UL;
	e.busy = 1;
	e.latency = latency;
	e.statusFlag = vu.statusAccum;
}

void vuAddFdivEntry(VuRegisters& vu, const VuInstructionRegUsage& usage)
{
	if (usage.viWriteMask & VuUsageQ)
		vuStartFdiv(vu, usage.latency);
}

void vuStartEfu(VuRegisters& vu, uint32_t latency)
{
	EfuPipeEntry& e = vu.efuPipe;
	e.result = vu.pendingP.UL;
	e.busy = 1;
	e.startCycle = vu.cycleCount;
	e.latency = latency;
}

void vuAddEfuEntry(VuRegisters& vu, const VuInstructionRegUsage& usage)
{
	if (usage.viWriteMask & VuUsageP)
		vuStartEfu(vu, usage.latency);
}

void vuWaitFdiv(VuRegisters& vu)
{
	if (!vu.fdivPipe.busy)
		return;
	// Lands exactly on the entry's end, without the FMAC stall's extra cycle: start 20 and latency
	// 7 give 27.
	vu.cycleCount = vu.fdivPipe.startCycle + vu.fdivPipe.latency;
	vuRetireFdiv(vu);
}

void vuWaitEfu(VuRegisters& vu)
{
	if (!vu.efuPipe.busy)
		return;
	vu.cycleCount = vu.efuPipe.startCycle + vu.efuPipe.latency;
	vuRetireEfu(vu);
}

// An FMAC entry started at 10 and flushed from 10 retires in the pass at 13; the empty pass at 14
// ends the loop with the count at 15.
void vuFlushPipelines(VuRegisters& vu)
{
	bool any;
	do
	{
		any = false;
		for (FmacPipeEntry& e : vu.fmacPipe)
		{
			if (!e.busy)
				continue;
			any = true;
			if (vuIsDue(vu, e))
				vuRetireFmac(vu, e);
		}
		if (vu.fdivPipe.busy)
		{
			any = true;
			if (vuIsDue(vu, vu.fdivPipe))
				vuRetireFdiv(vu);
		}
		if (vu.efuPipe.busy)
		{
			any = true;
			if (vuIsDue(vu, vu.efuPipe))
				vuRetireEfu(vu);
		}
		vu.cycleCount += 1;
	} while (any);
}
