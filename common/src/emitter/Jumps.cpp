/*
 * Emits calls and jumps, and fills in forward displacements once the target is reached. A
 * displacement counts from its own end to the write pointer at the time of patching. In the
 * forward jumps a negative condition code means an unconditional jump.
 */
#include "x86emitter/Jumps.h"

#include "Utilities/Assertions.h"
#include "Utilities/Console.h"

const xIndirectBranchOp xCALL(false), xJMP(true);

void xIndirectBranchOp::Ind(const xMem& mem) const
{
	xWrite8(0xFF);
	xWriteModRmSib(IsJump ? 4 : 2, mem);
}

void xJmpReg(const xReg32& reg)
{
	xWrite8(0xFF);
	xWrite8(static_cast<uint8_t>(0xE0 + reg.Id));
}

uint8_t* xJccRel32(int cc, uint32_t value)
{
	xWrite8(0x0F);
	xWrite8(static_cast<uint8_t>(0x80 + (cc & 15)));
	uint8_t* field = xWritePtr;
	xWrite32(value);
	return field;
}

namespace
{
	// Writes the jump's opcode bytes: short (size 1) or near (size 4).
	void WriteJumpOpcode(int size, int cc)
	{
		if (size == 1)
			xWrite8(static_cast<uint8_t>(cc < 0 ? 0xEB : 0x70 + (cc & 15)));
		else if (cc < 0)
			xWrite8(0xE9);
		else
		{
			xWrite8(0x0F);
			xWrite8(static_cast<uint8_t>(0x80 + (cc & 15)));
		}
	}
} // namespace

static uint8_t* LayDownForwardJump(int size, int cc)
{
	kvAssertMsg(size == 1 || size == 4, L"forward jump of a size other than 1 or 4");
	WriteJumpOpcode(size, cc);
	// The displacement bytes are skipped, not written, and hold no usable value until SetTarget
	// runs.
	xWritePtr += size == 1 ? 1 : 4;
	return xWritePtr;
}

xFwdJump::xFwdJump(int size, int cc)
	: AfterDisplacement(LayDownForwardJump(size, cc))
{
}

// The size must match the one given to the constructor, since the object does not remember it.
int32_t xFwdJump::SetTarget(int size) const
{
	const int32_t distance = static_cast<int32_t>(xWritePtr - AfterDisplacement);
	if (size == 1)
	{
		kvAssertMsg(distance >= -128 && distance <= 127, L"short jump target out of reach");
		AfterDisplacement[-1] = static_cast<uint8_t>(distance);
	}
	else
		xPatch32(AfterDisplacement - 4, static_cast<uint32_t>(distance));
	return distance;
}

void xPatchJ8(uint8_t* slot)
{
	// The distance is unsigned, so a backward target wraps to a huge value and is reported too.
	const uint32_t distance = static_cast<uint32_t>(xWritePtr - slot - 1);
	if (distance > 0x7F)
		Console.Error("j8 greater than 0x7f!!");
	*slot = static_cast<uint8_t>(distance);
}

xAutoJump::xAutoJump(int cc)
	: m_site(xWritePtr)
	, m_cc(cc)
{
	WriteJumpOpcode(4, cc);
	xWrite32(0);
}

xAutoJump::~xAutoJump()
{
	SetTarget();
}

void xAutoJump::SetTarget()
{
	if (!m_site)
		return;
	// The instruction is 0xE9 plus four bytes, or two opcode bytes plus four.
	uint8_t* const fieldEnd = m_site + (m_cc < 0 ? 5 : 6);
	xPatch32(fieldEnd - 4, static_cast<uint32_t>(xWritePtr - fieldEnd));
	// Clearing the site turns a later call, such as the destructor's, into a no-op.
	m_site = nullptr;
}
