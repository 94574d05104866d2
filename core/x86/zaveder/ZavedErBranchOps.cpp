// The branches: their kinds, VI operands and links for the analysis and the
// flag-need scan; their code computes what the block ending needs (the
// condition value or the register target in branchValue) and the links.

#include "x86/zaveder/ZavedErOpTables.h"

#include "x86/zaveder/ZavedErAnalysis.h"
#include "x86/zaveder/ZavedErBlockCompiler.h"
#include "x86/zaveder/ZavedErFields.h"

#include "vu/VUmicro.h"

#include "Utilities/Console.h"
#include "x86emitter/IntegerForms.h"
#include "x86emitter/Jumps.h"

using namespace ZavedErField;

namespace
{
	// Names of the branch kinds in messages.
	const char BranchNames[16][8] = {"None", "B", "BAL", "IBEQ", "IBGEZ", "IBGTZ", "IBLEZ", "IBLTZ", "IBNE", "JR", "JALR", "N/A",
		"N/A", "N/A", "N/A", "N/A"};

	// Whether the pair before this one (in the block) is a branch: this
	// branch then sits in its delay slot.
	bool inPreviousDelaySlot(ZavedErState& state)
	{
		return state.compileState.pairCount > 0 && dOV_EarlierPair(state, 1).branchKind != MicroBranch_None;
	}

	// B, BAL or a conditional branch to the pair right after its delay slot
	// (BAL only without a link) compiles to nothing; not in another branch's
	// delay slot, where its target is where the run goes on.
	bool branchesToNext(ZavedErState& state, bool links)
	{
		return imm11(state.currentWord) == 1 && !(links && it(state.currentWord) != 0) && !inPreviousDelaySlot(state);
	}

	// A branch in the previous pair's delay slot: both pairs are marked; the
	// block at the first target then holds one pair (unless this branch
	// links) and depends on the exact flag history.
	void delaySlotCheck(ZavedErState& state, MicroBranchKind kind)
	{
		if (!inPreviousDelaySlot(state))
			return;
		MicroInstrInfo& previous = dOV_EarlierPair(state, 1);
		MicroInstrInfo& pair = dOV_CurrentPair(state);
		MicroPipelineState& pipe = dOV_PipelineState(state);
		previous.hasBranchInDelaySlot = 1;
		pair.inOtherDelaySlot = 1;
		if (kind != MicroBranch_BAL && kind != MicroBranch_JALR)
			pipe.blockKind = 2;
		pipe.exactMatchFlags |= 7;
		pipe.flagInstances = 0;
		pipe.reserved0 = 0;
		pipe.reserved1 = 0;
		if (DevConsoleEnabled)
			DevConsole.Warning("zavedER%d: %s in %s delay slot! [%04x]  - If game broken report to Kolvo Team", int(state.unitIndex & 1),
				BranchNames[kind & 15], BranchNames[previous.branchKind & 15], (state.compileState.wordIndex & state.progWordMask & ~1u) * 4);
	}

	// The byte target of the B/BAL/conditional branch at wordIndex, and of
	// the pair after it.
	uint32_t immediateTarget(const ZavedErState& state, int32_t extraPairs = 0)
	{
		const uint32_t w = state.compileState.wordIndex & state.progWordMask & ~1u;
		return ((w + uint32_t(imm11(state.currentWord) + 1 + extraPairs) * 2) & state.progWordMask) * 4;
	}

	// In the delay slot of a JR or JALR (after the analysis marked the pair).
	bool followsRegisterJump(ZavedErState& state)
	{
		if (!dOV_CurrentPair(state).inOtherDelaySlot)
			return false;
		const uint8_t previous = dOV_EarlierPair(state, 1).branchKind;
		return previous == MicroBranch_JR || previous == MicroBranch_JALR;
	}

	void setKind(ZavedErState& state, MicroBranchKind kind)
	{
		state.compileState.pendingBranchKind = uint8_t(kind);
		dOV_CurrentPair(state).branchKind = kind;
	}

	// Pass 0 and pass 3 of B, BAL and the conditional branches.
	int unitNumber(const ZavedErState& state)
	{
		return int(state.unitIndex & 1);
	}

