/*
 * Converts between store entries, editable values and field texts. The Load methods and
 * PrepareNewBreakpoint fill the values, ParseInput updates them from the texts, and Apply adds the
 * result to the store. Loading copies the condition's text but not its compiled form, so
 * ParseInput has to succeed before Apply when there is a condition.
 */
#include "gui/debugger/BreakpointValues.h"

#include "gui/debugger/ExpressionInput.h"

#include "debugger/DebugInterface.h"

#include <cstring>

namespace
{
	// At most 127 characters, always terminated: what the store keeps.
	void CopyCondition(char (&target)[128], const char* text)
	{
		// Leaves room for the terminator, which the memset supplies: of a 200 character text the
		// first 127 are kept.
		const size_t length = strnlen(text, sizeof(target) - 1);
		std::memset(target, 0, sizeof(target));
		std::memcpy(target, text, length);
	}
} // namespace

void BreakpointValues::LoadBreakpoint(const ExecBreakpoint& breakpoint)
{
	isMemCheck = false;
	isEnabled = breakpoint.enabled;
	startAddress = breakpoint.address;
	rangeSize = 1;
	CopyCondition(conditionString, breakpoint.hasCondition ? breakpoint.condition.expressionString : "");
}

void BreakpointValues::LoadMemCheck(const MemoryCheck& check)
{
	isMemCheck = true;
	accessRead = (check.cond & MEMCHECK_READ) != 0;
	accessWrite = (check.cond & MEMCHECK_WRITE) != 0;
	accessOnChange = (check.cond & MEMCHECK_WRITE_ONCHANGE) != 0;
	// For a result above MEMCHECK_BOTH the enabled and log flags keep their previous values.
	if (check.result <= MEMCHECK_BOTH)
	{
		isEnabled = (check.result & MEMCHECK_BREAK) != 0;
		logAccess = (check.result & MEMCHECK_LOG) != 0;
	}
	startAddress = check.start;
	rangeSize = check.end - check.start;
}

void BreakpointValues::PrepareNewBreakpoint(uint32_t address)
{
	isMemCheck = false;
	isEnabled = true;
	startAddress = address;
	rangeSize = 1;
	CopyCondition(conditionString, "");
}

BreakpointField BreakpointValues::ParseInput(DebugInterface& cpu, const BreakpointFieldTexts& texts)
{
	uint64_t value;
	if (!ParseExpression(texts.address.c_str(), cpu, value))
		return BreakpointField::Address;
	// Keeps the low 32 bits of the 64-bit result, so 0x100000010 becomes 0x00000010.
	startAddress = static_cast<uint32_t>(value);

	if (isMemCheck)
	{
		if (!ParseExpression(texts.size.c_str(), cpu, value))
			return BreakpointField::Size;
		rangeSize = static_cast<uint32_t>(value);
	}

	CopyCondition(conditionString, texts.condition.c_str());
	// Cleared first, so that an empty condition does not keep the expression of an earlier
	// attempt. The shortened copy is what gets compiled, which keeps text and expression in step.
	compiledCondition.clear();
	if (conditionString[0] != '\0' && !cpu.CompileExpression(conditionString, compiledCondition))
		return BreakpointField::Condition;
	return BreakpointField::None;
}

void BreakpointValues::Apply(DebugInterface& cpu) const
{
	if (isMemCheck)
	{
		uint32_t cond = 0;
		if (accessRead)
			cond |= MEMCHECK_READ;
		if (accessWrite)
			cond |= MEMCHECK_WRITE;
		if (accessOnChange)
			cond |= MEMCHECK_WRITE_ONCHANGE;
		const uint32_t result = (isEnabled ? uint32_t(MEMCHECK_BREAK) : 0u) | (logAccess ? uint32_t(MEMCHECK_LOG) : 0u);
		// The store takes an exclusive end: address 0x1000 with size 0x10 gives 0x1010. The
		// condition is not passed on for a memory check.
		BreakpointList::AddMemCheck(startAddress, startAddress + rangeSize, cond, result);
		return;
	}

	// Added first as a lasting breakpoint (not temporary), because the condition and the disabled
	// state are then set on it by address.
	BreakpointList::AddBreakpoint(startAddress, false);
	if (conditionString[0] != '\0')
	{
		BreakpointCondition condition;
		condition.debug = &cpu;
		condition.expression = compiledCondition;
		std::memcpy(condition.expressionString, conditionString, sizeof(condition.expressionString));
		BreakpointList::SetBreakpointCondition(startAddress, condition);
	}
	if (!isEnabled)
		BreakpointList::SetBreakpointEnabled(startAddress, false);
}
