/*
 * Keeps a separate write pointer and table of unresolved jumps for each thread, so threads can
 * emit code independently. A slot holds the address of a jump's 4-byte displacement field.
 */
#include "x86emitter/xWriter.h"

#include "Utilities/Assertions.h"

thread_local uint8_t* xWritePtr = nullptr;

namespace
{
	thread_local uint8_t* pendingJumps[xPendingJumpSlotCount] = {};

	bool ValidSlot(int slot)
	{
		return slot >= 0 && slot < xPendingJumpSlotCount;
	}
} // namespace

void xSetPendingJump(int slot, uint8_t* displacement)
{
	kvAssertMsg(ValidSlot(slot), L"pending-jump slot out of range");
	if (ValidSlot(slot))
		pendingJumps[slot] = displacement;
}

uint8_t* xGetPendingJump(int slot)
{
	return ValidSlot(slot) ? pendingJumps[slot] : nullptr;
}

void xPatchPendingJump(int slot)
{
	uint8_t* field = xGetPendingJump(slot);
	if (!field)
		return;
	xPatch32(field, static_cast<uint32_t>(xWritePtr - (field + 4)));
	// Emptying the slot keeps a second patch from retargeting the jump.
	pendingJumps[slot] = nullptr;
}
