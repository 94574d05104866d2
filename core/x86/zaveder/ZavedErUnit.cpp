// The unit's lifecycle: prepare, make the cache, restart, release, invalidate,
// resize.

#include "x86/zaveder/ZavedErUnit.h"

#include "x86/zaveder/ZavedErBlockCompiler.h"
#include "x86/zaveder/ZavedErFlags.h"

#include "settings/Config.h"
#include "vu/VUmicro.h"

#include "Utilities/Console.h"
#include "Utilities/Exceptions.h"
#include "Utilities/FastFormatString.h"
#include "Utilities/StringHelpers.h"
#include "x86emitter/CpuDetect.h"
#include "x86emitter/xWriter.h"

#include <cstring>
#include <xmmintrin.h>

// Holds the two units' states and carries one of them through its life. Preparing builds the
// cache, the dispatcher page, the gate and the allocator. A restart must follow before the first
// run, since it sets the code pointers and program lists and has the dispatchers generated;
// without an entry dispatcher a run returns at once. Invalidating keeps the compiled programs and
// forces a new search, while a resize or a broken-off run leads to a restart that drops them.
// Releasing frees what the other steps built and leaves null pointers behind.
alignas(16) ZavedErState zavedErUnits[2];

namespace
{
	constexpr uint32_t MB = 1u << 20;
	// The bases lie 0x04000000 bytes (64 MB) apart, the largest size dOV_SetCacheReserve lets
	// through, so the two preferred ranges never overlap.
	constexpr uintptr_t CachePreferredBase[2] = {0x3C000000, 0x40000000};

	void throwIfMissing(unsigned unit, HostCpuFeature feature, const wchar_t* name)
	{
		if (HostCpuCaps.Has(feature))
			return;
		throw Exception::HardwareDeficiency()
			.SetDiagnosticMessage(FormatText(L"zavedER%d recompiler init failed: %s is not available.", unit, name))
			.SetUserMessage(FormatText(
				GetTranslatedString(L"%s Extensions not found.  zavedER requires a host CPU with MMX, SSE, and SSE2 extensions.")
					.wc_str(),
				name));
	}

	// Walks the full 2048 pairs for either unit; pairs without a list are skipped. With keepLists
	// the emptied deques stay for dOV_RestartUnit to reuse.
	void deleteAllPrograms(ZavedErState& state, bool keepLists)
	{
		for (uint32_t pair = 0; pair < 2048; ++pair)
		{
			MicroProgramList*& list = state.programLists[pair];
			if (list)
			{
				for (MicroProgram* program : *list)
					dOV_DeleteProgram(state, program);
				list->clear();
				if (!keepLists)
				{
					delete list;
					list = nullptr;
				}
			}
			// Quick entries hold raw pointers into the programs just deleted, so they have to go
			// with them.
			state.quickTable[pair] = MicroQuickEntry{};
		}
		state.currentProgram = nullptr;
	}

	void clearCachePointers(ZavedErState& state)
	{
		state.cacheBase = state.codeStart = state.codeWritePtr = state.codeEnd = nullptr;
	}
} // namespace

// Leaves programLists, quickTable and currentProgram alone: the caller must drop its own pointers
// to the program, as deleteAllPrograms does.
void dOV_DeleteProgram(ZavedErState&, MicroProgram* program)
{
	if (!program)
		return;
	for (MicroCodeBlockList*& list : program->blockLists)
	{
		if (!list)
			continue;
		// The list struct has no destructor, so deleting it without Clear would leak its blocks
		// and jump tables.
		list->Clear();
		delete list;
		list = nullptr;
	}
	delete program;
}

void dOV_PrepareUnit(ZavedErState& state, unsigned unit)
{
	unit &= 1;
	throwIfMissing(unit, CpuFeature_MMX, L"MMX");
	throwIfMissing(unit, CpuFeature_SSE, L"SSE");
	throwIfMissing(unit, CpuFeature_SSE2, L"SSE2");

	// Everything from the compile state to the last pipeline state starts at zero.
	std::memset(&state.compileState, 0, sizeof(state.compileState));
	std::memset(state.quickTable, 0, sizeof(state.quickTable));
	state.currentProgram = nullptr;
	state.programCount = 0;
	state.matchesMemory = 0;
	state.needsSearch = 0;
	state.codeWritePtr = state.codeStart = state.codeEnd = nullptr;
	state.lastPipelineState = MicroPipelineState{};

	// VU1 gets 16384 bytes, thus 4096 words, mask 0xFFF and 2048 pairs; VU0 gets 4096 bytes, thus
	// 1024 words, mask 0x3FF and 512 pairs. The mask works because both word counts are powers of
	// two.
	const uint32_t bytes = unit ? 16384 : 4096;
	state.unitIndex = unit;
	state.cop2Mode = 0;
	state.cacheSizeMb = ZavedErDefaultCacheMb;
	state.cacheBase = nullptr;
	state.entryDispatcher = nullptr;
	state.exitDispatcher = state.xgkickResume = state.xgkickExit = state.xgkickResumeAddr = nullptr;
	state.stateComparator = nullptr;
	state.dataMemBytes = state.microMemBytes = bytes;
	state.progWords = bytes / 4;
	state.progWordMask = state.progWords - 1;

	// Reads unitIndex and cacheSizeMb, so both must be set by now.
	dOV_MakeCodeCache(state);

	std::unique_ptr<DispatcherPage> page(new DispatcherPage());
	if (!page->IsOk())
		throw Exception::OutOfMemory(unit ? L"Micro VU1 Dispatcher" : L"Micro VU0 Dispatcher");
	state.dispatcherBuffer = std::move(page);
	state.gate.reset(new GeneratedCodeGate());
	state.restartPending = 0;
	state.blockBuilder = &dOV_BuildBlock;

	state.regAlloc.reset(new MicroRegAllocator(int(unit)));
}

