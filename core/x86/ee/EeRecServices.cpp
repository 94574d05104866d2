/*
 * Emits the x86 code that the translators of guest instructions share, and holds the small
 * routines which that code calls at run time. What gets emitted depends on compile-time state: the
 * known constants, the tables of cached registers, and whether the pc and opcode word are already
 * stored. A flush therefore changes that state as well as the output. An interpreter call is
 * emitted as flush, guarded call and, where the routine may enter a guest exception, a compare of
 * cpuRegs.pc that leaves the block. The debugger hooks flush as well, because their run-time side
 * reads the stored cpuRegs.pc.
 */
#include "x86/ee/EeRecServices.h"

#include "debugger/BreakpointStops.h"
#include "debugger/Breakpoints.h"
#include "ee/COP0.h"
#include "ee/R5900OpcodeTables.h"
#include "scheduler/EeEventScheduler.h"
#include "x86/GeneratedCodeGate.h"
#include "x86/RegisterAllocator.h"
#include "x86/ee/EeRecCompileState.h"
#include "x86/ee/EeRecBlockCompiler.h"
#include "x86/ee/EeRecBlockScan.h"
#include "x86/ee/EeRecEmit.h"
#include "x86/ee/EeRecRuntime.h"

#include "settings/Config.h"

#include "Utilities/Console.h"
#include "x86emitter/CpuDetect.h"

namespace
{
	// Generated code names its operands by absolute address, so a pointer has to fit in 32 bits
	// here.
	int32_t AddressOf(const void* p)
	{
		return static_cast<int32_t>(reinterpret_cast<uintptr_t>(p));
	}

	xMem32 GprLo(int gpr)
	{
		return xMem32(AddressOf(&cpuRegs.GPR[gpr].UL[0]));
	}

	xMem32 GprHi(int gpr)
	{
		return xMem32(AddressOf(&cpuRegs.GPR[gpr].UL[1]));
	}

	bool IsKnownConstant(int gpr)
	{
		// The range test comes first because shifting a 32-bit value by 32 or more is undefined,
		// and register numbers above 31 have no bit in the mask.
		return gpr < 32 && (eeConstKnownMask & (1u << gpr)) != 0;
	}

	// The XMM register holding the GPR (dirty only, when asked), or -1.
	int XmmHolding(int gpr, bool dirtyOnly)
	{
		for (int i = 0; i < RegTableSize; ++i)
		{
			const XMMRegInfo& x = xmmRegTable[i];
			if (x.inuse && x.type == XMMTYPE_GPRREG && x.reg == gpr && (!dirtyOnly || (x.mode & MODE_WRITE)))
				return i;
		}
		return -1;
	}

	int MmxHolding(int gpr, bool dirtyOnly)
	{
		for (int i = 0; i < RegTableSize; ++i)
		{
			const MMXRegInfo& m = mmxRegTable[i];
			if (m.inuse && m.reg == gpr && (!dirtyOnly || (m.mode & MODE_WRITE)))
				return i;
		}
		return -1;
	}

	// MOVD r/m32, xmm (66 0F 7E) and MOVD r/m32, mm (0F 7E).
	void EmitMovdToReg(bool xmm, int simdReg, const xReg32& reg)
	{
		// The 66 prefix alone tells the XMM form from the MMX form. Opcode 7E is the store
		// direction, so the SIMD register goes in the ModRM reg field and the host register in
		// r/m.
		if (xmm)
			xWrite8(0x66);
		xWrite8(0x0F);
		xWrite8(0x7E);
		xWriteModRm(3, simdReg, reg.Id);
	}

	void EmitSimdStore(uint8_t prefix, uint8_t opcode, int simdReg, const xMem& mem)
	{
		if (prefix)
			xWrite8(prefix);
		xWrite8(0x0F);
		xWrite8(opcode);
		xWriteModRmSib(simdReg, mem);
	}

	uint32_t InstructionsLeft()
	{
		// The test keeps the unsigned subtraction from wrapping once eeRecPc has reached the end.
		// With the end at 0x1010 and the pc at 0x1008 the result is 2.
		return eeRecBlockEnd > eeRecPc ? (eeRecBlockEnd - eeRecPc) / 4 : 0;
	}

