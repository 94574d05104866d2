// Block endings: unconditional and conditional branches and register jumps,
// linking to the successor block (compiled here when missing) or jumping
// through the run-time search.

#include "x86/zaveder/ZavedErBlockCompiler.h"

#include "x86/zaveder/MicroRegAllocator.h"
#include "x86/zaveder/ZavedErAnalysis.h"
#include "x86/zaveder/ZavedErFields.h"
#include "x86/ZavedErLaneHelpers.h"
#include "x86/zaveder/ZavedErProgramCache.h"
#include "x86/zaveder/ZavedErUnit.h"

#include "vu/VUmicro.h"

#include "Utilities/Console.h"

#include "x86emitter/IntegerForms.h"
#include "x86emitter/Jumps.h"
#include "x86emitter/SimdForms.h"
#include "x86emitter/xWriter.h"

#include <cstring>

namespace
{
	// Nested compiles through block endings before links go through the search.
	constexpr uint32_t MaxLinkDepth = 64;

	uint32_t addressOf(const void* p)
	{
		return uint32_t(reinterpret_cast<uintptr_t>(p));
	}

	void patchRel32(uint8_t* field, const void* target)
	{
		xPatch32(field, addressOf(target) - addressOf(field + 4));
	}

	void emitTpcExit(ZavedErState& state, uint32_t pc)
	{
		xMovIndImm(xMem32::FromPointer(&vuUnitRegs(state.unitIndex & 1).VI[REG_TPC]), int32_t(pc & (state.microMemBytes - 8)));
		emitJumpTo(state.exitDispatcher);
	}

	// The T-bit stop of a branch pair: when enabled, the T-bit status, the
	// interrupt request and `exit`, which ends the run.
	template <typename Exit>
	void emitBranchTBitStop(ZavedErState& state, Exit exit)
	{
		const unsigned unit = state.unitIndex & 1;
		xTestIndImm(xMem32::FromPointer(&VU0.VI[REG_FBRST]), unit ? 0x800 : 0x8);
		xFwdJump disabled(4, Cond_E);
		xOR.IndImm(xMem32::FromPointer(&VU0.VI[REG_VPU_STAT]), unit ? 0x400 : 0x4);
		xOR.IndImm(xMem32::FromPointer(&vuUnitRegs(unit).runFlags), 4);
		exit();
		disabled.SetTarget(4);
	}

	void emitCompareBranchValue(ZavedErState& state)
	{
		xCmpIndImm(xMem16::FromPointer(&state.branchValue), 0);
	}

	// Both outcomes of a conditional branch that ends the run here.
	void emitConditionalExits(ZavedErState& state, int cc, uint32_t target, uint32_t fallThrough)
	{
		xWrite8(uint8_t(0x70 + cc)); // Jcc taken
		uint8_t* const taken = xWritePtr;
		xWrite8(0);
		emitTpcExit(state, fallThrough);
		xPatchJ8(taken);
		emitTpcExit(state, target);
	}

	// Targets of the search that are not constants.
	constexpr int64_t TargetInBranchValue = -1;
	constexpr int64_t TargetInDelaySlotBranchTarget = -2;

	// The jump through the search for the block at the target (a constant,
	// or one of the two fields above), entered with `successor`. Before the
	// call the VU state is written back, so the search may end the run.
	void emitSearchCall(ZavedErState& state, int64_t target, const MicroPipelineState& successor, MicroCodeBlock* self)
	{
		xMOVAPS.IndReg(xMem::FromPointer(state.xmmSaveSlots[7]), XMM7);
		dOV_EmitStateWriteBack(state, dOV_EntryInstances(successor), 0);
		if (target == TargetInBranchValue)
			xMovRegInd(ECX, xMem32::FromPointer(&state.branchValue));
		else if (target == TargetInDelaySlotBranchTarget)
			xMovRegInd(ECX, xMem32::FromPointer(&state.delaySlotBranchTarget));
		else
			xMovRegImm(ECX, int32_t(target));
		xMovRegImm(EDX, int32_t(addressOf(self)));
		emitCallTo(dOV_JumpSearchRoutine(state.unitIndex & 1));
		xMOVAPS.RegInd(XMM7, xMem::FromPointer(state.xmmSaveSlots[7]));
		xJmpReg(EAX);
	}

	void jumpViaSearch(ZavedErState& state, int64_t target)
	{
		MicroCompileState& compile = state.compileState;
		if (compile.targetBlock)
			compile.targetBlock->exitState = compile.blockImage.entryState;
		dOV_PrepareBlockExit(state);
		const MicroPipelineState successor = compile.blockImage.entryState;
		emitSearchCall(state, target, successor, compile.targetBlock);
	}

