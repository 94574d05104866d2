// SuperVU execution: the entry and exit routines and the lookup generated code calls.

#include "x86/supervu/SuperVuExecute.h"

#include "x86/GeneratedCodeGate.h"
#include "x86/supervu/SuperVuLookup.h"
#include "x86/zaveder/ZavedErLaneHelpers.h"

#include "settings/Config.h"
#include "vu/VUmicro.h"

#include "Utilities/Console.h"
#include "x86emitter/IntegerForms.h"
#include "x86emitter/Jumps.h"
#include "x86emitter/ModRm.h"
#include "x86emitter/xWriter.h"


const uint8_t* svuExitCode = nullptr;

namespace
{
	uint32_t svuEntryPc = 0;
	uint32_t svuEntryUnit = 0;
	uint32_t svuCheckScratch = 0; // EAX while the cycle check runs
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

	void svuEmitExit()
	{
		svuEmitLdmxcsr(&FpuMxcsrSetting);
		xMovRegInd(ECX, xMem32::FromPointer(&svuEntryUnit));
		emitCallTo(reinterpret_cast<const void*>(&svuSettleGuarded));
		emitJumpTo(svuGate->ExitAddress());
	}
} // namespace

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

void svuVu0CycleCheck(uint32_t popBytes)
{
	xMovIndReg(xMem32::FromPointer(&svuCheckScratch), EAX);
	xMovRegInd(EAX, xMem32::FromPointer(&svuCyclesRun));
	xCmpRegInd(EAX, xMem32::FromPointer(&svuVu0CycleBudget));
	xMovRegInd(EAX, xMem32::FromPointer(&svuCheckScratch));
	if (popBytes == 0)
	{
		uint8_t* const field = xJccRel32(Cond_AE, 0);
		xPatch32(field, svuAddressOf(svuExitCode) - svuAddressOf(field + 4));
		return;
	}
	xFwdJump stay(4, Cond_B);
	xAluRegImm(0, ESP, (int32_t)popBytes);
	emitJumpTo(svuExitCode);
	stay.SetTarget(4);
}

void svuFreeDispatchers()
{
	delete svuDispatchers;
	svuDispatchers = nullptr;
	delete svuGate;
	svuGate = nullptr;
	svuEntryCode = svuExitCode = nullptr;
}

KV_FASTCALL uint8_t* svuGetFunction(uint32_t pc, uint32_t unit)
{
	return CallGuarded([=]() -> uint8_t* {
		if (SuperVuFunction* function = svuFindFunction(pc, unit & 1))
			return static_cast<uint8_t*>(function->codeEntry);
		// Nothing compiled for this pc: the next entry starts here again.
		vuUnitRegs(unit & 1).VI[REG_TPC].UL = pc;
		return const_cast<uint8_t*>(svuExitCode);
	});
}

void svuExecute(uint32_t startPc, unsigned unit)
{
	if (!svuEnsureDispatchers())
		return;
	svuEntryPc = startPc;
	svuEntryUnit = unit & 1;
	svuCyclesRun = 0;
	svuGate->Run(svuEntryCode);
}
