// VU load, store and move instructions. Every address wraps into the unit's
// memory (or VU0's window onto VU1's registers), so no guest value reaches
// host memory outside the VU reserve.

#include "vu/MTVU.h"
#include "vu/VuInstruction.h"
#include "vu/VuOps.h"

using namespace VuField;

// Addresses count 16-byte quadwords, not bytes. VU1 wraps at 1024 of them, so 0x400 is quadword 0
// again; VU0 wraps at 256, unless bit 10 selects the window onto VU1's registers.
uint32_t* vuDataPointer(VuRegisters& vu, uint32_t address)
{
	address &= 0xFFFF;
	if (&vu == &VU1)
		return reinterpret_cast<uint32_t*>(VU1.dataMemory + (address & 0x3FF) * 16);
	if (address & 0x400)
	{
		// VU1's registers are in the VU1 thread's hands while it runs.
		if (MtvuThread::IsInUse())
			mtvuThread.WaitForVu();
		// Window quadwords 0x00-0x1F are the 32 VF registers and 0x20 onwards the VI slots:
		// address 0x421 masks to 0x21, byte 528, which is 16 bytes into VI. Moving either array
		// breaks this mapping.
		static_assert(sizeof(VU1.VF) == 512 && offsetof(VuRegisters, VI) == 512,
			"the window sees VF then the VI slots");
		return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(&VU1) + (address & 0x3F) * 16);
	}
	return reinterpret_cast<uint32_t*>(VU0.dataMemory + (address & 0xFF) * 16);
}

namespace
{
	uint16_t vi(const VuRegisters& vu, uint32_t reg) { return vu.VI[reg].US[0]; }

	// 16-bit address arithmetic: the sum wraps before translation.
	uint32_t vuOffsetAddress(const VuRegisters& vu, uint32_t baseReg)
	{
		// A base of 2 with offset -3 gives 0xFFFF, which VU1 then maps to its last quadword,
		// 0x3FF.
		return (vi(vu, baseReg) + static_cast<uint32_t>(Imm11(vu.code))) & 0xFFFF;
	}

	void vuLoadFields(VuRegisters& vu, uint32_t ft, uint32_t address)
	{
		// Returning before the address is translated also avoids a needless wait for the VU1
		// thread.
		if (ft == 0)
			return;
		const uint32_t* mem = vuDataPointer(vu, address);
		for (unsigned f = 0; f < 4; ++f)
			if (DestHas(vu.code, f))
				vu.VF[ft].UL[f] = mem[f];
	}

	void vuStoreFields(VuRegisters& vu, uint32_t fs, uint32_t address)
	{
		uint32_t* mem = vuDataPointer(vu, address);
		const VuReg128 value = vu.VF[fs]; // the window may overlap the source
		for (unsigned f = 0; f < 4; ++f)
			if (DestHas(vu.code, f))
				mem[f] = value.UL[f];
	}

	// The last selected field wins.
	void vuLoadInteger(VuRegisters& vu, uint32_t it, uint32_t address)
	{
		if (it == 0)
			return;
		const uint32_t* mem = vuDataPointer(vu, address);
		// The backup has to come before the loop, which overwrites the low 16 bits it saves.
		vuRecordViBackup(vu, it);
		// With dest 1010 x is loaded first and z replaces it. Only the low half of each memory
		// word is used.
		for (unsigned f = 0; f < 4; ++f)
			if (DestHas(vu.code, f))
				vu.VI[it].US[0] = static_cast<uint16_t>(mem[f]);
	}

	void vuStoreInteger(VuRegisters& vu, uint32_t it, uint32_t address)
	{
		uint32_t* mem = vuDataPointer(vu, address);
		// The value is zero-extended: 0xFFFF is stored as 0x0000FFFF in each selected word, unlike
		// the sign extension in vuMFIR.
		const uint32_t value = vi(vu, it);
		for (unsigned f = 0; f < 4; ++f)
			if (DestHas(vu.code, f))
				mem[f] = value;
	}

