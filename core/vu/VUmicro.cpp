// VU register files, memories, the interpreter providers and the COP2 macro
// table.

#include "vu/VUmicro.h"

#include "ee/R5900Fields.h"
#include "ee/R5900Interpreter.h"

#include <cstring>

VuRegisters VU0 = {};
VuRegisters VU1 = {};

namespace
{
	InterpVu0Provider vu0Interpreter;
	InterpVu1Provider vu1Interpreter;

	// Layout of the VU memory reserve.
	constexpr uint32_t Vu1MicroOffset = 0x0000;
	constexpr uint32_t Vu1MemOffset = 0x4000;
	constexpr uint32_t Vu0MicroOffset = 0x8000;
	constexpr uint32_t Vu0MemOffset = 0x9000;
	constexpr uint32_t VuReserveSize = 0xA000;

	void vuForgetMemories()
	{
		VU0.Micro = VU0.Mem = nullptr;
		VU1.Micro = VU1.Mem = nullptr;
	}
} // namespace

BaseVuCpuProvider* vu0Provider = &vu0Interpreter;
BaseVuCpuProvider* vu1Provider = &vu1Interpreter;

VuMemoryReserve::VuMemoryReserve()
	: _parent(L"VU0/1 on-chip memory", VuReserveSize)
{
}

VuMemoryReserve::~VuMemoryReserve()
{
	Release();
}

void VuMemoryReserve::Release()
{
	_parent::Release();
	vuForgetMemories();
}

void VuMemoryReserve::Commit()
{
	_parent::Commit();
	uint8_t* base = static_cast<uint8_t*>(m_reserve.GetPtr());
	if (!base)
		return;
	VU1.Micro = base + Vu1MicroOffset;
	VU1.Mem = base + Vu1MemOffset;
	VU0.Micro = base + Vu0MicroOffset;
	VU0.Mem = base + Vu0MemOffset;
	VU0.microSize = VU0.memSize = Vu0MemorySize;
	VU1.microSize = VU1.memSize = Vu1MemorySize;
}

void VuMemoryReserve::Decommit()
{
	_parent::Decommit();
	vuForgetMemories();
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
		WriteD0(Rt(), Sext32(VU0.VI[Rd()]));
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
		VU0.VI[Rd()] = cpuRegs.GPR[Rt()].UL[0];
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
