// Loads and stores between VF/VI registers and data memory: their analysis
// and emission. Every address is formed from a VI register (or VI0) and an
// offset and wrapped into the unit's memory: VU1 has 1024 quadwords, VU0 256
// and a window of 64 quadwords onto VU1's register file (0x400 set), so no
// guest value reaches host memory outside the two units.

#include "x86/zaveder/ZavedErOpTables.h"

#include "x86/zaveder/ZavedErAnalysis.h"
#include "x86/zaveder/ZavedErFields.h"
#include "x86/ZavedErLaneHelpers.h"

#include "settings/Config.h"
#include "vu/VUmicro.h"

#include "x86emitter/IntegerForms.h"
#include "x86emitter/Jumps.h"
#include "x86emitter/SimdForms.h"

using namespace ZavedErField;

namespace
{
	// LQ, LQI, LQD: VI[is] addresses; VF[ft] written. The I/D forms also
	// write is back, so with ft = 0 they still do that.
	void analyzeLoad(ZavedErState& state, bool updatesIs)
	{
		MicroInstrInfo& pair = dOV_CurrentPair(state);
		const uint32_t word = state.currentWord;
		dOV_AnalyzeViRead(state, 0, is(word));
		dOV_AnalyzeVfWrite(state, 1, ft(word), dest(word));
		if (updatesIs)
			dOV_AnalyzeViWrite(state, is(word), MicroLatency::ViWrite);
		if (ft(word) == 0)
		{
			if (updatesIs && is(word) != 0)
				pair.lowerSkipsVfWrite = 1;
			else
				pair.lowerIsNop = 1;
		}
	}

	// SQ, SQI, SQD: VF[fs] stored at VI[it].
	void analyzeStore(ZavedErState& state, bool updatesIt)
	{
		MicroInstrInfo& pair = dOV_CurrentPair(state);
		const uint32_t word = state.currentWord;
		dOV_AnalyzeVfRead(state, pair.lowerRead[0], fs(word), dest(word));
		dOV_AnalyzeViRead(state, 0, it(word));
		if (updatesIt)
			dOV_AnalyzeViWrite(state, it(word), MicroLatency::ViWrite);
	}

	// ILW, ILWR: VI[it] loaded from VI[is].
	void analyzeViLoad(ZavedErState& state)
	{
		const uint32_t word = state.currentWord;
		dOV_AnalyzeViRead(state, 0, is(word));
		dOV_AnalyzeViWrite(state, it(word), MicroLatency::ViLoad);
		if (it(word) == 0)
			dOV_CurrentPair(state).lowerIsNop = 1;
	}

	// ISW, ISWR: VI[it] stored at VI[is].
	void analyzeViStore(ZavedErState& state)
	{
		const uint32_t word = state.currentWord;
		dOV_AnalyzeViRead(state, 0, is(word));
		dOV_AnalyzeViRead(state, 1, it(word));
	}
} // namespace

namespace
{
	// How an op forms its quadword address from the base register.
	enum AddressForm
	{
		PlusOffset, // LQ, SQ, ILW, ISW: VI[base] + Imm11
		Plain,      // ILWR, ISWR: VI[base]
		PostInc,    // LQI, SQI: VI[base], then VI[base] + 1
		PreDec,     // LQD, SQD: VI[base] - 1 first
	};

	uint8_t* dataMemory(const ZavedErState& state)
	{
		return vuUnitRegs(state.unitIndex & 1).dataMemory;
	}

	bool vu1ThreadInUse()
	{
		return EmuConfig.Cpu.Recompiler.UseZavedER1 && EmuConfig.Speedhacks.vuThread;
	}

	// VU0's window: the VU1 thread drained first (XMM0-XMM7 live across the
	// call), then the byte offset of VU1's register file from VU0's data.
	void emitVu0Window(ZavedErState& state)
	{
		if (vu1ThreadInUse())
		{
			for (int r = 0; r < 8; ++r)
				xMOVAPS.IndReg(xMem::FromPointer(state.xmmSaveSlots[r]), xRegXmm(r));
			emitCallTo(reinterpret_cast<const void*>(&mtvuWaitHook));
			for (int r = 0; r < 8; ++r)
				xMOVAPS.RegInd(xRegXmm(r), xMem::FromPointer(state.xmmSaveSlots[r]));
		}
		const intptr_t distance = reinterpret_cast<intptr_t>(&VU1) - reinterpret_cast<intptr_t>(dataMemory(state));
		xAND.RegImm(ECX, 0x3F);
		xSHL.RegImm(ECX, 4);
		xADD.RegImm(ECX, int32_t(distance));
	}

	// ECX, a quadword number, becomes the byte offset from the unit's data
	// memory of the quadword it names.
	void emitWrap(ZavedErState& state)
	{
		if (state.unitIndex & 1)
		{
			xAND.RegImm(ECX, 0x3FF);
			xSHL.RegImm(ECX, 4);
			return;
		}
		xTestRegImm(ECX, 0x400);
		xFwdJump window(4, Cond_NE);
		xAND.RegImm(ECX, 0xFF);
		xSHL.RegImm(ECX, 4);
		xFwdJump done(4);
		window.SetTarget(4);
		emitVu0Window(state);
		done.SetTarget(4);
	}

