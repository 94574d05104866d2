#pragma once

// The EE (R5900) register file and the state kept beside it.
//
// EeRegisterFile is stored raw in savestates and addressed by offset from
// generated code, so its layout is fixed: every field offset is checked
// below. Lanes of a 128-bit register are named by width, lane 0 least
// significant (UD[0] is the ordinary 64-bit register).

#include <cstddef>
#include <cstdint>

union EeReg128
{
	uint64_t UD[2];
	int64_t SD[2];
	uint32_t UL[4];
	int32_t SL[4];
	uint16_t US[8];
	int16_t SS[8];
	uint8_t UC[16];
	int8_t SC[16];
	float F[4];
};
static_assert(sizeof(EeReg128) == 16, "EE registers are 128 bits");

// COP0 registers by number; the unnamed ones are stored but do nothing.
union EeCop0Registers
{
	uint32_t r[32];
	struct
	{
		uint32_t Index, Random, EntryLo0, EntryLo1, Context, PageMask, Wired, Reserved0;
		uint32_t BadVaddr, Count, EntryHi, Compare, Status, Cause, EPC, PRId;
		uint32_t Config, Reserved1[7];
		uint32_t Debug, Perf, Reserved2[2], TagLo, TagHi, ErrorPC, Reserved3;
	};
};
static_assert(sizeof(EeCop0Registers) == 128, "32 COP0 words");
static_assert(offsetof(EeCop0Registers, Status) == 12 * 4, "Status is COP0 register 12");
static_assert(offsetof(EeCop0Registers, Config) == 16 * 4, "Config is COP0 register 16");
static_assert(offsetof(EeCop0Registers, Debug) == 24 * 4, "Debug is COP0 register 24");
static_assert(offsetof(EeCop0Registers, ErrorPC) == 30 * 4, "ErrorPC is COP0 register 30");

// Performance-counter block: control word, two counters, one spare word.
union EePerfCounters
{
	uint32_t r[4];
	struct
	{
		uint32_t pccr, pcr0, pcr1, reserved;
	};
};
static_assert(sizeof(EePerfCounters) == 16, "four PERF words");

struct EeRegisterFile
{
	EeReg128 GPR[32];
	EeReg128 HI; // upper half: HI1 of the second multiply pipeline
	EeReg128 LO; // upper half: LO1
	EeCop0Registers CP0;
	uint32_t sa;
	uint32_t reserved0;
	uint32_t pc;   // next instruction to fetch
	uint32_t code; // instruction being executed or compiled
	EePerfCounters PERF;
	uint32_t eventDelay[32]; // per event source: cycles until due
	uint32_t eventStart[32]; // per event source: cycle it was scheduled at
	uint32_t cycle;          // wraps; compare signed differences
	uint32_t pendingEvents;  // bit n: event source n is scheduled
	int32_t inDelaySlot;     // 1 while a taken branch's delay slot runs
	uint32_t reserved1;
	uint32_t reserved2;
	uint32_t padding;
};

static_assert(sizeof(EeRegisterFile) == 984, "cpuRegs is a stored format of 984 bytes");
static_assert(offsetof(EeRegisterFile, HI) == 0x200, "layout");
static_assert(offsetof(EeRegisterFile, LO) == 0x210, "layout");
static_assert(offsetof(EeRegisterFile, CP0) == 0x220, "layout");
static_assert(offsetof(EeRegisterFile, sa) == 0x2a0, "layout");
static_assert(offsetof(EeRegisterFile, pc) == 0x2a8, "layout");
static_assert(offsetof(EeRegisterFile, code) == 0x2ac, "layout");
static_assert(offsetof(EeRegisterFile, PERF) == 0x2b0, "layout");
static_assert(offsetof(EeRegisterFile, eventDelay) == 0x2c0, "layout");
static_assert(offsetof(EeRegisterFile, eventStart) == 0x340, "layout");
static_assert(offsetof(EeRegisterFile, cycle) == 0x3c0, "layout");
static_assert(offsetof(EeRegisterFile, pendingEvents) == 0x3c4, "layout");
static_assert(offsetof(EeRegisterFile, inDelaySlot) == 0x3c8, "layout");
static_assert(offsetof(EeRegisterFile, padding) == 0x3d4, "layout");

// Status bits the core uses.
enum EeStatusBits : uint32_t
{
	EeStatus_IE = 1u << 0,
	EeStatus_EXL = 1u << 1,
	EeStatus_ERL = 1u << 2,
	EeStatus_IM2 = 1u << 10, // INTC line
	EeStatus_IM3 = 1u << 11, // DMAC line
	EeStatus_IM7 = 1u << 15, // COP0 timer
	EeStatus_EIE = 1u << 16,
	EeStatus_BEV = 1u << 22,
};

constexpr uint32_t EeCause_BD = 1u << 31;

// 16-byte aligned for the SSE moves of generated code.
alignas(16) extern EeRegisterFile cpuRegs;

// Where a write to general register n may land: register 0 gets a scratch
// slot of its own, so writing through the result never changes it.
EeReg128* eeRegisterSlot(unsigned n);

// --------------------------------------------------------------------------------------
//  TLB
// --------------------------------------------------------------------------------------
// One of the 48 TLB entries. Fields 5-12 are derived from the first four
// when an entry is written. Stored raw in savestates after the FPU registers.
struct EeTlbEntry
{
	uint32_t PageMask;
	uint32_t EntryHi;
	uint32_t EntryLo0; // bit 1 valid, bits 3-5 cache mode, bit 31 scratch pad
	uint32_t EntryLo1;
	uint32_t maskPages;
	uint32_t maskPagesInv;
	uint32_t isGlobal;
	uint32_t asid;
	uint32_t vpn2;
	uint32_t pfn0;
	uint32_t pfn1;
	uint32_t scratchPad;
};
static_assert(sizeof(EeTlbEntry) == 48, "TLB entries are a stored format");

constexpr unsigned EeTlbEntryCount = 48;
extern EeTlbEntry eeTlb[EeTlbEntryCount];

// Zero-fills the register file and the TLB (the CPU reset's first step).
void eeClearRegisterFiles();

// --------------------------------------------------------------------------------------
//  CPU table
// --------------------------------------------------------------------------------------
namespace Exception
{
	class BaseException;
}
class BaseR5900Exception;

// The operations of one EE engine (interpreter or recompiler). eeCpu names
// the active one.
struct R5900CpuTable
{
	void (*Reserve)();
	void (*Shutdown)();
	void (*Reset)();
	void (*Step)();
	void (*Execute)();
	void (*ExitIfRequested)();
	void (*RaiseException)(const Exception::BaseException& ex);
	void (*RaiseCpuException)(const BaseR5900Exception& ex);
	void (*Clear)(uint32_t addr, uint32_t size); // size in 32-bit words
	unsigned (*GetCacheReserve)();
	void (*SetCacheReserve)(unsigned megabytes);
};

extern R5900CpuTable eeInterpreterCpu;
extern R5900CpuTable* eeCpu;

// Raises the guest TLB-refill exception (code 8 for loads, 12 for stores).
void cpuTlbMiss(uint32_t addr, int32_t inDelaySlot, uint32_t code);