	void vuStepRegister(VuRegisters& vu, uint32_t reg, int delta)
	{
		// VI00 is never stepped, and the others wrap at 16 bits: 0 stepped by -1 becomes 0xFFFF.
		if (reg != 0)
			vu.VI[reg].US[0] = static_cast<uint16_t>(vu.VI[reg].US[0] + delta);
	}
} // namespace

void vuLQ(VuRegisters& vu)
{
	vuLoadFields(vu, Ft(vu.code), vuOffsetAddress(vu, Is(vu.code)));
}

void vuSQ(VuRegisters& vu)
{
	vuStoreFields(vu, Fs(vu.code), vuOffsetAddress(vu, It(vu.code)));
}

void vuLQI(VuRegisters& vu)
{
	const uint32_t is = Is(vu.code);
	vuLoadFields(vu, Ft(vu.code), vi(vu, is));
	// The load uses the address from before the increment. The step still happens when ft is 0 and
	// the load did nothing.
	vuStepRegister(vu, is, 1);
}

void vuLQD(VuRegisters& vu)
{
	const uint32_t is = Is(vu.code);
	// The decrement comes first, so a register holding 5 loads from quadword 4.
	vuStepRegister(vu, is, -1);
	vuLoadFields(vu, Ft(vu.code), vi(vu, is));
}

void vuSQI(VuRegisters& vu)
{
	const uint32_t it = It(vu.code);
	vuStoreFields(vu, Fs(vu.code), vi(vu, it));
	vuStepRegister(vu, it, 1);
}

void vuSQD(VuRegisters& vu)
{
	const uint32_t it = It(vu.code);
	// As in vuLQD, the store must see the decremented address.
	vuStepRegister(vu, it, -1);
	vuStoreFields(vu, Fs(vu.code), vi(vu, it));
}

void vuILW(VuRegisters& vu)
{
	vuLoadInteger(vu, It(vu.code), vuOffsetAddress(vu, Is(vu.code)));
}

void vuISW(VuRegisters& vu)
{
	vuStoreInteger(vu, It(vu.code), vuOffsetAddress(vu, Is(vu.code)));
}

void vuILWR(VuRegisters& vu)
{
	vuLoadInteger(vu, It(vu.code), vi(vu, Is(vu.code)));
}

void vuISWR(VuRegisters& vu)
{
	vuStoreInteger(vu, It(vu.code), vi(vu, Is(vu.code)));
}

void vuMOVE(VuRegisters& vu)
{
	const uint32_t ft = Ft(vu.code), fs = Fs(vu.code);
	if (ft == 0)
		return;
	// Raw words are copied without clamping, so denormals, infinities and integer data survive.
	for (unsigned f = 0; f < 4; ++f)
		if (DestHas(vu.code, f))
			vu.VF[ft].UL[f] = vu.VF[fs].UL[f];
}

void vuMR32(VuRegisters& vu)
{
	const uint32_t ft = Ft(vu.code), fs = Fs(vu.code);
	if (ft == 0)
		return;
	// ft may equal fs. Rotating in place would overwrite x before w reads it; with the copy (1, 2,
	// 3, 4) becomes (2, 3, 4, 1).
	const VuReg128 source = vu.VF[fs];
	for (unsigned f = 0; f < 4; ++f)
		if (DestHas(vu.code, f))
			vu.VF[ft].UL[f] = source.UL[(f + 1) & 3];
}

void vuMFIR(VuRegisters& vu)
{
	const uint32_t ft = Ft(vu.code);
	if (ft == 0)
		return;
	// The 16-bit value is sign-extended and stored as an integer, not converted to float: 0xFFFF
	// becomes 0xFFFFFFFF.
	const int32_t value = static_cast<int16_t>(vi(vu, Is(vu.code)));
	for (unsigned f = 0; f < 4; ++f)
		if (DestHas(vu.code, f))
			vu.VF[ft].SL[f] = value;
}

void vuMTIR(VuRegisters& vu)
{
	const uint32_t it = It(vu.code);
	if (it == 0)
		return;
	vuRecordViBackup(vu, it);
	// The low half of the raw word is taken with no float conversion, so 1.0 (0x3F800000) gives 0.
	vu.VI[it].US[0] = static_cast<uint16_t>(vu.VF[Fs(vu.code)].UL[Fsf(vu.code)]);
}
