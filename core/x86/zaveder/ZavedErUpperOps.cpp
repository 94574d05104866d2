// The upper (FMAC) ops: their analysis and flag-need scan. Their emission is
// built with the FMAC emitters.

#include "x86/zaveder/ZavedErOpTables.h"

#include "x86/zaveder/ZavedErAnalysis.h"
#include "x86/zaveder/ZavedErFields.h"

using namespace ZavedErField;

namespace
{
	// The second operand of an FMAC op.
	enum FmacCase
	{
		FmacFull = 1, // VF[Ft], the written lanes
		FmacBc = 2,   // VF[Ft] lane bc
		FmacI = 3,
		FmacQ = 4,
	};

	// Pass 0 of the FMAC ops: reads of Fs and of the operand, the write of
	// Fd unless the op writes ACC; every op but MAX and MINI computes flags.
	void recordFmacHazards(ZavedErState& state, FmacCase kase, bool isAcc, bool noFlags)
	{
		MicroInstrInfo& pair = dOV_CurrentPair(state);
		const uint32_t word = state.currentWord;
		const int xyzw = dest(word);
		pair.statusFlag.used = 1;
		dOV_AnalyzeVfRead(state, pair.upperRead[0], fs(word), xyzw);
		if (kase == FmacFull)
			dOV_AnalyzeVfRead(state, pair.upperRead[1], ft(word), xyzw);
		else if (kase == FmacBc)
			dOV_AnalyzeVfRead(state, pair.upperRead[1], ft(word), laneMask(bc(word)));
		if (!isAcc)
			dOV_AnalyzeVfWrite(state, 0, fd(word), xyzw);
		if (noFlags)
			pair.statusFlag.used = 0;
	}

	// Pass 3: an op that updates flags marks the block's state.
	void scanFmacFlags(ZavedErState& state, bool noFlags)
	{
		if (!noFlags)
			dOV_PipelineState(state).exactMatchFlags |= 8;
	}

	void fmacOp(ZavedErState& state, int pass, FmacCase kase, bool isAcc, bool noFlags)
	{
		if (pass == MicroPass_Analyze)
			recordFmacHazards(state, kase, isAcc, noFlags);
		else if (pass == MicroPass_FlagScan)
			scanFmacFlags(state, noFlags);
	}

	// ABS, ITOF, FTOI: Fs in the written lanes into Ft; no flags.
	void convertOp(ZavedErState& state, int pass)
	{
		if (pass != MicroPass_Analyze)
			return;
		MicroInstrInfo& pair = dOV_CurrentPair(state);
		const uint32_t word = state.currentWord;
		dOV_AnalyzeVfRead(state, pair.upperRead[0], fs(word), dest(word));
		dOV_AnalyzeVfWrite(state, 0, ft(word), dest(word));
	}

	// OPMULA and OPMSUB (which writes Fd).
	void outerProductOp(ZavedErState& state, int pass, bool writesFd)
	{
		if (pass == MicroPass_FlagScan)
			scanFmacFlags(state, false);
		if (pass != MicroPass_Analyze)
			return;
		MicroInstrInfo& pair = dOV_CurrentPair(state);
		const uint32_t word = state.currentWord;
		pair.statusFlag.used = 1;
		dOV_AnalyzeVfRead(state, pair.upperRead[0], fs(word), dest(word));
		dOV_AnalyzeVfRead(state, pair.upperRead[1], ft(word), dest(word));
		if (writesFd)
			dOV_AnalyzeVfWrite(state, 0, fd(word), dest(word));
	}
} // namespace

#define ZAVEDER_FMAC(name, kase, isAcc, noFlags) \
	void dOV_##name(ZavedErState& state, int pass) { fmacOp(state, pass, kase, isAcc, noFlags); }
