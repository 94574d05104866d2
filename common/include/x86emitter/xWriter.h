#pragma once

// The write position of generated code. Each code-generating thread has its
// own, so several threads can emit at once without locks. Nothing here checks
// the end of the buffer: the caller reserves room before emitting.

#include <cstdint>

extern thread_local uint8_t* xWritePtr;

inline void xWrite8(uint8_t value)
{
	*xWritePtr++ = value;
}

inline void xWrite16(uint16_t value)
{
	xWritePtr[0] = static_cast<uint8_t>(value);
	xWritePtr[1] = static_cast<uint8_t>(value >> 8);
	xWritePtr += 2;
}

inline void xWrite32(uint32_t value)
{
	xWritePtr[0] = static_cast<uint8_t>(value);
	xWritePtr[1] = static_cast<uint8_t>(value >> 8);
	xWritePtr[2] = static_cast<uint8_t>(value >> 16);
	xWritePtr[3] = static_cast<uint8_t>(value >> 24);
	xWritePtr += 4;
}

// Stores a 32-bit value at an earlier position without moving xWritePtr.
inline void xPatch32(uint8_t* at, uint32_t value)
{
	at[0] = static_cast<uint8_t>(value);
	at[1] = static_cast<uint8_t>(value >> 8);
	at[2] = static_cast<uint8_t>(value >> 16);
	at[3] = static_cast<uint8_t>(value >> 24);
}

// Pending jumps: 32-bit displacements emitted as zero whose target is the
// write position at some later point (the start of a branch's second
// successor). Each thread holds two such slots.
const int xPendingJumpSlotCount = 2;

// Remembers the displacement field at `displacement` in the slot.
void xSetPendingJump(int slot, uint8_t* displacement);

// The field the slot holds, or null when it is empty.
uint8_t* xGetPendingJump(int slot);

// Writes the distance from the end of the slot's field to xWritePtr into the
// field and empties the slot. An empty slot is left alone.
void xPatchPendingJump(int slot);
