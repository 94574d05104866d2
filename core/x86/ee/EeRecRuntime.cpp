#include "x86/ee/EeRecRuntime.h"

#include "x86/ee/EeRecBlockCompiler.h"
#include "x86/ee/EeRecCompileState.h"

#include "scheduler/EeEventScheduler.h"
#include "ee/R5900Exceptions.h"
#include "ee/R5900Interpreter.h"
#include "memory/RecompiledCodePages.h"
#include "memory/vtlb.h"
#include "settings/TraceLog.h"
#include "x86/RecompiledCodeReserve.h"
#include "x86/ee/EeRecTranslations.h"

#include "Utilities/Console.h"
#include "Utilities/Exceptions.h"
#include "Utilities/ScopedAlloc.h"
#include "Utilities/VirtualMemory.h"
#include "x86emitter/CpuDetect.h"
#include "x86emitter/x86emitter.h"

#include <algorithm>
#include <cstring>
#include <set>

// --------------------------------------------------------------------------------------
//  State
// --------------------------------------------------------------------------------------
uint32_t eeRecPageTable[EeRecPageCount];
uint32_t eeRecPhysTable[EeRecPageCount];
RecompiledCodeReserve* eeRecCodeReserve = nullptr;
uint8_t* eeRecWritePos = nullptr;
RecBlockList eeRecBlocks;
uint32_t eeRecHighWater = 0;
uint8_t* eeRecConstBuffer = nullptr;
uint8_t* eeRecConstWritePos = nullptr;
RecRegUsage* eeRecUsage = nullptr;
uint32_t eeRecUsageCapacity = 0;
uint32_t* eeRecCurSlot = nullptr;
uint8_t eeRecManualPageResets[0x2000000 >> 12];
bool eeRecExecutingFlag = false;
std::atomic<uint32_t> eeRecExitRequest{0};
std::atomic<uint32_t> eeRecResetRequest{0};
uint32_t eeRecCacheMegabytes = 64;
void (*eeRecBlockCompiler)(uint32_t startpc) = recCompileBlock;
uint32_t eeRecCompilesSinceExitCheck = 0;

namespace
{
	const uint8_t* eeRecConstLookup[EeRecConstBuckets];

	// The slots of pages without host memory: every one leads to the interpreter's path.
	constexpr uint32_t SharedSlotCount = 0x10000 / 4;
	uint32_t eeRecSharedSlots[SharedSlotCount];

	uint32_t AddressOf(const void* p)
	{
		return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
	}

	// Slot blocks are committed on first touch and then hold the compile stub everywhere.
	class EeRecSlotReserve : public SpatialBlockReserve
	{
	public:
		EeRecSlotReserve()
			: SpatialBlockReserve(L"R5900 RAM LUT")
		{
		}

	protected:
		void OnCommittedBlock(void* block) override
		{
			SpatialBlockReserve::OnCommittedBlock(block);
			std::fill_n(static_cast<uint32_t*>(block), GetBlockSizeInPages() * HostPageSize / 4,
				AddressOf(eeRecStubs.compileStub));
		}
	};

	EeRecSlotReserve* eeRecSlotReserve = nullptr;
	// The recompiler's tables stay in the low half of the address space with the rest of the machine.
	constexpr uintptr_t LowMemoryEnd = 0x80000000;
	SpatialBlockReserve* eeRecRamCopy = nullptr;

	struct MappedSegment
	{
		uint32_t firstPage;
		uint32_t pages;
		uint32_t slotsOffset; // of the slot array in the slot reserve
		uint32_t physOffset;
		// A name of RAM that only the TLB maps (KSEG1's 0xB0000000 is the
		// hardware registers' otherwise): a page of it has RAM's slots only
		// while the guest's memory map puts RAM there (MapPage).
		bool tlbOnly = false;
	};

	const MappedSegment MappedSegments[] = {
		{0x0000, 0x200, 0, 0},
		{0x2000, 0x200, 0, 0xE0000000, true},
		{0x3000, 0x200, 0, 0xD0000000, true},
		{0x8000, 0x200, 0, 0x80000000},
		{0xA000, 0x200, 0, 0x60000000},
		{0xB000, 0x200, 0, 0x50000000, true},
		{0xC000, 0x200, 0, 0x40000000, true},
		{0xD000, 0x200, 0, 0x30000000, true},
		{0x1FC0, 0x40, EeRecRomSlotsOffset, 0},
		{0x9FC0, 0x40, EeRecRomSlotsOffset, 0x80000000},
		{0xBFC0, 0x40, EeRecRomSlotsOffset, 0x60000000},
		{0x1E00, 0x4, EeRecRom1SlotsOffset, 0},
		{0x9E00, 0x4, EeRecRom1SlotsOffset, 0x80000000},
		{0xBE00, 0x4, EeRecRom1SlotsOffset, 0x60000000},
	};