#define ZAVEDER_FMAC_BC(name, isAcc, noFlags) \
	ZAVEDER_FMAC(name##x, FmacBc, isAcc, noFlags) ZAVEDER_FMAC(name##y, FmacBc, isAcc, noFlags) \
	ZAVEDER_FMAC(name##z, FmacBc, isAcc, noFlags) ZAVEDER_FMAC(name##w, FmacBc, isAcc, noFlags)

// Results into Fd.
ZAVEDER_FMAC_BC(ADD, false, false)
ZAVEDER_FMAC_BC(SUB, false, false)
ZAVEDER_FMAC_BC(MADD, false, false)
ZAVEDER_FMAC_BC(MSUB, false, false)
ZAVEDER_FMAC_BC(MAX, false, true)
ZAVEDER_FMAC_BC(MINI, false, true)
ZAVEDER_FMAC_BC(MUL, false, false)
ZAVEDER_FMAC(MULq, FmacQ, false, false)
ZAVEDER_FMAC(MAXi, FmacI, false, true)
ZAVEDER_FMAC(MULi, FmacI, false, false)
ZAVEDER_FMAC(MINIi, FmacI, false, true)
ZAVEDER_FMAC(ADDq, FmacQ, false, false)
ZAVEDER_FMAC(MADDq, FmacQ, false, false)
ZAVEDER_FMAC(ADDi, FmacI, false, false)
ZAVEDER_FMAC(MADDi, FmacI, false, false)
ZAVEDER_FMAC(SUBq, FmacQ, false, false)
ZAVEDER_FMAC(MSUBq, FmacQ, false, false)
ZAVEDER_FMAC(SUBi, FmacI, false, false)
ZAVEDER_FMAC(MSUBi, FmacI, false, false)
ZAVEDER_FMAC(ADD, FmacFull, false, false)
ZAVEDER_FMAC(MADD, FmacFull, false, false)
ZAVEDER_FMAC(MUL, FmacFull, false, false)
ZAVEDER_FMAC(MAX, FmacFull, false, true)
ZAVEDER_FMAC(SUB, FmacFull, false, false)
ZAVEDER_FMAC(MSUB, FmacFull, false, false)
ZAVEDER_FMAC(MINI, FmacFull, false, true)

// Results into ACC.
ZAVEDER_FMAC_BC(ADDA, true, false)
ZAVEDER_FMAC_BC(SUBA, true, false)
ZAVEDER_FMAC_BC(MADDA, true, false)
ZAVEDER_FMAC_BC(MSUBA, true, false)
ZAVEDER_FMAC_BC(MULA, true, false)
ZAVEDER_FMAC(MULAq, FmacQ, true, false)
ZAVEDER_FMAC(MULAi, FmacI, true, false)
ZAVEDER_FMAC(ADDAq, FmacQ, true, false)
ZAVEDER_FMAC(MADDAq, FmacQ, true, false)
ZAVEDER_FMAC(ADDAi, FmacI, true, false)
ZAVEDER_FMAC(MADDAi, FmacI, true, false)
ZAVEDER_FMAC(SUBAq, FmacQ, true, false)
ZAVEDER_FMAC(MSUBAq, FmacQ, true, false)
ZAVEDER_FMAC(SUBAi, FmacI, true, false)
ZAVEDER_FMAC(MSUBAi, FmacI, true, false)
ZAVEDER_FMAC(ADDA, FmacFull, true, false)
ZAVEDER_FMAC(MADDA, FmacFull, true, false)
ZAVEDER_FMAC(MULA, FmacFull, true, false)
ZAVEDER_FMAC(SUBA, FmacFull, true, false)
ZAVEDER_FMAC(MSUBA, FmacFull, true, false)

#undef ZAVEDER_FMAC_BC
#undef ZAVEDER_FMAC

void dOV_OPMULA(ZavedErState& state, int pass) { outerProductOp(state, pass, false); }
void dOV_OPMSUB(ZavedErState& state, int pass) { outerProductOp(state, pass, true); }

void dOV_ABS(ZavedErState& state, int pass) { convertOp(state, pass); }
void dOV_ITOF0(ZavedErState& state, int pass) { convertOp(state, pass); }
void dOV_ITOF4(ZavedErState& state, int pass) { convertOp(state, pass); }
void dOV_ITOF12(ZavedErState& state, int pass) { convertOp(state, pass); }
void dOV_ITOF15(ZavedErState& state, int pass) { convertOp(state, pass); }
void dOV_FTOI0(ZavedErState& state, int pass) { convertOp(state, pass); }
void dOV_FTOI4(ZavedErState& state, int pass) { convertOp(state, pass); }
void dOV_FTOI12(ZavedErState& state, int pass) { convertOp(state, pass); }
void dOV_FTOI15(ZavedErState& state, int pass) { convertOp(state, pass); }

// Fs in the written lanes against |Ft.w|: a new clip instance.
void dOV_CLIP(ZavedErState& state, int pass)
{
	if (pass != MicroPass_Analyze)
		return;
	MicroInstrInfo& pair = dOV_CurrentPair(state);
	const uint32_t word = state.currentWord;
	dOV_AnalyzeVfRead(state, pair.upperRead[0], fs(word), dest(word));
	dOV_AnalyzeVfRead(state, pair.upperRead[1], ft(word), laneMask(3));
	pair.clipFlag.used = 1;
}

void dOV_NOP(ZavedErState&, int) {}
