// COP2 in macro mode: each VU0 instruction of the EE stream is compiled into
// the EE block with zavedER's emitters on VU0's state, framed so that no VU
// register stays in a host register across EE instructions; the transfers
// between EE and VU0 registers, the BC2 branches and the micro-program calls
// have emitters of their own.

#include "x86/ee/EeRecCop2.h"

#include "x86/ee/EeRecServices.h"
#include "x86/RegisterAllocator.h"
#include "x86/ee/EeRecBlockCompiler.h"
#include "x86/ee/EeRecCompileState.h"
#include "x86/ee/EeRecCoprocessorBranch.h"
#include "x86/ee/EeRecEmit.h"
#include "x86/ee/EeRecTemplates.h"
#include "x86/ee/EeRecTranslations.h"
#include "x86/GeneratedCodeGate.h"
#include "x86/zaveder/ZavedErAnalysis.h"
#include "x86/zaveder/ZavedErFlags.h"
#include "x86/zaveder/ZavedErOpTables.h"

#include "ee/R5900.h"
#include "vif/Vif.h"
#include "vif/VifDma.h"
#include "vu/VUmicro.h"
#include "vu/VuMacro.h"
#include "vu/VuOpList.h"

#include "Utilities/Console.h"

#include "x86emitter/IntegerForms.h"
#include "x86emitter/Jumps.h"
#include "x86emitter/SimdForms.h"

#include <cstring>

namespace
{
	uint32_t word() { return cpuRegs.code; }
	int fieldRt() { return int((word() >> 16) & 31); }
	int fieldRd() { return int((word() >> 11) & 31); }
	bool interlocked() { return word() & 1; }

	ZavedErState& vu0State() { return zavedErUnits[0]; }

	// Status without its (non-sticky) invalid and divide-by-zero bits.
	constexpr int32_t ClearDivBits = int32_t(0xFFF3FFFF);

	xMem viSlot(int r) { return xMem::FromPointer(&VU0.VI[r]); }
	xMem vfSlot(int r) { return xMem::FromPointer(&VU0.VF[r]); }
	xMem gprSlot(int r) { return xMem::FromPointer(&cpuRegs.GPR[r]); }

	// The EE side before VU code takes host registers: everything written
	// back, no x86 register left caching a guest value (EBX holds the status).
	void flushForVu(uint32_t flags)
	{
		recFlushBeforeCall(flags);
		freeX86regs();
	}

	// A routine without arguments behind the gate's guard.
	void emitGuardedCall(void (*routine)())
	{
		// ECX carries the routine's address to the guard, so a routine called this way cannot
		// receive an argument in it.
		xMovRegImm(ECX, int32_t(reinterpret_cast<uintptr_t>(routine)));
		EeRecEmit::Call(reinterpret_cast<const void*>(&recRunInterpreterGuarded));
	}

	// Called straight from generated code with the address in ECX, so it enters the guard itself.
	// Only the low 16 bits of the address count: 0x12345 starts at 0x2345.
	void KV_FASTCALL startVu1(uint32_t address)
	{
		CallGuarded([address] {
			vu1ExecMicro(address & 0xFFFF);
			vif1VuFinishEvent();
		});
	}

	void runVu0AfterWrite()
	{
		// Tested when the generated code runs, not when the block is compiled.
		if (vu0Provider)
			vu0Provider->ExecuteSlice();
	}

	// ---- Framing of one VU operation

	void emitStatusFromConsole()
	{
		// Spreads the console's status bits over the layout kept in EBX: bits 6-7 go to 3-4, bits
		// 0-1 to 11-12, bits 2-5 to 16-19 and bits 8-11 to 22-25. A status of 0x41 becomes 0x808.
		// EAX and ECX are overwritten.
		xMovRegInd(EAX, viSlot(REG_STATUS_FLAG));
		xMovRegReg(EBX, EAX);
		xSHR.RegImm(EBX, 3);
		xAND.RegImm(EBX, 0x18);
		xMovRegReg(ECX, EAX);
		xSHL.RegImm(ECX, 11);
		xAND.RegImm(ECX, 0x1800);
		xOR.RegReg(EBX, ECX);
		xSHL.RegImm(EAX, 14);
		xAND.RegImm(EAX, 0x3CF0000);
		xOR.RegReg(EBX, EAX);
	}

