// SuperVU execution: the entry and exit routines and the lookup generated code calls.

#include "x86/supervu/SuperVuExecute.h"

#include "x86/GeneratedCodeGate.h"
#include "x86/supervu/SuperVuBlockCompiler.h"
#include "x86/supervu/SuperVuCompileState.h"
#include "x86/supervu/SuperVuEfuX87Ops.h"
#include "x86/supervu/SuperVuInterpretedOps.h"
#include "x86/supervu/SuperVuLookup.h"
#include "x86/RecompiledCodeReserve.h"
#include "x86/ZavedErLaneHelpers.h"

#include "settings/Config.h"
#include "vu/VUmicro.h"

#include "Utilities/Console.h"
#include "x86emitter/IntegerForms.h"
#include "x86emitter/Jumps.h"
#include "x86emitter/ModRm.h"
#include "x86emitter/xWriter.h"

#include <xmmintrin.h>

// Where generated code jumps to leave. Null until svuEnsureDispatchers has built and sealed the
// page.
const uint8_t* svuExitCode = nullptr;
// Asks for a cache reset that could not be done while generated code was running; svuExecute
// carries it out after the run.
bool svuResetPending = false;

namespace
{
	// Entry arguments pass through memory because the entry routine is emitted once and shared by
	// all runs.
	uint32_t svuEntryPc = 0;
	uint32_t svuEntryUnit = 0;
	uint32_t svuCheckScratch = 0; // EAX while the cycle check runs
	bool svuCodeRunning = false;  // generated code of this entry has started
	// Freed by svuFreeDispatchers, never by static destruction: the page's
	// memory bookkeeping may be gone by then.
	GeneratedCodeGate* svuGate = nullptr;
	DispatcherPage* svuDispatchers = nullptr;
	const uint8_t* svuEntryCode = nullptr;

	uint32_t svuAddressOf(const void* p)
	{
		return uint32_t(reinterpret_cast<uintptr_t>(p));
	}

	void svuEmitLdmxcsr(const uint32_t* setting)
	{
		xWrite8(0x0F);
		xWrite8(0xAE);
		xWriteModRmDisp32(2, svuAddressOf(setting));
	}

	KV_FASTCALL void svuSettleGuarded(uint32_t unit)
	{
		CallGuarded([=] { svuSettleOnExit(unit); });
	}

	// ECX and EDX carry the arguments of svuGetFunction, which returns the code address in EAX.
	// The VU's MXCSR is loaded after the call, so lookup and compilation do not run under it, and
	// nothing emitted after the call may change EAX.
	void svuEmitEntry()
	{
		xMovRegInd(ECX, xMem32::FromPointer(&svuEntryPc));
		xMovRegInd(EDX, xMem32::FromPointer(&svuEntryUnit));
		emitCallTo(reinterpret_cast<const void*>(&svuGetFunction));
		svuEmitLdmxcsr(&VuMxcsrSetting);
		xMovIndImm(xMem32::FromPointer(&svuPendingQ), -1);
		xMovIndImm(xMem32::FromPointer(&svuPendingP), -1);
		xJmpReg(EAX);
	}

	// The FPU's MXCSR is loaded before the C++ call, so settling does not run under the VU's
	// rounding and denormal settings.
	void svuEmitExit()
	{
		svuEmitLdmxcsr(&FpuMxcsrSetting);
		xMovRegInd(ECX, xMem32::FromPointer(&svuEntryUnit));
		emitCallTo(reinterpret_cast<const void*>(&svuSettleGuarded));
		emitJumpTo(svuGate->ExitAddress());
	}
} // namespace

// Builds the page once. After a failure svuEntryCode stays null, so the next call tries again with
// the gate and page already allocated.
bool svuEnsureDispatchers()
{
	if (svuEntryCode)
		return true;
	if (!svuGate)
		svuGate = new GeneratedCodeGate();
	if (!svuDispatchers)
		svuDispatchers = new DispatcherPage();
	if (!svuDispatchers->IsOk() || !svuDispatchers->Unseal())
		return false;
	// The emitter's write pointer is shared, so it is restored once both routines are written.
	uint8_t* const saved = xWritePtr;
	xWritePtr = svuDispatchers->GetPtr();
	uint8_t* const entry = xWritePtr;
	svuEmitEntry();
	uint8_t* const exit = xWritePtr;
	svuEmitExit();
	xWritePtr = saved;
	if (!svuDispatchers->Seal())
	{
		Console.Error("SuperVU: the dispatcher page cannot be made executable.");
		return false;
	}
	svuEntryCode = entry;
	svuExitCode = exit;
	return true;
}