	MicroCodeBlockList& listAt(ZavedErState& state, uint32_t target)
	{
		MicroCodeBlockList*& list = state.currentProgram->blockLists[(target / 8) & 2047];
		if (!list)
			list = new MicroCodeBlockList();
		return *list;
	}

	bool mayCompileHere(const ZavedErState& state)
	{
		return state.compileState.linkDepth < MaxLinkDepth && !dOV_CacheIsShort(state) && state.currentProgram;
	}

	// Compiles the successor here (nested), entered with `entry`.
	void compileHere(ZavedErState& state, uint32_t target, const MicroPipelineState& entry)
	{
		state.compileState.linkDepth++;
		dOV_BuildBlock(state, target, entry);
		state.compileState.linkDepth--;
	}

	uint32_t newestInstance(const int32_t stamps[4], int32_t cycle)
	{
		int best = -1;
		for (int i = 0; i < 4; ++i)
			if (stamps[i] != -1 && stamps[i] <= cycle && (best < 0 || stamps[i] > stamps[best]))
				best = i;
		return uint32_t(best < 0 ? 0 : best);
	}

	// The instance read at each of four consecutive cycles from `cycle`.
	void instanceRun(const int32_t stamps[4], int32_t cycle, uint32_t out[4])
	{
		for (int i = 0; i < 4; ++i)
			out[i] = newestInstance(stamps, cycle + i);
	}

	// Instance i of the four in memory becomes the one read at cycle i from
	// the block's end.
	void reorderInstances(uint32_t (&instances)[4], const int32_t stamps[4], int32_t cycles, const xRegXmm& scratch)
	{
		uint32_t b[4];
		instanceRun(stamps, cycles, b);
		xMOVAPS.RegInd(scratch, xMem::FromPointer(instances));
		xSHUFPS.RegRegImm(scratch, scratch, uint8_t(b[3] << 6 | b[2] << 4 | b[1] << 2 | b[0]));
		xMOVAPS.IndReg(xMem::FromPointer(instances), scratch);
	}

	// A BAL or JALR in the delay slot of this branch: its link register gets
	// the pair after the one pair run at the first branch's target (EAX).
	bool linksFromDelaySlot(const ZavedErState& state, uint32_t branchPairIndex, uint32_t& linkReg, bool& saveOld)
	{
		const MicroInstrInfo& branch = dOV_BlockPair(const_cast<ZavedErState&>(state), branchPairIndex);
		const MicroInstrInfo& slot = dOV_BlockPair(const_cast<ZavedErState&>(state), branchPairIndex + 1);
		if (!branch.hasBranchInDelaySlot || (slot.branchKind != MicroBranch_BAL && slot.branchKind != MicroBranch_JALR))
			return false;
		if (DevConsoleEnabled)
			DevConsole.Warning("Found %s in delay slot, linking - If game broken report to Kolvo Team",
				slot.branchKind == MicroBranch_BAL ? "BAL" : "JALR");
		const uint32_t slotWord = (state.compileState.startWord + 2 * (branchPairIndex + 1)) & state.progWordMask;
		linkReg = (dOV_MicroWord(state, slotWord) >> 16) & 15;
		saveOld = slot.saveViBeforeWrite != 0;
		return true;
	}

	void emitDelaySlotLink(ZavedErState& state, uint32_t linkReg, bool saveOld)
	{
		VuRegisterSlot& slot = vuUnitRegs(state.unitIndex & 1).VI[linkReg & 15];
		if (saveOld)
		{
			xMOVZX.RegInd16(EDX, xMem16::FromPointer(&slot));
			xMovIndReg(xMem32::FromPointer(&state.savedVi), EDX);
		}
		if (linkReg != 0)
			xMovIndReg(xMem16::FromPointer(&slot), AX);
	}

	// Jumps to the block at target entered with `successor`, compiling it
	// here when missing (through the search past the nesting limit).
	void linkWithState(ZavedErState& state, uint32_t target, const MicroPipelineState& successor, MicroCodeBlock* self)
	{
		target &= state.microMemBytes - 8;
		if (MicroCodeBlock* hit = listAt(state, target).Find(successor, state.stateComparator))
		{
			emitJumpTo(hit->codeEntry);
			return;
		}
		if (mayCompileHere(state))
		{
			compileHere(state, target, successor);
			return;
		}
		if (self)
			self->exitState = successor;
		emitSearchCall(state, int64_t(target), successor, self);
	}

