// VU register files, memories, the interpreter providers and the COP2 macro
// table.

#include "vu/VUmicro.h"

#include "ee/R5900Fields.h"
#include "ee/R5900Interpreter.h"
#include "system/SaveState.h"

#include <cstring>

VuRegisters VU0 = {};
VuRegisters VU1 = {};

namespace
{
	InterpVu0Provider vu0Interpreter;
	InterpVu1Provider vu1Interpreter;

	void vuSetMemories(uint8_t* base)
	{
		VU0.microMemory = base ? base + VuMemoryReserve::Vu0MicroOffset : nullptr;
		VU0.dataMemory = base ? base + VuMemoryReserve::Vu0DataOffset : nullptr;
		VU1.microMemory = base ? base + VuMemoryReserve::Vu1MicroOffset : nullptr;
		VU1.dataMemory = base ? base + VuMemoryReserve::Vu1DataOffset : nullptr;
	}

	void vuFreezeUnit(SaveStateBase& state, VuRegisters& vu)
	{
		state.FreezeMem(&vu.ACC, sizeof(vu.ACC));
		state.FreezeMem(&vu.code, sizeof(vu.code));
		state.FreezeMem(vu.VF, sizeof(vu.VF));
		state.FreezeMem(vu.VI, sizeof(vu.VI));
	}
} // namespace

BaseVuCpuProvider* vu0Provider = &vu0Interpreter;
BaseVuCpuProvider* vu1Provider = &vu1Interpreter;

void vuResetRegisters(VuRegisters& vu)
{
	std::memset(&vu.ACC, 0, sizeof(vu.ACC));
	std::memset(vu.VF, 0, sizeof(vu.VF));
	std::memset(vu.VI, 0, sizeof(vu.VI));
	vu.VF[0].UL[3] = 0x3F800000; // 1.0
	vu.VI[0].UL = 0;
}

void vuMicroFreeze(SaveStateBase& state)
{
	state.FreezeTag("vuMicroRegs");
	vuFreezeUnit(state, VU0);
	vuFreezeUnit(state, VU1);
}

VuMemoryReserve::VuMemoryReserve()
	: _parent(L"VU0/1 on-chip memory", ReserveSize)
{
}

VuMemoryReserve::~VuMemoryReserve()
{
	Release();
}

void* VuMemoryReserve::Reserve()
{
	uint8_t* base = static_cast<uint8_t*>(_parent::Reserve((void*)PreferredBase));
	vuSetMemories(base);
	return base;
}

void VuMemoryReserve::Release()
{
	_parent::Release();
	vuSetMemories(nullptr);
}

void VuMemoryReserve::Reset()
{
	_parent::Reset();
	vuResetRegisters(VU0);
	vuResetRegisters(VU1);
}

// --------------------------------------------------------------------------------------
//  COP2 macro mode
// --------------------------------------------------------------------------------------
namespace
{
	using namespace EeField;

	void vu0MacroNothing() {}

	void QMFC2()
	{
		if (Rt() == 0)
			return;
		std::memcpy(&cpuRegs.GPR[Rt()], &VU0.VF[Rd()], sizeof(EeReg128));
	}

	void CFC2()
	{
		WriteD0(Rt(), Sext32(VU0.VI[Rd()].UL));
	}

	// VF0 and VI0 are constants.
	void QMTC2()
	{
		if (Rd() == 0)
			return;
		std::memcpy(&VU0.VF[Rd()], &cpuRegs.GPR[Rt()], sizeof(EeReg128));
	}

	void CTC2()
	{
		if (Rd() == 0)
			return;
		VU0.VI[Rd()].UL = cpuRegs.GPR[Rt()].UL[0];
	}

	// BC2F/BC2T/BC2FL/BC2TL on VU0's busy state; VU0 never runs yet, so it is never busy.
	void BC2()
	{
		const bool vu0Busy = false;
		const bool onTrue = Rt() & 1;
		const bool likely = Rt() & 2;
		const uint32_t target = cpuRegs.pc + ((uint32_t)Simm() << 2);
		if (vu0Busy == onTrue)
			eeDoBranch(target);
		else if (likely)
			cpuRegs.pc += 4;
	}
} // namespace

void (*const vu0MacroOpTable[32])() = {
	vu0MacroNothing, QMFC2, CFC2, vu0MacroNothing, vu0MacroNothing, QMTC2, CTC2, vu0MacroNothing,
	BC2, vu0MacroNothing, vu0MacroNothing, vu0MacroNothing, vu0MacroNothing, vu0MacroNothing, vu0MacroNothing, vu0MacroNothing,
	// Macro operations: not written yet.
	vu0MacroNothing, vu0MacroNothing, vu0MacroNothing, vu0MacroNothing, vu0MacroNothing, vu0MacroNothing, vu0MacroNothing, vu0MacroNothing,
	vu0MacroNothing, vu0MacroNothing, vu0MacroNothing, vu0MacroNothing, vu0MacroNothing, vu0MacroNothing, vu0MacroNothing, vu0MacroNothing,
};