	bool UnusedLater(int reg)
	{
		return eeRecCurUsage == nullptr || nextRegUse(eeRecCurUsage, int(InstructionsLeft()), XMMTYPE_GPRREG, reg) == 0;
	}
} // namespace

void recFreeScratchRegs()
{
	freeX86reg(EAX.Id);
	freeX86reg(ECX.Id);
	freeX86reg(EDX.Id);
}

void recFlushBeforeCall(uint32_t flags)
{
	recFreeScratchRegs();

	// The flag is compile-time state: once the store has been emitted, later flushes skip it until
	// something clears the flag.
	if ((flags & FLUSH_PC) && !eeRecPcFlushed)
	{
		xMovIndImm(xMem32(AddressOf(&cpuRegs.pc)), int32_t(eeRecPc));
		eeRecPcFlushed = true;
	}
	if ((flags & FLUSH_CODE) && !eeRecCodeFlushed)
	{
		xMovIndImm(xMem32(AddressOf(&cpuRegs.code)), int32_t(cpuRegs.code));
		eeRecCodeFlushed = true;
	}

	// Freeing takes precedence when both bits are set, as in FLUSH_EVERYTHING, so nothing stays
	// cached after a full flush.
	if (flags & FLUSH_FREE_XMM)
		freeXMMregs();
	else if (flags & FLUSH_FLUSH_XMM)
		flushXMMregs();

	if (flags & FLUSH_FREE_MMX)
		freeMMXregs();
	else if (flags & FLUSH_FLUSH_MMX)
		flushMMXregs();

	if (flags & FLUSH_CONSTANT_REGS)
		flushConstRegs();

	// MMX registers share the x87 register file, so x87 code in the called routine would find its
	// stack full without this. It comes after the write-backs, since any later MMX instruction
	// would mark the registers in use again.
	if (mmxRegsUsed)
	{
		xWrite8(0x0F);
		xWrite8(HostCpuCaps.Has(CpuExtFeature_3DNow) ? 0x0E : 0x77); // FEMMS : EMMS
		mmxRegsUsed = false;
	}
}

void recFlushForInterpreter()
{
	recFlushBeforeCall(FLUSH_EVERYTHING);
	eeConstKnownMask = 1;
}

void recLoadGprToX86(const xReg32& reg, int gpr)
{
	if (gpr == 0)
	{
		// XOR changes the host flags, unlike the moves used for the other sources, so no flag
		// result can be kept across this call.
		xXOR.RegReg(reg, reg);
		return;
	}
	if (IsKnownConstant(gpr))
	{
		xMovRegImm(reg, int32_t(eeConstValues[gpr].UL[0]));
		return;
	}
	// Only a dirty copy matters here: a clean one equals the register file, which the final load
	// reads.
	const int xmm = XmmHolding(gpr, true);
	if (xmm >= 0)
	{
		EmitMovdToReg(true, xmm, reg);
		return;
	}
	const int mmx = MmxHolding(gpr, true);
	if (mmx >= 0)
	{
		EmitMovdToReg(false, mmx, reg);
		mmxRegsUsed = true;
		return;
	}
	xMovRegInd(reg, GprLo(gpr));
}

void recStoreGprToMem(const xMem& mem, int gpr)
{
	if (IsKnownConstant(gpr))
	{
		xMovIndImm(xMem32(mem), int32_t(eeConstValues[gpr].UL[0]));
		return;
	}
	// A clean copy serves too, since storing it directly saves the trip through EAX.
	const int xmm = XmmHolding(gpr, false);
	if (xmm >= 0)
	{
		// Both forms store the same low 32 bits; only the instruction type follows the register's
		// content.
		if (xXmmHoldsFloat[xmm])
			EmitSimdStore(0xF3, 0x11, xmm, mem); // MOVSS
		else
			EmitSimdStore(0x66, 0x7E, xmm, mem); // MOVD
		return;
	}
	const int mmx = MmxHolding(gpr, false);
	if (mmx >= 0)
	{
		EmitSimdStore(0, 0x7E, mmx, mem);
		mmxRegsUsed = true;
		return;
	}
	// This path overwrites EAX before mem is used, so EAX must be free and mem must not be
	// addressed through it.
	xMovRegInd(EAX, GprLo(gpr));
	xMovIndReg(xMem32(mem), EAX);
}