// Emits a jump to the exit routine once svuCyclesRun has reached the budget. EAX is preserved
// either way.
void svuVu0CycleCheck(uint32_t popBytes)
{
	xMovIndReg(xMem32::FromPointer(&svuCheckScratch), EAX);
	xMovRegInd(EAX, xMem32::FromPointer(&svuCyclesRun));
	xCmpRegInd(EAX, xMem32::FromPointer(&svuVu0CycleBudget));
	// MOV leaves the flags alone, so EAX can be restored between the compare and the jump.
	xMovRegInd(EAX, xMem32::FromPointer(&svuCheckScratch));
	if (popBytes == 0)
	{
		// The jump is emitted with a zero displacement, then patched. The displacement counts from
		// the end of its 4-byte field: a field at 0x1000 and a target at 0x2000 give 0xFFC.
		uint8_t* const field = xJccRel32(Cond_AE, 0);
		xPatch32(field, svuAddressOf(svuExitCode) - svuAddressOf(field + 4));
		return;
	}
	xFwdJump stay(4, Cond_B);
	// Drops `popBytes` bytes of stack first, so the exit routine finds ESP where it expects it.
	xAluRegImm(0, ESP, (int32_t)popBytes);
	emitJumpTo(svuExitCode);
	stay.SetTarget(4);
}

namespace
{
	// Budget spent: the continuation into TPC (emitted by `storePc`), then out.
	template <typename StorePc>
	void svuEmitBudgetExit(StorePc storePc)
	{
		xMovIndReg(xMem32::FromPointer(&svuCheckScratch), EAX);
		xMovRegInd(EAX, xMem32::FromPointer(&svuCyclesRun));
		xCmpRegInd(EAX, xMem32::FromPointer(&svuVu0CycleBudget));
		xMovRegInd(EAX, xMem32::FromPointer(&svuCheckScratch));
		xFwdJump stay(4, Cond_B);
		// Emitted behind the jump, so TPC is written only when the run actually stops here.
		storePc();
		emitJumpTo(svuExitCode);
		stay.SetTarget(4);
	}
} // namespace

// For a continuation known at compile time: the pc is an immediate in the code.
void svuBudgetExit(unsigned unit, uint32_t pc)
{
	uint32_t* const tpc = &vuUnitRegs(unit & 1).VI[REG_TPC].UL;
	svuEmitBudgetExit([=] { xMovIndImm(xMem32::FromPointer(tpc), (int32_t)pc); });
}

// For a continuation known only at run time: the pc is read from `pcFrom` when the exit is taken.
// If that already is TPC, there is nothing to copy.
void svuBudgetExit(unsigned unit, const uint32_t* pcFrom)
{
	uint32_t* const tpc = &vuUnitRegs(unit & 1).VI[REG_TPC].UL;
	svuEmitBudgetExit([=] {
		if (pcFrom == tpc)
			return;
		xMovRegInd(EAX, xMem32::FromPointer(pcFrom));
		xMovIndReg(xMem32::FromPointer(tpc), EAX);
	});
}

// Clearing the code pointers too makes the next svuEnsureDispatchers build everything again.
void svuFreeDispatchers()
{
	delete svuDispatchers;
	svuDispatchers = nullptr;
	delete svuGate;
	svuGate = nullptr;
	svuEntryCode = svuExitCode = nullptr;
}

namespace
{
	bool svuCacheIsEmpty(unsigned unit)
	{
		const RecompiledCodeReserve* reserve = svuCodeReserve[unit];
		return !reserve || svuCodeWritePtr[unit] == reserve->GetPtr();
	}

	// Nothing runs for pc now: the next entry starts there.
	uint8_t* svuLeaveAt(uint32_t pc, unsigned unit)
	{
		vuUnitRegs(unit).VI[REG_TPC].UL = pc;
		return const_cast<uint8_t*>(svuExitCode);
	}

