#pragma once

// The vector units as the rest of the machine sees them: their register
// files and memories, and the CPU providers that run their micro programs.

#include "memory/vtlb.h"

#include <atomic>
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
	REG_FBRST = 28,    // in VU0's record only; bits of both units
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
//  CPU providers
// --------------------------------------------------------------------------------------
// The engines that run a unit (interpreter or recompiler) behind one
// interface, so the rest of the machine starts, runs and paces a unit
// without knowing which engine runs it.
class BaseCpuProvider
{
protected:
	// Reservation count: the recompilers take it from 0 to 1 in their first
	// Reserve and back in their last Shutdown.
	std::atomic<int32_t> inUseCount{0};

public:
	virtual ~BaseCpuProvider();

	virtual const char* GetShortName() const = 0;
	virtual wxString GetLongName() const = 0;
	// Nothing in the machine reads it; every provider answers 0.
	virtual int GetQueryValue() const { return 0; }

	virtual void Reserve() = 0;
	virtual void Shutdown() = 0;
	virtual void Reset() = 0;
	// Runs the unit while its running bit is set, for about `cycles` unit cycles.
	virtual void Execute(uint32_t cycles) = 0;
	virtual void ExecuteBlock(bool startUp) = 0;
	virtual void Step() = 0;
	// Micro memory changed in [address, address + size): translated code over it is stale.
	virtual void Clear(uint32_t address, uint32_t size) = 0;
	virtual uint32_t GetCacheReserve() const = 0;
	virtual void SetCacheReserve(uint32_t megabytes) = 0;

	int32_t GetInUseCount() const { return inUseCount.load(); }
};

class BaseVuCpuProvider : public BaseCpuProvider
{
public:
	const uint8_t isInterpreter;
	const uint32_t unitIndex;
	uint32_t lastEeCycle = 0; // the EE cycle up to which ExecuteBlock has run the unit

	explicit BaseVuCpuProvider(uint32_t unit = 0, bool interpreter = false)
		: isInterpreter(interpreter)
		, unitIndex(unit)
	{
	}

	// Keeps the unit roughly in step with the EE at half its clock: a started
	// program gets a head start, later calls run half the EE cycles passed.
	void ExecuteBlock(bool startUp) override;
	void Step() override {}
	virtual void OnVsyncStart() {}
	virtual void ResumeXGkick() {}
	// Whether VU1's programs may run on the VU1 thread with this provider.
	virtual bool MayRunOnVu1Thread() const { return true; }

	// Lets VU0 progress a little while recompiled COP2 code waits on it.
	void ExecuteSlice();

	// The unit's running bit in VPU-STAT.
	bool IsRunning() const;
};

// The interpreters: one instruction pair per unit cycle.
class VU0Interpreter : public BaseVuCpuProvider
{
public:
	VU0Interpreter()
		: BaseVuCpuProvider(0, true)
	{
	}

	const char* GetShortName() const override { return "intVU0"; }
	wxString GetLongName() const override { return L"VU0 Interpreter"; }
	void Reserve() override {}
	void Shutdown() override {}
	void Reset() override {}
	void Execute(uint32_t cycles) override;
	void Step() override;
	void Clear(uint32_t, uint32_t) override {}
	uint32_t GetCacheReserve() const override { return 0; }
	void SetCacheReserve(uint32_t) override {}
};

class VU1Interpreter : public BaseVuCpuProvider
{
public:
	VU1Interpreter()
		: BaseVuCpuProvider(1, true)
	{
	}
	~VU1Interpreter() override;

	const char* GetShortName() const override { return "intVU1"; }
	wxString GetLongName() const override { return L"VU1 Interpreter"; }
	void Reserve() override {}
	void Shutdown() override;
	void Reset() override;
	void Execute(uint32_t cycles) override;
	void Step() override;
	void Clear(uint32_t, uint32_t) override {}
	uint32_t GetCacheReserve() const override { return 0; }
	void SetCacheReserve(uint32_t) override {}
};

extern BaseVuCpuProvider* vu0Provider;
extern BaseVuCpuProvider* vu1Provider;
// The interpreter a unit runs on before the CPU provider pack chooses, and
// after the chosen provider is gone.
BaseVuCpuProvider& vuBuiltInInterpreter(unsigned unit);

// VPU-STAT as the running unit sees it. On the VU1 thread VU1 runs against a
// status word of the thread's own (the EE side sees VU1 idle meanwhile).
uint32_t& vuStatusWord();
bool vuOnVu1Thread();
void vuSetThreadStatusWord(uint32_t* word); // the VU1 thread, for itself

// --------------------------------------------------------------------------------------
//  Micro-program control
// --------------------------------------------------------------------------------------
constexpr uint32_t VuKeepTpc = 0xFFFFFFFF; // start address: continue at TPC

// Starts a program (after waiting for a running one) and runs its first block.
void vu0ExecMicro(uint32_t address);
// Starts a program and, without the VU1 thread, runs it to its end.
void vu1ExecMicro(uint32_t address);
// A program that has ended no longer holds its VIF: clears the VIF's
// wait-for-VU bit unless the unit still runs. Not on the VU1 thread, whose
// programs the EE side never waits for.
void vuEndVifWait(unsigned unit);
// With VU1 on its thread: waits for the thread once after a program was
// handed to it, so that VU1's running bit shows whether the program outlived
// its start; then the bit follows a program the thread carries on, until
// its end (VPU-STAT as CFC2 reads it). Without the thread, nothing.
void vu1SyncThreadRunning();
// VIF1's view before a start or flush: with VU1 on its thread, a program
// the thread still runs sets VEW (and brings the VU-finish event) as VU1
// running on the core thread does.
void vu1ShowThreadBusy();
// The EE event test's step of VU1: a program still running after its start
// goes on in step with the EE, inline or on the VU1 thread.
void vu1RunInStep();
// Run the unit until its running bit is clear; the EE is not charged.
void vu0WaitIdle();
void vu1WaitIdle();
// Run VU0 until its program ends or passes an M bit / until it ends; the EE
// is charged twice the VU0 cycles run.
void vu0SyncInterlock();
void vu0FinishInterlock();
// Clear the unit's VPU-STAT and FBRST bytes and its VIF's wait-for-VU bit.
void vu0ResetRegs();
void vu1ResetRegs();
