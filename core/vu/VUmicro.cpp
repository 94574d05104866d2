// VU register files, memories and their savestate section.

#include "vu/VUmicro.h"

#include "savestate/SaveStateStream.h"

#include <cstring>

// Holds both units' register records and ties them to one memory block: reserving points their
// four memory pointers into it, releasing nulls them, and resetting also clears registers. The
// savestate section carries registers only.
VuRegisters VU0 = {};
VuRegisters VU1 = {};

namespace
{
	// A null base yields null pointers, not bare offsets such as 0x6000, so null tests on them
	// work.
	void vuSetMemories(uint8_t* base)
	{
		VU0.microMemory = base ? base + VuMemoryReserve::Vu0MicroOffset : nullptr;
		VU0.dataMemory = base ? base + VuMemoryReserve::Vu0DataOffset : nullptr;
		VU1.microMemory = base ? base + VuMemoryReserve::Vu1MicroOffset : nullptr;
		VU1.dataMemory = base ? base + VuMemoryReserve::Vu1DataOffset : nullptr;
	}

	// The call order is the section's layout: 16 + 4 + 512 + 512 bytes per unit.
	void vuFreezeUnit(SaveStateBase& state, VuRegisters& vu)
	{
		state.FreezeMem(&vu.ACC, sizeof(vu.ACC));
		state.FreezeMem(&vu.code, sizeof(vu.code));
		state.FreezeMem(vu.VF, sizeof(vu.VF));
		state.FreezeMem(vu.VI, sizeof(vu.VI));
	}
} // namespace

void vuResetRegisters(VuRegisters& vu)
{
	// Cleared member by member, because wiping the whole record would lose the memory pointers.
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
	// Inside a destructor this runs this class's Release, so the pointers are nulled too.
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