	void unconditionalEnding(ZavedErState& state, const MicroInstrInfo& branch, uint32_t target, const MicroFinalInstances& now,
		uint32_t branchPairIndex)
	{
		MicroCompileState& compile = state.compileState;
		if (branch.tBit)
			emitBranchTBitStop(state, [&] {
				const uint32_t saved = compile.wordIndex;
				compile.wordIndex = target / 4;
				dOV_FinishProgramInline(state, now, MicroFinish_End);
				compile.wordIndex = saved;
			});
		if (branch.eBit)
		{
			compile.wordIndex = target / 4;
			dOV_FinishProgram(state, now, MicroFinish_End);
			return;
		}
		uint32_t linkReg = 0;
		bool saveOld = false;
		if (linksFromDelaySlot(state, branchPairIndex, linkReg, saveOld))
		{
			xMovRegImm(EAX, int32_t(((target + 8) & (state.microMemBytes - 8)) / 8));
			emitDelaySlotLink(state, linkReg, saveOld);
		}
		dOV_PrepareBlockExit(state);
		dOV_LinkToTarget(state, target);
	}

	void conditionalEnding(ZavedErState& state, const MicroInstrInfo& branch, uint32_t kind, uint32_t target,
		uint32_t fallThrough, const MicroFinalInstances& now, uint32_t branchPairIndex)
	{
		MicroCompileState& compile = state.compileState;
		const int cc = dOV_BranchCondition(kind);
		MicroCodeBlock* const self = compile.targetBlock;
		if (self)
			self->exitState = compile.blockImage.entryState;
		dOV_PrepareBlockExit(state);
		if (branch.tBit)
			emitBranchTBitStop(state, [&] {
				dOV_FinishProgramInline(state, now, MicroFinish_WriteBack);
				emitCompareBranchValue(state);
				emitConditionalExits(state, cc, target, fallThrough);
			});
		emitCompareBranchValue(state);
		if (branch.eBit)
		{
			dOV_FinishProgram(state, now, MicroFinish_WriteBack);
			emitConditionalExits(state, cc, target, fallThrough);
			return;
		}

		const MicroPipelineState atBranch = compile.blockImage.entryState;
		uint32_t linkReg = 0;
		bool saveOld = false;
		if (linksFromDelaySlot(state, branchPairIndex, linkReg, saveOld))
		{
			// Either way the linking branch's delay slot is the one pair at
			// the outcome; its link is the pair after that one.
			uint8_t* const notTaken = xJccRel32(cc ^ 1, 0);
			MicroPipelineState onePair = atBranch;
			onePair.blockKind = 2;
			onePair.exactMatchFlags |= 7;
			for (const uint32_t outcome : {target, fallThrough})
			{
				if (outcome == fallThrough)
					patchRel32(notTaken, xWritePtr);
				xMovRegImm(EAX, int32_t(((outcome + 8) & (state.microMemBytes - 8)) / 8));
				emitDelaySlotLink(state, linkReg, saveOld);
				linkWithState(state, outcome, onePair, self);
			}
			return;
		}

		if (MicroCodeBlock* fall = listAt(state, fallThrough).Find(atBranch, state.stateComparator))
		{
			uint8_t* const field = xJccRel32(cc ^ 1, 0);
			patchRel32(field, fall->codeEntry);
			dOV_LinkToTarget(state, target);
			return;
		}
		uint8_t* const taken = xJccRel32(cc, 0);
		if (mayCompileHere(state))
			compileHere(state, fallThrough, atBranch);
		else
			emitSearchCall(state, fallThrough, atBranch, self);
		// The nested compile changed the compile state: the taken path is
		// entered with the state at the branch.
		if (MicroCodeBlock* hit = listAt(state, target).Find(atBranch, state.stateComparator))
		{
			patchRel32(taken, hit->codeEntry);
			return;
		}
		patchRel32(taken, xWritePtr);
		if (mayCompileHere(state))
			compileHere(state, target, atBranch);
		else
			emitSearchCall(state, target, atBranch, self);
	}

