#pragma once

// The IOP recompiler (iopRecompilerCpu): R3000A blocks translated into x86
// code that works on iopRegs. The block manager keeps the code reserve, the
// slot and page tables that map a guest pc to host code, the dispatcher page
// and invalidation; the block compiler translates one block; the register
// cache folds known register values at translation time.

#include "iop/R3000A.h"
#include "x86/RecBlockList.h"
#include "x86/RecompiledCodeReserve.h"
#include "x86/RegisterAllocator.h"

extern R3000CpuTable iopRecompilerCpu;
// Megabytes of code reserve asked for by the next Reserve; halved on failure.
extern uint32_t iopRecCacheMegabytes;

extern RecompiledCodeReserve* iopRecCodeReserve;
extern uint8_t* iopRecWritePos;

// RAM slots (2 MB of IOP RAM), ROM slots (4 MB), ROM1 slots (256 KB).
const uint32_t IopRecSlotBlockSize = 0x640000;
const uint32_t IopRecRomSlotsOffset = 0x200000;
const uint32_t IopRecRom1SlotsOffset = 0x600000;
extern uint32_t* iopRecSlotBlock;
// Host address of the slot of guest address A: iopRecPageTable[A >> 16] + A.
extern uint32_t iopRecPageTable[0x10000];
// Added to a guest address, gives its physical address.
extern uint32_t iopRecPhysTable[0x10000];
// The one 64 KB slot array behind every page without IOP memory: its
// entries all hold iopRecInterpretStub.
extern uint32_t iopRecUnmappedSlots[0x4000];

extern RecBlockList iopRecBlocks;
extern RecRegUsage* iopRecUsage;
extern uint32_t iopRecUsageCount;
extern uint32_t iopRecHighWater;

// The dispatcher page's routines.
extern uint8_t* iopRecDispatchReg;
extern uint8_t* iopRecCompileStub;
extern uint8_t* iopRecCompileInBlockStub;
extern uint8_t* iopRecEnter;
extern uint8_t* iopRecExit;
// Runs the interpreter for one block at the pc (pages without memory, a
// misaligned pc), then goes on like a block exit.
extern uint8_t* iopRecInterpretStub;

inline uint32_t* iopRecSlot(uint32_t addr)
{
	return reinterpret_cast<uint32_t*>(uintptr_t(iopRecPageTable[addr >> 16] + addr));
}
inline uint32_t iopRecPhysical(uint32_t addr) { return addr + iopRecPhysTable[addr >> 16]; }
bool iopRecPageMapped(uint32_t addr);
inline uint32_t iopRecCodeAddress(const void* p) { return uint32_t(uintptr_t(p)); }

void iopRecReserve();
void iopRecReset();
int32_t iopRecExecuteBlock(int32_t eeCycles);
void iopRecClear(uint32_t address, uint32_t words);
void iopRecShutdown();
uint32_t iopRecGetCacheReserve();
void iopRecSetCacheReserve(uint32_t megabytes);

// The reserve's preferred host address and the test hook that stands in for
// the reservation (null: the real one).
const uintptr_t IopRecReserveBase = 0x34000000;
extern void* (*iopRecReserveHook)(RecompiledCodeReserve& reserve, size_t size, void* base);

// Emits CALL / JMP rel32 to a host address.
void iopRecEmitCall(const void* target);
void iopRecEmitJump(const void* target);
// JMP or Jcc to a host address: the 2-byte form when the displacement fits
// a signed byte, else the rel32 form.
void iopRecEmitJumpShortOrNear(int cc, const void* target);
