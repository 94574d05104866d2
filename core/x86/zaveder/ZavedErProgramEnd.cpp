// The program end of a zavedER block: the VU state written back from the
// host registers, TPC and the jump to the exit routine; its inline form for
// the T-bit stop, and the cycle test at a block's start.

#include "x86/zaveder/ZavedErBlockCompiler.h"

#include "x86/zaveder/MicroRegAllocator.h"
#include "x86/zaveder/ZavedErAnalysis.h"
#include "x86/ZavedErLaneHelpers.h"

#include "vif/Vif.h"
#include "vu/MTVU.h"
#include "vu/VUmicro.h"

#include "x86emitter/IntegerForms.h"
#include "x86emitter/Jumps.h"
#include "x86emitter/SimdForms.h"
#include "x86emitter/xWriter.h"

namespace
{
	constexpr int32_t ClearDivBits = int32_t(0xFFF3FFFF);
	constexpr uint32_t InterruptRequest = 4;

	uint32_t runningBit(const ZavedErState& state)
	{
		return state.unitIndex ? 0x100u : 0x1u;
	}

	// The body shared by the program end and its inline form.
	void finish(ZavedErState& state, const MicroFinalInstances& instances, int mode, bool inlineExit)
	{
		MicroCompileState& compile = state.compileState;
		const unsigned unit = state.unitIndex & 1;
		MicroRegAllocator& alloc = *state.regAlloc;
		if (inlineExit)
			alloc.WriteBackAllKeep();
		else
			alloc.WriteBackAll();

		const xReg32 status = dOV_StatusRegister(instances.status);
		uint32_t qInstance = 0, pInstance = 0;
		if (mode != MicroFinish_Leave)
		{
			// The pipeline runs dry: what is pending completes.
			MicroInstrInfo& pair = dOV_CurrentPair(state);
			pair = MicroInstrInfo{};
			compile.pairLatencies = MicroTempLatencies{};
			dOV_TickLatencies(state, 100);
			compile.blockCycles -= 100;
			qInstance = state.qInstance;
			pInstance = state.pInstance;
			if (pair.divFlagHere)
			{
				xAND.RegImm(status, ClearDivBits);
				xOR.RegInd(status, xMem32::FromPointer(&state.divStatusBits));
			}
			// Inline, only a kick of this pair or before it is due here. The
			// registers are written back already (and kept, when inline).
			if (pair.xgkickHere && (!inlineExit || pair.kickPairAddress <= (compile.wordIndex / 2) * 8))
				dOV_EmitPendingKick(state, false);
			if (unit == 0)
			{
				// Inline: XMM7 holds the live Q/P and a call could clobber it.
				xCmpIndImm(xMem32::FromPointer(&state.needsSearch), 0);
				xFwdJump skip(4, Cond_NE);
				const uint32_t* words = reinterpret_cast<const uint32_t*>(&state.lastPipelineState);
				for (size_t i = 0; i < sizeof(MicroPipelineState) / 4; ++i)
					xMovIndImm(xMem32::FromPointer(&words[i]), 0);
				skip.SetTarget(4);
			}
			if (qInstance == 1)
				xPSHUFD.RegRegImm(XMM7, XMM7, 0xE5);
		}
		dOV_EmitStateWriteBack(state, instances, pInstance);

		// A budget exit keeps the unit running on both units, so the next
		// Execute resumes; the VU1 thread keeps its own running state.
		if (mode != MicroFinish_Leave && (unit == 0 || !MtvuThread::IsInUse()))
		{
			xAND.IndImm(xMem32::FromPointer(&VU0.VI[REG_VPU_STAT]), int32_t(~runningBit(state)));
			if (inlineExit)
			{
				VifRegisters& vif = unit ? vif1Regs : vif0Regs;
				xAND.IndImm(xMem32::FromPointer(&vif.stat), int32_t(~4u));
			}
		}
		if (mode == MicroFinish_WriteBack)
			return;
		xMovIndImm(xMem32::FromPointer(&vuUnitRegs(unit).VI[REG_TPC]), int32_t((compile.wordIndex & state.progWordMask & ~1u) * 4));
		emitJumpTo(state.exitDispatcher);
	}
} // namespace

void dOV_EmitStateWriteBack(ZavedErState& state, const MicroFinalInstances& instances, uint32_t pInstance)
{
	const unsigned unit = state.unitIndex & 1;
	VuRegisters& vu = vuUnitRegs(unit);
	xMOVSSStore.RegInd(XMM7, xMem::FromPointer(&vu.VI[REG_Q]));
	if (unit == 1)
	{
		// XMM7 = {Q, Q, P, P}: P of the instance into lane x (XMM7 is not needed after).
		xPSHUFD.RegRegImm(XMM7, XMM7, pInstance == 1 ? 0x03 : 0x02);
		xMOVSSStore.RegInd(XMM7, xMem::FromPointer(&vu.VI[REG_P]));
	}
	xMovIndReg(xMem32::FromPointer(&vu.VI[REG_STATUS_FLAG]), dOV_StatusRegister(instances.status));
	xMOVZX.RegInd16(EAX, xMem16::FromPointer(&state.macInstances[instances.mac & 3]));
	xMovRegInd(ECX, xMem32::FromPointer(&state.clipInstances[instances.clip & 3]));
	xMovIndReg(xMem32::FromPointer(&vu.VI[REG_MAC_FLAG]), EAX);
	xMovIndReg(xMem32::FromPointer(&vu.VI[REG_CLIP_FLAG]), ECX);
}

