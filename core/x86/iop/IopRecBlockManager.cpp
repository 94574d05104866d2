// The IOP recompiler's block manager: code reserve, slot and page tables,
// the dispatcher page, running a slice, invalidation, reset and shutdown.

#include "x86/iop/IopRecompiler.h"

#include "x86/iop/IopRecCompiler.h"

#include "iop/IopMem.h"
#include "iop/R3000AInterpreter.h"
#include "x86/DispatcherPage.h"
#include "x86/GeneratedCodeGate.h"

#include "Utilities/Console.h"
#include "Utilities/FastCall.h"
#include "Utilities/ScopedAlloc.h"
#include "x86emitter/x86emitter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

uint32_t iopRecCacheMegabytes = 32;
RecompiledCodeReserve* iopRecCodeReserve = nullptr;
uint8_t* iopRecWritePos = nullptr;
uint32_t* iopRecSlotBlock = nullptr;
uint32_t iopRecPageTable[0x10000];
uint32_t iopRecPhysTable[0x10000];
uint32_t iopRecUnmappedSlots[0x4000];
RecBlockList iopRecBlocks;
RecRegUsage* iopRecUsage = nullptr;
uint32_t iopRecUsageCount = 0;
uint32_t iopRecHighWater = 0;

uint8_t* iopRecDispatchReg = nullptr;
uint8_t* iopRecCompileStub = nullptr;
uint8_t* iopRecCompileInBlockStub = nullptr;
uint8_t* iopRecEnter = nullptr;
uint8_t* iopRecExit = nullptr;
uint8_t* iopRecInterpretStub = nullptr;

void* (*iopRecReserveHook)(RecompiledCodeReserve& reserve, size_t size, void* base) = nullptr;

namespace
{
	// Interpreted instructions per visit of a page without memory: bounded
	// work before the slice and event tests run again.
	constexpr unsigned InterpretedRunLimit = 256;

	DispatcherPage* dispatcherPage = nullptr;
	GeneratedCodeGate* gate = nullptr;
	// CALL iopRecEnter; JMP to the gate's exit: the gate saves the host state,
	// aligns the stack and carries exceptions of called routines out.
	uint8_t* gateEntry = nullptr;

	struct MappedRange
	{
		uint32_t firstPage, pages, slotsOffset;
		uint32_t pageMask; // page in the array = (page - firstPage) & mask
	};
	const MappedRange mappedRanges[] = {
		{0x0000, 0x80, 0, 0x1F},                     // 2 MB of RAM seen four times in 8 MB
		{0x1FC0, 0x40, IopRecRomSlotsOffset, 0x3F},  // ROM
		{0x1E00, 0x04, IopRecRom1SlotsOffset, 0x03}, // ROM1
	};
	const uint32_t segments[] = {0x0000, 0x8000, 0xA000};

	uint32_t unmappedEntry(uint32_t page)
	{
		return iopRecCodeAddress(iopRecUnmappedSlots) - (page << 16);
	}

	void fillSlots(uint32_t* slots, uint32_t count, const void* code)
	{
		std::fill(slots, slots + count, iopRecCodeAddress(code));
	}

	void* reserveAt(size_t size)
	{
		void* const base = reinterpret_cast<void*>(IopRecReserveBase);
		if (iopRecReserveHook)
			return iopRecReserveHook(*iopRecCodeReserve, size, base);
		return iopRecCodeReserve->Reserve(size, base);
	}

	// One block through the interpreter.
	void KV_FASTCALL interpretBlock()
	{
		CallGuarded([] { iopInterpRunBlock(InterpretedRunLimit); });
	}