	// The branch VI delay: a conditional branch reads a VI register written
	// in the pairs just before it as its value from before those writes. The
	// oldest writer within the window saves the old value in savedVi, which
	// the branch then reads (result in `usesSaved`).
	void analyzeViDelay(ZavedErState& state, int reg, uint8_t& usesSaved)
	{
		if (reg == 0)
			return;
		MicroCompileState& compile = state.compileState;
		MicroInstrInfo& branch = dOV_CurrentPair(state);
		const uint32_t pc = (compile.wordIndex & state.progWordMask & ~1u) * 4;
		if (branch.stallCycles > 0)
		{
			if (DevConsoleEnabled)
				DevConsole.Warning("zavedER%d: %d cycle stall on branch instruction [%04x]", unitNumber(state), branch.stallCycles, pc);
			return;
		}
		const uint32_t earlier = compile.pairCount;
		const uint8_t entryDelayReg = compile.targetBlock ? compile.targetBlock->entryState.delaySlotViReg : 0;
		uint32_t i = 0, cycles = 0, writer = 0;
		while (cycles < 4)
		{
			if (i == earlier)
			{
				// Past the block's start: the previous block's delay slot may have written it.
				if (entryDelayReg == reg)
				{
					if (DevConsoleEnabled)
						DevConsole.WriteLn(ConsoleColor::Green, "zavedER%d: Loading Branch VI value from previous block", unitNumber(state));
					writer = i;
					usesSaved = 1;
					i += 1;
				}
				break;
			}
			MicroInstrInfo& examined = dOV_EarlierPair(state, i + 1);
			if (i > 0 && examined.stallCycles && DevConsoleEnabled)
				DevConsole.Warning("zavedER%d: Branch VI-Delay with %d cycle stall (%d) [%04x]", unitNumber(state), examined.stallCycles, i,
					(pc - 8 * (i + 1)) & (state.microMemBytes - 8));
			const bool writes = examined.viWrite.reg == reg && examined.viWrite.latency;
			if (writes)
			{
				if (examined.flagReader)
				{
					if (i == 0)
						return;
					if (DevConsoleEnabled)
						DevConsole.Warning("zavedER%d: Branch VI-Delay with Read Flags Set (%d) [%04x]", unitNumber(state), i,
							(pc - 8 * (i + 1)) & (state.microMemBytes - 8));
					break;
				}
				writer = i;
			}
			else if (i == 0)
				return;
			cycles += examined.stallCycles + 1u;
			i += 1;
			if (i == 4)
				break;
		}
		if (i == 0)
			return;
		if (!usesSaved)
		{
			dOV_EarlierPair(state, writer + 1).saveViBeforeWrite = 1;
			usesSaved = 1;
		}
		if (DevConsoleEnabled)
			DevConsole.WriteLn(ConsoleColor::Green, "zavedER%d: Branch VI-Delay (%d) [%04x][%03d]", unitNumber(state), int(writer + 1), pc,
				state.currentProgram ? state.currentProgram->number : 0);
	}

	void emitCondition(ZavedErState& state, bool twoOperands, MicroBranchKind kind);
	void writeLink(ZavedErState& state, int r);
	void emitRegisterTarget(ZavedErState& state);