void recStoreSignExtended(int gpr, bool upperOnly)
{
	// CDQ fills EDX with the sign of EAX, so EDX must be free: 0x80000000 in EAX gives 0xFFFFFFFF
	// in the upper word.
	xWrite8(0x99); // CDQ
	if (!upperOnly)
		xMovIndReg(GprLo(gpr), EAX);
	xMovIndReg(GprHi(gpr), EDX);
}

bool recSpillUnusedMmx()
{
	for (int i = 0; i < RegTableSize; ++i)
	{
		const MMXRegInfo& m = mmxRegTable[i];
		if (m.inuse && !m.needed && (m.mode & MODE_WRITE) && isMmxGprReg(m.reg) && UnusedLater(m.reg))
		{
			freeMMXreg(i);
			mmxRegTable[i].inuse = 1; // stays reserved for this instruction
			return true;
		}
	}
	return false;
}

bool recSpillUnusedXmm()
{
	for (int i = 0; i < RegTableSize; ++i)
	{
		const XMMRegInfo& x = xmmRegTable[i];
		if (x.inuse && !x.needed && (x.mode & MODE_WRITE) && x.type == XMMTYPE_GPRREG && UnusedLater(x.reg))
		{
			freeXMMreg(i);
			xmmRegTable[i].inuse = 1;
			return true;
		}
	}
	return false;
}

void recReleaseGprForStore(int gpr)
{
	// r0 keeps its bit, as it stays a known constant whatever an instruction targets.
	if (gpr > 0 && gpr < 32)
		eeConstKnownMask &= ~(1u << gpr);
	deleteGPRtoXMMreg(gpr, 0);
	deleteMMXreg(MMX_GPR + gpr, 2);
}

void KV_FASTCALL recRunInterpreterGuarded(void (*routine)())
{
	CallGuarded([routine] { routine(); });
}

namespace
{
	void EmitGuardedCall(void (*routine)())
	{
		xMovRegImm(ECX, AddressOf(reinterpret_cast<const void*>(routine)));
		EeRecEmit::Call(reinterpret_cast<const void*>(&recRunInterpreterGuarded));
	}
} // namespace

void recCallInterp(void (*routine)())
{
	recFlushForInterpreter();
	EmitGuardedCall(routine);
}

void recCallInterpAndTestEvents(void (*routine)())
{
	// After the flush: EAX may hold a cached guest value until then.
	recFlushForInterpreter();
	xMovRegInd(EAX, xMem32(AddressOf(&cpuRegs.cycle)));
	xMovIndReg(xMem32(AddressOf(&eeNextEventCycle)), EAX);
	EmitGuardedCall(routine);
	eeRecBranchState = 2;
}

namespace
{
	// Leaves for `exitStub` with the block's cycles charged unless the pc is `expected`.
	void EmitLeaveUnlessPcIs(uint32_t expected, const uint8_t* exitStub)
	{
		// The flush or the caller stored the expected pc before the call, so a different value
		// means the routine redirected the guest.
		xCmpIndImm(xMem32(AddressOf(&cpuRegs.pc)), int32_t(expected));
		xWrite8(0x74); // JE over the exit
		uint8_t* const over = xWritePtr;
		// Placeholder for the 8-bit displacement, patched below; the add and jump that it skips
		// must stay within 127 bytes.
		xWrite8(0);
		xADD.IndImm(xMem32(AddressOf(&cpuRegs.cycle)), int32_t(recBlockCyclesAtLeastOne()));
		EeRecEmit::Jmp(exitStub);
		xPatchJ8(over);
	}

	void EmitExceptionCall(void (*routine)(), const uint8_t* exitStub)
	{
		if (eeRecInDelaySlot)
		{
			recCallInterpInDelaySlot(routine, exitStub);
			return;
		}
		recCallInterp(routine);
		EmitLeaveUnlessPcIs(eeRecPc, exitStub);
	}
} // namespace

