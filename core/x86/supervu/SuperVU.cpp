// SuperVU's providers, per-unit tables, code reserves and resets.

#include "x86/supervu/SuperVU.h"

#include "x86/supervu/SuperVuExecute.h"
#include "x86/supervu/SuperVuLookup.h"

#include "vu/MTVU.h"
#include "x86/RecompiledCodeReserve.h"

#include "Utilities/Console.h"
#include "Utilities/Exceptions.h"
#include "Utilities/FastFormatString.h"
#include "Utilities/StringHelpers.h"

#include <cstring>

// Keeps the state of two VU recompilers, indexed by unit 0 or 1: a code reserve with its write
// pointer, lookup tables by pc, the function lists and a pool of flag cells. Reserve obtains the
// code memory, and a reset then builds or empties the tables and rewinds both the write pointer
// and the flag pool. Execute enters the translated code at the unit's TPC with a cycle budget.
// When code space runs low, both units are reset together. Shutdown frees one unit, and the
// dispatchers go with the last one.
RecompiledCodeReserve* svuCodeReserve[2] = {};
uint8_t* svuCodeWritePtr[2] = {};
SuperVuFunction** svuFunctionByPc[2] = {};
SuperVuBlock** svuBlockByPc[2] = {};
SuperVuFunctionList* svuCachedByPc[2] = {};
SuperVuFunctionList svuLiveFunctions[2];
uint8_t* svuFlagSlotPool[2] = {};
uint8_t* svuFlagSlotNext[2] = {};
// One budget serves both units, so Execute sets it again right before it enters a program.
uint32_t svuVu0CycleBudget = 0;

SuperVuFunction::~SuperVuFunction()
{
	for (SuperVuSourceSpan& span : sourceSpans)
		delete[] span.snapshot;
}

// Copies the microcode bytes, so the snapshot keeps what was there even when VU memory changes
// later. Offset and length are stored in 16 bits and must stay below 65536. A length of 0 still
// allocates one byte but copies nothing.
void SuperVuFunction::AddSpan(const uint8_t* micro, uint32_t offset, uint32_t length)
{
	SuperVuSourceSpan span{(uint16_t)offset, (uint16_t)length, new uint8_t[length ? length : 1]};
	std::memcpy(span.snapshot, micro + offset, length);
	sourceSpans.push_back(span);
}

namespace
{
	void svuDestroyAll(SuperVuFunctionList& list)
	{
		for (SuperVuFunction* f : list)
			delete f;
		list.clear();
	}

	bool svuHasCodeMemory(unsigned unit)
	{
		return svuCodeReserve[unit] && svuCodeReserve[unit]->IsOk();
	}
} // namespace

void svuReserve(unsigned unit)
{
	if (svuCodeReserve[unit])
		return;
	const wxString name = FormatText(L"SuperVU%u Recompiler Cache", unit);
	auto* reserve = new RecompiledCodeReserve(name, 0);
	reserve->Reserve(SvuCodeReserveSize, (void*)SvuCodeReserveBase[unit], SvuCodeReserveBound);
	reserve->SetProfilerName(FormatText(L"sVU%urec", unit));
	// The global is set only after success. A failed reserve leaves it null, so Execute returns
	// early and a later call can try again.
	if (!reserve->IsOk())
	{
		delete reserve;
		throw Exception::VirtualMemoryMapConflict(name)
			.SetDiagnosticMessage(L"SuperVU failed to allocate virtual memory below 256MB.")
			.SetUserMessage(GetTranslatedString(
				L"Out of Memory (sorta): The SuperVU recompiler was unable to reserve the specific memory ranges required, "
				L"and will not be available for use.  This is not a critical error, since the sVU rec is obsolete, and you "
				L"should use zavedER instead anyway. :)"));
	}
	svuCodeReserve[unit] = reserve;
}

void svuResetLists(unsigned unit)
{
	if (DevConsoleEnabled)
		DevConsole.WriteLn("SuperVU%d: Resetting function and block lists.", (int)unit);
	const uint32_t slots = svuPcSlots(unit);
	if (!svuFunctionByPc[unit])
		svuFunctionByPc[unit] = new SuperVuFunction*[slots];
	if (!svuBlockByPc[unit])
		svuBlockByPc[unit] = new SuperVuBlock*[slots];
	if (!svuCachedByPc[unit])
		svuCachedByPc[unit] = new SuperVuFunctionList[slots];
	std::fill_n(svuFunctionByPc[unit], slots, nullptr);
	std::fill_n(svuBlockByPc[unit], slots, nullptr);
	// Functions are deleted through the cached lists and the live list, so a function may sit in
	// only one of them, or it would be deleted twice. The two pointer tables are just cleared.
	for (uint32_t i = 0; i < slots; ++i)
		svuDestroyAll(svuCachedByPc[unit][i]);
	svuDestroyAll(svuLiveFunctions[unit]);

	// Without code memory the tables are still valid and empty, but the flag pool and write
	// pointer stay as they were.
	if (!svuHasCodeMemory(unit))
		return;
	if (DevConsoleEnabled)
		DevConsole.WriteLn("SuperVU%u: Resetting recompiler cache.", unit);
	if (!svuFlagSlotPool[unit])
		svuFlagSlotPool[unit] = new uint8_t[SvuFlagSlotPoolSize];
	std::memset(svuFlagSlotPool[unit], 0, SvuFlagSlotPoolSize);
	svuFlagSlotNext[unit] = svuFlagSlotPool[unit];
	svuCodeReserve[unit]->Reset();
	svuCodeWritePtr[unit] = static_cast<uint8_t*>(svuCodeReserve[unit]->GetPtr());
}