MicroFinalInstances dOV_EntryInstances(const MicroPipelineState& entry)
{
	return MicroFinalInstances{
		uint8_t((entry.exactMatchFlags & 1) ? 3 : ((entry.flagInstances >> 2) - 1) & 3),
		uint8_t((entry.exactMatchFlags & 2) ? 3 : ((entry.flagInstances >> 4) - 1) & 3),
		uint8_t((entry.exactMatchFlags & 4) ? 3 : ((entry.flagInstances >> 6) - 1) & 3),
	};
}

MicroFinalInstances dOV_InstancesAfterPair(const MicroInstrInfo& pair)
{
	const bool statusWritten = pair.statusFlag.used || pair.fssetHere || pair.divFlagHere;
	return MicroFinalInstances{
		statusWritten ? pair.statusFlag.writeInstance : pair.statusFlag.lastWriteInstance,
		pair.macFlag.used ? pair.macFlag.writeInstance : pair.macFlag.lastWriteInstance,
		pair.clipFlag.used ? pair.clipFlag.writeInstance : pair.clipFlag.lastWriteInstance,
	};
}

void dOV_FinishProgram(ZavedErState& state, const MicroFinalInstances& instances, int mode)
{
	finish(state, instances, mode, false);
}

void dOV_FinishProgramInline(ZavedErState& state, const MicroFinalInstances& instances, int mode)
{
	MicroCompileState& compile = state.compileState;
	// Everything the dry run changes goes back for the code that follows.
	const MicroPipelineState pipeline = compile.blockImage.entryState;
	const uint32_t wordIndex = compile.wordIndex;
	const MicroInstrInfo pair = dOV_CurrentPair(state);
	const MicroTempLatencies latencies = compile.pairLatencies;
	const uint32_t blockCycles = compile.blockCycles;
	const uint32_t qInstance = state.qInstance, pInstance = state.pInstance;
	finish(state, instances, mode, true);
	compile.blockImage.entryState = pipeline;
	compile.wordIndex = wordIndex;
	dOV_CurrentPair(state) = pair;
	compile.pairLatencies = latencies;
	compile.blockCycles = blockCycles;
	state.qInstance = qInstance;
	state.pInstance = pInstance;
}

void dOV_EmitTBitStop(ZavedErState& state)
{
	const unsigned unit = state.unitIndex & 1;
	const MicroFinalInstances instances = dOV_InstancesAfterPair(dOV_CurrentPair(state));
	xTestIndImm(xMem32::FromPointer(&VU0.VI[REG_FBRST]), unit ? 0x800 : 0x8);
	xFwdJump disabled(4, Cond_E);
	xOR.IndImm(xMem32::FromPointer(&VU0.VI[REG_VPU_STAT]), unit ? 0x400 : 0x4);
	xOR.IndImm(xMem32::FromPointer(&vuUnitRegs(unit).runFlags), int32_t(InterruptRequest));
	state.compileState.wordIndex += 1; // TPC: the next pair
	dOV_FinishProgramInline(state, instances, MicroFinish_End);
	state.compileState.wordIndex -= 1;
	disabled.SetTarget(4);
}

void dOV_EmitCycleTest(ZavedErState& state)
{
	MicroCompileState& compile = state.compileState;
	const MicroPipelineState& stored = compile.targetBlock ? compile.targetBlock->entryState : compile.blockImage.entryState;
	xCmpIndImm(xMem32::FromPointer(&state.cycleBudget), 0);
	xFwdJump hasBudget(4, Cond_G);
	// The next run searches with this block's entry state.
	const uint32_t* from = reinterpret_cast<const uint32_t*>(&stored);
	uint32_t* to = reinterpret_cast<uint32_t*>(&state.lastPipelineState);
	for (size_t i = 0; i < sizeof(MicroPipelineState) / 4; ++i)
		xMovIndImm(xMem32::FromPointer(&to[i]), int32_t(from[i]));
	compile.wordIndex = compile.startWord;
	xMovIndImm(xMem32::FromPointer(&state.leftAtBudget), 1);
	dOV_FinishProgram(state, dOV_EntryInstances(stored), MicroFinish_Leave);
	hasBudget.SetTarget(4);
	xSUB.IndImm(xMem32::FromPointer(&state.cycleBudget), int32_t(compile.blockCycles));
}
