#pragma once

// The EE recompiler's code-generation services shared by its translators:
// the register flush before an emitted call, calls into interpreter
// routines, moves between guest registers and host registers or memory, the
// spills of unused cached registers, the COP0 performance-counter update and
// the debugger hooks.

#include "x86emitter/x86emitter.h"

#include "Utilities/FastCall.h"

#include <cstdint>

// Flags: 0x001 write pending constants, 0x002 write back dirty XMM registers
// (kept), 0x004 write back and free every XMM register, 0x008 / 0x010 the
// same for MMX, 0x200 store the translation pc, 0x800 store the opcode word.
// Other bits have no effect.
const uint32_t FLUSH_CONSTANT_REGS = 0x001;
const uint32_t FLUSH_FLUSH_XMM = 0x002;
const uint32_t FLUSH_FREE_XMM = 0x004;
const uint32_t FLUSH_FLUSH_MMX = 0x008;
const uint32_t FLUSH_FREE_MMX = 0x010;
const uint32_t FLUSH_PC = 0x200;
const uint32_t FLUSH_CODE = 0x800;
const uint32_t FLUSH_EVERYTHING = 0xFFF;
const uint32_t FLUSH_ALL_BUT_PC = 0x1FF;

// Frees EAX, ECX and EDX (writing them back), applies the flags (pc, opcode
// word, XMM, MMX, constants; the pc and word once per instruction), and ends
// the MMX state (EMMS, or FEMMS with 3DNow!) when MMX registers were used.
void recFlushBeforeCall(uint32_t flags);

// Before a call of an interpreter routine, which may write any guest
// register: everything flushed, and no register but r0 known any more.
void recFlushForInterpreter();

// Frees EAX, ECX and EDX (a cached value is written back first): the scratch
// registers of a translation.
void recFreeScratchRegs();

// The low 32 bits of a guest register into a host register.
void recLoadGprToX86(const xReg32& reg, int gpr);
// The low 32 bits of a guest register into memory.
void recStoreGprToMem(const xMem& mem, int gpr);
// EAX, sign-extended, as the guest register's 64-bit value (or only its upper word).
void recStoreSignExtended(int gpr, bool upperOnly);
// Before code that writes a guest register's low 64 bits in the register file:
// its known-constant bit goes, an XMM copy is written back when dirty (so its
// upper half survives) and freed, an MMX copy is dropped unwritten.
void recReleaseGprForStore(int gpr);

// Writes back and frees the first dirty cached GPR (HI, LO) that the rest of
// the block does not write, keeping its host register reserved; false when none.
bool recSpillUnusedMmx();
bool recSpillUnusedXmm();

// Runs an interpreter routine behind the generated-code gate's guard: an
// exception it throws leaves generated code through the gate (ECX: routine).
void KV_FASTCALL recRunInterpreterGuarded(void (*routine)());

// recFlushForInterpreter, then the guarded call of the interpreter routine.
void recCallInterp(void (*routine)());
// The same with the event test made due at once; the block ends with an event test.
void recCallInterpAndTestEvents(void (*routine)());

// A routine that may enter a guest exception, run in a delay slot as the
// interpreter runs it there: the pc past the slot and, unless the branch is
// not taken on this path, the delay-slot flag set, so that the exception
// names the branch in EPC with Cause.BD set. When the pc changed the block
// leaves for the vector through `exitStub` with its cycles charged, before
// the branch's own exit; else the branch goes on.
void recCallInterpInDelaySlot(void (*routine)(), const uint8_t* exitStub);

// SYSCALL and BREAK: the interpreter's routine; when it took the exception
// (the pc changed) the block ends there with its cycles charged, through the
// dispatcher (SYSCALL) or the event stub (BREAK); else the block goes on. In
// a delay slot through recCallInterpInDelaySlot.
void recSYSCALL();
void recBREAK();

// SkipMPEGHack: when the gamefix is on and the block at startpc is the
// library's three-instruction end-of-stream test (LW rt, 0x40(a0); JR ra;
// LW v0, 0(rt)), it is replaced by code that returns 1 and true is returned;
// else nothing is emitted and false is returned.
bool recSkipMpegPattern(uint32_t startpc);

// The COP0 performance counters brought up to the current cycle.
void KV_FASTCALL cop0UpdatePerfCounters();
// Warns about the counters' event modes that are not emulated.
void KV_FASTCALL cop0CheckPerfModes();

// Debugger hooks, decided from the breakpoint store while a block is
// compiled (a change of the store discards every block).
// 1: a breakpoint at the address; 2: one in its delay slot; 0: none.
int recBreakpointNeeded(uint32_t address);
// 1: the instruction at pc is a checked access; 2: its delay slot is; 0: neither.
int recMemcheckNeeded(uint32_t pc);
// The memory checks of the access at eeRecPc (or in its delay slot).
void recEmitMemcheck();
// The test of an access (its word, size in bits, direction) against each
// active check that watches its kind: the folded address range compared
// signed with the folded check range; a hit logs and/or stops.
void recEmitMemcheckTest(uint32_t word, uint32_t size, bool store);
// The breakpoint test before the instruction at eeRecPc: everything
// flushed, the pc stored, then the guarded call of recBreakpointHit.
void recEmitBreakpointTest();

// Run time, from compiled code.
uint32_t KV_FASTCALL recNormalizeAddress(uint32_t address);
// ECX: the folded address; DL: 1 for a store.
void KV_FASTCALL recMemcheckLog(uint32_t address, uint32_t store);
// ECX, EDX: the check's stored start and end; counted at the stored pc.
void KV_FASTCALL recMemcheckHit(uint32_t start, uint32_t end);
// Stop unless the skip record holds at the pc (both leave by
// Exception::ExitCpuExecute after the core thread's PauseSelf).
void recMemcheckBreak();
// Stop unless the skip record holds at the pc or the condition says no.
void recBreakpointHit();
void recPreBlockCheck(uint32_t pc);
