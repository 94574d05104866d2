#pragma once

// The EE recompiler's run-time side: its CPU table, its memory (code
// reserve, slot tables, RAM copy, constant buffer, usage records, block
// list), the generated stubs through which translated code is entered,
// dispatched and left, its reset, and the invalidation of translated code.
//
// A guest pc becomes host code through two loads: eeRecPageTable gives per
// 64 KB guest page the value that, added to the pc, is the address of the
// pc's slot; the slot holds the code's address. Every word of RAM, ROM and
// ROM1 has a slot; every other page leads to one shared slot array whose
// slots run the interpreter's path for the pc (the guest gets the fault the
// interpreter raises), as does a misaligned pc.

#include "ee/R5900.h"
#include "x86/RecBlockList.h"
#include "x86/RegisterAllocator.h"

#include "Utilities/FastCall.h"

#include <atomic>
#include <cstdint>

extern R5900CpuTable eeRecompilerCpu;

// --------------------------------------------------------------------------------------
//  Tables
// --------------------------------------------------------------------------------------
constexpr uint32_t EeRecPageCount = 0x10000;
constexpr uint32_t EeRecSlotReserveBytes = 0x2440000;
constexpr uint32_t EeRecRomSlotsOffset = 0x2000000;
constexpr uint32_t EeRecRom1SlotsOffset = 0x2400000;
constexpr uint32_t EeRecConstBufferBytes = 0x20000;
constexpr uint32_t EeRecConstBuckets = 509;
// The block compiler resets before a block once the constant buffer holds this much.
constexpr uint32_t EeRecConstResetMark = 0x1FF00;

extern uint32_t eeRecPageTable[EeRecPageCount];
// The value that added to a guest address gives its physical address (0 for unmapped pages).
extern uint32_t eeRecPhysTable[EeRecPageCount];

// The slot of a guest address (never null: unmapped pages share one array).
inline uint32_t* eeRecSlotOf(uint32_t address)
{
	return reinterpret_cast<uint32_t*>(uintptr_t(eeRecPageTable[address >> 16] + address));
}
// Whether the address lies in RAM, ROM or ROM1, which have slots of their own.
bool eeRecIsMapped(uint32_t address);
// Whether code at the address may be translated: it has a slot of its own and
// the guest's memory map (TLB and fixed segments) puts its 4 KB page on the
// very memory that slot stands for. Elsewhere (an unmapped TLB page, a mirror
// the TLB maps to other memory, hardware registers) the interpreter runs it.
bool eeRecIsTranslatable(uint32_t address);
// One instruction at cpuRegs.pc as the interpreter runs it (its fetch raises
// the guest's fault), then the event test when it is due.
void eeRecInterpretOne();
inline uint32_t eeRecPhysOf(uint32_t address)
{
	return address + eeRecPhysTable[address >> 16];
}

// --------------------------------------------------------------------------------------
//  Memory and state
// --------------------------------------------------------------------------------------
class RecompiledCodeReserve;
extern RecompiledCodeReserve* eeRecCodeReserve;
extern uint8_t* eeRecWritePos;
extern RecBlockList eeRecBlocks;
extern uint32_t eeRecHighWater;
extern uint8_t* eeRecConstBuffer;
extern uint8_t* eeRecConstWritePos;
extern RecRegUsage* eeRecUsage;
extern uint32_t eeRecUsageCapacity;
// The words of every translated RAM block, at their physical RAM offsets.
uint8_t* eeRecRamCopyBase();
// The slot of the block being compiled (Clear keeps it), null outside a compile.
extern uint32_t* eeRecCurSlot;
// Write-protection faults of each RAM page that self-checking blocks took.
extern uint8_t eeRecManualPageResets[0x2000000 >> 12];

extern bool eeRecExecutingFlag;
extern std::atomic<uint32_t> eeRecExitRequest;
extern std::atomic<uint32_t> eeRecResetRequest;

// The cache-size word: megabytes of the code reserve (64, halved while no such size can be had).
extern uint32_t eeRecCacheMegabytes;

// The block compiler the compile stub calls with the start pc (recCompileBlock;
// tests put their own). Without one, compiling fails with an error.
extern void (*eeRecBlockCompiler)(uint32_t startpc);

// Compiles since the last exit check (or since Execute began); the compile
// stub runs the check itself once they reach EeRecCompilesPerExitCheck.
extern uint32_t eeRecCompilesSinceExitCheck;
constexpr uint32_t EeRecCompilesPerExitCheck = 4096;

// --------------------------------------------------------------------------------------
//  Operations
// --------------------------------------------------------------------------------------
void eeRecReserve();
void eeRecShutdown();
void eeResetRec();
void eeRecResetNow();
void eeExecRec();
void eeExitIfRequestedRec();
void eeRecClear(uint32_t address, uint32_t words);
// Gives a listed block its guest instruction count once it is compiled; the
// clear's check for blocks it failed to remove looks only as far below a
// cleared range as the longest block listed reaches.
void eeRecSetBlockSize(RecBlockEntry& block, uint32_t count);
uint32_t eeRecGetCacheReserve();
void eeRecSetCacheReserve(uint32_t megabytes);

// An 8-byte constant {low, high} that generated code may read. A full buffer
// is reported and leaves Execute (Exception::ExitCpuExecute).
const void* eeRecConst64(uint32_t high, uint32_t low);
// Points bytes / 4 slots from `first` at the compile stub.
void eeRecClearSlots(uint32_t* first, uint32_t bytes);

// The self-check exits, jumped to by translated code with the block's
// physical address in ECX and its instruction count in EDX.
void KV_FASTCALL recManualPageReset(uint32_t phys, uint32_t count);
void KV_FASTCALL recManualBlockDiscard(uint32_t phys, uint32_t count);

// The generated stubs (null before the first reset).
struct EeRecStubs
{
	const uint8_t* eventStub;   // event test, then dispatch
	const uint8_t* dispatchReg; // dispatch on cpuRegs.pc
	const uint8_t* compileStub; // compile the block at cpuRegs.pc, then dispatch
	const uint8_t* compileInBlockStub;
	const uint8_t* interpretStub; // one instruction through the interpreter, then the event stub
	const uint8_t* enter;
	const uint8_t* exit; // leaves Execute
};
extern EeRecStubs eeRecStubs;

// Emits the stubs (once; later calls keep them).
void eeRecGenerateStubs();
// Runs translated code from cpuRegs.pc until it leaves; an exception thrown by
// a routine it called is rethrown here.
void eeRecRunGenerated();
// From a routine that translated code called or jumped to: leaves Execute.
// Outside translated code it returns at once.
void eeRecLeaveExecute();
