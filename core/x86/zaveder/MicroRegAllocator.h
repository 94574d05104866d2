#pragma once

// zavedER's allocation of host XMM registers to VU registers while a block
// is compiled. XMM0-XMM6 take part; XMM7 holds Q and P. A register is asked
// for around one op (Acquire, then clearNeeded); dirty lanes reach the VU
// register file only when a slot is written back. VF0 is never stored.

#include "x86emitter/x86types.h"

#include <cstdint>

// What host register XMMn holds.
struct MicroRegSlot
{
	int vfReg;      // 0-31 VF, 32 ACC, 33 the I register, -1 none
	int dirtyLanes; // lanes not yet written back: x 8, y 4, z 2, w 1
	int lastUse;    // useCounter at the last Acquire that returned the slot
	uint8_t needed; // in use by the op being emitted
};

class MicroRegAllocator
{
public:
	static const int SlotCount = 7;
	static const int AccReg = 32;
	static const int IReg = 33;

	explicit MicroRegAllocator(int unit)
		: unitIndex(unit)
	{
		ResetSlots();
	}

	// Every slot empty and clean; the use counter back to 0.
	void ResetSlots();

	// The slot to take: a free one first, else the least recently used of
	// those not needed (ties: the highest). When every slot is needed, the
	// least recently used of all is reported and taken anyway.
	int PickSlot();

	// A register for reading loadReg (writeReg < 0), or for writing the lanes
	// xyzw of writeReg, loaded from loadReg first when loadReg >= 0. A write
	// of one lane delivers that lane in lane x. copyForWrite leaves a cached
	// loadReg as it is and writes into a copy.
	xRegXmm Acquire(int loadReg, int writeReg = -1, int xyzw = 0, bool copyForWrite = true);
	// Releases the register after the op: a partial write is merged into a
	// clean full copy of its VU register, else stored lane by lane.
	void clearNeeded(const xRegXmm& reg);
	// Stores the slot's dirty lanes; a fully written slot stays as a clean copy.
	void writeBackReg(const xRegXmm& reg);
	// Writes back every slot, then empties them all.
	void WriteBackAll();
	// Emits the stores of every dirty slot and keeps the slots (and the
	// registers' contents) as they are.
	void WriteBackAllKeep();
	void DropSlot(int slot);
	// Empties the slots holding the I register without storing them.
	void DropCachedI();

	MicroRegSlot slots[SlotCount];
	int useCounter = 0;
	int unitIndex;

private:
	void EmptySlot(int slot);
	int SlotOf(const xRegXmm& reg) const;
	// The VU register's 16-byte slot (I: the VI slot, value in its low word).
	xMem AddressOf(int vuReg) const;
	void LoadForWrite(const xRegXmm& reg, int loadReg, int xyzw);
	void LoadForRead(const xRegXmm& reg, int loadReg);
	void StoreDirty(const xRegXmm& reg, int vuReg, int lanes, bool keepRegister);
};
