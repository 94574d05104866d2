#pragma once

// What the breakpoint dialog edits, without the dialog: an execution
// breakpoint or a memory check as values, read from the field texts
// through the CPU's expressions and added to the breakpoint store.

#include "debugger/Breakpoints.h"
#include "debugger/Expression.h"

#include <cstdint>
#include <string>

class DebugInterface;

// The dialog's text fields, as 8-bit text.
struct BreakpointFieldTexts
{
	std::string address;
	std::string size;
	std::string condition;
};

// Which field failed to parse.
enum class BreakpointField
{
	None,
	Address,
	Size,
	Condition,
};

struct BreakpointValues
{
	// No address yet: the address field stays as it is.
	static constexpr uint32_t NoAddress = 0xFFFFFFFF;

	bool isMemCheck = true;
	bool accessRead = true;
	bool accessWrite = true;
	bool isEnabled = true;
	bool logAccess = true;
	bool accessOnChange = false;
	uint32_t startAddress = NoAddress;
	uint32_t rangeSize = 1;
	char conditionString[128] = {};
	PostfixExpression compiledCondition;

	void LoadBreakpoint(const ExecBreakpoint& breakpoint);
	void LoadMemCheck(const MemoryCheck& check);
	void PrepareNewBreakpoint(uint32_t address);

	// Evaluates address (and size for a memory check) and compiles the
	// condition (for memory checks too); on failure names the field and
	// leaves the values parsed so far.
	BreakpointField ParseInput(DebugInterface& cpu, const BreakpointFieldTexts& texts);
	// Adds the entry to the breakpoint store.
	void Apply(DebugInterface& cpu) const;
};
