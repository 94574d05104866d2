#pragma once

// zavedER's allocation of host XMM registers to VU registers while a block
// is compiled. XMM0-XMM6 take part; XMM7 holds Q and P.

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

	explicit MicroRegAllocator(int unit)
		: unitIndex(unit)
	{
		ResetSlots();
	}

	// Every slot empty and clean; the use counter back to 0.
	void ResetSlots()
	{
		for (MicroRegSlot& s : slots)
			s = MicroRegSlot{-1, 0, 0, 0};
		useCounter = 0;
	}

	MicroRegSlot slots[SlotCount];
	int useCounter = 0;
	int unitIndex;
};
