// The interpreter's pipeline model.

#include "vu/VuPipeline.h"

namespace
{
	template <typename Entry>
	bool vuIsDue(const VuRegisters& vu, const Entry& e)
	{
		return e.busy && (uint32_t)(vu.cycleCount - e.startCycle) >= e.latency;
	}

	void vuRetireFmac(VuRegisters& vu, FmacPipeEntry& e)
	{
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
		const uint32_t stall = e.startCycle + e.latency - vu.cycleCount + 1;
		vuRetireFmac(vu, e);
		vu.cycleCount += stall;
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

void vuAddFmacEntry(VuRegisters& vu, const VuInstructionRegUsage& usage)
{
	FmacPipeEntry& e = vuFreeFmacSlot(vu);
	e.busy = 1;
	e.startCycle = vu.cycleCount;
	e.latency = VuFmacLatency;
	if (usage.vfDest)
	{
		e.reg = usage.vfDest;
		e.fieldMask = usage.vfDestFields;
	}
	else
	{
		e.reg = (usage.viWriteMask & VuUsageClipFlag) ? -18 : 0;
		e.fieldMask = 0;
	}
	e.macFlag = vu.macAccum;
	e.statusFlag = vu.statusAccum;
	e.clipFlag = vu.clipAccum;
}

void vuAddFdivEntry(VuRegisters& vu, const VuInstructionRegUsage& usage)
{
	if (!(usage.viWriteMask & VuUsageQ))
		return;
	FdivPipeEntry& e = vu.fdivPipe;
	e.startCycle = vu.cycleCount;
	e.result = vu.pendingQ.UL;
	e.busy = 1;
	e.latency = usage.latency;
	e.statusFlag = vu.statusAccum;
}

void vuAddEfuEntry(VuRegisters& vu, const VuInstructionRegUsage& usage)
{
	if (!(usage.viWriteMask & VuUsageP))
		return;
	EfuPipeEntry& e = vu.efuPipe;
	e.result = vu.pendingP.UL;
	e.busy = 1;
	e.startCycle = vu.cycleCount;
	e.latency = usage.latency;
}

void vuWaitFdiv(VuRegisters& vu)
{
	if (!vu.fdivPipe.busy)
		return;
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