	// The analysis pass fills in the pair info that beginCop2Operation cleared, and may mark the
	// operation as a nop; then nothing is emitted for it.
	void runLowerTwoPass()
	{
		ZavedErState& s = vu0State();
		zavedErLowerExtTable[s.currentWord & 63](s, MicroPass_Analyze);
		if (!dOV_CurrentPair(s).lowerIsNop)
			zavedErLowerExtTable[s.currentWord & 63](s, MicroPass_Emit);
	}

	// Without the analysis pass, the emitter sees only the pair info set up by beginCop2Operation.
	void runLowerOnePass()
	{
		ZavedErState& s = vu0State();
		zavedErLowerExtTable[s.currentWord & 63](s, MicroPass_Emit);
	}

	void runUpper()
	{
		// Extended operations come through here too, still indexed by the low six bits, so the
		// table's last entries have to pick the extended operation themselves.
		ZavedErState& s = vu0State();
		zavedErUpperTable[s.currentWord & 63](s, MicroPass_Emit);
	}

	void runMove()
	{
		// Emits no copy of its own: the allocator is asked for a register loaded from the VF in
		// bits 11-15 and bound to the one in bits 16-20, for the lanes in bits 21-24. The
		// write-back in finishCop2Operation then stores it.
		MicroRegAllocator& a = *vu0State().regAlloc;
		const uint32_t w = vu0State().currentWord;
		const xRegXmm r = a.Acquire(int((w >> 11) & 31), int((w >> 16) & 31), int((w >> 21) & 15), true);
		a.clearNeeded(r);
	}

	// ---- The dispatch tables

	using Emitter = void (*)();
	struct Cop2Entry
	{
		Emitter emit; // null: undefined
		uint32_t mode;
		// Whether emitEntry wraps the emitter in beginCop2Operation and finishCop2Operation; the
		// micro-program calls do their own flushing instead.
		bool framed;
	};

	void recCop2Unknown()
	{
		// Reported while the block is compiled; no code is emitted, so the instruction does
		// nothing when the block runs.
		Console.Error(L"Cop2 bad opcode: %x", cpuRegs.code);
	}

	void emitEntry(const Cop2Entry& e)
	{
		if (!e.emit)
		{
			recCop2Unknown();
			return;
		}
		if (!e.framed)
		{
			e.emit();
			return;
		}
		beginCop2Operation(e.mode);
		e.emit();
		finishCop2Operation(e.mode);
	}

	constexpr uint32_t ModeNone = 0;
	constexpr uint32_t ModeFlags = 0x10;
	constexpr uint32_t ModeQFlags = 0x11;

	const Cop2Entry Undefined = {nullptr, 0, false};
	// The empty emitter is not null, so emitEntry accepts the instruction silently instead of
	// reporting it as undefined.
	const Cop2Entry Nothing = {[] {}, 0, false};

	// The frame an upper op needs: what it does to the flags and Q.
	Cop2Entry upper(VuFlagEffect effect)
	{
		switch (effect)
		{
			case VuFlagEffect::Mac: return {runUpper, ModeFlags, true};
			case VuFlagEffect::MacQ: return {runUpper, ModeQFlags, true};
			case VuFlagEffect::Clip: return {runUpper, 0x08, true};
			case VuFlagEffect::None: return {runUpper, ModeNone, true};
			case VuFlagEffect::Nop: return Nothing;
		}
		return Undefined;
	}

	Cop2Entry lower(VuCop2Run run)
	{
		switch (run)
		{
			case VuCop2Run::OnePass: return {runLowerOnePass, ModeNone, true};
			case VuCop2Run::TwoPass: return {runLowerTwoPass, ModeNone, true};
			case VuCop2Run::OnePassQ: return {runLowerOnePass, 0x02, true};
			case VuCop2Run::Move: return {runMove, ModeNone, true};
			case VuCop2Run::Wait: return Nothing;
			case VuCop2Run::None: return Undefined;
		}
		return Undefined;
	}