void dOV_MakeCodeCache(ZavedErState& state)
{
	const unsigned unit = state.unitIndex & 1;
	// The old reserve goes first, which frees its address range for the new one. The pointers are
	// nulled before anything can throw, so after a failure dOV_RunUnit sees a null cacheBase and
	// returns.
	state.codeReserve.reset();
	clearCachePointers(state);
	std::unique_ptr<RecompiledCodeReserve> reserve(
		new RecompiledCodeReserve(FormatText(L"Micro VU%u Recompiler Cache", unit), 0));
	reserve->SetProfilerName(FormatText(L"dOV%urec", unit));
	reserve->Reserve(size_t(state.cacheSizeMb) * MB, reinterpret_cast<void*>(CachePreferredBase[unit]));
	reserve->ThrowIfNotMapped();
	state.cacheBase = static_cast<uint8_t*>(reserve->GetPtr());
	state.codeReserve = std::move(reserve);
}

void dOV_RestartUnit(ZavedErState& state, bool resetReserve)
{
	if (resetReserve && state.codeReserve)
		state.codeReserve->Reset();
	// The comparator pointer doubles as the mark that the routines exist; preparing and releasing
	// set it to null.
	if (!state.stateComparator)
		dOV_GenerateDispatchers(state);

	state.lastPipelineState = MicroPipelineState{};
	state.needsSearch = 1;
	state.matchesMemory = -1;
	state.programCount = 0;
	state.restartPending = 0;
	state.codeWritePtr = state.codeStart = state.cacheBase;
	// The end lies 3 MB before the reserve's end: 64 MB leaves 61 for code, the minimum of 4
	// leaves 1. The lower clamp on the size keeps this subtraction positive.
	state.codeEnd = state.cacheBase ? state.cacheBase + size_t(state.cacheSizeMb - 3) * MB : nullptr;

	deleteAllPrograms(state, true);
	// Lists are made just for pairs inside the unit's micro memory, 512 on VU0 and 2048 on VU1;
	// those kept from an earlier restart are reused.
	for (uint32_t pair = 0; pair < state.progWords / 2; ++pair)
		if (!state.programLists[pair])
			state.programLists[pair] = new MicroProgramList();
}

void dOV_ReleaseUnit(ZavedErState& state)
{
	deleteAllPrograms(state, false);
	state.codeReserve.reset();
	clearCachePointers(state);
	state.dispatcherBuffer.reset();
	state.gate.reset();
	state.entryDispatcher = nullptr;
	state.exitDispatcher = state.xgkickResume = state.xgkickExit = state.xgkickResumeAddr = nullptr;
	state.stateComparator = nullptr;
	state.regAlloc.reset();
	state.programCount = 0;
	state.needsSearch = 1;
	state.matchesMemory = -1;
}

void dOV_InvalidateUnit(ZavedErState& state)
{
	// A search is already due, so repeated writes to micro memory cost no more than this test.
	if (state.needsSearch == 1)
		return;
	state.needsSearch = 1;
	state.lastPipelineState = MicroPipelineState{};
	for (uint32_t pair = 0; pair < state.progWords / 2; ++pair)
		state.quickTable[pair] = MicroQuickEntry{};
}

void dOV_SetCacheReserve(ZavedErState& state, uint32_t megabytes)
{
	const unsigned unit = state.unitIndex & 1;
	if (DevConsoleEnabled)
		DevConsole.WriteLn(unit ? "zavedER1: Changing cache size [%dmb]" : "zavedER0: Changing cache size [%dmb]", megabytes);
	// For example 200 becomes 64, 1 becomes 4 and 32 stays.
	state.cacheSizeMb = megabytes > ZavedErDefaultCacheMb ? ZavedErDefaultCacheMb
		: megabytes < ZavedErMinCacheMb                   ? ZavedErMinCacheMb
														  : megabytes;
	// Before preparation there is no cache to replace, so the call ends with the size stored.
	const bool prepared = state.dispatcherBuffer != nullptr;
	if (!prepared)
		return;
	try
	{
		dOV_MakeCodeCache(state);
	}
	catch (...)
	{
		// No cache: drop everything that pointed into the old one.
		dOV_RestartUnit(state, false);
		throw;
	}
	dOV_RestartUnit(state, false);
}

void dOV_RunUnit(ZavedErState& state, uint32_t startPc, uint32_t cycles)
{
	if (state.restartPending)
		dOV_RestartUnit(state, false);
	if (!state.entryDispatcher || !state.gate || !state.cacheBase)
		return;
	state.entryStart = startPc;
	state.entryCycles = cycles;
	// Blocks compiled during the run move the emitter's global write pointer; both ways out put
	// the caller's value back.
	uint8_t* const savedWritePtr = xWritePtr;
	// The generated code keeps the status flag as a MicroStatusWord; outside
	// a run VI[16] holds the console's value (savestates, the debugger and
	// the other providers read it).
	VuRegisterSlot& status = vuUnitRegs(state.unitIndex & 1).VI[REG_STATUS_FLAG];
	status.UL = dOV_StatusFromConsole(status.UL & 0xFFF);
	try
	{
		state.gate->Run(state.entryDispatcher);
	}
	catch (...)
	{
		// Left from inside a callback: the EE MXCSR back, and nothing the
		// broken-off compile left behind is trusted.
		xWritePtr = savedWritePtr;
		_mm_setcsr(FpuMxcsrSetting);
		state.restartPending = 1;
		status.UL = dOV_StatusToConsole(status.UL);
		throw;
	}
	xWritePtr = savedWritePtr;
	status.UL = dOV_StatusToConsole(status.UL);
}