	uint32_t UnmappedEntry(uint32_t page)
	{
		return AddressOf(eeRecSharedSlots) - (page << 16);
	}

	// Every 4 KB page of the 64 KB guest page reaches the memory of its
	// physical address (guest address + physOffset).
	bool ReachesItsPhysicalMemory(uint32_t page, uint32_t physOffset)
	{
		if (!vtlbRecord.vtlbVirtualMap)
			return false;
		for (uint32_t a = page << 16; a != (page + 1) << 16; a += VtlbPageSize)
		{
			const uint32_t host = a + uint32_t(vtlbRecord.vtlbVirtualMap[a >> VtlbPageBits]);
			if (int32_t(host) < 0 || vtlbGetPhysicalPointer(a + physOffset) != reinterpret_cast<void*>(uintptr_t(host)))
				return false;
		}
		return true;
	}

	// Page i of the segment: its slot array's, or (a name only the TLB maps
	// that does not reach RAM now) the interpreter's path, whose fetch takes
	// the guest's TLB miss, and a physical address of its own (no block of
	// RAM is run or linked to through it).
	void MapPage(const MappedSegment& seg, uint32_t i)
	{
		const uint32_t page = seg.firstPage + i;
		if (seg.tlbOnly && !ReachesItsPhysicalMemory(page, seg.physOffset))
		{
			eeRecPageTable[page] = UnmappedEntry(page);
			eeRecPhysTable[page] = 0;
			return;
		}
		eeRecPageTable[page] = AddressOf(eeRecSlotReserve->GetPtr()) + seg.slotsOffset + (i << 16) - (page << 16);
		eeRecPhysTable[page] = seg.physOffset;
	}

	// A TLB change reaches the recompiler as a Clear of each page it maps.
	void RemapTlbOnlyPage(uint32_t address)
	{
		const uint32_t page = address >> 16;
		for (const MappedSegment& seg : MappedSegments)
			if (seg.tlbOnly && page - seg.firstPage < seg.pages)
				MapPage(seg, page - seg.firstPage);
	}

	void BuildPageTables()
	{
		for (uint32_t page = 0; page < EeRecPageCount; ++page)
		{
			eeRecPageTable[page] = UnmappedEntry(page);
			eeRecPhysTable[page] = 0;
		}
		for (const MappedSegment& seg : MappedSegments)
			for (uint32_t i = 0; i < seg.pages; ++i)
				MapPage(seg, i);
	}

	void AllocBuffers()
	{
		if (!eeRecRamCopy)
		{
			eeRecRamCopy = new SpatialBlockReserve(L"R5900 RAM copy");
			eeRecRamCopy->SetBlockSize(0x4000);
			eeRecRamCopy->Reserve(0x2000000, nullptr, LowMemoryEnd);
		}
		if (!eeRecSlotReserve)
		{
			eeRecSlotReserve = new EeRecSlotReserve;
			eeRecSlotReserve->SetBlockSize(0x4000);
			eeRecSlotReserve->Reserve(EeRecSlotReserveBytes, nullptr, LowMemoryEnd);
			if (!eeRecSlotReserve->GetPtr() || !eeRecRamCopy->GetPtr())
				throw Exception::OutOfMemory(L"R5900 RAM LUT");
		}
		BuildPageTables();
		if (!eeRecConstBuffer)
		{
			eeRecConstBuffer = static_cast<uint8_t*>(AlignedMalloc(EeRecConstBufferBytes, 16));
			if (!eeRecConstBuffer)
				throw Exception::OutOfMemory(L"R5900-32 SIMD Constants Buffer");
			std::memset(eeRecConstBuffer, 0, EeRecConstBufferBytes);
			eeRecConstWritePos = eeRecConstBuffer;
		}
		if (!eeRecUsage)
		{
			eeRecUsage = static_cast<RecRegUsage*>(std::calloc(128, sizeof(RecRegUsage)));
			if (!eeRecUsage)
				throw Exception::OutOfMemory(L"R5900-32 InstCache");
			eeRecUsageCapacity = 128;
		}
		eeRecGenerateStubs();
		std::fill_n(eeRecSharedSlots, SharedSlotCount, AddressOf(eeRecStubs.interpretStub));
		eeRecBlocks.SetDefaultTarget(reinterpret_cast<uintptr_t>(eeRecStubs.compileStub));
		mmxRegsUsed = false;
	}