	// Returns the code for pc, compiling it if needed, or the exit routine with TPC set to pc when
	// it cannot run now.
	uint8_t* svuLookUpOrCompile(uint32_t pc, unsigned unit)
	{
		// Wraps pc into micro memory and aligns it to an 8-byte pair: with a size of 0x1000,
		// 0x100C becomes 0x008.
		pc &= svuMicroMemSize(unit) - 8;
		if (SuperVuFunction* function = svuFindFunction(pc, unit))
			return static_cast<uint8_t*>(function->codeEntry);
		if (svuResetPending || !svuCodeReserve[unit] || !svuCodeReserve[unit]->IsOk())
			return svuLeaveAt(pc, unit);
		// Code that runs may sit in the cache: a reset waits until it has left.
		for (int attempt = 0; attempt < 2; ++attempt)
		{
			if (!svuCacheHasRoom(unit))
			{
				if (svuCodeRunning)
				{
					svuResetPending = true;
					return svuLeaveAt(pc, unit);
				}
				svuEnsureCacheSpace(unit);
			}
			// Noted before compiling: a program that fails even from an empty cache would fail
			// again, so it is not retried.
			const bool fresh = svuCacheIsEmpty(unit);
			if (SuperVuFunction* function = svuCompileProgram(pc, unit))
				return static_cast<uint8_t*>(function->codeEntry);
			if (!svuCompileFailed || fresh)
				break;
			// Out of flag cells or code space: again from an empty cache.
			if (svuCodeRunning)
			{
				// The caller's code lies in the cache being reset, so the run ends first and the
				// next entry compiles pc.
				svuResetPending = true;
				return svuLeaveAt(pc, unit);
			}
			Console.WriteLn("SuperVU%u: Recompiler cache reset...", unit);
			svuResetLists(0);
			svuResetLists(1);
		}
		Console.Error("SuperVU%u: the program at 0x%x does not fit the recompiler; the unit stops.", unit, pc);
		// Clears the unit's running bit, bit 8 for VU1 and bit 0 for VU0.
		VU0.VI[REG_VPU_STAT].UL &= unit ? ~0x100u : ~0x1u;
		return svuLeaveAt(pc, unit);
	}
} // namespace

KV_FASTCALL uint8_t* svuGetFunction(uint32_t pc, uint32_t unit)
{
	return CallGuarded([=]() -> uint8_t* {
		uint8_t* const code = svuLookUpOrCompile(pc, unit & 1);
		// Set only after the lookup, so the first lookup of an entry may reset the cache at once,
		// while later ones in the same run must postpone it.
		svuCodeRunning = true;
		return code;
	});
}

// Runs the unit from startPc until generated code reaches the exit routine. The entry variables
// and counters must be set before the gate runs, because the entry routine reads them from memory.
// If the dispatchers cannot be built, nothing runs.
void svuExecute(uint32_t startPc, unsigned unit)
{
	if (!svuEnsureDispatchers())
		return;
	svuEntryPc = startPc;
	svuEntryUnit = unit & 1;
	svuCyclesRun = 0;
	svuLastBlockPc = ~0u;
	svuClipVisible = vuUnitRegs(unit & 1).VI[REG_CLIP_FLAG].UL;
	svuHostMxcsr = _mm_getcsr();
	svuCodeRunning = false;
	// The x87 EFU ops give the same bits whatever the thread's x87 settings.
	uint16_t threadControlWord;
	// FLDCW takes a memory operand, so the constant needs a local copy.
	const uint16_t codeControlWord = svuX87ControlWord;
	__asm__ volatile("fnstcw %0"
					 : "=m"(threadControlWord));
	__asm__ volatile("fldcw %0"
					 :
					 : "m"(codeControlWord));
	svuGate->Run(svuEntryCode);
	// Gives the thread its own x87 control word back before any other host code runs.
	__asm__ volatile("fldcw %0"
					 :
					 : "m"(threadControlWord));
	svuCodeRunning = false;
	// No generated code is active any more, so the postponed reset can discard the code of both
	// units.
	if (svuResetPending)
	{
		svuResetPending = false;
		Console.WriteLn("SuperVU%u: Recompiler cache reset...", unit & 1);
		svuResetLists(0);
		svuResetLists(1);
	}
}
