// Emission of one instruction pair: the order of its upper and lower op and
// the extras the ops do not emit themselves.

#include "x86/zaveder/ZavedErBlockCompiler.h"

#include "x86/zaveder/MicroRegAllocator.h"
#include "x86/zaveder/ZavedErAnalysis.h"
#include "x86/zaveder/ZavedErOpTables.h"

#include "settings/Config.h"
#include "vu/VUmicro.h"

#include "Utilities/Console.h"
#include "x86emitter/IntegerForms.h"
#include "x86emitter/SimdForms.h"

#include <cstring>

namespace
{
	// The I and D bits of the internal status word.
	constexpr int32_t ClearDivBits = int32_t(0xFFF3FFFF);
	constexpr uint32_t UnitFlagMBit = 2;

	// Runs pass 1 of the op whose word sits at wordIndex.
	void emitUpper(ZavedErState& state)
	{
		state.currentWord = dOV_MicroWord(state, state.compileState.wordIndex);
		dOV_RunUpperOp(state, MicroPass_Emit);
	}

	void emitLower(ZavedErState& state)
	{
		state.currentWord = dOV_MicroWord(state, state.compileState.wordIndex);
		dOV_RunLowerOp(state, MicroPass_Emit);
	}

	// After an upper op: the I/D bits of a completed division go into the
	// status instance this pair writes (a copy of the previous one first,
	// when the upper op computed no status of its own).
	void emitDivStatusMerge(ZavedErState& state, const MicroInstrInfo& pair)
	{
		if (!pair.divFlagHere)
			return;
		const xReg32 w = dOV_StatusRegister(pair.statusFlag.writeInstance);
		const xReg32 l = dOV_StatusRegister(pair.statusFlag.lastWriteInstance);
		if (!pair.statusFlag.used && w != l)
			xMovRegReg(w, l);
		xAND.RegImm(w, ClearDivBits);
		xOR.RegInd(w, xMem32::FromPointer(&state.divStatusBits));
	}

	// The lower word of an I-bit pair is the new I; with "vuOverflow" an
	// infinity or NaN pattern becomes the largest finite value of its sign.
	void emitIImmediate(ZavedErState& state)
	{
		state.regAlloc->DropCachedI();
		uint32_t value = dOV_MicroWord(state, state.compileState.wordIndex);
		if (EmuConfig.Cpu.Recompiler.vuOverflow && (value & 0x7FFFFFFF) >= 0x7F800000)
		{
			if (DevConsoleEnabled)
				DevConsole.WriteLn(ConsoleColor::Green, "zavedER%d: Clamping I Reg", int(state.unitIndex & 1));
			value = (value & 0xFF7FFFFF) | 0x7F7FFFFF;
		}
		xMovIndImm(xMem32::FromPointer(&vuUnitRegs(state.unitIndex & 1).VI[REG_I]), int32_t(value));
	}

	// Lower first, where the lower op overwrites a VF register the upper op
	// still reads: the upper op reads the old value from the cache, the VF
	// ends with the lower op's result.
	void emitWithVfBackup(ZavedErState& state, const MicroInstrInfo& pair)
	{
		MicroRegAllocator& alloc = *state.regAlloc;
		const int vf = pair.lowerWrite.reg;
		if (DevConsoleEnabled)
			DevConsole.WriteLn(ConsoleColor::Green, "zavedER%d: Backing Up VF Reg [%04x]", int(state.unitIndex & 1),
				(state.compileState.wordIndex & ~1u) * 4);
		const xRegXmm a = alloc.Acquire(vf);
		alloc.useCounter += 1;
		const int scratch = alloc.PickSlot();
		const xRegXmm b(scratch);
		alloc.writeBackReg(b);
		alloc.slots[scratch] = MicroRegSlot{-1, 0, alloc.useCounter, 1};
		xMOVAPS.RegReg(b, a);
		alloc.clearNeeded(a);

		emitLower(state);

		const xRegXmm c = alloc.Acquire(vf, vf, 15, false);
		xXORPS.RegReg(b, c);
		xXORPS.RegReg(c, b);
		xXORPS.RegReg(b, c);
		alloc.clearNeeded(c);

		state.compileState.wordIndex += 1;
		emitUpper(state);
		emitDivStatusMerge(state, pair);

		const xRegXmm d = alloc.Acquire(-1, vf, 15, true);
		xMOVAPS.RegReg(d, b);
		alloc.clearNeeded(d);
		alloc.clearNeeded(b);
	}
} // namespace

xReg32 dOV_StatusRegister(uint32_t instance)
{
	static const xReg32* const registers[4] = {&EBX, &EBP, &ESI, &EDI};
	return *registers[instance & 3];
}

void dOV_EmitMBitMark(ZavedErState& state)
{
	xOR.IndImm(xMem32::FromPointer(&vuUnitRegs(state.unitIndex & 1).runFlags), int32_t(UnitFlagMBit));
}

void dOV_EmitPair(ZavedErState& state)
{
	MicroCompileState& compile = state.compileState;
	compile.wordIndex &= state.progWordMask & ~1u;
	const MicroInstrInfo& pair = dOV_CurrentPair(state);
	if (pair.lowerIsNop)
	{
		compile.wordIndex += 1;
		emitUpper(state);
		emitDivStatusMerge(state, pair);
		if (pair.iBit)
		{
			compile.wordIndex -= 1;
			emitIImmediate(state);
			compile.wordIndex += 1;
		}
		return;
	}
	if (!pair.lowerFirst)
	{
		compile.wordIndex += 1;
		emitUpper(state);
		emitDivStatusMerge(state, pair);
		compile.wordIndex -= 1;
		emitLower(state);
		compile.wordIndex += 1;
		return;
	}
	if (!pair.keepVfForUpper || pair.lowerSkipsVfWrite || !pair.lowerWrite.reg)
	{
		emitLower(state);
		compile.wordIndex += 1;
		emitUpper(state);
		emitDivStatusMerge(state, pair);
		return;
	}
	emitWithVfBackup(state, pair);
}
