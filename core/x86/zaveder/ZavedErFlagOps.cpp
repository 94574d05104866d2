// The flag ops (status, MAC, clip): their analysis, emission and flag-need
// scan. They read the instance their pair's readInstance names and convert
// between zavedER's status word and the VU's 12-bit layout.

#include "x86/zaveder/ZavedErOpTables.h"

#include "x86/zaveder/ZavedErAnalysis.h"
#include "x86/zaveder/ZavedErBlockCompiler.h"
#include "x86/zaveder/ZavedErFields.h"
#include "x86/zaveder/ZavedErFlags.h"

#include "vu/VUmicro.h"

#include "Utilities/Console.h"
#include "x86emitter/Jumps.h"
#include "x86emitter/IntegerForms.h"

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

namespace
{
	// Imm12 in the internal layout: every lane bit of a group.
	uint32_t statusImmediateInternal(uint32_t imm)
	{
		static const uint32_t bits[12] = {0xF00, 0xF000, 0x10000, 0x20000, 0x40000, 0x80000, 0xF, 0xF0, 0x400000, 0x800000,
			0x1000000, 0x2000000};
		uint32_t v = 0;
		for (int i = 0; i < 12; ++i)
			if (imm & (1u << i))
				v |= bits[i];
		return v;
	}

	// The status instance the pair reads, in the VU layout, into EAX.
	void statusToEax(ZavedErState& state)
	{
		xMovRegReg(ECX, dOV_StatusRegister(dOV_CurrentPair(state).statusFlag.readInstance));
		dOV_EmitStatusToConsole(EAX, ECX);
	}

	// EAX = 1 exactly when EAX was 0.
	void eaxIsZero()
	{
		xSUB.RegImm(EAX, 1);
		xSHR.RegImm(EAX, 31);
	}

	void noteUncheckedBits(const char* op, uint32_t imm)
	{
		if (!DevConsoleEnabled)
			return;
		if (imm & 0xC30)
			DevConsole.WriteLn("%s: Checking I/D/IS/DS Flags", op);
		if (imm & 0x30C)
			DevConsole.WriteLn("%s: Checking U/O/US/OS Flags", op);
	}

	enum StatusOp
	{
		StatusAnd,
		StatusOr,
		StatusEq,
	};

	void emitStatusRead(ZavedErState& state, StatusOp op)
	{
		const uint32_t imm = imm12(state.currentWord);
		switch (op)
		{
			case StatusAnd:
				noteUncheckedBits("dOV_FSAND", imm);
				statusToEax(state);
				xAND.RegImm(EAX, int32_t(imm));
				break;
			case StatusOr:
				statusToEax(state);
				xOR.RegImm(EAX, int32_t(imm));
				break;
			case StatusEq:
				noteUncheckedBits("dOV_FSEQ", imm);
				xMovRegReg(EAX, dOV_StatusRegister(dOV_CurrentPair(state).statusFlag.readInstance));
				// Any lane bit of a group stands for the whole group.
				for (int32_t group : {0xF00, 0xF000, 0xF, 0xF0})
				{
					xTestRegImm(EAX, group);
					xFwdJump none(1, Cond_E);
					xOR.RegImm(EAX, group);
					none.SetTarget(1);
				}
				xXOR.RegImm(EAX, int32_t(statusImmediateInternal(imm)));
				eaxIsZero();
				break;
		}
		dOV_WriteVi(state, it(state.currentWord));
	}

	// FSSET: the sticky bits of Imm12 replace all sticky bits of the pair's
	// status instance (a copy of the previous one when the pair computes no
	// status of its own).
	void emitFsset(ZavedErState& state)
	{
		const MicroInstrInfo& pair = dOV_CurrentPair(state);
		const xReg32 w = dOV_StatusRegister(pair.statusFlag.writeInstance);
		const xReg32 l = dOV_StatusRegister(pair.statusFlag.lastWriteInstance);
		if (!pair.statusFlag.used && !pair.divFlagHere && w != l)
			xMovRegReg(w, l);
		xAND.RegImm(w, 0xFFF00);
		const uint32_t sticky = statusImmediateInternal(imm12(state.currentWord) & 0xFC0);
		if (sticky)
			xOR.RegImm(w, int32_t(sticky));
	}

