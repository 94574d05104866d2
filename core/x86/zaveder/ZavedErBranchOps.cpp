// The branches: their kinds, VI operands and links for the analysis and the
// flag-need scan; their code computes what the block ending needs (the
// condition value or the register target in branchValue) and the links.

#include "x86/zaveder/ZavedErOpTables.h"

#include "x86/zaveder/ZavedErAnalysis.h"
#include "x86/zaveder/ZavedErFields.h"

#include "vu/VUmicro.h"

#include "Utilities/Console.h"
#include "x86emitter/IntegerForms.h"

using namespace ZavedErField;

namespace
{
	// B, BAL or a conditional branch to the pair right after its delay slot
	// (BAL only without a link) compiles to nothing.
	bool branchesToNext(const ZavedErState& state, bool links)
	{
		return imm11(state.currentWord) == 1 && !(links && it(state.currentWord) != 0);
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

	void emitCondition(ZavedErState& state, bool twoOperands);
	void writeLink(ZavedErState& state, int r);
	void emitRegisterTarget(ZavedErState& state);

	void immediateBranch(ZavedErState& state, int pass, MicroBranchKind kind, bool links, int viReads)
	{
		const bool dropped = branchesToNext(state, links);
		if (pass == MicroPass_Emit)
		{
			if (dropped)
				return;
			state.compileState.pendingBranchKind = uint8_t(kind);
			if (links)
				writeLink(state, it(state.currentWord));
			else if (viReads)
				emitCondition(state, viReads > 1);
			return;
		}
		if (pass != MicroPass_Analyze && pass != MicroPass_FlagScan)
			return;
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
		if (viReads > 0)
			dOV_AnalyzeViRead(state, 0, is(word));
		if (viReads > 1)
			dOV_AnalyzeViRead(state, 1, it(word));
		if (links)
			dOV_AnalyzeViWrite(state, it(word), MicroLatency::ViWrite);
		if (viReads > 0)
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
			if (links)
				writeLink(state, it(state.currentWord));
			return;
		}
		if (pass != MicroPass_Analyze)
			return;
		setKind(state, kind);
		dOV_AnalyzeViRead(state, 0, is(state.currentWord));
		if (links)
			dOV_AnalyzeViWrite(state, it(state.currentWord), MicroLatency::ViWrite);
	}
	// VI[r] into EAX (zero for VI0).
	void loadVi(const ZavedErState& state, const xReg32& reg, int r)
	{
		if (r == 0)
			xXOR.RegReg(reg, reg);
		else
			xMOVZX.RegInd16(reg, xMem16::FromPointer(&vuUnitRegs(state.unitIndex & 1).VI[r & 15]));
	}

	// AX into VI[r], the old value into savedVi first when the pair asks.
	void writeVi(ZavedErState& state, int r)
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

	// The link of BAL and JALR: the pair after the delay slot.
	void writeLink(ZavedErState& state, int r)
	{
		const uint32_t pc = (state.compileState.wordIndex & state.progWordMask & ~1u) * 4;
		xMovRegImm(EAX, int32_t(((pc + 16) & (state.microMemBytes - 8)) / 8));
		writeVi(state, r);
	}

	// The value the block ending compares with 0.
	void emitCondition(ZavedErState& state, bool twoOperands)
	{
		const MicroInstrInfo& pair = dOV_CurrentPair(state);
		const uint32_t word = state.currentWord;
		if (pair.branchUsesSavedIs)
			xMovRegInd(EAX, xMem32::FromPointer(&state.savedVi));
		else
			loadVi(state, EAX, is(word));
		if (twoOperands)
		{
			if (pair.branchUsesSavedIt)
				xXOR.RegInd(EAX, xMem32::FromPointer(&state.savedVi));
			else
			{
				loadVi(state, ECX, it(word));
				xXOR.RegReg(EAX, ECX);
			}
		}
		xMovIndReg(xMem32::FromPointer(&state.branchValue), EAX);
	}

	// The byte target of JR/JALR into branchValue.
	void emitRegisterTarget(ZavedErState& state)
	{
		loadVi(state, EAX, is(state.currentWord));
		xSHL.RegImm(EAX, 3);
		xAND.RegImm(EAX, int32_t(state.microMemBytes - 8));
		xMovIndReg(xMem32::FromPointer(&state.branchValue), EAX);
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