	// MOV EAX, [pc]; TEST AL, 3; JNZ interpret; MOV EBX, EAX; SHR EAX, 16;
	// MOV ECX, [EAX*4 + page table]; JMP [ECX + EBX]. A misaligned pc would
	// read a slot across two entries: it runs in the interpreter instead.
	// Returns the JNZ's field, patched once the interpret stub exists.
	uint8_t* emitDispatch()
	{
		xMovRegInd(EAX, xMem32::FromPointer(&iopRegs.pc));
		xTestRegImm(AL, 3);
		uint8_t* const misaligned = xJccRel32(Cond_NE, 0);
		xMovRegReg(EBX, EAX);
		xSHR.RegImm(EAX, 16);
		xMovRegInd(ECX, xMem32(xAddressExpr(xReg32(xRegEmpty), EAX, 4, int32_t(iopRecCodeAddress(iopRecPageTable)))));
		xJMP.Ind(xMem32(ECX + EBX));
		return misaligned;
	}

	void genDispatchers()
	{
		if (!dispatcherPage)
			dispatcherPage = new DispatcherPage();
		if (!dispatcherPage->IsOk() || !dispatcherPage->Unseal())
			throw Exception::OutOfMemory(L"IOP recompiler dispatchers");

		uint8_t* const saved = xWritePtr;
		xWritePtr = dispatcherPage->GetPtr();

		iopRecDispatchReg = xWritePtr;
		uint8_t* const misaligned1 = emitDispatch();

		iopRecCompileStub = xWritePtr;
		xMovRegInd(ECX, xMem32::FromPointer(&iopRegs.pc));
		iopRecEmitCall(reinterpret_cast<const void*>(&iopRecCompileBlock));
		uint8_t* const misaligned2 = emitDispatch();

		iopRecCompileInBlockStub = xWritePtr;
		iopRecEmitJumpShortOrNear(Cond_Always, iopRecCompileStub);

		iopRecEnter = xWritePtr;
		xWrite8(0x57); // push edi
		xWrite8(0x56); // push esi
		xWrite8(0x53); // push ebx
		iopRecEmitJumpShortOrNear(Cond_Always, iopRecDispatchReg);
		iopRecExit = xWritePtr;
		xWrite8(0x5B); // pop ebx
		xWrite8(0x5E); // pop esi
		xWrite8(0x5F); // pop edi
		xWrite8(0xC3);

		// The interpreter for one block, then the exit's slice test.
		iopRecInterpretStub = xWritePtr;
		iopRecEmitCall(reinterpret_cast<const void*>(&interpretBlock));
		xCmpIndImm(xMem32::FromPointer(&iopSliceBudget), 0);
		iopRecEmitJumpShortOrNear(Cond_LE, iopRecExit);
		iopRecEmitJump(iopRecDispatchReg);
		for (uint8_t* field : {misaligned1, misaligned2})
			xPatch32(field, iopRecCodeAddress(iopRecInterpretStub) - iopRecCodeAddress(field + 4));

		if (!gate)
			gate = new GeneratedCodeGate();
		gateEntry = xWritePtr;
		iopRecEmitCall(iopRecEnter);
		iopRecEmitJump(gate->ExitAddress());

		xWritePtr = saved;
		if (!dispatcherPage->Seal())
			throw Exception::OutOfMemory(L"IOP recompiler dispatchers")
				.SetDiagnosticMessage(L"The dispatcher page could not be made executable.");
		iopRecBlocks.SetDefaultTarget(uintptr_t(iopRecCompileStub));
	}

	void allocTables()
	{
		if (!iopRecSlotBlock)
		{
			iopRecSlotBlock = static_cast<uint32_t*>(AlignedMalloc(IopRecSlotBlockSize, 4096));
			if (!iopRecSlotBlock)
				throw Exception::OutOfMemory(L"R3000A BASEBLOCK lookup tables");
		}
		if (!iopRecUsage)
		{
			iopRecUsageCount = 128;
			iopRecUsage = static_cast<RecRegUsage*>(std::calloc(iopRecUsageCount, sizeof(RecRegUsage)));
			if (!iopRecUsage)
			{
				iopRecUsageCount = 0;
				throw Exception::OutOfMemory(L"R3000 InstCache.");
			}
		}
		genDispatchers();
	}