	// Declared ahead of their bodies because COP2_REC_CALL names them inside makeTables.
	void recCALLMS();
	void recCALLMSR();

// clang-format off
#define COP2_REC_UPPER(index, name, effect) t.special1[index] = upper(VuFlagEffect::effect);
#define COP2_REC_LOWER(index, name, run, ...) t.special1[index] = lower(VuCop2Run::run);
#define COP2_REC_CALL(index, name) t.special1[index] = {rec##name, 0, false};
#define COP2_REC_EXT_UPPER(index, name, effect) t.special2[vuCop2ExtSlot(index, table)] = upper(VuFlagEffect::effect);
// Lower operations whose slot lies beyond the COP2 range are left out rather than stored.
#define COP2_REC_EXT_LOWER(index, name, run, ...) \
	if (vuCop2ExtSlot(index, table) < VuCop2ExtSlots) \
		t.special2[vuCop2ExtSlot(index, table)] = lower(VuCop2Run::run);
	// clang-format on

	struct Tables
	{
		Cop2Entry special1[64];
		Cop2Entry special2[128];
	};

	Tables makeTables()
	{
		Tables t;
		// The entries have no initial values, so every slot starts as Undefined and gaps in the
		// lists are reported.
		for (Cop2Entry& e : t.special1)
			e = Undefined;
		for (Cop2Entry& e : t.special2)
			e = Undefined;
		VU_UPPER_OPS(COP2_REC_UPPER)
		VU_LOWER_SPECIAL_OPS(COP2_REC_LOWER)
		VU_COP2_CALL_OPS(COP2_REC_CALL)
		// clang-format off
		{ constexpr unsigned table = 0; VU_UPPER_EXT60_OPS(COP2_REC_EXT_UPPER) VU_LOWER_EXT60_OPS(COP2_REC_EXT_LOWER) }
		{ constexpr unsigned table = 1; VU_UPPER_EXT61_OPS(COP2_REC_EXT_UPPER) VU_LOWER_EXT61_OPS(COP2_REC_EXT_LOWER) }
		{ constexpr unsigned table = 2; VU_UPPER_EXT62_OPS(COP2_REC_EXT_UPPER) VU_LOWER_EXT62_OPS(COP2_REC_EXT_LOWER) }
		{ constexpr unsigned table = 3; VU_UPPER_EXT63_OPS(COP2_REC_EXT_UPPER) VU_LOWER_EXT63_OPS(COP2_REC_EXT_LOWER) }
		// clang-format on
		return t;
	}

#undef COP2_REC_UPPER
#undef COP2_REC_LOWER
#undef COP2_REC_CALL
#undef COP2_REC_EXT_UPPER
#undef COP2_REC_EXT_LOWER

	const Tables& tables()
	{
		static const Tables t = makeTables();
		return t;
	}

	// ---- Transfers

	void emitInterlock(bool finish)
	{
		// Bit 0 of the instruction asks for the interlock. Reads from VU0 pass finish = true,
		// writes to it false. The callers do this before their register 0 checks, so a transfer
		// that moves nothing still synchronises.
		if (!interlocked())
			return;
		recFlushBeforeCall(0x3FF);
		emitGuardedCall(finish ? vu0FinishInterlock : vu0SyncInterlock);
	}

	void recQMFC2()
	{
		emitInterlock(true);
		const int rt = fieldRt();
		if (rt == 0)
			return;
		flushForVu(FLUSH_ALL_BUT_PC);
		// The flush above may write back an old known value of rt, so it has to come before the
		// store. Clearing the bit makes later translations read the new value from memory.
		recClearConstBit(rt);
		xMOVAPS.RegInd(XMM0, vfSlot(fieldRd()));
		xMOVAPS.IndReg(gprSlot(rt), XMM0);
	}

	void recQMTC2()
	{
		emitInterlock(false);
		const int rd = fieldRd();
		if (rd == 0)
			return;
		flushForVu(FLUSH_ALL_BUT_PC);
		xMOVAPS.RegInd(XMM0, gprSlot(fieldRt()));
		xMOVAPS.IndReg(vfSlot(rd), XMM0);
	}