	// Bytes of the longest block listed since the last reset: no block that
	// starts that far below an address or further reaches it.
	uint32_t longestBlockBytes = 0;
	// Start addresses of the compiled blocks that kept no size (a block the
	// compiler skipped over): like a block being compiled, each covers every
	// address from its start.
	std::multiset<uint32_t> openBlockStarts;

	// Blocks first..last, both included.
	void RemoveBlocks(int32_t first, int32_t last)
	{
		if (first > last)
			return;
		if (!openBlockStarts.empty())
			for (int32_t i = first; i <= last; ++i)
				if (eeRecBlocks[i].size == 0)
				{
					const auto open = openBlockStarts.find(eeRecBlocks[i].startpc);
					if (open != openBlockStarts.end())
						openBlockStarts.erase(open);
				}
		eeRecBlocks.Remove(first, last + 1);
	}

	void ForgetBlockSizes()
	{
		longestBlockBytes = 0;
		openBlockStarts.clear();
	}
} // namespace

bool eeRecIsMapped(uint32_t address)
{
	return eeRecPageTable[address >> 16] != UnmappedEntry(address >> 16);
}

bool eeRecIsTranslatable(uint32_t address)
{
	if (!eeRecIsMapped(address) || !vtlbRecord.vtlbVirtualMap)
		return false;
	const uint32_t host = address + uint32_t(vtlbRecord.vtlbVirtualMap[address >> VtlbPageBits]);
	if (int32_t(host) < 0)
		return false; // a handler page
	return vtlbGetPhysicalPointer(eeRecPhysOf(address)) == reinterpret_cast<void*>(uintptr_t(host));
}

void eeRecInterpretOne()
{
	eeExecOneFullPath();
	eeFoldCycles();
	if (int32_t(cpuRegs.cycle - eeNextEventCycle) >= 0)
		eeEventTestInterp();
}

uint8_t* eeRecRamCopyBase()
{
	return eeRecRamCopy ? static_cast<uint8_t*>(eeRecRamCopy->GetPtr()) : nullptr;
}

// --------------------------------------------------------------------------------------
//  Reserve, reset, shutdown
// --------------------------------------------------------------------------------------
void eeRecReserve()
{
	HostCpuCaps.Identify();
	const struct
	{
		HostCpuFeature feature;
		const wxChar* name;
	} required[] = {{CpuFeature_MMX, L"MMX"}, {CpuFeature_SSE, L"SSE"}, {CpuFeature_SSE2, L"SSE2"}};
	for (const auto& r : required)
	{
		if (!HostCpuCaps.Has(r.feature))
		{
			Exception::HardwareDeficiency error;
			error.SetDiagnosticMessage(wxString::Format(L"R5900-32 recompiler init failed: %s is not available.", r.name));
			error.SetUserMessage(wxString::Format(
				L"%s Extensions not found.  The R5900-32 recompiler requires a host CPU with MMX, SSE, and SSE2 extensions.",
				r.name));
			throw error;
		}
	}

	if (!eeRecCodeReserve)
		eeRecCodeReserve = new RecompiledCodeReserve(L"R5900-32 Recompiler Cache", 0x400000);
	eeRecCodeReserve->SetProfilerName("EErec");
	if (!eeRecCodeReserve->GetPtr())
	{
		while (!eeRecCodeReserve->Reserve(size_t(eeRecCacheMegabytes) << 20, reinterpret_cast<void*>(0x30000000)))
		{
			if (eeRecCacheMegabytes < 16)
				break;
			eeRecCacheMegabytes /= 2;
		}
	}
	eeRecCodeReserve->ThrowIfNotMapped();
	recInstallTranslations();
}

void eeRecShutdown()
{
	delete eeRecCodeReserve;
	eeRecCodeReserve = nullptr;
	delete eeRecRamCopy;
	eeRecRamCopy = nullptr;
	delete eeRecSlotReserve;
	eeRecSlotReserve = nullptr;
	eeRecBlocks.Reset();
	ForgetBlockSizes();
	AlignedFree(eeRecConstBuffer);
	eeRecConstBuffer = nullptr;
	eeRecConstWritePos = nullptr;
	std::free(eeRecUsage);
	eeRecUsage = nullptr;
	eeRecUsageCapacity = 0;
	eeRecWritePos = nullptr;
	eeRecExitRequest = 0;
}

