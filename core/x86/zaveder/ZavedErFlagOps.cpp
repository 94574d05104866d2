// The flag ops (status, MAC, clip): their analysis and flag-need scan. Their
// emission is built with the flag instances.

#include "x86/zaveder/ZavedErOpTables.h"

#include "x86/zaveder/ZavedErAnalysis.h"
#include "x86/zaveder/ZavedErFields.h"

#include "Utilities/Console.h"

using namespace ZavedErField;

namespace
{
	enum FlagKind
	{
		StatusFlag = 0,
		MacFlag = 1,
		ClipFlag = 2,
	};

	// A read among the block's first four pairs expects the block to depend
	// on the exact flag history.
	void noteUnexpectedRead(ZavedErState& state, FlagKind kind)
	{
		static const char* const names[] = {"sFlag", "mFlag", "cFlag"};
		if (!DevConsoleEnabled || state.compileState.pairCount >= 4)
			return;
		if (dOV_PipelineState(state).exactMatchFlags & (1u << kind))
			return;
		DevConsole.WriteLn(ConsoleColor::Green, "zavedER%d: pState's %s Info was expected to be set [%04x]", int(state.unitIndex & 1),
			names[kind], (state.compileState.wordIndex & ~1u) * 4);
	}

	// FSAND, FSEQ, FSOR.
	void analyzeStatusRead(ZavedErState& state)
	{
		MicroInstrInfo& pair = dOV_CurrentPair(state);
		const int reg = it(state.currentWord);
		pair.flagReader = 1;
		if (reg == 0)
		{
			pair.lowerIsNop = 1;
			return;
		}
		dOV_AnalyzeViWrite(state, reg, MicroLatency::ViWrite);
		state.compileState.skipStatusUpdates = 0;
		pair.lowerFirst = 1;
		dOV_MarkStatusReaders(state);
		noteUnexpectedRead(state, StatusFlag);
	}

	// FMAND, FMEQ, FMOR.
	void analyzeMacRead(ZavedErState& state)
	{
		MicroInstrInfo& pair = dOV_CurrentPair(state);
		const int reg = it(state.currentWord);
		pair.flagReader = 1;
		dOV_AnalyzeViRead(state, 0, is(state.currentWord));
		if (reg == 0)
		{
			pair.lowerIsNop = 1;
			return;
		}
		dOV_AnalyzeViWrite(state, reg, MicroLatency::ViWrite);
		pair.lowerFirst = 1;
		dOV_MarkMacReaders(state);
		noteUnexpectedRead(state, MacFlag);
	}

	// FCAND, FCEQ, FCOR (into VI1) and FCGET (into it).
	void analyzeClipRead(ZavedErState& state, int reg)
	{
		MicroInstrInfo& pair = dOV_CurrentPair(state);
		pair.lowerFirst = 1;
		pair.flagReader = 1;
		noteUnexpectedRead(state, ClipFlag);
		dOV_AnalyzeViWrite(state, reg, MicroLatency::ViWrite);
	}

	void flagOp(ZavedErState& state, int pass, FlagKind kind, void (*analysis)(ZavedErState&))
	{
		if (pass == MicroPass_Analyze)
			analysis(state);
		else if (pass == MicroPass_FlagScan)
			dOV_PipelineState(state).exactMatchFlags |= uint8_t(1u << kind);
	}

	void analyzeClipIntoVi1(ZavedErState& state) { analyzeClipRead(state, 1); }
	void analyzeClipIntoIt(ZavedErState& state) { analyzeClipRead(state, it(state.currentWord)); }
} // namespace

void dOV_FSAND(ZavedErState& state, int pass) { flagOp(state, pass, StatusFlag, analyzeStatusRead); }
void dOV_FSEQ(ZavedErState& state, int pass) { flagOp(state, pass, StatusFlag, analyzeStatusRead); }
void dOV_FSOR(ZavedErState& state, int pass) { flagOp(state, pass, StatusFlag, analyzeStatusRead); }
void dOV_FMAND(ZavedErState& state, int pass) { flagOp(state, pass, MacFlag, analyzeMacRead); }
void dOV_FMEQ(ZavedErState& state, int pass) { flagOp(state, pass, MacFlag, analyzeMacRead); }
void dOV_FMOR(ZavedErState& state, int pass) { flagOp(state, pass, MacFlag, analyzeMacRead); }
void dOV_FCAND(ZavedErState& state, int pass) { flagOp(state, pass, ClipFlag, analyzeClipIntoVi1); }
void dOV_FCEQ(ZavedErState& state, int pass) { flagOp(state, pass, ClipFlag, analyzeClipIntoVi1); }
void dOV_FCOR(ZavedErState& state, int pass) { flagOp(state, pass, ClipFlag, analyzeClipIntoVi1); }
void dOV_FCGET(ZavedErState& state, int pass) { flagOp(state, pass, ClipFlag, analyzeClipIntoIt); }

// FSSET writes a status instance of its own; the scan needs nothing of it.
void dOV_FSSET(ZavedErState& state, int pass)
{
	if (pass != MicroPass_Analyze)
		return;
	MicroInstrInfo& pair = dOV_CurrentPair(state);
	pair.fssetHere = 1;
	pair.flagReader = 1;
}

void dOV_FCSET(ZavedErState& state, int pass)
{
	if (pass == MicroPass_Analyze)
		dOV_CurrentPair(state).clipFlag.used = 1;
}
