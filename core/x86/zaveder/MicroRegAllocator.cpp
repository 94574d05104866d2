/*
 * Tracks, while a block is being compiled, which VU register each of XMM0-XMM6 holds, and emits
 * the loads, shuffles and stores that keep this true. Acquire reuses a cached copy or takes a
 * slot, writing back its old contents first; after the op, clearNeeded settles what was written.
 * The slot table describes the registers at the current point of the emitted code, so code that
 * changes a register without going through here must drop its slot. Partly written slots exist
 * only between those two calls.
 */
#include "x86/zaveder/MicroRegAllocator.h"

#include "x86/ZavedErLaneHelpers.h"

#include "vu/VUmicro.h"

#include "Utilities/Assertions.h"
#include "Utilities/Console.h"
#include "x86emitter/SimdForms.h"

namespace
{
	bool isSingleLane(int xyzw)
	{
		return xyzw == 8 || xyzw == 4 || xyzw == 2 || xyzw == 1;
	}

	// PSHUFD immediates that bring lane y, z or w into lane x (and swap back).
	uint8_t swapWithX(int lane)
	{
		// Each entry exchanges two lanes, so applying the same immediate twice restores the
		// register; StoreDirty relies on this.
		static const uint8_t swaps[4] = {0xE4, 0xE1, 0xC6, 0x27};
		return swaps[lane & 3];
	}

	// The lane number of a one-lane mask.
	int laneOf(int xyzw)
	{
		return xyzw == 8 ? 0 : xyzw == 4 ? 1
			: xyzw == 2                  ? 2
										 : 3;
	}
} // namespace

void MicroRegAllocator::ResetSlots()
{
	for (int i = 0; i < SlotCount; ++i)
		EmptySlot(i);
	useCounter = 0;
}

void MicroRegAllocator::EmptySlot(int slot)
{
	slots[slot] = MicroRegSlot{-1, 0, 0, 0};
}

int MicroRegAllocator::SlotOf(const xRegXmm& reg) const
{
	// Registers outside the pool, such as XMM7, give -1, which makes writeBackReg and clearNeeded
	// do nothing for them.
	return reg.Id >= 0 && reg.Id < SlotCount ? reg.Id : -1;
}

xMem MicroRegAllocator::AddressOf(int vuReg) const
{
	VuRegisters& vu = vuUnitRegs(unsigned(unitIndex));
	if (vuReg == IReg)
		return xMem::FromPointer(&vu.VI[REG_I]);
	if (vuReg == AccReg)
		return xMem::FromPointer(&vu.ACC);
	return xMem::FromPointer(&vu.VF[vuReg & 31]);
}

int MicroRegAllocator::PickSlot()
{
	for (int i = 0; i < SlotCount; ++i)
		if (!slots[i].needed && slots[i].vfReg < 0)
			return i;
	int best = -1;
	// Only chooses: the slot may still hold dirty lanes, so the caller must write it back before
	// loading anything into it.
	for (int i = SlotCount - 1; i >= 0; --i)
		if (!slots[i].needed && (best < 0 || slots[i].lastUse < slots[best].lastUse))
			best = i;
	if (best >= 0)
		return best;
	// The op emitters stay within seven registers: this is a fault of ours.
	// Spill the least recently used one and go on.
	Console.Error("zavedER%d: every register is in use; one is spilled", unitIndex);
	kvAssertDebug(false, L"zavedER: an op asked for an eighth register");
	best = SlotCount - 1;
	for (int i = SlotCount - 1; i >= 0; --i)
		if (slots[i].lastUse < slots[best].lastUse)
			best = i;
	slots[best].needed = 0;
	return best;
}

void MicroRegAllocator::LoadForWrite(const xRegXmm& reg, int loadReg, int xyzw)
{
	if (loadReg == IReg)
	{
		xMOVSS.RegInd(reg, AddressOf(IReg));
		if (!isSingleLane(xyzw))
			xSHUFPS.RegRegImm(reg, reg, 0x00);
	}
	else if (loadReg == 0)
	{
		// VF0 is the constant (0, 0, 0, 1), so memory is needed only when w is among the lanes;
		// otherwise zeroing is enough.
		if (xyzw & 1)
			loadVfLanes(AddressOf(0), reg, xyzw);
		else
			xPXOR.RegReg(reg, reg);
	}
	else if (loadReg > 0)
		loadVfLanes(AddressOf(loadReg), reg, xyzw);
}

