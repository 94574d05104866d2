#pragma once

// The debugger's one store of EE execution breakpoints and memory checks.
// The debugger windows change it on the GUI thread; the EE recompiler reads
// it while compiling blocks and from compiled code, the interpreter before
// each instruction while anything in it is active. Every change pauses a
// running core thread first, discards all compiled code and resumes it, so
// neither the compiler nor compiled code ever sees an array mid-change.

#include "debugger/Expression.h"

#include <cstdint>
#include <functional>
#include <vector>

class DebugInterface;

// Set when a breakpoint or a memory check stopped the VM, just before the
// core thread pauses itself; the debugger frame reads and clears it.
extern bool breakpointTriggered;

struct BreakpointCondition
{
	DebugInterface* debug = nullptr;
	PostfixExpression expression;
	char expressionString[128] = {};

	// True when the expression evaluates and its value is not 0; a failed
	// evaluation never stops.
	bool Evaluate() const;
};

struct ExecBreakpoint
{
	uint32_t address = 0; // as given, not folded
	bool enabled = false;
	bool temporary = false;
	bool hasCondition = false;
	BreakpointCondition condition;
};

enum MemCheckCondition : uint32_t
{
	MEMCHECK_READ = 1,
	MEMCHECK_WRITE = 2,
	MEMCHECK_WRITE_ONCHANGE = 4, // stored and shown, not tested
	MEMCHECK_READWRITE = 3,
};

enum MemCheckResult : uint32_t
{
	MEMCHECK_IGNORE = 0,
	MEMCHECK_LOG = 1,
	MEMCHECK_BREAK = 2,
	MEMCHECK_BOTH = 3,
};

struct MemoryCheck
{
	uint32_t start = 0;
	uint32_t end = 0; // exclusive
	uint32_t cond = 0;
	uint32_t result = 0;
	uint32_t hits = 0;
};

class BreakpointList
{
public:
	// Folds kseg0/kseg1/uncached mirrors and the BIOS mirror onto one address
	// for comparisons; 0xFFFF8000 and above stay.
	static uint32_t NormalizeAddress(uint32_t address);

	static int FindBreakpoint(uint32_t address, bool matchTemporary = false, bool temporary = false);
	static int FindMemCheck(uint32_t start, uint32_t end);
	static bool IsAddressBreakpoint(uint32_t address, bool* enabled = nullptr);
	static bool IsBreakpointEnabled(uint32_t address);
	// Valid only until the next change.
	static const BreakpointCondition* GetBreakpointCondition(uint32_t address);
	// Whether an enabled breakpoint at the address stops now: a temporary one
	// or one without a condition always, one with a condition when it holds.
	static bool StopsAt(uint32_t address);
	static std::vector<ExecBreakpoint> GetBreakpoints();
	static std::vector<MemoryCheck> GetMemChecks();
	// The recorded address while the EE cycle counter still stands at its stamp, else 0.
	static uint32_t GetSkipFirstAddress();
	// Whether the skip record holds for the EE at this pc now (also at an
	// address that folds to 0).
	static bool IsSkipFirstAt(uint32_t pc);

	static void AddBreakpoint(uint32_t address, bool temporary = false);
	static void RemoveBreakpoint(uint32_t address);
	static void SetBreakpointEnabled(uint32_t address, bool enabled);
	static void SetBreakpointCondition(uint32_t address, const BreakpointCondition& condition);
	static void ClearTemporaryBreakpoints();
	static void AddMemCheck(uint32_t start, uint32_t end, uint32_t cond, uint32_t result);
	static void ChangeMemCheck(uint32_t start, uint32_t end, uint32_t cond, uint32_t result);
	static void RemoveMemCheck(uint32_t start, uint32_t end);
	// Lets the breakpoint at the address pass once after the debugger resumes.
	static void SkipNextHitAt(uint32_t address);
	// One more hit of the check for [start, end), counted on the core thread
	// as the access happens (no notification: the list shows it after the stop).
	static void CountMemCheckHit(uint32_t start, uint32_t end);

	// An enabled breakpoint or a memory check with a result: the
	// interpreter checks each instruction only while this holds.
	static bool HasActiveEntries() { return s_active; }

	// Pauses a running core thread, discards all compiled code, resumes it,
	// then refreshes the debugger window through the installed hook.
	static void NotifyChanged();
	// True on the thread that pauses the core thread only to flush its
	// caches, while it does: no stop in the debugger, so no break notice.
	static bool PausingToFlush();
	// The GUI's refresh of its debugger window; empty: none.
	static void SetChangedHook(std::function<void()> hook);

private:
	// Runs a change with the core thread paused around it, then NotifyChanged's flush.
	template <typename Change>
	static void Modify(Change change);
	static void UpdateActive();

	static bool s_active;
};