void eeResetRec()
{
	if (eeRecExecutingFlag)
	{
		eeRecResetRequest.exchange(1);
		return;
	}
	eeRecResetNow();
}

void eeRecResetNow()
{
	AllocBuffers();
	// A second reset with nothing translated since the first is skipped. The
	// exit request alone does not tell: inside one Execute the cache can fill
	// again before the exit check runs.
	const bool nothingTranslated = eeRecBlocks.Count() == 0 &&
		(!eeRecCodeReserve || eeRecWritePos == static_cast<uint8_t*>(eeRecCodeReserve->GetPtr()));
	if (eeRecExitRequest.exchange(1) && nothingTranslated)
		return;
	eeRecResetRequest.exchange(0);
	Console.WriteLn(ConsoleColor::BoldBlack, L"EE/iR5900-32 Recompiler Reset");

	if (eeRecCodeReserve)
		eeRecCodeReserve->Reset();
	eeRecRamCopy->Reset();
	eeRecSlotReserve->Reset();

	eeRecHighWater = 0;
	std::memset(eeRecConstBuffer, 0, EeRecConstBufferBytes);
	std::fill_n(eeRecConstLookup, EeRecConstBuckets, nullptr);
	std::memset(eeRecUsage, 0, sizeof(RecRegUsage) * eeRecUsageCapacity);
	eeRecBlocks.Reset();
	ForgetBlockSizes();
	eeResetCodePageProtection();

	eeRecWritePos = eeRecCodeReserve ? static_cast<uint8_t*>(eeRecCodeReserve->GetPtr()) : nullptr;
	xWritePtr = eeRecWritePos;
	eeRecConstWritePos = eeRecConstBuffer;
	mmxRegsUsed = false;
	eeRecBranchState = 0;
}

uint32_t eeRecGetCacheReserve()
{
	return eeRecCacheMegabytes;
}

void eeRecSetCacheReserve(uint32_t megabytes)
{
	eeRecCacheMegabytes = megabytes;
}

// --------------------------------------------------------------------------------------
//  Constants
// --------------------------------------------------------------------------------------
const void* eeRecConst64(uint32_t high, uint32_t low)
{
	const uint32_t bucket = low % EeRecConstBuckets;
	if (const uint8_t* entry = eeRecConstLookup[bucket])
	{
		uint32_t words[2];
		std::memcpy(words, entry, 8);
		if (words[0] == low && words[1] == high)
			return entry;
	}
	if (eeRecConstWritePos >= eeRecConstBuffer + EeRecConstBufferBytes)
	{
		Console.WriteLn(L"EErec const buffer filled; Resetting...");
		throw Exception::ExitCpuExecute();
	}
	uint8_t* const entry = eeRecConstWritePos;
	eeRecConstWritePos += 8;
	const uint32_t words[2] = {low, high};
	std::memcpy(entry, words, 8);
	eeRecConstLookup[bucket] = entry;
	return entry;
}

// --------------------------------------------------------------------------------------
//  Invalidation
// --------------------------------------------------------------------------------------
void eeRecClearSlots(uint32_t* first, uint32_t bytes)
{
	std::fill_n(first, bytes / 4, AddressOf(eeRecStubs.compileStub));
}

namespace
{
	// Every block but the one being compiled that still overlaps [a, e) after
	// a clear is a fault of the clear. Sorted by start, the candidates are the
	// blocks that start inside the range or less than the longest block's
	// length below it, and the open blocks below it.
	void ReportSurvivors(uint32_t a, uint32_t e)
	{
		for (int32_t j = eeRecBlocks.FindIndex(e - 4); j >= 0; --j)
		{
			const RecBlockEntry& block = eeRecBlocks[j];
			if (block.startpc < a && a - block.startpc >= longestBlockBytes)
				break;
			if (block.size == 0 || block.startpc >= e || eeRecSlotOf(block.startpc) == eeRecCurSlot)
				continue;
			if (block.startpc >= a || block.startpc + 4 * block.size > a)
				Console.Error(L"Impossible block clearing failure");
		}
		for (auto open = openBlockStarts.begin(); open != openBlockStarts.end() && *open < e; ++open)
			if (eeRecSlotOf(*open) != eeRecCurSlot)
				Console.Error(L"Impossible block clearing failure");
	}