void MicroRegAllocator::LoadForRead(const xRegXmm& reg, int loadReg)
{
	if (loadReg == IReg)
	{
		xMOVSS.RegInd(reg, AddressOf(IReg));
		xSHUFPS.RegRegImm(reg, reg, 0x00);
	}
	else if (loadReg >= 0)
		xMOVAPS.RegInd(reg, AddressOf(loadReg));
}

xRegXmm MicroRegAllocator::Acquire(int loadReg, int writeReg, int xyzw, bool copyForWrite)
{
	useCounter += 1;
	xyzw &= 15;
	int hit = -1;
	if (loadReg >= 0)
		for (int i = 0; i < SlotCount && hit < 0; ++i)
		{
			const MicroRegSlot& s = slots[i];
			// A partly dirty slot cannot stand for the whole register: its other lanes are not
			// valid, and a single lane sits in x whatever its name. A fully dirty VF0 slot is
			// refused too, since it holds a discarded result and not the constant.
			if (s.vfReg == loadReg && (s.dirtyLanes == 0 || (s.dirtyLanes == 15 && s.vfReg != 0)))
				hit = i;
		}

	if (hit >= 0)
	{
		const xRegXmm h(hit);
		if (writeReg < 0)
		{
			slots[hit].lastUse = useCounter;
			slots[hit].needed = 1;
			return h;
		}
		int target = hit;
		if (copyForWrite)
		{
			slots[hit].needed = 1; // not the copy's own slot
			target = PickSlot();
			slots[hit].needed = 0;
			writeBackReg(xRegXmm(target));
			const xRegXmm c(target);
			// The lane number itself is the immediate, and its low two bits choose what goes into
			// x: mask 2 is lane z, number 2, so x receives z.
			if (isSingleLane(xyzw) && xyzw != 8)
				xPSHUFD.RegRegImm(c, h, uint8_t(laneOf(xyzw)));
			else
				xMOVAPS.RegReg(c, h);
			slots[hit].lastUse = useCounter;
		}
		else
		{
			// Writing in place destroys the cached value, so its dirty lanes are stored first,
			// unless the op replaces all four lanes of that same register.
			if (!(loadReg == writeReg && xyzw == 15))
				writeBackReg(h);
			if (isSingleLane(xyzw) && xyzw != 8)
				xPSHUFD.RegRegImm(h, h, uint8_t(laneOf(xyzw)));
		}
		slots[target] = MicroRegSlot{writeReg, xyzw, useCounter, 1};
		return xRegXmm(target);
	}

	const int z = PickSlot();
	const xRegXmm reg(z);
	writeBackReg(reg);
	if (writeReg >= 0)
	{
		LoadForWrite(reg, loadReg, xyzw);
		slots[z] = MicroRegSlot{writeReg, xyzw, useCounter, 1};
	}
	else
	{
		LoadForRead(reg, loadReg);
		// With neither register named this hands out a scratch register: the slot stays at -1, so
		// its contents are never stored.
		slots[z] = MicroRegSlot{loadReg, 0, useCounter, 1};
	}
	return reg;
}

void MicroRegAllocator::StoreDirty(const xRegXmm& reg, int vuReg, int lanes, bool keepRegister)
{
	const xMem address = AddressOf(vuReg);
	if (vuReg == IReg)
	{
		xMOVSSStore.RegInd(reg, address);
		return;
	}
	// The lane loop is needed only when several, but not all, lanes are dirty and the register
	// must keep its contents. For lanes 6, y goes to offset 4 and z to offset 8, each swapped into
	// x and back.
	if (!keepRegister || lanes == 15 || isSingleLane(lanes))
	{
		storeVfLanes(address, reg, lanes);
		return;
	}
	// Lane by lane, each brought into lane x and swapped back.
	for (int lane = 0; lane < 4; ++lane)
	{
		if (!(lanes & (8 >> lane)))
			continue;
		xMem at(address);
		at.AddDisplacement(4 * lane);
		if (lane)
			xPSHUFD.RegRegImm(reg, reg, swapWithX(lane));
		xMOVSSStore.RegInd(reg, at);
		if (lane)
			xPSHUFD.RegRegImm(reg, reg, swapWithX(lane));
	}
}

