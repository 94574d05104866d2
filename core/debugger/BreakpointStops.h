#pragma once

// The EE's stops at breakpoints and memory checks, by one set of rules for
// the interpreter (tested before each instruction) and the recompiler
// (decided while compiling, tested in compiled code).

#include <cstdint>

// A load or store of the EE: its size in bits and direction.
struct EeMemAccess
{
	uint32_t size; // 8, 16, 32, 64 or 128; 0: not an access
	bool store;
};
EeMemAccess EeMemAccessOf(uint32_t word);

// The word at a mapped, aligned address without touching guest state; false when none.
bool DebugReadCodeWord(uint32_t address, uint32_t& word);

// 1: an enabled breakpoint at the address; 2: one in the delay slot of the
// branch at the address; 0: neither.
int DebugBreakpointNeeded(uint32_t address);
// 0 without an active memory check; else 1 when the instruction at pc is a
// load or store, 2 when its delay slot is, 0 when neither.
int DebugMemcheckNeeded(uint32_t pc);

// The test at an instruction with a breakpoint (or a branch with one in its
// delay slot): stops unless the skip record holds at the pc or no
// breakpoint there stops by its own condition.
void DebugBreakpointHit(uint32_t pc);
// An access of size bytes at a folded address that hit a check: logs,
// counts the hit of the check [start, end) and stops as the check's result
// says; nothing again for the access a resume from a stop at the pc reruns.
void DebugMemcheckLog(uint32_t address, bool store, uint32_t pc);
void DebugMemcheckHit(uint32_t start, uint32_t end, uint32_t pc);
void DebugMemcheckBreak(uint32_t pc);

// The interpreter's test before the instruction at the pc. A branch's test
// covers its delay slot too, so the slot that a branch not taken leaves to
// run as a step of its own is not tested again (one stop per execution).
void DebugCheckBeforeInstruction(uint32_t pc);
// After the interpreter's step at branchPc: true when that step was a branch
// not taken whose delay slot runs next as a step of its own.
bool DebugSlotLeftToRun(uint32_t branchPc);

// Sets breakpointTriggered, asks the core thread to pause itself and leaves
// the execution loop (throws Exception::ExitCpuExecute).
[[noreturn]] void DebugStopVm();