void recCallInterpInDelaySlot(void (*routine)(), const uint8_t* exitStub)
{
	const xMem32 inDelaySlot(AddressOf(&cpuRegs.inDelaySlot));
	const uint32_t after = eeRecPc + 4;
	recFlushForInterpreter();
	xMovIndImm(xMem32(AddressOf(&cpuRegs.pc)), int32_t(after));
	// cpuRegs.pc now holds the address after eeRecPc, so a later flush has to store the pc again.
	eeRecPcFlushed = false;
	if (!eeRecInNotTakenSlot)
		xMovIndImm(inDelaySlot, 1);
	EmitGuardedCall(routine);
	if (!eeRecInNotTakenSlot)
		xMovIndImm(inDelaySlot, 0);
	EmitLeaveUnlessPcIs(after, exitStub);
}

void recSYSCALL()
{
	EmitExceptionCall(EeInterp::SYSCALL, eeRecStubs.dispatchReg);
}

void recBREAK()
{
	EmitExceptionCall(EeInterp::BREAK, eeRecStubs.eventStub);
}

bool recSkipMpegPattern(uint32_t startpc)
{
	if (!EmuConfig.Gamefixes.SkipMPEGHack || eeRecBlockEnd != startpc + 12)
		return false;
	// The block lies in one page the block compiler reads, so the words are readable.
	uint32_t first = 0, second = 0, third = 0;
	if (!recReadWord(startpc, first) || !recReadWord(startpc + 4, second) || !recReadWord(startpc + 8, third))
		return false;
	// The register loaded by the first word must be the base of the third. With rt = 3 the words
	// are 0x8C830040, 0x03E00008 and 0x8C620000.
	const uint32_t rt = (first >> 16) & 0x1F;
	if (second != 0x03E00008 || (first & 0xFFE0FFFF) != 0x8C800040 || third != (0x8C020000 | (rt << 21)))
		return false;

	// These moves use the register file directly, so they rely on no newer value of r2 or r31
	// being cached, as at the start of a block.
	xMovIndImm(GprLo(2), 1);
	xMovIndImm(GprHi(2), 0);
	xMovRegInd(EAX, GprLo(31));
	xMovIndReg(xMem32(AddressOf(&cpuRegs.pc)), EAX);
	recBlockEndBranchTest(0xFFFFFFFF);
	eeRecBranchState = 1;
	eeRecPc = eeRecBlockEnd;
	Console.WriteLn(ConsoleColor::BoldGreen, L"sceMpegIsEnd pattern found! Recompiling skip video fix...");
	return true;
}

void KV_FASTCALL cop0UpdatePerfCounters()
{
	perfUpdateCounters();
}

void KV_FASTCALL cop0CheckPerfModes()
{
	perfCheckEventModes();
}

int recBreakpointNeeded(uint32_t address)
{
	return DebugBreakpointNeeded(address);
}

int recMemcheckNeeded(uint32_t pc)
{
	return DebugMemcheckNeeded(pc);
}

uint32_t KV_FASTCALL recNormalizeAddress(uint32_t address)
{
	return BreakpointList::NormalizeAddress(address);
}

void KV_FASTCALL recMemcheckLog(uint32_t address, uint32_t store)
{
	// Only the low byte of store counts, because the argument is defined by DL alone.
	DebugMemcheckLog(address, (store & 0xFF) != 0, cpuRegs.pc);
}

void KV_FASTCALL recMemcheckHit(uint32_t start, uint32_t end)
{
	DebugMemcheckHit(start, end, cpuRegs.pc);
}

void recMemcheckBreak()
{
	DebugMemcheckBreak(cpuRegs.pc);
}

void recBreakpointHit()
{
	DebugBreakpointHit(cpuRegs.pc);
}

namespace
{
	// The accessed range, folded, kept for the checks after a hit's calls
	// (which clobber ECX and EDX).
	uint32_t memcheckFirst = 0;
	uint32_t memcheckEnd = 0;
} // namespace