	void iopRecExecute() {}
} // namespace

void iopRecEmitCall(const void* target)
{
	xWrite8(0xE8);
	xWrite32(iopRecCodeAddress(target) - iopRecCodeAddress(xWritePtr + 4));
}

void iopRecEmitJump(const void* target)
{
	xWrite8(0xE9);
	xWrite32(iopRecCodeAddress(target) - iopRecCodeAddress(xWritePtr + 4));
}

void iopRecEmitJumpShortOrNear(int cc, const void* target)
{
	const int32_t shortDisp = int32_t(iopRecCodeAddress(target) - iopRecCodeAddress(xWritePtr + 2));
	if (xIsByteDisplacement(shortDisp))
	{
		xWrite8(uint8_t(cc < 0 ? 0xEB : 0x70 + cc));
		xWrite8(uint8_t(shortDisp));
	}
	else if (cc < 0)
		iopRecEmitJump(target);
	else
		xJccRel32(cc, iopRecCodeAddress(target) - iopRecCodeAddress(xWritePtr + 6));
}

bool iopRecPageMapped(uint32_t addr)
{
	const uint32_t page = addr >> 16;
	return iopRecPageTable[page] != unmappedEntry(page);
}

void iopRecReserve()
{
	if (!iopRecCodeReserve)
		iopRecCodeReserve = new RecompiledCodeReserve(L"R3000A Recompiler Cache", 0x200000);
	iopRecCodeReserve->SetProfilerName("IOPrec");
	while (!iopRecCodeReserve->IsOk())
	{
		if (reserveAt(size_t(iopRecCacheMegabytes) << 20))
			break;
		if (iopRecCacheMegabytes < 4)
			break;
		iopRecCacheMegabytes /= 2;
	}
	iopRecCodeReserve->ThrowIfNotMapped();
}

void iopRecReset()
{
	if (DevConsoleEnabled)
		DevConsole.WriteLn(L"iR3000A Recompiler reset.");
	allocTables();
	iopRecCodeReserve->Reset();

	fillSlots(iopRecSlotBlock, IopRecSlotBlockSize / 4, iopRecCompileStub);
	fillSlots(iopRecUnmappedSlots, 0x4000, iopRecInterpretStub);
	for (uint32_t page = 0; page < 0x10000; ++page)
	{
		iopRecPageTable[page] = unmappedEntry(page);
		iopRecPhysTable[page] = 0;
	}
	for (uint32_t segment : segments)
		for (const MappedRange& range : mappedRanges)
			for (uint32_t i = 0; i < range.pages; ++i)
			{
				const uint32_t page = segment + range.firstPage + i;
				const uint32_t arrayPage = i & range.pageMask;
				const uint32_t base = iopRecCodeAddress(iopRecSlotBlock) + range.slotsOffset;
				iopRecPageTable[page] = base + ((arrayPage - page) << 16);
				// RAM mirrors fold onto RAM itself: a block and the writes
				// that invalidate it meet at one physical address whichever
				// mirror each of them used.
				iopRecPhysTable[page] = 0u - ((page - range.firstPage - arrayPage) << 16);
			}

	std::memset(iopRecUsage, 0, iopRecUsageCount * sizeof(RecRegUsage));
	iopRecBlocks.Reset();
	iopRecBranchState = 0;
	iopRecHighWater = 0;
	iopRecWritePos = static_cast<uint8_t*>(iopRecCodeReserve->GetPtr());
}

int32_t iopRecExecuteBlock(int32_t eeCycles)
{
	iopSliceBreak = 0;
	iopSliceBudget = eeCycles;
	if (eeCycles <= 0)
		return eeCycles; // no time owed: nothing runs, as with the interpreter
	gate->Run(gateEntry);
	return iopSliceBudget + iopSliceBreak;
}

namespace
{
	bool holdsStub(uint32_t slot)
	{
		return slot == iopRecCodeAddress(iopRecCompileStub);
	}

