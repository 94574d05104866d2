// The branches: their kinds, VI operands and links as the analysis and the
// flag-need scan see them. Their emission, the delay-slot check and the
// branch VI delay are built with the block endings.

#include "x86/zaveder/ZavedErOpTables.h"

#include "x86/zaveder/ZavedErAnalysis.h"
#include "x86/zaveder/ZavedErFields.h"

#include "Utilities/Console.h"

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
	void immediateBranch(ZavedErState& state, int pass, MicroBranchKind kind, bool links, int viReads)
	{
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
		if (viReads > 0)
			dOV_AnalyzeViRead(state, 0, is(word));
		if (viReads > 1)
			dOV_AnalyzeViRead(state, 1, it(word));
		if (links)
			dOV_AnalyzeViWrite(state, it(word), MicroLatency::ViWrite);
	}

	// JR and JALR set their kind in every pass.
	void registerJump(ZavedErState& state, int pass, MicroBranchKind kind, bool links)
	{
		state.compileState.pendingBranchKind = uint8_t(kind);
		if (pass != MicroPass_Analyze)
			return;
		setKind(state, kind);
		dOV_AnalyzeViRead(state, 0, is(state.currentWord));
		if (links)
			dOV_AnalyzeViWrite(state, it(state.currentWord), MicroLatency::ViWrite);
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
