/*
 * Keeps the execution breakpoints and memory checks in two vectors and finds entries by folded
 * address, so mirrors of one address count as the same place. Edits to the entries share one path:
 * pause the core thread if it executes, change the vector, recompute the active flag, discard the
 * execution caches, resume and call the hook. Hit counting and the skip record stay outside that
 * path and need no flush. The skip record lets a resumed instruction past its own stop for as long
 * as the cycle counter has not moved.
 */
#include "debugger/Breakpoints.h"

#include "debugger/DebugInterface.h"
#include "ee/R5900.h"
#include "system/SysCoreThread.h"
#include "system/SysCpuProviderPack.h"

#include <cstring>
#include <utility>

bool breakpointTriggered = false;

namespace
{
	std::vector<ExecBreakpoint> breakpoints;
	std::vector<MemoryCheck> memChecks;
	std::function<void()> changedHook;

	// The breakpoint the debugger resumes from, let through once: the EE
	// (cpu 0) at the folded address while the cycle counter stands at the stamp.
	struct SkipFirstRecord
	{
		bool valid = false;
		uint32_t cpu = 0;
		uint64_t cycle = 0;
		uint32_t address = 0;
	};
	SkipFirstRecord skipFirst;

	// Using the record does not clear it: it lapses once the cycle counter differs from the stamp.
	bool SkipFirstStands()
	{
		return skipFirst.valid && skipFirst.cpu == 0 && (skipFirst.cycle >> 32) == 0 &&
			uint32_t(skipFirst.cycle) == cpuRegs.cycle;
	}

	// A thread still on its way to a pause counts as executing, so an edit made then goes through
	// Pause() too.
	bool CoreThreadExecuting()
	{
		const int mode = GetCoreThread().GetExecutionMode();
		return mode == SysExecutionStates::ExecMode_Opened || mode == SysExecutionStates::ExecMode_Suspending ||
			mode == SysExecutionStates::ExecMode_Pausing;
	}

	// Thread-local, so only the thread that asks for the pause sees it set.
	thread_local bool pausingToFlush = false;

	// The destructor clears the flag even when Pause() throws.
	struct FlushPauseScope
	{
		FlushPauseScope() { pausingToFlush = true; }
		~FlushPauseScope() { pausingToFlush = false; }
	};

	// True when it paused the core thread here.
	bool PauseCoreIfExecuting()
	{
		if (!CoreThreadExecuting())
			return false;
		const FlushPauseScope flushing;
		GetCoreThread().Pause();
		return true;
	}

	// Resumes only a thread that this edit paused, so one that was already stopped stays stopped.
	// The hook runs last, on the calling thread, when entries and caches are up to date.
	void FlushAndResume(bool pausedHere)
	{
		ClearAllExecutionCaches();
		if (pausedHere && !CoreThreadExecuting())
			GetCoreThread().Resume();
		if (changedHook)
			changedHook();
	}
} // namespace

bool BreakpointList::s_active = false;

bool BreakpointCondition::Evaluate() const
{
	if (!debug)
		return false;
	uint64_t value = 0;
	return debug->EvaluateExpression(expression, value) && value != 0;
}

uint32_t BreakpointList::NormalizeAddress(uint32_t address)
{
	if (address >= 0xFFFF8000)
		return address;
	// Has to come before the masks below: 0xBFC00100 becomes 0x1FC00100 here, while those steps
	// alone would give 0x0FC00100.
	if (address >= 0xBFC00000 && address <= 0xBFFFFFFF)
		address &= 0x1FFFFFFF;
	// 0x80100000 becomes 0x00100000 at once; 0xA0100000 becomes 0x20100000, which the next step
	// folds to 0x00100000 as well.
	address &= 0x7FFFFFFF;
	if ((address >> 28) == 2 || (address >> 28) == 3)
		address &= 0x0FFFFFFF;
	return address;
}

// Index of the first match, or -1. Without matchTemporary either kind matches; the index holds
// only until the vector changes.
int BreakpointList::FindBreakpoint(uint32_t address, bool matchTemporary, bool temporary)
{
	const uint32_t folded = NormalizeAddress(address);
	for (size_t i = 0; i < breakpoints.size(); ++i)
	{
		const ExecBreakpoint& bp = breakpoints[i];
		if (NormalizeAddress(bp.address) == folded && (!matchTemporary || bp.temporary == temporary))
			return int(i);
	}
	return -1;
}

int BreakpointList::FindMemCheck(uint32_t start, uint32_t end)
{
	const uint32_t foldedStart = NormalizeAddress(start), foldedEnd = NormalizeAddress(end);
	for (size_t i = 0; i < memChecks.size(); ++i)
		if (NormalizeAddress(memChecks[i].start) == foldedStart && NormalizeAddress(memChecks[i].end) == foldedEnd)
			return int(i);
	return -1;
}

bool BreakpointList::IsAddressBreakpoint(uint32_t address, bool* enabled)
{
	const int bp = FindBreakpoint(address);
	if (bp < 0)
		return false;
	if (enabled)
		*enabled = breakpoints[bp].enabled;
	return true;
}

bool BreakpointList::IsBreakpointEnabled(uint32_t address)
{
	bool enabled = false;
	return IsAddressBreakpoint(address, &enabled) && enabled;
}

const BreakpointCondition* BreakpointList::GetBreakpointCondition(uint32_t address)
{
	const int bp = FindBreakpoint(address, true, false);
	return bp >= 0 && breakpoints[bp].hasCondition ? &breakpoints[bp].condition : nullptr;
}