	void immediateBranch(ZavedErState& state, int pass, MicroBranchKind kind, bool links, int viReads)
	{
		if (pass == MicroPass_Emit)
		{
			const MicroInstrInfo& pair = dOV_CurrentPair(state);
			if (pair.branchKind == MicroBranch_None) // dropped by the analysis
				return;
			state.compileState.pendingBranchKind = uint8_t(kind);
			if (viReads)
			{
				emitCondition(state, viReads > 1, kind);
				return;
			}
			if (links && !pair.inOtherDelaySlot)
				writeLink(state, it(state.currentWord));
			if (pair.hasBranchInDelaySlot)
				xMovIndImm(xMem32::FromPointer(&state.delaySlotBranchReturn), int32_t(immediateTarget(state, 1)));
			if (pair.inOtherDelaySlot)
				xMovIndImm(xMem32::FromPointer(&state.delaySlotBranchTarget), int32_t(immediateTarget(state)));
			return;
		}
		if (pass != MicroPass_Analyze && pass != MicroPass_FlagScan)
			return;
		const bool dropped = branchesToNext(state, links);
		if (pass == MicroPass_FlagScan)
		{
			if (!dropped)
				state.compileState.pendingBranchKind = uint8_t(kind);
			return;
		}
		MicroInstrInfo& pair = dOV_CurrentPair(state);
		const uint32_t word = state.currentWord;
		if (dropped)
		{
			if (DevConsoleEnabled)
				DevConsole.WriteLn(ConsoleColor::Green, "zavedER%d: Branch Optimization", int(state.unitIndex & 1));
			pair.lowerIsNop = 1;
			return;
		}
		setKind(state, kind);
		if (!viReads)
			delaySlotCheck(state, kind);
		if (viReads > 0)
			dOV_AnalyzeViRead(state, 0, is(word));
		if (viReads > 1)
			dOV_AnalyzeViRead(state, 1, it(word));
		if (links)
			dOV_AnalyzeViWrite(state, it(word), MicroLatency::ViWrite);
		if (!viReads)
			return;
		delaySlotCheck(state, kind);
		if (pair.inOtherDelaySlot)
			return;
		analyzeViDelay(state, is(word), pair.branchUsesSavedIs);
		if (viReads > 1)
			analyzeViDelay(state, it(word), pair.branchUsesSavedIt);
	}

	// JR and JALR set their kind in every pass.
	void registerJump(ZavedErState& state, int pass, MicroBranchKind kind, bool links)
	{
		state.compileState.pendingBranchKind = uint8_t(kind);
		if (pass == MicroPass_Emit)
		{
			emitRegisterTarget(state);
			if (links && !dOV_CurrentPair(state).inOtherDelaySlot)
				writeLink(state, it(state.currentWord));
			else if (links && followsRegisterJump(state) && DevConsoleEnabled)
				DevConsole.Warning("Linking JALR from JALR/JR branch target! - If game broken report to Kolvo Team");
			return;
		}
		if (pass != MicroPass_Analyze)
			return;
		setKind(state, kind);
		delaySlotCheck(state, kind);
		dOV_AnalyzeViRead(state, 0, is(state.currentWord));
		if (links)
			dOV_AnalyzeViWrite(state, it(state.currentWord), MicroLatency::ViWrite);
	}
	// The link of BAL and JALR: the pair after the delay slot.
	void writeLink(ZavedErState& state, int r)
	{
		const uint32_t pc = (state.compileState.wordIndex & state.progWordMask & ~1u) * 4;
		xMovRegImm(EAX, int32_t(((pc + 16) & (state.microMemBytes - 8)) / 8));
		dOV_WriteVi(state, r);
	}

	// The value the block ending compares with 0; with a branch in its delay
	// slot, where that branch goes on from; in another's delay slot, where
	// the run goes after the one pair at the first target.
	void emitCondition(ZavedErState& state, bool twoOperands, MicroBranchKind kind)
	{
		const MicroInstrInfo& pair = dOV_CurrentPair(state);
		const uint32_t word = state.currentWord;
		if (pair.branchUsesSavedIs)
			xMovRegInd(EAX, xMem32::FromPointer(&state.savedVi));
		else
			dOV_LoadVi(state, EAX, is(word));
		if (twoOperands)
		{
			if (pair.branchUsesSavedIt)
				xXOR.RegInd(EAX, xMem32::FromPointer(&state.savedVi));
			else
			{
				dOV_LoadVi(state, ECX, it(word));
				xXOR.RegReg(EAX, ECX);
			}
		}
		const int cc = dOV_BranchCondition(kind);
		if (pair.hasBranchInDelaySlot || !pair.inOtherDelaySlot)
			xMovIndReg(xMem32::FromPointer(&state.branchValue), EAX);
		if (pair.hasBranchInDelaySlot)
		{
			const uint32_t w = state.compileState.wordIndex & state.progWordMask & ~1u;
			xMovIndImm(xMem32::FromPointer(&state.delaySlotBranchReturn), int32_t(immediateTarget(state, 1)));
			xCmpRegImm(AX, 0);
			xWrite8(uint8_t(0x70 + cc));
			uint8_t* const taken = xWritePtr;
			xWrite8(0);
			xMovIndImm(xMem32::FromPointer(&state.delaySlotBranchReturn), int32_t(((w / 2 + 3) * 8) & (state.microMemBytes - 8)));
			xPatchJ8(taken);
		}
		else if (pair.inOtherDelaySlot)
		{
			xMovIndImm(xMem32::FromPointer(&state.delaySlotBranchTarget), int32_t(immediateTarget(state)));
			xCmpRegImm(AX, 0);
			xWrite8(uint8_t(0x70 + cc));
			uint8_t* const taken = xWritePtr;
			xWrite8(0);
			xMovRegInd(EAX, xMem32::FromPointer(&state.delaySlotBranchReturn));
			xMovIndReg(xMem32::FromPointer(&state.delaySlotBranchTarget), EAX);
			xPatchJ8(taken);
			if (followsRegisterJump(state) && DevConsoleEnabled)
				DevConsole.Warning("Conditional in JALR/JR delay slot - If game broken report to Kolvo Team");
		}
	}

