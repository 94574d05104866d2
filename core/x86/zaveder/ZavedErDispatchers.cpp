// The unit's generated routines, written once onto its dispatcher page: the
// entry routine (search, VU MXCSR, flag instances and Q/P into their host
// registers, jump to the block), the exit routine (EE MXCSR, after-run
// bookkeeping, leave) and the pipeline-state comparator. Runs enter and
// leave through the unit's generated-code gate, which keeps the host's
// callee-saved registers and carries exceptions out of generated code.

#include "x86/zaveder/ZavedErUnit.h"

#include "x86/ZavedErLaneHelpers.h"
#include "x86/zaveder/ZavedErProgramCache.h"

#include "settings/Config.h"
#include "vu/VUmicro.h"

#include "Utilities/Console.h"
#include "Utilities/FastCall.h"
#include "x86emitter/IntegerForms.h"
#include "x86emitter/Jumps.h"
#include "x86emitter/ModRm.h"
#include "x86emitter/SimdForms.h"
#include "x86emitter/xWriter.h"

namespace
{
	uint32_t addressOf(const void* p)
	{
		return uint32_t(reinterpret_cast<uintptr_t>(p));
	}

	// The callbacks generated code reaches, one set per unit. An exception
	// leaves through the gate and reaches Execute's caller.
	template <unsigned U>
	KV_FASTCALL uint8_t* searchOnEntry(uint32_t startPc, uint32_t cycles)
	{
		return CallGuarded([=] { return dOV_SearchOnEntry(zavedErUnits[U], startPc, cycles); });
	}

	template <unsigned U>
	KV_FASTCALL uint8_t* searchForJump(uint32_t target, MicroCodeBlock* block)
	{
		return CallGuarded([=] { return dOV_SearchForJump(zavedErUnits[U], target, *block); });
	}

	template <unsigned U>
	KV_FASTCALL void afterRun()
	{
		CallGuarded([] { dOV_AfterRun(zavedErUnits[U]); });
	}

	void emitLdmxcsr(const uint32_t* setting)
	{
		xWrite8(0x0F);
		xWrite8(0xAE);
		xWriteModRmDisp32(2, addressOf(setting));
	}

	xMem slot(const VuRegisterSlot& s)
	{
		return xMem::FromPointer(&s);
	}

	void emitEntry(ZavedErState& state, VuRegisters& vu, const void* search)
	{
		xMovRegInd(ECX, xMem32::FromPointer(&state.entryStart));
		xMovRegInd(EDX, xMem32::FromPointer(&state.entryCycles));
		emitCallTo(search);
		emitLdmxcsr(&VuMxcsrSetting);
		// All four instances of each flag start equal.
		xMovRegInd(EBX, xMem32::FromPointer(&vu.VI[REG_STATUS_FLAG]));
		xMovRegReg(EBP, EBX);
		xMovRegReg(ESI, EBX);
		xMovRegReg(EDI, EBX);
		xMOVAPS.RegInd(XMM0, slot(vu.VI[REG_MAC_FLAG]));
		xSHUFPS.RegRegImm(XMM0, XMM0, 0x00);
		xMOVAPS.IndReg(xMem::FromPointer(state.macInstances), XMM0);
		xMOVAPS.RegInd(XMM0, slot(vu.VI[REG_CLIP_FLAG]));
		xSHUFPS.RegRegImm(XMM0, XMM0, 0x00);
		xMOVAPS.IndReg(xMem::FromPointer(state.clipInstances), XMM0);
		// XMM7 = {Q, Q, P, P}.
		xMOVAPS.RegInd(XMM0, slot(vu.VI[REG_P]));
		xMOVAPS.RegInd(XMM7, slot(vu.VI[REG_Q]));
		xSHUFPS.RegRegImm(XMM7, XMM0, 0x00);
		xJmpReg(EAX);
	}

	void emitExit(const void* after, const uint8_t* gateExit)
	{
		emitLdmxcsr(&FpuMxcsrSetting);
		emitCallTo(after);
		emitJumpTo(gateExit);
	}
} // namespace

bool dOV_GenerateDispatchers(ZavedErState& state)
{
	DispatcherPage* page = state.dispatcherBuffer.get();
	if (!page || !state.gate || !page->Unseal())
		return false;
	const unsigned unit = state.unitIndex & 1;
	VuRegisters& vu = vuUnitRegs(unit);
	uint8_t* const savedWritePtr = xWritePtr;
	xWritePtr = page->GetPtr();

	uint8_t* const entry = xWritePtr;
	emitEntry(state, vu, unit ? reinterpret_cast<const void*>(&searchOnEntry<1>) : reinterpret_cast<const void*>(&searchOnEntry<0>));
	uint8_t* const exit = xWritePtr;
	emitExit(unit ? reinterpret_cast<const void*>(&afterRun<1>) : reinterpret_cast<const void*>(&afterRun<0>),
		state.gate->ExitAddress());
	uint8_t* const comparator = genPipelineStateCompare();
	xWritePtr = savedWritePtr;

	if (!page->Seal())
	{
		Console.Error("zavedER%u: the dispatcher page cannot be made executable.", unit);
		return false;
	}
	state.entryDispatcher = entry;
	state.exitDispatcher = exit;
	state.stateComparator = reinterpret_cast<MicroStateComparator>(comparator);
	return true;
}

uint8_t* dOV_JumpSearchRoutine(unsigned unit)
{
	return unit ? reinterpret_cast<uint8_t*>(&searchForJump<1>) : reinterpret_cast<uint8_t*>(&searchForJump<0>);
}
