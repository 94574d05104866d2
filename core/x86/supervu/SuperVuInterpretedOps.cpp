// SuperVU halves run through the VU interpreter's routines.

#include "x86/supervu/SuperVuInterpretedOps.h"

#include "x86/GeneratedCodeGate.h"
#include "x86/supervu/SuperVU.h"
#include "x86/RegisterAllocator.h"
#include "x86/supervu/SuperVuCompileState.h"
#include "x86/supervu/SuperVuEmitterServices.h"
#include "x86/supervu/SuperVuLookup.h"
#include "x86/supervu/SuperVuPipeline.h"
#include "x86/ZavedErLaneHelpers.h"

#include "vu/VUmicro.h"
#include "vu/VuInstruction.h"
#include "vu/VuTables.h"

#include "x86emitter/IntegerForms.h"
#include "x86emitter/Jumps.h"
#include "x86emitter/xWriter.h"

#include <cstring>
#include <xmmintrin.h>

uint32_t svuHostMxcsr = 0x1F80;

namespace
{
	constexpr uint32_t SvuMoveVf0ToVf0 = 0x8000033C;
	constexpr uint32_t SvuUpperNop = 0x2FF;

	void svuInterpret(const SvuInterpretedPair& d)
	{
		const unsigned unit = d.unit & 1;
		VuRegisters& vu = vuUnitRegs(unit);
		const bool upper = (d.halves & SvuInterpretUpper) != 0;
		bool lower = (d.halves & SvuInterpretLower) != 0;

		// The flags as SuperVU sees them at this pair.
		uint32_t visible[3];
		for (unsigned k = 0; k < 3; ++k)
		{
			visible[k] = vu.VI[REG_STATUS_FLAG + k].UL;
			vu.VI[REG_STATUS_FLAG + k].UL = *d.read[k];
		}
		vu.statusAccum = *d.last[0];
		vu.macAccum = *d.last[1];
		vu.clipAccum = *d.last[2];
		vu.VI[REG_I].UL = *d.iSource;
		const uint32_t tpc = vu.VI[REG_TPC].UL;
		vu.VI[REG_TPC].UL = d.pc + 8; // where the interpreter's branches count from
		// A branch in a delay slot sees the first branch still counting down
		// when that one was taken, as the interpreter's does.
		const bool afterTaken = d.branch == SvuInterpretedDelaySlotBranch && svuBranchTaken;
		vu.branchCountdown = afterTaken ? 1 : 0;
		vu.branchTarget = afterTaken ? svuJumpPc : 0;
		vu.delaySlotBranchPending = 0;
		vu.viBackupCount = d.backupVi >= 0 ? 1 : 0;
		vu.viBackupReg = d.backupVi >= 0 ? (uint32_t)d.backupVi : 0;
		vu.viBackupValue = svuViBackupSlot;

		// The lower op sees VF as it was before the upper op wrote it; one
		// writing the same register gives way to the upper op.
		VuReg128 held;
		uint32_t heldReg = 0;
		if (upper && lower)
		{
			const VuInstructionRegUsage up = svuUsageOf(unit, d.upper, true);
			const VuInstructionRegUsage low = svuUsageOf(unit, d.lower, false);
			if (up.vfDest && low.vfDest == up.vfDest)
				lower = false;
			else if (up.vfDest && (low.vfSrc0 == up.vfDest || low.vfSrc1 == up.vfDest))
			{
				heldReg = up.vfDest;
				held = vu.VF[heldReg];
			}
		}
		if (upper)
		{
			vu.code = d.upper;
			VuUpperTable[unit][VuField::UpperOpcode(d.upper)]();
		}
		if (lower)
		{
			if (heldReg)
				std::swap(vu.VF[heldReg], held);
			vu.code = d.lower;
			VuLowerTable[unit][VuField::LowerOpcode(d.lower)]();
			if (heldReg)
				vu.VF[heldReg] = held;
		}

		const uint32_t produced[3] = {vu.statusAccum, vu.macAccum, vu.clipAccum};
		for (unsigned k = 0; k < 3; ++k)
		{
			vu.VI[REG_STATUS_FLAG + k].UL = visible[k];
			if (d.write[k])
				*d.write[k] = produced[k];
		}
		if (d.qDirect)
			vu.VI[REG_Q].UL = vu.pendingQ.UL;

		const uint32_t pcMask = svuMicroMemSize(unit) - 8;
		if (d.branch == SvuInterpretedDelaySlotBranch)
		{
			// The outcome of the second branch; the block's end acts on it.
			svuSecondBranchTaken = afterTaken ? vu.delaySlotBranchPending : vu.branchCountdown != 0;
			svuSecondBranchTarget = (afterTaken ? vu.delaySlotBranchTarget : vu.branchTarget) & pcMask;
			vu.VI[REG_TPC].UL = tpc;
		}
		else if (d.branch != SvuInterpretedNoBranch && vu.branchCountdown != 0)
		{
			// A register jump's target stays inside micro memory.
			svuBranchTaken = 1;
			svuJumpPc = vu.branchTarget & pcMask;
			vu.VI[REG_TPC].UL = svuJumpPc;
		}
		else if (d.branch == SvuInterpretedBranch)
		{
			svuBranchTaken = 0;
			svuJumpPc = d.nextPc;
			vu.VI[REG_TPC].UL = d.nextPc;
		}
		else
			vu.VI[REG_TPC].UL = tpc;
		vu.branchCountdown = 0;
		vu.delaySlotBranchPending = 0;
		vu.delaySlotBranchTarget = 0;
		vu.viBackupCount = 0;
	}