void svuShutdown(unsigned unit)
{
	delete[] svuFunctionByPc[unit];
	svuFunctionByPc[unit] = nullptr;
	delete[] svuBlockByPc[unit];
	svuBlockByPc[unit] = nullptr;
	if (svuCachedByPc[unit])
	{
		// The lists hold raw pointers, so they must be emptied before the array is freed.
		for (uint32_t i = 0; i < svuPcSlots(unit); ++i)
			svuDestroyAll(svuCachedByPc[unit][i]);
		delete[] svuCachedByPc[unit];
		svuCachedByPc[unit] = nullptr;
	}
	svuDestroyAll(svuLiveFunctions[unit]);
	delete svuCodeReserve[unit];
	svuCodeReserve[unit] = nullptr;
	svuCodeWritePtr[unit] = nullptr;
	delete[] svuFlagSlotPool[unit];
	svuFlagSlotPool[unit] = svuFlagSlotNext[unit] = nullptr;
	// unit ^ 1 is the other unit: 0 gives 1 and 1 gives 0. The dispatchers are shared, so they
	// stay while that unit still has a function table or a reserve.
	if (!svuFunctionByPc[unit ^ 1] && !svuCodeReserve[unit ^ 1])
		svuFreeDispatchers();
}

// Hands out zeroed 4-byte cells in order, or null when the pool is missing or used up. Single
// cells are never given back; a reset rewinds the pool, after which old cells get new owners.
uint32_t* svuTakeFlagCell(unsigned unit)
{
	unit &= 1;
	uint8_t* const pool = svuFlagSlotPool[unit];
	uint8_t* const next = svuFlagSlotNext[unit];
	if (!pool || next < pool || next + sizeof(uint32_t) > pool + SvuFlagSlotPoolSize)
		return nullptr;
	svuFlagSlotNext[unit] = next + sizeof(uint32_t);
	auto* cell = reinterpret_cast<uint32_t*>(next);
	*cell = 0;
	return cell;
}

bool svuCacheHasRoom(unsigned unit)
{
	const RecompiledCodeReserve* reserve = svuCodeReserve[unit & 1];
	if (!reserve)
		return false;
	const uint8_t* base = static_cast<const uint8_t*>(reserve->GetPtr());
	// The whole reserve counts: it commits on demand, so the committed part
	// is only what code has touched so far.
	const uint64_t usable = (uint64_t)reserve->GetReserveSizeInPages() * 4096;
	const uint8_t* at = svuCodeWritePtr[unit & 1];
	// The test against the headroom comes before the subtraction, which would otherwise wrap
	// around. A reserve of 1000 pages gives 4096000 usable bytes, and the write offset must stay
	// below that less the headroom. A null write pointer counts as no room.
	return base && at >= base && usable > SvuCacheHeadroom && (uint64_t)(at - base) < usable - SvuCacheHeadroom;
}

// Returns true when it has reset, and then the functions of both units are gone, so a caller must
// drop pointers it held and look them up again.
bool svuEnsureCacheSpace(unsigned unit)
{
	if (svuCacheHasRoom(unit))
		return false;
	Console.WriteLn("SuperVU%u: Recompiler cache reset...", unit);
	svuResetLists(0);
	svuResetLists(1);
	return true;
}

// --------------------------------------------------------------------------------------
//  Providers
// --------------------------------------------------------------------------------------
const char* SuperVuRecompiler::GetShortName() const
{
	return unitIndex ? "sVU1" : "sVU0";
}

wxString SuperVuRecompiler::GetLongName() const
{
	return unitIndex ? L"SuperVU1 Recompiler" : L"SuperVU0 Recompiler";
}

void SuperVuRecompiler::Reserve()
{
	svuReserve(unitIndex);
	// Not reached when svuReserve throws, so the count is only set with a reserve in place.
	inUseCount.store(1);
}

void SuperVuRecompiler::Shutdown()
{
	// Unit 1 may be running on the MTVU thread, which must finish before its code and tables are
	// freed.
	if (unitIndex)
		mtvuThread.WaitForVu();
	svuShutdown(unitIndex);
	inUseCount.store(0);
}

void SuperVuRecompiler::Reset()
{
	if (unitIndex)
		mtvuThread.WaitForVu();
	svuResetLists(unitIndex);
}

void SuperVuRecompiler::Execute(uint32_t cycles)
{
	// Either unit runs within the budget, so no program keeps Execute from
	// returning. One entry runs until the program ends or the budget is
	// spent; an entry that found the cache to be reset runs once more.
	if (!IsRunning() || !svuCodeReserve[unitIndex])
		return;
	svuVu0CycleBudget = cycles;
	svuExecute(vuUnitRegs(unitIndex).VI[REG_TPC].UL, unitIndex);
	if (IsRunning() && svuCyclesRun < cycles)
	{
		const uint32_t spent = svuCyclesRun;
		// The second entry gets only what is left: with 1000 cycles and 300 spent, it may run 700.
		// The condition above keeps this from going below zero.
		svuVu0CycleBudget = cycles - spent;
		svuExecute(vuUnitRegs(unitIndex).VI[REG_TPC].UL, unitIndex);
	}
	vuEndVifWait(unitIndex);
}

void SuperVuRecompiler::Clear(uint32_t address, uint32_t size)
{
	svuInvalidateRange(address, size, unitIndex);
}

void SuperVuRecompiler::ResumeXGkick()
{
	if (unitIndex)
		Console.Warning("ResumeXGkick() Not implemented!");
}
