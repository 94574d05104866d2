#pragma once

// IOP memory: the "IOP Main Memory (2mb)" reserve, the two page tables that
// map the IOP's 512 MB physical space in 64 KB pages, and the access
// routines every IOP reader and writer goes through.

#include "memory/vtlb.h"

#include <cstdint>

struct IopMemoryLayout
{
	uint8_t Main[0x200000]; // IOP RAM, 2 MB
	uint8_t P[0x10000];     // backing of physical page 0x1F00
	uint8_t Sif[0x100];     // SIF page offsets without a register of their own
};
static_assert(sizeof(IopMemoryLayout) == 0x210100, "layout");

constexpr uint32_t IopRamSize = sizeof(IopMemoryLayout::Main);
constexpr uint32_t IopRamMask = IopRamSize - 1;
constexpr unsigned IopPageCount = 8192; // 64 KB pages of the physical space

// The committed reserve; null while it is not committed.
extern IopMemoryLayout* iopMem;

// Host address of each page's first byte, or null where the page is not
// mapped for that direction. Null while the map is not built.
extern uint8_t** iopMemReadTable;
extern uint8_t** iopMemWriteTable;

class IopMemoryReserve : public VtlbMemoryReserve
{
	typedef VtlbMemoryReserve _parent;

public:
	IopMemoryReserve();
	~IopMemoryReserve() override;

	void Release() override;
	void Commit() override;
	// Zeroes the memory and builds the page tables; the EE memory block (whose
	// ROM pages the IOP sees) is reset first.
	void Reset() override;
	void Decommit() override;
};

// All take the address as the IOP issued it; none raises an IOP exception:
// unmapped reads give 0, unmapped writes are dropped.
uint8_t iopMemRead8(uint32_t addr);
uint16_t iopMemRead16(uint32_t addr);
uint32_t iopMemRead32(uint32_t addr);
void iopMemWrite8(uint32_t addr, uint8_t value);
void iopMemWrite16(uint32_t addr, uint16_t value);
void iopMemWrite32(uint32_t addr, uint32_t value);

// Every writer of IOP RAM (IOP and EE stores, DMA, the drives, the host file
// device) reports what it wrote here: `bytes` bytes from `addr`, given in any
// segment or RAM mirror. The active IOP CPU drops the translated code over
// those words at their physical RAM address, split where they wrap to the
// start of RAM.
void iopMemRamWritten(uint32_t addr, uint32_t bytes);

// Host pointer of an IOP address through the tables, or null.
void* iopMemReadPtr(uint32_t addr);
void* iopMemWritePtr(uint32_t addr);

// Bytes of host memory that follow the host pointer of `addr` without a
// break in its mapping (up to the end of the buffer the page belongs to, or
// where the next page maps elsewhere); 0 where `addr` is not mapped. Bounds
// every guest-given length or string taken through the pointers above.
uint32_t iopMemReadSpan(uint32_t addr);
uint32_t iopMemWriteSpan(uint32_t addr);
