#pragma once

// The EE interpreter: one instruction at a time through the opcode records,
// costs counted in eighths of a cycle, delay slots run by the branches, and
// the event test entered after them.

#include "ee/R5900.h"
#include "ee/R5900OpcodeTables.h"
#include "memory/vtlb.h"
#include "settings/Config.h"

#include <cstdint>
#include <cstring>

// Instruction costs not yet added to cpuRegs.cycle, in eighths of a cycle.
extern uint32_t interpCycleEighths;

// Set by the CPU reset from the fast-boot setting; the boot hook at
// 0x00082000 clears it.
extern uint8_t eeBootHookPending;
// Set the first time execution reaches ElfEntry after a reset.
extern uint8_t eeGameStarted;

// Where the BIOS hands over to its menu program, and where the boot hook
// looks for the menu program's name.
constexpr uint32_t EeBootHookAddress = 0x00082000;
constexpr uint32_t EeBootHookSearchEnd = 0x000A2000;
// Guest physical address the boot hook writes the boot name to.
constexpr uint32_t EeBootNameAddress = 0x01100000;

// Fetch, decode, count and run one instruction. A fetch that misses the TLB
// runs nothing: pc is then at the exception vector. Inline, as every loop
// that runs guest code calls it once per instruction.
inline void eeExecOne();

// The fetch through vtlbRead32 (handler pages, misses, the data-cache model)
// and the address error of a misaligned pc; then as eeRunFetched.
void eeExecOneFullPath();

// Decodes, counts and runs the instruction in cpuRegs.code.
inline void eeRunFetched()
{
	const uint32_t code = cpuRegs.code;
	const R5900DecodeStep& step = r5900DecodeSteps[code >> 26];
	if (__builtin_expect(step.exec != nullptr, 1))
	{
		const R5900ExecEntry& entry = step.exec[r5900DecodeKey(step, code)];
		interpCycleEighths += entry.cycles;
		entry.interpret();
		return;
	}
	// Before the flat decode is built (static initialisation).
	const R5900OpcodeRecord& record = r5900OpcodeWalk(code);
	interpCycleEighths += record.cycles;
	record.interpret();
}

inline void eeExecOne()
{
	// A word-aligned pc on a direct page is read straight through the virtual
	// map (one add, one sign test), unless the data-cache model serves reads.
	const uint32_t fetchPc = cpuRegs.pc;
	const uint32_t host = fetchPc + uint32_t(vtlbRecord.vtlbVirtualMap[fetchPc >> VtlbPageBits]);
	if (__builtin_expect((fetchPc & 3) == 0 && int32_t(host) >= 0 && !EmuConfig.Cpu.Recompiler.EnableEECache, 1))
	{
		cpuRegs.pc = fetchPc + 4;
		std::memcpy(&cpuRegs.code, reinterpret_cast<const void*>(uintptr_t(host)), 4);
		eeRunFetched();
	}
	else
		eeExecOneFullPath();
}

// Runs a taken branch's delay slot, goes to `target` (unless the delay slot
// raised an exception), folds the cycle accumulator and runs the event test
// (unless `eventTest` is false). A taken branch in the delay slot takes over:
// its own slot runs and its target wins, as if nested, without host recursion.
void eeDoBranch(uint32_t target, bool eventTest = true);

// Adds the whole cycles of the accumulator to cpuRegs.cycle, keeping the rest.
void eeFoldCycles();

// The operations of eeInterpreterCpu. Execute runs the EE in slices of
// bounded work with the exit test after each, and returns early once the
// booted program's entry point is reached (the entry hook has run then).
void eeExecInterp();
// Ends the running slice after the current instruction, so the exit test
// comes next: for a host whose stop condition an instruction may have met.
void eeInterpEndSlice();
void eeExitIfRequestedInterp();

// Boot hooks called by Execute (and by recompiled code) at fixed addresses.
void eeBootHook();
void eeElfEntryHook();