	void ClearBlocks(uint32_t address, uint32_t words)
	{
		// The high water is a physical address: every name of RAM is measured against it.
		if (!eeRecIsMapped(address) || eeRecPhysOf(address) >= eeRecHighWater)
			return;

		const uint32_t a = eeRecPhysOf(address);
		const uint32_t e = a + 4 * words;
		int32_t i = eeRecBlocks.FindIndex(e - 4);
		if (i < 0)
			return;

		uint32_t lower = 0xFFFFFFFF, upper = 0;
		const uint32_t ceiling = (i + 1 < eeRecBlocks.Count()) ? eeRecBlocks[i + 1].startpc : 0xFFFFFFFF;
		int32_t last = i;
		for (; i >= 0; --i)
		{
			RecBlockEntry& block = eeRecBlocks[i];
			uint32_t* const slot = eeRecSlotOf(block.startpc);
			if (slot == eeRecCurSlot)
			{
				RemoveBlocks(i + 1, last);
				last = i - 1;
				continue;
			}
			// A block still being compiled covers everything from its start.
			const uint32_t end = block.size ? block.startpc + 4 * block.size : 0xFFFFFFFF;
			if (end <= a)
			{
				lower = std::max(lower == 0xFFFFFFFF ? 0 : lower, end);
				break;
			}
			lower = std::min(lower, block.startpc);
			upper = std::max(upper, end);
			*slot = AddressOf(eeRecStubs.compileInBlockStub);
		}
		RemoveBlocks(i + 1, last);
		upper = std::min(upper, ceiling);

		ReportSurvivors(a, e);

		if (upper > lower)
			eeRecClearSlots(eeRecSlotOf(lower), upper - lower);
	}
} // namespace

void eeRecSetBlockSize(RecBlockEntry& block, uint32_t count)
{
	block.size = uint16_t(count);
	if (count == 0)
		openBlockStarts.insert(block.startpc);
	else
		longestBlockBytes = std::max(longestBlockBytes, 4 * count);
}

void eeRecClear(uint32_t address, uint32_t words)
{
	if (mmxRegsUsed)
		__builtin_ia32_emms();
	if (!eeRecSlotReserve)
		return;
	// The blocks go with the page's old mapping; then the page takes its new one.
	ClearBlocks(address, words);
	RemapTlbOnlyPage(address);
}

// --------------------------------------------------------------------------------------
//  Self-check exits
// --------------------------------------------------------------------------------------
void KV_FASTCALL recManualPageReset(uint32_t phys, uint32_t)
{
	eeRecClear(phys & 0xFFFFF000, 0x400);
	eeRecManualPageResets[(phys >> 12) & 0x1FFF] += 1;
	eeProtectCodePage(phys);
	eeRecLeaveExecute();
}

void KV_FASTCALL recManualBlockDiscard(uint32_t phys, uint32_t count)
{
	if (ConsoleLogs.EErecPerf.IsActive())
		Console.WriteLn(ConsoleColor::BoldGray, L"Clearing Manual Block @ 0x%08X  [size=%d]", phys, 4 * count);
	eeRecClear(phys, count);
	eeRecLeaveExecute();
}

// --------------------------------------------------------------------------------------
//  Execute
// --------------------------------------------------------------------------------------
void eeExitIfRequestedRec()
{
	eeRecCompilesSinceExitCheck = 0;
	if (eeRecExitRequest.load())
		throw Exception::ExitCpuExecute();
	eeExitIfRequestedInterp();
}

void eeExecRec()
{
	eeRecExitRequest = 0;
	eeRecCompilesSinceExitCheck = 0;
	eeRecExecutingFlag = true;
	try
	{
		eeRecRunGenerated();
	}
	catch (Exception::ExitCpuExecute&)
	{
	}
	catch (...)
	{
		eeRecExecutingFlag = false;
		throw;
	}
	eeRecExecutingFlag = false;
}

namespace
{
	void eeRecStep() {}

	void eeRecRaiseException(const Exception::BaseException& ex)
	{
		ex.Rethrow();
	}

	void eeRecRaiseCpuException(const BaseR5900Exception& ex)
	{
		ex.Rethrow();
	}
} // namespace

R5900CpuTable eeRecompilerCpu = {
	eeRecReserve,
	eeRecShutdown,
	eeResetRec,
	eeRecStep,
	eeExecRec,
	eeExitIfRequestedRec,
	eeRecRaiseException,
	eeRecRaiseCpuException,
	eeRecClear,
	eeRecGetCacheReserve,
	eeRecSetCacheReserve,
};
