#pragma once

// Guest exceptions of the EE: the common entry and its callers, the
// interrupt-enable test, the processor reset and the Deci2 calls of
// emulated software. A guest exception only changes cpuRegs (pc and COP0);
// it never throws.

#include <cstdint>

// Exception codes as they are written to Cause bits 0-15.
enum EeExceptionCode : uint32_t
{
	EeExc_TlbLoad = 0x0008,
	EeExc_TlbStore = 0x000C,
	EeExc_Syscall = 0x0020,
	EeExc_Break = 0x0024,
	EeExc_Overflow = 0x0030,
	EeExc_Trap = 0x0034,
	EeExc_IntcLine = 0x0400,
	EeExc_DmacLine = 0x0800,
	EeExc_Timer = 0x8000,
};

// The exception entry: Cause, EPC, EXL and BD, then pc at the vector
// (0x80000000-based, or 0xBFC00200-based while BEV is set). Taken while ERL
// is set, it is a reset request and only restarts at 0xBFC00000.
void cpuException(uint32_t code, uint32_t inDelaySlot);

// cpuTlbMiss (declared with the register file) steps pc back by 4, fills
// BadVaddr, Context and EntryHi and enters the refill vector.

// A trap instruction whose condition holds: pc back to the trap, code 0x34.
void cpuTrapException();

// Overflow-checked arithmetic. On signed overflow pc moves back by 4, the
// overflow exception is entered and true is returned (the destination must
// then stay unwritten); else the result is stored and false returned.
bool cpuCheckedAdd32(int32_t a, int32_t b, int32_t& result);
bool cpuCheckedSub32(int32_t a, int32_t b, int32_t& result);
bool cpuCheckedAdd64(int64_t a, int64_t b, int64_t& result);
bool cpuCheckedSub64(int64_t a, int64_t b, int64_t& result);

// Number of exception entries since start-up; lets a caller tell whether an
// access it just made entered an exception.
extern uint32_t cpuExceptionEntries;

// Made before an access, asked after it: whether the access entered an
// exception (a TLB miss). A load that did leaves its target register as it
// was instead of storing what the miss path gave back.
class EeAccessFaultWatch
{
public:
	bool Faulted() const { return cpuExceptionEntries != m_entries; }

private:
	uint32_t m_entries = cpuExceptionEntries;
};

// EIE and IE set, EXL and ERL clear.
bool cpuInterruptsEnabled();

// Resets the EE and everything that belongs to a fresh machine, the VM host
// memory (when the program has one) first.
void eeCpuReset();

// --------------------------------------------------------------------------------------
//  Deci2
// --------------------------------------------------------------------------------------
constexpr unsigned Deci2BufferSize = 256;

extern uint32_t deci2Address; // guest address of the parameter block
extern uint32_t deci2Handler;
extern char deci2Buffer[Deci2BufferSize];

// Bytes of the guest blocks the calls read and write: open's parameters,
// and the block a send request answers in.
constexpr uint32_t Deci2OpenBlockSize = 12;
constexpr uint32_t Deci2SendBlockSize = 20;

// Host view of a word-aligned guest block of `size` bytes, or null unless
// the whole block lies in one directly mapped page.
uint32_t* deci2ParameterBlock(uint32_t addr, uint32_t size);

// One Deci2 call; `parameters` is the host view of the guest parameter
// block (deci2ParameterBlock), null when there is none.
int Deci2Call(int call, uint32_t* parameters);
void deci2Reset();