	void recCFC2()
	{
		emitInterlock(true);
		const int rt = fieldRt(), rd = fieldRd();
		if (rt == 0)
			return;
		flushForVu(FLUSH_ALL_BUT_PC);
		if (rd == REG_VPU_STAT)
		{
			// The call has to precede the load below, which then reads the register as the routine
			// left it.
			recFlushBeforeCall(0x3FF);
			emitGuardedCall(vu1SyncThreadRunning);
		}
		// VI[16] holds the console's value between macro operations.
		xMovRegInd(EAX, viSlot(rd));
		xMovIndReg(recGprLo(rt), EAX);
		// Registers from 16 up are sign-extended: 0x80000000 gives a high word of 0xFFFFFFFF. The
		// lower ones get a high word of 0.
		if (rd >= 16)
		{
			xMovRegReg(EDX, EAX);
			xSAR.RegImm(EDX, 31);
			xMovIndReg(recGprHi(rt), EDX);
		}
		else
			xMovIndImm(recGprHi(rt), 0);
		recClearConstBit(rt);
	}

	// EAX = the low word of GPR rt (0 for r0); the register file is current.
	void loadRt(int rt)
	{
		if (rt == 0)
			xXOR.RegReg(EAX, EAX);
		else
			xMovRegInd(EAX, recGprLo(rt));
	}

	void recCTC2()
	{
		emitInterlock(false);
		const int rd = fieldRd(), rt = fieldRt();
		if (rd == 0)
			return;
		flushForVu(FLUSH_ALL_BUT_PC);
		switch (rd)
		{
			// Writes to these three are dropped.
			case REG_MAC_FLAG:
			case REG_TPC:
			case REG_VPU_STAT:
				break;
			case REG_STATUS_FLAG:
				// The console's value: VI[16] holds it between macro operations.
				loadRt(rt);
				xMovIndReg(viSlot(rd), EAX);
				break;
			case REG_R:
				loadRt(rt);
				// Puts the bit pattern of 1.0f over the value: 5 is stored as 0x3F800005.
				xOR.RegImm(EAX, 0x3F800000);
				xMovIndReg(viSlot(rd), EAX);
				break;
			case REG_FBRST:
				if (rt == 0)
				{
					xMovIndImm(viSlot(rd), 0);
					break;
				}
				loadRt(rt);
				// Each helper leaves rt's value in EAX again for the next step. The reset bits are
				// acted on but not stored: 0x20E resets both units and stores 0x20E & 0xC0C = 0xC.
				emitCallIfBitSet(vu0ResetRegs, false);
				emitCallIfBitSet(vu1ResetRegs, true);
				xAND.RegImm(EAX, 0xC0C);
				xMovIndReg(viSlot(rd), EAX);
				break;
			case REG_CMSAR1:
				if (rt == 0)
					xXOR.RegReg(ECX, ECX);
				else
					xMovRegInd(ECX, recGprLo(rt));
				// startVu1 takes the address in ECX, which emitGuardedCall would overwrite, hence
				// the direct call.
				EeRecEmit::Call(reinterpret_cast<const void*>(&startVu1));
				break;
			default:
				loadRt(rt);
				xMovIndReg(viSlot(rd), EAX);
				emitGuardedCall(runVu0AfterWrite);
				break;
		}
	}

	// ---- Branches on VIF1's wait-for-VU bit, micro-program calls

	void emitBc2(bool onSet, bool likely)
	{
		if (recCopBranchInDelaySlot(likely))
			return;
		// Write-backs come before the test, so that both paths start from the same state and
		// nothing disturbs the flags before the jump.
		recFlushCachedRegs();
		freeX86regs();
		xTestIndImm(xMem32::FromPointer(&vif1Regs.stat), 4);
		// The jump skips the taken path, so its condition is the inverse of the branch's: BC2T
		// jumps on Cond_E, when the bit is clear.
		recCopBranchCommon(xFwdJump(4, onSet ? Cond_E : Cond_NE), likely);
	}

	void recBC2F() { emitBc2(false, false); }
	void recBC2T() { emitBc2(true, false); }
	void recBC2FL() { emitBc2(false, true); }
	void recBC2TL() { emitBc2(true, true); }

	void emitCall(void (*routine)())
	{
		recFlushBeforeCall(FLUSH_EVERYTHING);
		freeX86regs();
		emitGuardedCall(routine);
		freeX86regs();
	}

	void recCALLMS() { emitCall(cop2ExecCallMs); }
	void recCALLMSR() { emitCall(cop2ExecCallMsr); }

	void recCop2Branch()
	{
		switch (fieldRt())
		{
			case VuCop2Bc2::BC2F: recBC2F(); break;
			case VuCop2Bc2::BC2T: recBC2T(); break;
			case VuCop2Bc2::BC2FL: recBC2FL(); break;
			case VuCop2Bc2::BC2TL: recBC2TL(); break;
			default: recCop2Unknown(); break;
		}
	}
} // namespace