	// One pair at pc, with the flags, I and Q as the registers hold them.
	void svuInterpretPairAt(uint32_t pc, unsigned unit)
	{
		VuRegisters& vu = vuUnitRegs(unit);
		if (!vu.microMemory)
			return;
		pc &= svuMicroMemSize(unit) - 8;
		SvuInterpretedPair d{};
		std::memcpy(&d.lower, vu.microMemory + pc, 4);
		std::memcpy(&d.upper, vu.microMemory + pc + 4, 4);
		d.pc = pc;
		for (unsigned k = 0; k < 3; ++k)
			d.read[k] = d.last[k] = d.write[k] = &vu.VI[REG_STATUS_FLAG + k].UL;
		d.iSource = &vu.VI[REG_I].UL;
		d.unit = (uint8_t)unit;
		d.backupVi = -1;
		const bool iBit = (d.upper & VuField::IBit) != 0;
		d.halves = (uint8_t)(SvuInterpretUpper | (iBit ? 0 : SvuInterpretLower));
		svuInterpret(d);
		if (iBit)
			vu.VI[REG_I].UL = d.lower;
		svuCyclesRun += 1;
	}
} // namespace

bool svuHalfDoesNothing(uint32_t word, bool upper)
{
	if (upper)
		return (word & 0x7FF) == SvuUpperNop || !vuUpperMnemonic(word);
	return word == SvuMoveVf0ToVf0 || !vuLowerMnemonic(word);
}

KV_FASTCALL void svuResolveDelaySlotBranch(uint32_t unit)
{
	CallGuarded([unit] {
		const unsigned u = unit & 1;
		if (svuSecondBranchTaken)
		{
			// The VU runs a pair where the first branch led, then follows the second.
			const uint32_t saved = _mm_getcsr();
			_mm_setcsr(svuHostMxcsr);
			svuInterpretPairAt(svuJumpPc, u);
			_mm_setcsr(saved);
			svuJumpPc = svuSecondBranchTarget;
		}
		vuUnitRegs(u).VI[REG_TPC].UL = svuJumpPc;
		svuSecondBranchTaken = 0;
	});
}

KV_FASTCALL void svuRunInterpretedPair(const SvuInterpretedPair* pair)
{
	CallGuarded([pair] {
		const uint32_t saved = _mm_getcsr();
		_mm_setcsr(svuHostMxcsr);
		svuInterpret(*pair);
		_mm_setcsr(saved);
	});
}

void svuEmitInterpretedPair(const SuperVuInstr& pair, uint32_t upper, uint32_t lower, uint8_t halves)
{
	VuRegisters& vu = vuUnitRegs(svuCurUnit & 1);
	// The interpreter works on the register file in memory, and the call
	// clobbers every XMM register and EAX, ECX and EDX.
	freeXMMregs();
	freeX86regs();

	SvuInterpretedPair d{};
	d.upper = upper;
	d.lower = lower;
	d.pc = (svuCurPc - 8) & (svuMicroMemSize(svuCurUnit) - 8);
	d.nextPc = (d.pc + 16) & (svuMicroMemSize(svuCurUnit) - 8);
	const uint32_t flagBits[3] = {VuUsageStatus, VuUsageMacFlag, VuUsageClipFlag};
	uint32_t* const cells[3] = {pair.statusCell, pair.macCell, pair.clipCell};
	// Only the flags the interpreted halves write: an emitted half has
	// written its own cell already, which the interpreter's stale value
	// would overwrite.
	const uint32_t writes = ((halves & SvuInterpretLower) ? pair.lowerUsage.viWriteMask : 0) |
		((halves & SvuInterpretUpper) ? pair.upperUsage.viWriteMask : 0);
	for (unsigned k = 0; k < 3; ++k)
	{
		d.read[k] = svuGetVIAddress(REG_STATUS_FLAG + k, SvuViRead);
		d.last[k] = svuGetVIAddress(REG_STATUS_FLAG + k, SvuViLast);
		d.write[k] = (writes & flagBits[k]) ? cells[k] : nullptr;
	}
	d.iSource = svuISource ? svuISource : &vu.VI[REG_I].UL;
	d.unit = (uint8_t)(svuCurUnit & 1);
	d.halves = halves;
	d.backupVi = pair.lowerUsage.pipeKind == VuPipeBranch ? pair.branchViBackup : (int8_t)-1;
	if ((halves & SvuInterpretLower) && pair.lowerUsage.pipeKind == VuPipeBranch)
		d.branch = (pair.pairFlags & SvuPairInDelaySlot) ? SvuInterpretedDelaySlotBranch : SvuInterpretedBranch;
	d.qDirect = svuQWriteDirect && (halves & SvuInterpretLower) && (pair.lowerUsage.viWriteMask & VuUsageQ);

	// The record sits in the code reserve, jumped over.
	xFwdJump over(4);
	while ((uintptr_t)xWritePtr & 3)
		xWrite8(0xCC);
	auto* record = reinterpret_cast<SvuInterpretedPair*>(xWritePtr);
	std::memcpy(record, &d, sizeof(d));
	xWritePtr += sizeof(d);
	over.SetTarget(4);
	xMovRegImm(ECX, (int32_t)(uintptr_t)record);
	emitCallTo(reinterpret_cast<const void*>(&svuRunInterpretedPair));
}