// Walks past the first match, since a temporary and a permanent entry can share the address and
// either one may stop.
bool BreakpointList::StopsAt(uint32_t address)
{
	const uint32_t folded = NormalizeAddress(address);
	for (const ExecBreakpoint& bp : breakpoints)
	{
		if (!bp.enabled || NormalizeAddress(bp.address) != folded)
			continue;
		if (bp.temporary || !bp.hasCondition || bp.condition.Evaluate())
			return true;
	}
	return false;
}

std::vector<ExecBreakpoint> BreakpointList::GetBreakpoints()
{
	return breakpoints;
}

std::vector<MemoryCheck> BreakpointList::GetMemChecks()
{
	return memChecks;
}

uint32_t BreakpointList::GetSkipFirstAddress()
{
	return SkipFirstStands() ? skipFirst.address : 0;
}

bool BreakpointList::IsSkipFirstAt(uint32_t pc)
{
	return SkipFirstStands() && skipFirst.address == NormalizeAddress(pc);
}

template <typename Change>
void BreakpointList::Modify(Change change)
{
	const bool pausedHere = PauseCoreIfExecuting();
	change();
	UpdateActive();
	FlushAndResume(pausedHere);
}

void BreakpointList::UpdateActive()
{
	bool active = false;
	for (const ExecBreakpoint& bp : breakpoints)
		active |= bp.enabled;
	for (const MemoryCheck& check : memChecks)
		active |= check.result != 0;
	s_active = active;
}

// The two kinds are looked up separately, so they can coexist at one address. Adding an entry that
// is already enabled changes nothing and keeps its condition; adding a disabled one enables it and
// drops its condition.
void BreakpointList::AddBreakpoint(uint32_t address, bool temporary)
{
	const int bp = FindBreakpoint(address, true, temporary);
	if (bp < 0)
	{
		Modify([&] {
			ExecBreakpoint added;
			added.address = address;
			added.enabled = true;
			added.temporary = temporary;
			breakpoints.push_back(added);
		});
	}
	else if (!breakpoints[bp].enabled)
	{
		Modify([&] {
			breakpoints[bp].enabled = true;
			breakpoints[bp].hasCondition = false;
		});
	}
}

void BreakpointList::RemoveBreakpoint(uint32_t address)
{
	if (FindBreakpoint(address) < 0)
		return;
	Modify([&] {
		// At most a temporary and a non-temporary entry share an address.
		for (int pass = 0; pass < 2; ++pass)
		{
			const int bp = FindBreakpoint(address);
			if (bp >= 0)
				breakpoints.erase(breakpoints.begin() + bp);
		}
	});
}

void BreakpointList::SetBreakpointEnabled(uint32_t address, bool enabled)
{
	const int bp = FindBreakpoint(address);
	if (bp >= 0)
		Modify([&] { breakpoints[bp].enabled = enabled; });
}

void BreakpointList::SetBreakpointCondition(uint32_t address, const BreakpointCondition& condition)
{
	// Only a permanent breakpoint takes a condition; with just a temporary one here the call does
	// nothing.
	const int bp = FindBreakpoint(address, true, false);
	if (bp < 0)
		return;
	Modify([&] {
		ExecBreakpoint& entry = breakpoints[bp];
		entry.hasCondition = true;
		entry.condition.debug = condition.debug;
		entry.condition.expression = condition.expression;
		std::memcpy(entry.condition.expressionString, condition.expressionString, sizeof(entry.condition.expressionString));
		entry.condition.expressionString[sizeof(entry.condition.expressionString) - 1] = 0;
	});
}

void BreakpointList::ClearTemporaryBreakpoints()
{
	// Runs backwards so that an erase shifts only entries already visited.
	for (int i = int(breakpoints.size()) - 1; i >= 0; --i)
		if (breakpoints[i].temporary)
			Modify([&] { breakpoints.erase(breakpoints.begin() + i); });
}

void BreakpointList::AddMemCheck(uint32_t start, uint32_t end, uint32_t cond, uint32_t result)
{
	Modify([&] {
		const int check = FindMemCheck(start, end);
		if (check >= 0)
		{
			// Adding to an existing range merges flags: a read check (1) plus a write check (2)
			// becomes 3, and the hit count is kept.
			memChecks[check].cond |= cond;
			memChecks[check].result |= result;
			return;
		}
		MemoryCheck added;
		added.start = start;
		added.end = end;
		added.cond = cond;
		added.result = result;
		memChecks.push_back(added);
	});
}

void BreakpointList::ChangeMemCheck(uint32_t start, uint32_t end, uint32_t cond, uint32_t result)
{
	const int check = FindMemCheck(start, end);
	if (check < 0)
		return;
	// Replaces the flags instead of merging them. A result of 0 leaves the check in the list but
	// inactive.
	Modify([&] {
		memChecks[check].cond = cond;
		memChecks[check].result = result;
	});
}

void BreakpointList::RemoveMemCheck(uint32_t start, uint32_t end)
{
	const int check = FindMemCheck(start, end);
	if (check >= 0)
		Modify([&] { memChecks.erase(memChecks.begin() + check); });
}

void BreakpointList::CountMemCheckHit(uint32_t start, uint32_t end)
{
	const int check = FindMemCheck(start, end);
	// Bypasses Modify, which would pause the core thread and flush its caches on each hit.
	if (check >= 0)
		memChecks[check].hits++;
}

void BreakpointList::SkipNextHitAt(uint32_t address)
{
	skipFirst.valid = true;
	skipFirst.cpu = 0;
	skipFirst.cycle = cpuRegs.cycle;
	skipFirst.address = NormalizeAddress(address);
}

void BreakpointList::NotifyChanged()
{
	// The argument is evaluated first, so the pause comes before the flush.
	FlushAndResume(PauseCoreIfExecuting());
}

bool BreakpointList::PausingToFlush()
{
	return pausingToFlush;
}

void BreakpointList::SetChangedHook(std::function<void()> hook)
{
	changedHook = std::move(hook);
}