void beginCop2Operation(uint32_t mode)
{
	ZavedErState& s = vu0State();
	// Created on first need and kept for later operations.
	if (!s.regAlloc)
		s.regAlloc.reset(new MicroRegAllocator(0));
	s.cop2Mode = 1;
	s.compileState.wordIndex = 0;
	s.currentWord = cpuRegs.code;
	MicroInstrInfo& pair = s.compileState.pairInfo[0];
	// Each operation is compiled as pair 0 of a program of its own; without the clearing, flag
	// settings of the previous one would carry over.
	std::memset(&pair, 0, sizeof(pair));
	// Must precede the loads of XMM7 and EBX below, as both may still hold EE values.
	flushForVu(FLUSH_ALL_BUT_PC);
	s.regAlloc->ResetSlots();
	if (mode & 0x01)
		xMOVSS.RegInd(XMM7, viSlot(REG_Q));
	if (mode & 0x08)
		pair.clipFlag.writeInstance = pair.clipFlag.lastWriteInstance = 0xFF;
	if (mode & 0x10)
	{
		pair.statusFlag = MicroFlagUse{1, 1, 0, 0, 0};
		pair.macFlag.used = 1;
		pair.macFlag.writeInstance = 0xFF;
		emitStatusFromConsole();
	}
}

void finishCop2Operation(uint32_t mode)
{
	ZavedErState& s = vu0State();
	// This step reloads EBX from VI[16] and would lose flags just computed there. No table entry
	// combines 0x02 with 0x10, and a new one must not either.
	if (mode & 0x02)
	{
		xMOVSSStore.RegInd(XMM7, viSlot(REG_Q));
		// The division's invalid and divide-by-zero flags reach status too.
		emitStatusFromConsole();
		xAND.RegImm(EBX, ClearDivBits);
		xOR.RegInd(EBX, xMem32::FromPointer(&s.divStatusBits));
		dOV_EmitStatusToConsole(EAX, EBX);
		xMovIndReg(viSlot(REG_STATUS_FLAG), EAX);
	}
	if (mode & 0x10)
	{
		dOV_EmitStatusToConsole(EAX, EBX);
		xMovIndReg(viSlot(REG_STATUS_FLAG), EAX);
	}
	// The write-back still runs with cop2Mode set.
	s.regAlloc->WriteBackAll();
	s.cop2Mode = 0;
}

void emitCallIfBitSet(void (*target)(), bool isVu1)
{
	xTestRegImm(EAX, isVu1 ? 0x200 : 2);
	xWrite8(0x74); // JZ over the call
	uint8_t* const over = xWritePtr;
	// Placeholder for the short jump's distance, filled in by xPatchJ8 once the call's length is
	// known.
	xWrite8(0);
	emitGuardedCall(target);
	xPatchJ8(over);
	// The call may destroy EAX. The reload reads memory, so rt must already be written back, as
	// recCTC2 ensures with flushForVu.
	xMovRegInd(EAX, recGprLo(fieldRt()));
}

void recCOP2()
{
	const uint32_t code = cpuRegs.code;
	const int rs = int((code >> 21) & 31);
	switch (rs)
	{
		case VuCop2Rs::QMFC2: recQMFC2(); return;
		case VuCop2Rs::CFC2: recCFC2(); return;
		case VuCop2Rs::QMTC2: recQMTC2(); return;
		case VuCop2Rs::CTC2: recCTC2(); return;
		case VuCop2Rs::BC2: recCop2Branch(); return;
		default: break;
	}
	if (rs < int(VuCop2FirstOpRs))
	{
		recCop2Unknown();
		return;
	}
	// From VuFirstExtEntry up, the low two bits choose one of four extension tables and bits 6-10
	// the entry: a word ending in 0x17D has funct 0x3D, table 1 and index 5.
	const int funct = int(code & 63);
	if (funct < int(VuFirstExtEntry))
		emitEntry(tables().special1[funct]);
	else
		emitEntry(tables().special2[vuCop2ExtSlot((code >> 6) & 31, code & 3)]);
}

void recInstallCop2Translations()
{
	recTranslate(EeOp::COP2, recCOP2);
}