	// The operand of the quadword the op addresses (ECX and EAX are used;
	// the I and D forms write VI[base] back).
	xMem formAddress(ZavedErState& state, AddressForm form, int base)
	{
		const uint32_t word = state.currentWord;
		const bool vu1 = (state.unitIndex & 1) != 0;
		const int32_t m = int32_t(reinterpret_cast<intptr_t>(dataMemory(state)));
		if (base == 0)
		{
			// Constant addresses; VU0's stay inside its own 256 quadwords.
			if (form == PlusOffset)
				return xMem(m + 16 * (imm11(word) & (vu1 ? 0x3FF : 0xFF)));
			if (form != PreDec)
				return xMem(m);
			if (vu1)
				return xMem(m + Vu1MemorySize - 16);
		}
		switch (form)
		{
			case PlusOffset:
				dOV_LoadVi(state, ECX, base);
				xADD.RegImm(ECX, imm11(word));
				break;
			case Plain:
				dOV_LoadVi(state, ECX, base);
				break;
			case PostInc:
				dOV_LoadVi(state, EAX, base);
				xMovRegReg(ECX, EAX);
				xADD.RegImm(AX, 1);
				dOV_WriteVi(state, base);
				break;
			case PreDec:
				dOV_LoadVi(state, ECX, base);
				xSUB.RegImm(CX, 1);
				xMovRegReg(EAX, ECX);
				dOV_WriteVi(state, base);
				break;
		}
		emitWrap(state);
		return xMem(ECX + m);
	}

	void emitLoad(ZavedErState& state, AddressForm form)
	{
		const uint32_t word = state.currentWord;
		const xMem address = formAddress(state, form, is(word));
		if (dOV_CurrentPair(state).lowerSkipsVfWrite)
			return;
		MicroRegAllocator& a = *state.regAlloc;
		const xRegXmm r = a.Acquire(-1, ft(word), dest(word), true);
		loadVfLanes(address, r, dest(word));
		a.clearNeeded(r);
	}

	void emitStore(ZavedErState& state, AddressForm form)
	{
		const uint32_t word = state.currentWord;
		const xMem address = formAddress(state, form, it(word));
		MicroRegAllocator& a = *state.regAlloc;
		// A scratch copy (never written back), a single lane in lane x.
		const xRegXmm r = a.Acquire(fs(word), 0, dest(word), true);
		storeVfLanes(address, r, dest(word));
		a.clearNeeded(r);
	}

	// ILW, ISW address one lane: the first of dest (x, y, z, w).
	int firstLaneOffset(int xyzw)
	{
		for (int lane = 0; lane < 4; ++lane)
			if (xyzw & laneMask(lane))
				return 4 * lane;
		return 0;
	}

	void emitViLoad(ZavedErState& state, AddressForm form)
	{
		const uint32_t word = state.currentWord;
		xMem address = formAddress(state, form, is(word));
		address.AddDisplacement(firstLaneOffset(dest(word)));
		xMOVZX.RegInd16(EAX, xMem16(address));
		dOV_WriteVi(state, it(word));
	}

	void emitViStore(ZavedErState& state, AddressForm form)
	{
		const uint32_t word = state.currentWord;
		const xMem address = formAddress(state, form, is(word));
		dOV_LoadVi(state, EAX, it(word));
		for (int lane = 0; lane < 4; ++lane)
			if (dest(word) & laneMask(lane))
			{
				xMem at(address);
				at.AddDisplacement(4 * lane);
				xMovIndReg(xMem32(at), EAX);
			}
	}

	typedef void (*Analysis)(ZavedErState&);
	typedef void (*Emission)(ZavedErState&, AddressForm);

	void memoryOp(ZavedErState& state, int pass, Analysis analysis, Emission emission, AddressForm form)
	{
		if (pass == MicroPass_Analyze)
			analysis(state);
		else if (pass == MicroPass_Emit)
			emission(state, form);
	}

	void analyzeLoadOnly(ZavedErState& state) { analyzeLoad(state, false); }
	void analyzeLoadUpdating(ZavedErState& state) { analyzeLoad(state, true); }
	void analyzeStoreOnly(ZavedErState& state) { analyzeStore(state, false); }
	void analyzeStoreUpdating(ZavedErState& state) { analyzeStore(state, true); }
} // namespace

void dOV_LQ(ZavedErState& state, int pass) { memoryOp(state, pass, analyzeLoadOnly, emitLoad, PlusOffset); }
void dOV_LQI(ZavedErState& state, int pass) { memoryOp(state, pass, analyzeLoadUpdating, emitLoad, PostInc); }
void dOV_LQD(ZavedErState& state, int pass) { memoryOp(state, pass, analyzeLoadUpdating, emitLoad, PreDec); }
void dOV_SQ(ZavedErState& state, int pass) { memoryOp(state, pass, analyzeStoreOnly, emitStore, PlusOffset); }
void dOV_SQI(ZavedErState& state, int pass) { memoryOp(state, pass, analyzeStoreUpdating, emitStore, PostInc); }
void dOV_SQD(ZavedErState& state, int pass) { memoryOp(state, pass, analyzeStoreUpdating, emitStore, PreDec); }
void dOV_ILW(ZavedErState& state, int pass) { memoryOp(state, pass, analyzeViLoad, emitViLoad, PlusOffset); }
void dOV_ILWR(ZavedErState& state, int pass) { memoryOp(state, pass, analyzeViLoad, emitViLoad, Plain); }
void dOV_ISW(ZavedErState& state, int pass) { memoryOp(state, pass, analyzeViStore, emitViStore, PlusOffset); }
void dOV_ISWR(ZavedErState& state, int pass) { memoryOp(state, pass, analyzeViStore, emitViStore, Plain); }
