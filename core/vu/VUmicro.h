#pragma once

// The vector units as the rest of the machine sees them: their register
// files and memories, and the CPU providers that run their micro programs.

#include "memory/vtlb.h"

#include <cstdint>

union VuReg128
{
	uint64_t UD[2];
	uint32_t UL[4];
	float F[4];
};

struct VuRegisters
{
	VuReg128 VF[32];
	uint32_t VI[32];

	// On-chip memories (host pages of the VU memory reserve; null until it is committed).
	uint8_t* Micro;
	uint8_t* Mem;
	uint32_t microSize;
	uint32_t memSize;
};

constexpr uint32_t Vu0MemorySize = 0x1000;
constexpr uint32_t Vu1MemorySize = 0x4000;

extern VuRegisters VU0;
extern VuRegisters VU1;

// --------------------------------------------------------------------------------------
//  VuMemoryReserve
// --------------------------------------------------------------------------------------
// VU1 micro + data (16 KB each), then VU0 micro + data (4 KB each). Commit
// points VU0/VU1 at their memories; release and decommit forget them.
class VuMemoryReserve : public VtlbMemoryReserve
{
	typedef VtlbMemoryReserve _parent;

public:
	VuMemoryReserve();
	~VuMemoryReserve() override;

	void Release() override;
	void Commit() override;
	void Decommit() override;
};

// --------------------------------------------------------------------------------------
//  BaseVuCpuProvider
// --------------------------------------------------------------------------------------
class BaseVuCpuProvider
{
public:
	virtual ~BaseVuCpuProvider() = default;

	virtual const char* GetShortName() const = 0;
	// Runs the unit in step with the EE while it is busy (false: not a start-up call).
	virtual void ExecuteBlock(bool startUp) = 0;
	// Discards recompiled code of the micro-memory range (bytes).
	virtual void Clear(uint32_t offset, uint32_t size) = 0;
	virtual void OnVsyncStart() {}
};

// The interpreter providers. They run nothing yet: micro-program execution is not written.
class InterpVu0Provider : public BaseVuCpuProvider
{
public:
	const char* GetShortName() const override { return "VU0 interpreter"; }
	void ExecuteBlock(bool) override {}
	void Clear(uint32_t, uint32_t) override {}
};

class InterpVu1Provider : public BaseVuCpuProvider
{
public:
	const char* GetShortName() const override { return "VU1 interpreter"; }
	void ExecuteBlock(bool) override {}
	void Clear(uint32_t, uint32_t) override {}
};

extern BaseVuCpuProvider* vu0Provider;
extern BaseVuCpuProvider* vu1Provider;

// --------------------------------------------------------------------------------------
//  COP2 macro mode
// --------------------------------------------------------------------------------------
// Indexed by the rs field of a COP2 instruction: 1 QMFC2, 2 CFC2, 5 QMTC2,
// 6 CTC2, 8 BC2, 16-31 macro operations; the rest do nothing.
extern void (*const vu0MacroOpTable[32])();
