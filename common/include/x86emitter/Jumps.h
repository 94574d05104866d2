#pragma once

// Indirect branches and jumps whose targets are filled in later.

#include "x86emitter/IntegerForms.h"

class xIndirectBranchOp
{
public:
	const bool IsJump;
	explicit constexpr xIndirectBranchOp(bool isJump)
		: IsJump(isJump)
	{}

	void Ind(const xMem& mem) const;
};
extern const xIndirectBranchOp xCALL, xJMP;

void xJmpReg(const xReg32& reg);

// 0F 80+cc and the 32-bit value as given; returns the address of the field.
uint8_t* xJccRel32(int cc, uint32_t value);
inline uint8_t* xJeRel32(uint32_t value) { return xJccRel32(Cond_E, value); }
inline uint8_t* xJneRel32(uint32_t value) { return xJccRel32(Cond_NE, value); }

// A forward jump (size 1: short, size 4: near; cc -1: unconditional) whose
// displacement is written when the target is reached.
class xFwdJump
{
public:
	// The address just past the displacement.
	uint8_t* const AfterDisplacement;

	xFwdJump(int size, int cc = Cond_Always);

	// Points the jump at xWritePtr; returns the distance.
	int32_t SetTarget(int size) const;
};

// The distance from a short jump's displacement byte to xWritePtr, stored in
// that byte; a distance beyond 127 (or a backward one) is reported.
void xPatchJ8(uint8_t* slot);

// A jump laid down in its near form whose target is where the object ends
// (or where SetTarget is called). It stays in the near form: shrinking it
// would move the code between jump and target and break every relative
// reference inside that range.
class xAutoJump
{
public:
	explicit xAutoJump(int cc = Cond_Always);
	virtual ~xAutoJump();

	void SetTarget();

	xAutoJump(const xAutoJump&) = delete;
	xAutoJump& operator=(const xAutoJump&) = delete;

private:
	uint8_t* m_site; // first byte of the jump; null once the target is set
	int m_cc;
};
