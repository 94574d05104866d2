#pragma once

// IOP memory as the EE side sees it: the "IOP Main Memory (2mb)" reserve.

#include "memory/vtlb.h"

#include <cstdint>

struct IopMemoryLayout
{
	uint8_t Main[0x200000]; // IOP RAM, 2 MB
	uint8_t P[0x10000];     // parallel port area
	uint8_t Sif[0x100];     // SIF registers
};
static_assert(sizeof(IopMemoryLayout) == 0x210100, "layout");

constexpr uint32_t IopRamSize = sizeof(IopMemoryLayout::Main);

// Base of the reserve (IopMemoryLayout); null while it is not committed.
extern uint8_t* iopMemBase;

class IopMemoryReserve : public VtlbMemoryReserve
{
	typedef VtlbMemoryReserve _parent;

public:
	IopMemoryReserve();
	~IopMemoryReserve() override;

	void Release() override;
	void Commit() override;
	void Decommit() override;
};
