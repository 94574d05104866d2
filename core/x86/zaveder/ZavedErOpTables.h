#pragma once

// The op functions of zavedER, one per VU instruction, and the tables that
// dispatch an instruction word to them. Every op function serves every pass
// over a block: the analysis (0), the emission (1) and the flag-need scan
// over code after a block's end (3); any other pass does nothing.

#include "x86/zaveder/ZavedErState.h"

#include "vu/VuOpList.h"

enum MicroPass : int
{
	MicroPass_Analyze = 0,
	MicroPass_Emit = 1,
	MicroPass_FlagScan = 3,
};

typedef void (*ZavedErOp)(ZavedErState& state, int pass);

#define ZAVEDER_DECLARE_OP(index, name, ...) void dOV_##name(ZavedErState& state, int pass);
VU_ALL_OPS(ZAVEDER_DECLARE_OP)
#undef ZAVEDER_DECLARE_OP

// The entries that lead on to the second-level tables.
void dOV_UpperSub0(ZavedErState& state, int pass);
void dOV_UpperSub1(ZavedErState& state, int pass);
void dOV_UpperSub2(ZavedErState& state, int pass);
void dOV_UpperSub3(ZavedErState& state, int pass);
void dOV_LowerExt(ZavedErState& state, int pass);
void dOV_LowerSub0(ZavedErState& state, int pass);
void dOV_LowerSub1(ZavedErState& state, int pass);
void dOV_LowerSub2(ZavedErState& state, int pass);
void dOV_LowerSub3(ZavedErState& state, int pass);

// Every undefined encoding: marks the pair in pass 0, reports the word in
// pass 1 (the MOVE-to-VF0 word 0x8000033C excepted).
void dOV_UnknownOp(ZavedErState& state, int pass);

// An op function that so far has only its analysis.
#define ZAVEDER_ANALYZED(name, analysis) \
	void dOV_##name(ZavedErState& state, int pass) \
	{ \
		if (pass == MicroPass_Analyze) \
			analysis; \
	}

// The VI register r into reg (zero for VI0), and AX into VI[r] (nothing for
// VI0; the old value into savedVi first when the pair asks).
void dOV_LoadVi(const ZavedErState& state, const xReg32& reg, int r);
void dOV_WriteVi(ZavedErState& state, int r);

extern ZavedErOp zavedErUpperTable[64];
extern ZavedErOp zavedErUpperSubTables[4][32];
extern ZavedErOp zavedErLowerTable[128];
extern ZavedErOp zavedErLowerExtTable[64];
extern ZavedErOp zavedErLowerSubTables[4][32];

// The op of currentWord as an upper or a lower word.
inline void dOV_RunUpperOp(ZavedErState& state, int pass)
{
	zavedErUpperTable[state.currentWord & 63](state, pass);
}
inline void dOV_RunLowerOp(ZavedErState& state, int pass)
{
	zavedErLowerTable[state.currentWord >> 25](state, pass);
}