void recEmitMemcheckTest(uint32_t word, uint32_t size, bool store)
{
	recFlushBeforeCall(FLUSH_EVERYTHING);
	recLoadGprToX86(ECX, int((word >> 21) & 0x1F));
	const int32_t offset = int16_t(word & 0xFFFF);
	if (offset != 0)
		xADD.RegImm(ECX, offset);
	// Quadword accesses ignore the low four address bits, so the range starts at the aligned
	// address: 0x1008 becomes 0x1000.
	if (size == 128)
		xAND.RegImm(ECX, int32_t(0xFFFFFFF0));
	EeRecEmit::Call(reinterpret_cast<const void*>(&recNormalizeAddress));
	xMovRegReg(ECX, EAX);
	xMovRegReg(EDX, EAX);
	xADD.RegImm(EDX, int32_t(size / 8));

	const uint32_t needed = store ? MEMCHECK_WRITE : MEMCHECK_READ;
	bool registersClobbered = false;
	for (const MemoryCheck& check : BreakpointList::GetMemChecks())
	{
		if (check.result == 0 || (check.cond & needed) == 0)
			continue;
		// Decided while compiling: the first active check saves the range and every later one
		// reloads it, whether or not an earlier check hits at run time.
		if (registersClobbered)
		{
			xMovRegInd(ECX, xMem32(AddressOf(&memcheckFirst)));
			xMovRegInd(EDX, xMem32(AddressOf(&memcheckEnd)));
		}
		else
		{
			// A hit calls out, and the next checks need the range again.
			xMovIndReg(xMem32(AddressOf(&memcheckFirst)), ECX);
			xMovIndReg(xMem32(AddressOf(&memcheckEnd)), EDX);
		}
		// Ranges are half-open and overlap when the access starts before the check's end and the
		// check starts before the access's end. A 32-bit access at 0x1000 covers 0x1000 to 0x1004,
		// so a check starting at 0x1004 is skipped.
		xMovRegImm(EAX, int32_t(BreakpointList::NormalizeAddress(check.end)));
		xCMP.RegReg(ECX, EAX);
		const xFwdJump pastEnd(1, Cond_GE);
		xMovRegImm(EAX, int32_t(BreakpointList::NormalizeAddress(check.start)));
		xCMP.RegReg(EAX, EDX);
		const xFwdJump beforeStart(1, Cond_GE);
		if (check.result & MEMCHECK_LOG)
		{
			xMovRegImm(EDX, store ? 1 : 0);
			EeRecEmit::Call(reinterpret_cast<const void*>(&recMemcheckLog));
		}
		xMovRegImm(ECX, int32_t(check.start));
		xMovRegImm(EDX, int32_t(check.end));
		EeRecEmit::Call(reinterpret_cast<const void*>(&recMemcheckHit));
		registersClobbered = true;
		// Stopping throws out of generated code, so this call needs the guard; the log and hit
		// calls above go without it.
		if (check.result & MEMCHECK_BREAK)
			EmitGuardedCall(&recMemcheckBreak);
		pastEnd.SetTarget(1);
		beforeStart.SetTarget(1);
	}
}

void recEmitMemcheck()
{
	const int needed = recMemcheckNeeded(eeRecPc);
	if (needed == 0)
		return;
	uint32_t word = 0;
	// When needed is 2 the access sits in the delay slot, one word further on. An unreadable word,
	// or one that is no memory access (size 0), emits no test.
	if (!DebugReadCodeWord(needed == 1 ? eeRecPc : eeRecPc + 4, word))
		return;
	const EeMemAccess access = EeMemAccessOf(word);
	if (access.size != 0)
		recEmitMemcheckTest(word, access.size, access.store);
}

void recEmitBreakpointTest()
{
	// Unlike recFlushForInterpreter, this does not reset the known-constant mask, so the called
	// routine must leave the guest registers unchanged when it returns.
	recFlushBeforeCall(FLUSH_EVERYTHING);
	EmitGuardedCall(&recBreakpointHit);
}

void recPreBlockCheck(uint32_t) {}
