#include "debugger/BreakpointStops.h"

#include "debugger/Breakpoints.h"
#include "ee/R5900.h"
#include "ee/R5900OpcodeTables.h"
#include "memory/vtlb.h"
#include "system/SysCoreThread.h"

#include "Utilities/Console.h"
#include "Utilities/Exceptions.h"

namespace
{
	bool DelaySlotAt(uint32_t address)
	{
		uint32_t word = 0;
		return DebugReadCodeWord(address, word) && eeHasDelaySlot(word);
	}

	bool AnyActiveMemCheck()
	{
		for (const MemoryCheck& check : BreakpointList::GetMemChecks())
			if (check.result != 0)
				return true;
		return false;
	}
} // namespace

EeMemAccess EeMemAccessOf(uint32_t word)
{
	const EeOpAttributes& op = eeAttributesOf(word);
	return {op.accessBits, op.store};
}

bool DebugReadCodeWord(uint32_t address, uint32_t& word)
{
	if ((address & 3) != 0 || !vtlbIsMappedAddress(address))
		return false;
	word = vtlbRead32(address);
	return true;
}

int DebugBreakpointNeeded(uint32_t address)
{
	if (!BreakpointList::HasActiveEntries())
		return 0;
	if (BreakpointList::IsBreakpointEnabled(address))
		return 1;
	if (BreakpointList::IsBreakpointEnabled(address + 4) && DelaySlotAt(address))
		return 2;
	return 0;
}

int DebugMemcheckNeeded(uint32_t pc)
{
	if (!BreakpointList::HasActiveEntries() || !AnyActiveMemCheck())
		return 0;
	const uint32_t access = DelaySlotAt(pc) ? pc + 4 : pc;
	uint32_t word = 0;
	if (!DebugReadCodeWord(access, word) || EeMemAccessOf(word).size == 0)
		return 0;
	return access == pc ? 1 : 2;
}

void DebugStopVm()
{
	breakpointTriggered = true;
	GetCoreThread().PauseSelf();
	throw Exception::ExitCpuExecute();
}

void DebugBreakpointHit(uint32_t pc)
{
	if (BreakpointList::IsSkipFirstAt(pc))
		return;
	// The branch and its delay slot run as one step: each breakpoint is judged
	// by its own condition, and either one stops the step at the branch.
	if (BreakpointList::StopsAt(pc) || (DelaySlotAt(pc) && BreakpointList::StopsAt(pc + 4)))
		DebugStopVm();
}

void DebugMemcheckLog(uint32_t address, bool store, uint32_t pc)
{
	// Resuming from a stop at the access runs it again: it was logged then.
	if (memcheckLogEnabled && !BreakpointList::IsSkipFirstAt(pc))
		Console.WriteLn(store ? L"Hit store breakpoint @0x%x" : L"Hit load breakpoint @0x%x", address);
}

void DebugMemcheckHit(uint32_t start, uint32_t end, uint32_t pc)
{
	// Resuming from a stop at the access runs it again: it was counted then.
	if (!BreakpointList::IsSkipFirstAt(pc))
		BreakpointList::CountMemCheckHit(start, end);
}

void DebugMemcheckBreak(uint32_t pc)
{
	if (!BreakpointList::IsSkipFirstAt(pc))
		DebugStopVm();
}

bool DebugSlotLeftToRun(uint32_t branchPc)
{
	// A slot that ran inside the step left its own word in code.
	return cpuRegs.pc == branchPc + 4 && eeHasDelaySlot(cpuRegs.code);
}

void DebugCheckBeforeInstruction(uint32_t pc)
{
	if (DebugBreakpointNeeded(pc))
		DebugBreakpointHit(pc);
	const int memcheck = DebugMemcheckNeeded(pc);
	if (memcheck == 0)
		return;
	uint32_t word = 0;
	DebugReadCodeWord(memcheck == 1 ? pc : pc + 4, word);
	const EeMemAccess access = EeMemAccessOf(word);
	uint32_t address = cpuRegs.GPR[(word >> 21) & 0x1F].UL[0] + uint32_t(int32_t(int16_t(word & 0xFFFF)));
	if (access.size == 128)
		address &= 0xFFFFFFF0;
	// The recompiled test's rules: folded addresses, signed compares.
	const int32_t first = int32_t(BreakpointList::NormalizeAddress(address));
	const int32_t end = first + int32_t(access.size / 8);
	const uint32_t needed = access.store ? MEMCHECK_WRITE : MEMCHECK_READ;
	for (const MemoryCheck& check : BreakpointList::GetMemChecks())
	{
		if (check.result == 0 || (check.cond & needed) == 0)
			continue;
		if (first >= int32_t(BreakpointList::NormalizeAddress(check.end)) ||
			int32_t(BreakpointList::NormalizeAddress(check.start)) >= end)
			continue;
		if (check.result & MEMCHECK_LOG)
			DebugMemcheckLog(uint32_t(first), access.store, pc);
		DebugMemcheckHit(check.start, check.end, pc);
		if (check.result & MEMCHECK_BREAK)
			DebugMemcheckBreak(pc);
	}
}
