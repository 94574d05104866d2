// SuperVU emitter services.

#include "x86/supervu/SuperVuEmitterServices.h"

#include "x86/RegisterAllocator.h"
#include "x86/supervu/SuperVuCompileState.h"
#include "x86/supervu/SuperVuPipeline.h"
#include "vu/VUmicro.h"

#include "Utilities/Console.h"
#include "x86emitter/SimdForms.h"

uint32_t* svuGetVIAddress(unsigned reg, int mode)
{
	VuRegisters& regs = vuUnitRegs(svuCurUnit & 1);
	reg &= 31;
	uint32_t* const slot = &regs.VI[reg].UL;
	const SuperVuInstr* pair = svuCurInstr;
	// Before a block has set its flag locations, the register itself.
	auto pick = [mode, slot](uint32_t* read, uint32_t* write, uint32_t* last) {
		uint32_t* chosen = mode == SvuViRead ? read : mode == SvuViWrite ? write
																		 : last;
		return chosen ? chosen : slot;
	};
	switch (reg)
	{
		case REG_STATUS_FLAG:
			return pick(svuStatusRead, pair ? pair->statusCell : nullptr, svuStatusLast);
		case REG_MAC_FLAG:
			return pick(svuMacRead, pair ? pair->macCell : nullptr, svuMacLast);
		case REG_CLIP_FLAG:
			return pick(svuClipRead, pair ? pair->clipCell : nullptr, svuClipLast);
		case REG_I:
			return svuISource ? svuISource : slot;
		case REG_Q:
			return mode == SvuViWrite && !svuQWriteDirect ? &regs.pendingQ.UL : slot;
		case REG_P:
			return mode == SvuViWrite ? &regs.pendingP.UL : slot;
		default:
			// A branch whose register is being written by an earlier pair must test the old value,
			// so its reads use the backup slot.
			if (mode != SvuViWrite && pair && pair->lowerUsage.pipeKind == VuPipeBranch && pair->branchViBackup == (int8_t)reg)
				return &svuViBackupSlot;
			return slot;
	}
}

uint32_t* svuGetVIAddressForInfo(VuRegisters& regs, unsigned reg, int mode, uint32_t info)
{
	if (info & SvuInfoViThroughTable)
		return svuGetVIAddress(reg, mode);
	return &regs.VI[reg & 31].UL;
}

int svuAllocScratchXmm(uint32_t info)
{
	const int firstTemp = (int)(info >> 24 & 0xF);
	if (!hasFreeXMMreg())
		return -1;
	int reg = allocTempXMMreg(true, -1);
	if (reg < 0 || reg != firstTemp)
		return reg;
	// The allocator offered the pair's own temporary: take another, give it back.
	const int other = hasFreeXMMreg() ? allocTempXMMreg(true, -1) : -1;
	// Freed only after the second allocation, so the allocator cannot offer the same register
	// again.
	freeXMMreg(reg);
	return other;
}

SvuScratchXmm svuTakeScratchXmm(uint32_t info, uint32_t excluded, uint32_t* spill)
{
	const int reg = svuAllocScratchXmm(info);
	if (reg >= 0 && !(excluded >> reg & 1))
		return {reg, nullptr};
	if (reg >= 0)
		freeXMMreg(reg);
	// For an excluded set of 0b0111 this picks XMM3. XMM7 is taken without a test, so the set must
	// leave at least one register out.
	int borrowed = 0;
	while (borrowed < 7 && (excluded >> borrowed & 1))
		++borrowed;
	// The save is emitted code and happens at run time, so two borrows alive together need
	// different cells.
	xMOVAPS.IndReg(xMem::FromPointer(spill), xRegXmm(borrowed));
	return {borrowed, spill};
}

// A borrowed register still belongs to its holder in the allocator, so it is reloaded, not freed.
void svuReleaseScratchXmm(const SvuScratchXmm& scratch)
{
	if (scratch.spill)
		xMOVAPS.RegInd(xRegXmm(scratch.reg), xMem::FromPointer(scratch.spill));
	else
		freeXMMreg(scratch.reg);
}

void svuUnknownOp(VuRegisters&, uint32_t)
{
	Console.Warning("Unknown SVU micromode opcode called");
}