void MicroRegAllocator::writeBackReg(const xRegXmm& reg)
{
	const int s = SlotOf(reg);
	if (s < 0)
		return;
	MicroRegSlot& slot = slots[s];
	if (slot.vfReg <= 0)
	{
		// Writes to VF0 end here: the slot is emptied and nothing is stored.
		if (slot.dirtyLanes)
			EmptySlot(s);
		return;
	}
	if (!slot.dirtyLanes)
		return;
	StoreDirty(reg, slot.vfReg, slot.dirtyLanes, false);
	for (int i = 0; i < SlotCount; ++i)
	{
		// Memory is now newer than the other copies of this register, so they are forgotten,
		// except those the current op still uses.
		if (i == s || slots[i].vfReg != slot.vfReg || slots[i].needed)
			continue;
		if (slots[i].dirtyLanes && slots[i].dirtyLanes != 15 && DevConsoleEnabled)
			DevConsole.Error("zavedER Error: writeBackReg() [%d]", slots[i].vfReg);
		EmptySlot(i);
	}
	if (slot.dirtyLanes == 15)
		slot = MicroRegSlot{slot.vfReg, 0, useCounter, 0};
	else
		EmptySlot(s);
}

void MicroRegAllocator::clearNeeded(const xRegXmm& reg)
{
	const int s = SlotOf(reg);
	if (s < 0)
		return;
	MicroRegSlot& slot = slots[s];
	slot.needed = 0;
	if (!slot.dirtyLanes)
		return;
	if (slot.vfReg <= 0)
	{
		EmptySlot(s);
		return;
	}
	const bool partial = slot.dirtyLanes < 15;
	bool merged = false;
	for (int i = 0; i < SlotCount; ++i)
	{
		if (i == s || slots[i].vfReg != slot.vfReg)
			continue;
		if (slots[i].dirtyLanes && slots[i].dirtyLanes != 15 && DevConsoleEnabled)
			DevConsole.Error("zavedER Error: clearNeeded() [%d]", slots[i].vfReg);
		if (partial && !merged)
		{
			// For example, if XMM1 holds a clean VF3 and XMM2 its new y, y is merged into XMM1,
			// which becomes fully dirty, and XMM2 is freed. No store is emitted.
			MergeXmmLanes(xRegXmm(i), reg, slot.dirtyLanes, isSingleLane(slot.dirtyLanes));
			slots[i].dirtyLanes = 15;
			slots[i].lastUse = useCounter;
			merged = true;
		}
		else
			EmptySlot(i);
	}
	// A full write takes neither branch: it stays cached and dirty, and its older copies were
	// emptied above.
	if (merged)
		EmptySlot(s);
	else if (partial)
		writeBackReg(reg);
}

void MicroRegAllocator::WriteBackAll()
{
	for (int i = 0; i < SlotCount; ++i)
		writeBackReg(xRegXmm(i));
	// A second pass is needed because fully written slots survive writeBackReg as clean copies.
	for (int i = 0; i < SlotCount; ++i)
		EmptySlot(i);
}

void MicroRegAllocator::WriteBackAllKeep()
{
	// The dirty marks stay set, so these stores may lie on one path of a branch while the table
	// still holds for the other.
	for (int i = 0; i < SlotCount; ++i)
		if (slots[i].vfReg > 0 && slots[i].dirtyLanes)
			StoreDirty(xRegXmm(i), slots[i].vfReg, slots[i].dirtyLanes, true);
}

void MicroRegAllocator::DropSlot(int slot)
{
	// Dirty lanes are lost here, without a store.
	if (slot >= 0 && slot < SlotCount)
		EmptySlot(slot);
}

void MicroRegAllocator::DropCachedI()
{
	for (int i = 0; i < SlotCount; ++i)
		if (slots[i].vfReg == IReg)
			EmptySlot(i);
}