	bool blockContains(const RecBlockEntry& b, uint32_t p)
	{
		return b.startpc <= p && p < b.startpc + 4 * b.size;
	}

	// Removes every block overlapping the one that holds physical address p;
	// returns the end of the range whose slots went back to the compile stub.
	uint32_t clearBlockAt(uint32_t pc)
	{
		const uint32_t p = iopRecPhysical(pc);
		uint32_t lower = p, upper = p + 4;
		int32_t i = iopRecBlockFindContaining(p);
		if (i >= 0)
		{
			while (i - 1 >= 0 && iopRecBlocks[i - 1].startpc + 4 * iopRecBlocks[i - 1].size > lower)
			{
				lower = std::min(lower, iopRecBlocks[i - 1].startpc);
				--i;
			}
			const int32_t first = i;
			while (i < iopRecBlocks.Count() && iopRecBlocks[i].startpc < upper)
			{
				lower = std::min(lower, iopRecBlocks[i].startpc);
				upper = std::max(upper, iopRecBlocks[i].startpc + 4 * iopRecBlocks[i].size);
				++i;
			}
			if (first < i)
				iopRecBlocks.Remove(first, i);
		}
		const int32_t left = iopRecBlocks.FindIndex(p);
		if (left >= 0 && blockContains(iopRecBlocks[left], p) && DevConsoleEnabled)
			DevConsole.Error(L"Impossible block clearing failure");

		// Slot by slot through the page table: a range may run from the end
		// of one RAM mirror into the next.
		const uint32_t start = pc - (p - lower);
		for (uint32_t a = start; a != start + (upper - lower); a += 4)
			*iopRecSlot(a) = iopRecCodeAddress(iopRecCompileStub);
		return upper - p;
	}
} // namespace

int32_t iopRecBlockFindContaining(uint32_t phys)
{
	const int32_t i = iopRecBlocks.FindIndex(phys);
	if (i < 0)
		return -1;
	const RecBlockEntry& b = iopRecBlocks[i];
	if (phys >= b.startpc && (b.size == 0 || phys < b.startpc + 4 * b.size))
		return i;
	return -1;
}

namespace
{
	void __attribute__((noinline)) clearRange(uint32_t address, uint32_t end)
	{
		for (uint32_t pc = address; pc < end;)
		{
			// Nothing at or above the high-water mark was translated, and pc only grows.
			if (pc >= iopRecHighWater)
				break;
			if (!iopRecPageMapped(pc) || holdsStub(*iopRecSlot(pc)))
			{
				pc += 4;
				continue;
			}
			pc += clearBlockAt(pc);
		}
	}
} // namespace

void iopRecClear(uint32_t address, uint32_t words)
{
	// Every memory write calls this: writes to data above the translated
	// code cost one comparison.
	if (address >= iopRecHighWater)
		return;
	clearRange(address, address + 4 * words);
	// RAM's first word may also be the delay slot of a branch in its last
	// word, in a block recorded as running past RAM's end.
	if (address == 0 && words != 0 && iopRecHighWater > IopRamSize && iopRecBlockFindContaining(IopRamSize) >= 0)
		clearBlockAt(IopRamSize - 4);
}

void iopRecShutdown()
{
	delete iopRecCodeReserve;
	iopRecCodeReserve = nullptr;
	AlignedFree(iopRecSlotBlock);
	iopRecSlotBlock = nullptr;
	std::free(iopRecUsage);
	iopRecUsage = nullptr;
	iopRecUsageCount = 0;
}

uint32_t iopRecGetCacheReserve() { return iopRecCacheMegabytes; }
void iopRecSetCacheReserve(uint32_t megabytes) { iopRecCacheMegabytes = megabytes; }

R3000CpuTable iopRecompilerCpu = {
	iopRecReserve,
	iopRecReset,
	iopRecExecute,
	iopRecExecuteBlock,
	iopRecClear,
	iopRecShutdown,
	iopRecGetCacheReserve,
	iopRecSetCacheReserve,
};