	// The byte target of JR/JALR into branchValue (in another branch's delay
	// slot: into delaySlotBranchTarget).
	void emitRegisterTarget(ZavedErState& state)
	{
		const MicroInstrInfo& pair = dOV_CurrentPair(state);
		dOV_LoadVi(state, EAX, is(state.currentWord));
		xSHL.RegImm(EAX, 3);
		xAND.RegImm(EAX, int32_t(state.microMemBytes - 8));
		xMovIndReg(xMem32::FromPointer(pair.inOtherDelaySlot ? &state.delaySlotBranchTarget : &state.branchValue), EAX);
		if (pair.hasBranchInDelaySlot)
		{
			xADD.RegImm(EAX, 8);
			xMovIndReg(xMem32::FromPointer(&state.delaySlotBranchReturn), EAX);
		}
	}
} // namespace

void dOV_B(ZavedErState& state, int pass) { immediateBranch(state, pass, MicroBranch_B, false, 0); }
void dOV_BAL(ZavedErState& state, int pass) { immediateBranch(state, pass, MicroBranch_BAL, true, 0); }
void dOV_IBEQ(ZavedErState& state, int pass) { immediateBranch(state, pass, MicroBranch_IBEQ, false, 2); }
void dOV_IBNE(ZavedErState& state, int pass) { immediateBranch(state, pass, MicroBranch_IBNE, false, 2); }
void dOV_IBGEZ(ZavedErState& state, int pass) { immediateBranch(state, pass, MicroBranch_IBGEZ, false, 1); }
void dOV_IBGTZ(ZavedErState& state, int pass) { immediateBranch(state, pass, MicroBranch_IBGTZ, false, 1); }
void dOV_IBLEZ(ZavedErState& state, int pass) { immediateBranch(state, pass, MicroBranch_IBLEZ, false, 1); }
void dOV_IBLTZ(ZavedErState& state, int pass) { immediateBranch(state, pass, MicroBranch_IBLTZ, false, 1); }
void dOV_JR(ZavedErState& state, int pass) { registerJump(state, pass, MicroBranch_JR, false); }
void dOV_JALR(ZavedErState& state, int pass) { registerJump(state, pass, MicroBranch_JALR, true); }

// VI[r] into EAX (zero for VI0).
void dOV_LoadVi(const ZavedErState& state, const xReg32& reg, int r)
{
	if (r == 0)
		xXOR.RegReg(reg, reg);
	else
		xMOVZX.RegInd16(reg, xMem16::FromPointer(&vuUnitRegs(state.unitIndex & 1).VI[r & 15]));
}

// AX into VI[r], the old value into savedVi first when the pair asks.
void dOV_WriteVi(ZavedErState& state, int r)
{
	if (r == 0)
		return;
	VuRegisterSlot& slot = vuUnitRegs(state.unitIndex & 1).VI[r & 15];
	if (dOV_CurrentPair(state).saveViBeforeWrite)
	{
		xMOVZX.RegInd16(EDX, xMem16::FromPointer(&slot));
		xMovIndReg(xMem32::FromPointer(&state.savedVi), EDX);
	}
	xMovIndReg(xMem16::FromPointer(&slot), AX);
}
