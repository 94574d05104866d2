#pragma once

// The IOP root counters: counters 0-2 (16 bits) and 3-5 (32 bits), and two
// slots that time the SPU2 and USB plug-ins' asynchronous work. A counter
// keeps its count at a known IOP cycle; its value is computed on demand and
// the update folds elapsed cycles in when the next counter event falls due.

#include <cstdint>

class SaveStateBase;

struct IopCounter
{
	alignas(8) uint64_t count; // value at startCycle
	uint64_t target;           // low 16/32 bits; IopCounterTargetPassed disarms it
	uint32_t mode;
	uint32_t rate;      // IOP cycles per tick, or IopCounterHblankRate
	uint32_t interrupt; // I_STAT mask of the counter's line
	uint32_t startCycle;
	int32_t period; // slots 6 and 7: cycles until their hook is due
};
static_assert(sizeof(IopCounter) == 40, "the counter record is a stored format of 40 bytes");

constexpr unsigned IopCounterCount = 8;
constexpr uint64_t IopCounterTargetPassed = 0x1000000000ull;
constexpr uint32_t IopCounterHblankRate = 0x2001;

enum IopCounterModeBits : uint32_t
{
	IopCntMode_Gate = 1u << 0,
	IopCntMode_ResetOnTarget = 1u << 3,
	IopCntMode_IrqOnTarget = 1u << 4,
	IopCntMode_IrqOnOverflow = 1u << 5,
	IopCntMode_IrqRepeat = 1u << 6,
	IopCntMode_IrqToggle = 1u << 7,
	IopCntMode_AltSource = 1u << 8,
	IopCntMode_Prescale8 = 1u << 9,
	IopCntMode_IrqRequest = 1u << 10,
	IopCntMode_TargetReached = 1u << 11,
	IopCntMode_OverflowReached = 1u << 12,
	IopCntMode_Stopped = 1u << 28,
};

extern IopCounter iopCounters[IopCounterCount];
// IOP cycle of the last update, and the cycles after it at which the next
// counter event is due.
extern uint32_t iopCounterNextBase;
extern int32_t iopCounterNextDelta;

void iopCountersInit();
void iopCountersUpdate();
void iopCounterSchedule(unsigned n);

// The counter's value now.
uint64_t iopCounterValue(unsigned n);

uint16_t iopCounterRead16(unsigned n);
uint32_t iopCounterRead32(unsigned n);
void iopCounterWriteCount16(unsigned n, uint32_t value);
void iopCounterWriteCount32(unsigned n, uint32_t value);
uint32_t iopCounterReadMode(unsigned n);
void iopCounterWriteMode(unsigned n, uint32_t value);
uint32_t iopCounterReadTarget(unsigned n);
void iopCounterWriteTarget16(unsigned n, uint32_t value);
void iopCounterWriteTarget32(unsigned n, uint32_t value);

// The register blocks at 0x1F801100-0x1F80112F (counters 0-2) and
// 0x1F801480-0x1F8014AF (counters 3-5), 16- and 32-bit accesses.
bool iopCounterRegisterAt(uint32_t addr);
uint32_t iopCounterRegisterRead(uint32_t addr, unsigned bytes);
void iopCounterRegisterWrite(uint32_t addr, unsigned bytes, uint32_t value);

// Blanking signals from the EE counters.
void iopCountersOnHblank(unsigned n);
void iopCounterGateBegin(unsigned n);
void iopCounterGateEnd(unsigned n);
void iopCountersOnVsyncStart();
void iopCountersOnVsyncEnd();
void iopCountersRecomputeGates();
// Whether counter 0 has its horizontal-blank gate set.
bool iopCounter0HblankGated();

// The savestate section "iopCounters".
void iopCountersFreeze(SaveStateBase& state);