	void emitMacRead(ZavedErState& state, StatusOp op)
	{
		const uint32_t word = state.currentWord;
		xMOVZX.RegInd16(EAX, xMem16::FromPointer(&state.macInstances[dOV_CurrentPair(state).macFlag.readInstance & 3]));
		dOV_LoadVi(state, ECX, is(word));
		switch (op)
		{
			case StatusAnd: xAND.RegReg(AX, CX); break;
			case StatusOr: xOR.RegReg(AX, CX); break;
			case StatusEq:
				xXOR.RegReg(EAX, ECX);
				eaxIsZero();
				break;
		}
		dOV_WriteVi(state, it(word));
	}

	xMem32 clipInstance(ZavedErState& state, uint32_t instance)
	{
		if (instance < 4)
			return xMem32::FromPointer(&state.clipInstances[instance]);
		return xMem32::FromPointer(&vuUnitRegs(state.unitIndex & 1).VI[REG_CLIP_FLAG]);
	}

	enum ClipOp
	{
		ClipAnd,
		ClipOr,
		ClipEq,
		ClipGet,
	};

	void emitClipRead(ZavedErState& state, ClipOp op)
	{
		const uint32_t word = state.currentWord;
		const int32_t imm = int32_t(imm24(word));
		xMovRegInd(EAX, clipInstance(state, dOV_CurrentPair(state).clipFlag.readInstance));
		switch (op)
		{
			case ClipAnd: // 1 when any selected bit is set
				xAND.RegImm(EAX, imm);
				xADD.RegImm(EAX, 0xFFFFFF);
				xSHR.RegImm(EAX, 24);
				break;
			case ClipOr: // 1 when all 24 bits are set
				xOR.RegImm(EAX, imm);
				xADD.RegImm(EAX, 1);
				xSHR.RegImm(EAX, 24);
				break;
			case ClipEq:
				xXOR.RegImm(EAX, imm);
				eaxIsZero();
				break;
			case ClipGet:
				xAND.RegImm(EAX, 0xFFF);
				dOV_WriteVi(state, it(word));
				return;
		}
		dOV_WriteVi(state, 1);
	}

	void statusOp(ZavedErState& state, int pass, StatusOp op)
	{
		if (pass == MicroPass_Emit)
			emitStatusRead(state, op);
		else
			flagOp(state, pass, StatusFlag, analyzeStatusRead);
	}

	void macOp(ZavedErState& state, int pass, StatusOp op)
	{
		if (pass == MicroPass_Emit)
			emitMacRead(state, op);
		else
			flagOp(state, pass, MacFlag, analyzeMacRead);
	}

	void clipOp(ZavedErState& state, int pass, ClipOp op)
	{
		if (pass == MicroPass_Emit)
			emitClipRead(state, op);
		else
			flagOp(state, pass, ClipFlag, op == ClipGet ? analyzeClipIntoIt : analyzeClipIntoVi1);
	}
} // namespace

void dOV_FSAND(ZavedErState& state, int pass) { statusOp(state, pass, StatusAnd); }
void dOV_FSEQ(ZavedErState& state, int pass) { statusOp(state, pass, StatusEq); }
void dOV_FSOR(ZavedErState& state, int pass) { statusOp(state, pass, StatusOr); }
void dOV_FMAND(ZavedErState& state, int pass) { macOp(state, pass, StatusAnd); }
void dOV_FMEQ(ZavedErState& state, int pass) { macOp(state, pass, StatusEq); }
void dOV_FMOR(ZavedErState& state, int pass) { macOp(state, pass, StatusOr); }
void dOV_FCAND(ZavedErState& state, int pass) { clipOp(state, pass, ClipAnd); }
void dOV_FCEQ(ZavedErState& state, int pass) { clipOp(state, pass, ClipEq); }
void dOV_FCOR(ZavedErState& state, int pass) { clipOp(state, pass, ClipOr); }
void dOV_FCGET(ZavedErState& state, int pass) { clipOp(state, pass, ClipGet); }

// FSSET writes a status instance of its own; the scan needs nothing of it.
void dOV_FSSET(ZavedErState& state, int pass)
{
	if (pass == MicroPass_Emit)
	{
		emitFsset(state);
		return;
	}
	if (pass != MicroPass_Analyze)
		return;
	MicroInstrInfo& pair = dOV_CurrentPair(state);
	pair.fssetHere = 1;
	pair.flagReader = 1;
}

void dOV_FCSET(ZavedErState& state, int pass)
{
	if (pass == MicroPass_Emit)
	{
		const MicroInstrInfo& pair = dOV_CurrentPair(state);
		xMovRegImm(EAX, int32_t(imm24(state.currentWord)));
		xMovIndReg(clipInstance(state, pair.clipFlag.writeInstance), EAX);
		return;
	}
	if (pass == MicroPass_Analyze)
		dOV_CurrentPair(state).clipFlag.used = 1;
}