	void registerJumpEnding(ZavedErState& state, const MicroInstrInfo& branch, const MicroFinalInstances& now, uint32_t branchPairIndex)
	{
		uint32_t linkReg = 0;
		bool saveOld = false;
		if (linksFromDelaySlot(state, branchPairIndex, linkReg, saveOld))
		{
			xMovRegInd(EAX, xMem32::FromPointer(&state.branchValue));
			xADD.RegImm(EAX, 8);
			xSHR.RegImm(EAX, 3);
			emitDelaySlotLink(state, linkReg, saveOld);
		}
		const xMem32 tpc = xMem32::FromPointer(&vuUnitRegs(state.unitIndex & 1).VI[REG_TPC]);
		auto exitAtValue = [&] {
			xMovRegInd(EAX, xMem32::FromPointer(&state.branchValue));
			xMovIndReg(tpc, EAX);
			emitJumpTo(state.exitDispatcher);
		};
		if (branch.tBit)
			emitBranchTBitStop(state, [&] {
				dOV_FinishProgramInline(state, now, MicroFinish_WriteBack);
				exitAtValue();
			});
		if (branch.eBit)
		{
			dOV_FinishProgram(state, now, MicroFinish_WriteBack);
			exitAtValue();
			return;
		}
		jumpViaSearch(state, TargetInBranchValue);
	}
} // namespace

void dOV_PrepareBlockExit(ZavedErState& state)
{
	MicroCompileState& compile = state.compileState;
	const MicroPipelineState& pipe = compile.blockImage.entryState;
	state.regAlloc->WriteBackAll();
	const int32_t cycles = int32_t(compile.blockCycles);
	if (pipe.exactMatchFlags & 1)
	{
		uint32_t b[4];
		instanceRun(compile.flagStamps[0], cycles, b);
		for (uint32_t i = 0; i < 4; ++i)
			xMovIndReg(xMem32::FromPointer(&state.statusFlagSave[i]), dOV_StatusRegister(i));
		for (uint32_t i = 0; i < 4; ++i)
			xMovRegInd(dOV_StatusRegister(i), xMem32::FromPointer(&state.statusFlagSave[b[i]]));
	}
	if (pipe.exactMatchFlags & 2)
		reorderInstances(state.macInstances, compile.flagStamps[1], cycles, XMM0);
	if (pipe.exactMatchFlags & 4)
		reorderInstances(state.clipInstances, compile.flagStamps[2], cycles, XMM1);
	if (state.qInstance || state.pInstance)
		xPSHUFD.RegRegImm(XMM7, XMM7, state.qInstance && state.pInstance ? 0xB1 : state.qInstance ? 0xE1
																								  : 0xB4);
	// The successor starts with instance 0 of Q and P current.
	state.qInstance = state.pInstance = 0;
}

void dOV_LinkToTarget(ZavedErState& state, uint32_t target)
{
	const MicroPipelineState successor = state.compileState.blockImage.entryState;
	linkWithState(state, target, successor, state.compileState.targetBlock);
}

void dOV_EndWithBranch(ZavedErState& state, uint32_t branchPairIndex)
{
	using namespace ZavedErField;
	MicroCompileState& compile = state.compileState;
	const MicroInstrInfo branch = dOV_BlockPair(state, branchPairIndex);
	const MicroFinalInstances now = dOV_InstancesAfterPair(dOV_BlockPair(state, branchPairIndex + 1));
	const uint32_t branchWord = (compile.startWord + 2 * branchPairIndex) & state.progWordMask;
	const uint32_t lower = dOV_MicroWord(state, branchWord);
	const uint32_t target = ((branchWord + uint32_t(imm11(lower) + 1) * 2) & state.progWordMask) * 4;
	const uint32_t fallThrough = ((branchWord + 4) & state.progWordMask) * 4;
	switch (branch.branchKind)
	{
		case MicroBranch_B:
		case MicroBranch_BAL:
			unconditionalEnding(state, branch, target, now, branchPairIndex);
			break;
		case MicroBranch_JR:
		case MicroBranch_JALR:
			registerJumpEnding(state, branch, now, branchPairIndex);
			break;
		default:
			conditionalEnding(state, branch, branch.branchKind, target, fallThrough, now, branchPairIndex);
			break;
	}
}

int dOV_BranchCondition(uint32_t kind)
{
	switch (kind)
	{
		case MicroBranch_IBEQ: return Cond_E;
		case MicroBranch_IBGEZ: return Cond_GE;
		case MicroBranch_IBGTZ: return Cond_G;
		case MicroBranch_IBLEZ: return Cond_LE;
		case MicroBranch_IBLTZ: return Cond_L;
		default: return Cond_NE;
	}
}

void dOV_EndDelaySlotBlock(ZavedErState& state)
{
	jumpViaSearch(state, TargetInDelaySlotBranchTarget);
}
