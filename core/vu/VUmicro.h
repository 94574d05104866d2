#pragma once

// The vector units as the rest of the machine sees them: their register
// files and memories, and the CPU providers that run their micro programs.

#include "memory/vtlb.h"

#include <cstdint>

class SaveStateBase;

// A vector register or the accumulator: four single-precision fields x, y, z, w
// (x in the lowest word).
union alignas(16) VuReg128
{
	uint64_t UD[2];
	uint32_t UL[4];
	int32_t SL[4];
	float F[4];
};

// One slot of VI: the register's value is its lowest 32 bits (the integer
// registers use the low 16 of them); the other 96 bits ride along whole.
union alignas(16) VuRegisterSlot
{
	uint32_t UL;
	int32_t SL;
	float F;
	uint16_t US[2];
	int16_t SS[2];
	uint32_t words[4];
};

// The VI slots above the integer registers.
enum VuRegisterIndex : uint32_t
{
	REG_STATUS_FLAG = 16,
	REG_MAC_FLAG = 17,
	REG_CLIP_FLAG = 18,
	REG_R = 20,
	REG_I = 21,
	REG_Q = 22,
	REG_P = 23,
	REG_TPC = 26,
	REG_CMSAR0 = 27,
	REG_FBRST = 28,   // in VU0's record only; bits of both units
	REG_VPU_STAT = 29, // in VU0's record only: bit 0 VU0 running, bit 8 VU1 running
	REG_CMSAR1 = 31,
};

// A pending FMAC result: the flags of the pair that issued it reach
// MACflag/Status/ClipFlag when it retires.
struct FmacPipeEntry
{
	uint32_t busy;
	int32_t reg;        // VF written (1-31), 0 for none, -18 for ClipFlag only
	uint32_t fieldMask; // dest encoding: x 8, y 4, z 2, w 1
	uint32_t startCycle;
	uint32_t latency;
	uint32_t macFlag;
	uint32_t statusFlag;
	uint32_t clipFlag;
};

struct FdivPipeEntry
{
	uint32_t busy;
	uint32_t result; // Q, float bits
	uint32_t startCycle;
	uint32_t latency;
	uint32_t statusFlag;
};

struct EfuPipeEntry
{
	uint32_t busy;
	uint32_t result; // P, float bits
	uint32_t startCycle;
	uint32_t latency;
};

struct alignas(16) VuRegisters
{
	VuReg128 VF[32];
	VuRegisterSlot VI[32];
	VuReg128 ACC;
	VuRegisterSlot pendingQ;
	VuRegisterSlot pendingP;

	uint32_t cycleCount;
	uint32_t runFlags; // bit 1: VU0 passed an M bit
	uint32_t code;     // the instruction word being executed

	int32_t branchCountdown;
	uint32_t branchTarget;
	uint32_t delaySlotBranchTarget;
	uint8_t delaySlotBranchPending;

	// Flags of the current pair, before the pipelines copy them into VI.
	uint32_t macAccum;
	uint32_t statusAccum;
	uint32_t clipAccum;

	uint8_t* dataMemory;
	uint8_t* microMemory;

	uint32_t endCountdown;

	uint8_t viBackupCount;
	uint32_t viBackupValue;
	uint32_t viBackupReg;

	FmacPipeEntry fmacPipe[8];
	FdivPipeEntry fdivPipe;
	EfuPipeEntry efuPipe;
};

constexpr uint32_t Vu0MemorySize = 0x1000;
constexpr uint32_t Vu1MemorySize = 0x4000;

extern VuRegisters VU0;
extern VuRegisters VU1;

// The record of unit 0 or 1.
inline VuRegisters& vuUnitRegs(unsigned unit)
{
	return unit ? VU1 : VU0;
}

// ACC, VF and VI cleared, VF[0] = (0, 0, 0, 1). Nothing else is touched.
void vuResetRegisters(VuRegisters& vu);

// The "vuMicroRegs" savestate section: ACC, code, VF and VI of VU0, then VU1.
void vuMicroFreeze(SaveStateBase& state);
constexpr int VuMicroFreezeSize = 32 + 2 * (16 + 4 + 512 + 512);

// --------------------------------------------------------------------------------------
//  VuMemoryReserve
// --------------------------------------------------------------------------------------
// One reserve holds the four memories: VU0 micro (0x0000) and data (0x1000),
// 4 KB each, then VU1 micro (0x2000) and data (0x6000), 16 KB each.
class VuMemoryReserve : public VtlbMemoryReserve
{
	typedef VtlbMemoryReserve _parent;

public:
	static constexpr uint32_t Vu0MicroOffset = 0x0000;
	static constexpr uint32_t Vu0DataOffset = 0x1000;
	static constexpr uint32_t Vu1MicroOffset = 0x2000;
	static constexpr uint32_t Vu1DataOffset = 0x6000;
	static constexpr uint32_t ReserveSize = 0xA000;
	static constexpr uintptr_t PreferredBase = 0x28000000;

	VuMemoryReserve();
	~VuMemoryReserve() override;

	using _parent::Reserve;
	// Reserves at the preferred base (else elsewhere low) and points both units
	// at their memories.
	virtual void* Reserve();
	// Releases the range; the units' memory pointers become null.
	void Release() override;
	// Commit, zero all four memories, reset both register files.
	void Reset() override;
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
