#pragma once

// The IOP recompiler's compile state, register cache and constant
// propagation, block compiler and instruction translations. Translation
// functions take no argument: they read the instruction word from
// iopRegs.code, the translation pc (already past the instruction) from
// iopRecPc, and emit at xWritePtr.

#include "x86/iop/IopRecompiler.h"

#include "Utilities/FastCall.h"
#include "x86/GeneratedCodeGate.h"

#include <array>
#include <wx/string.h>

// ---- compile state of the block being translated ----
extern uint32_t iopRecPc;
extern uint32_t iopRecBlockStart;
extern uint32_t iopRecBlockEnd;
extern uint32_t iopRecBranchTarget; // 0xFFFFFFFF: none known
extern bool iopRecIdleLoop;
// 0 no exit emitted yet, 1 a branch or jump emitted the exit, 3 the block
// end linked to the following block.
extern int iopRecBranchState;
extern uint32_t iopRecBlockCycles;
extern uint32_t iopRecCyclePenalty;
extern uint32_t* iopRecCurSlot;
extern RecBlockEntry* iopRecCurBlock;
extern RecRegUsage* iopRecCurUsage;
extern bool iopRecInDelaySlot; // a delay slot is being translated

// ---- constant propagation ----
extern uint32_t iopRecKnownMask;
extern uint32_t iopRecWrittenMask;
extern uint32_t iopRecConstValues[32];

inline bool iopRecIsConst(unsigned r) { return (iopRecKnownMask >> r) & 1; }
inline uint32_t iopRecConst(unsigned r) { return iopRecConstValues[r]; }
void iopRecResetConsts();
void iopRecSetConst(unsigned r, uint32_t value);
void iopRecClearConst(unsigned r);
void iopRecFlushConst(unsigned r);
void iopRecFlushConsts();
void iopRecDeleteReg(unsigned r, bool flush);
const uint32_t IopRecFlushAll = 1;
void iopRecFlushCall(uint32_t flags);
void iopRecFlushAllUnused();
void iopRecMoveGprToEsi(unsigned r);
void iopRecSaveBranchState();
void iopRecLoadBranchState();
void iopRecAnalyze(RecRegUsage& before, RecRegUsage& after);

// The four variants of an instruction's translation.
struct IopRecVariants
{
	void (*constant)();
	void (*rsConst)();
	void (*rtConst)();
	void (*general)();
};
void iopRecConst0(const IopRecVariants& v);            // rd := rs op rt
void iopRecConst1(const IopRecVariants& v);            // rt := rs op imm
void iopRecConst2(const IopRecVariants& v);            // rd := rt shifted by sa
void iopRecConst3(const IopRecVariants& v, bool hiLo); // two sources, no rd

// ---- block compiler ----
// Called by the compile stub with the start pc in ECX.
void KV_FASTCALL iopRecCompileBlock(uint32_t startpc);
void iopRecCompileNext();
void iopRecSetBranchImm(uint32_t target);
void iopRecSetBranchReg(uint32_t reg);
// The part of iopRecSetBranchReg after the target is in the pc.
void iopRecBranchRegExit();
void iopRecBranchTest(uint32_t newpc);
// Writes "psxdump%.8X.txt" into iopRecDumpFolder (the application's log
// folder, created when missing).
void iopRecDumpBlock(uint32_t startpc);
extern wxString iopRecDumpFolder;
// Loads the register jump target into ESI, gives `link` (0: none) the return
// address, translates the delay slot and stores the target into the pc.
void iopRecJumpThroughEsi(unsigned reg, unsigned link);
// The index of the block whose range holds physical address p, or -1.
int32_t iopRecBlockFindContaining(uint32_t phys);

// ---- translations ----
typedef void (*IopRecOp)();
extern const std::array<IopRecOp, 64> iopRecPrimaryTable;

// The x86 mnemonic for memory slots of the register file.
inline xMem32 iopRecGpr(unsigned r) { return xMem32::FromPointer(&iopRegs.gpr[r]); }
inline xMem32 iopRecWord(const void* p) { return xMem32::FromPointer(p); }

// Runtime routines that translated code calls (first argument ECX, second
// EDX, result EAX); each carries host exceptions out of generated code.
uint32_t KV_FASTCALL iopRecMemRead8(uint32_t addr);
uint32_t KV_FASTCALL iopRecMemRead16(uint32_t addr);
uint32_t KV_FASTCALL iopRecMemRead32(uint32_t addr);
void KV_FASTCALL iopRecMemWrite8(uint32_t addr, uint32_t value);
void KV_FASTCALL iopRecMemWrite16(uint32_t addr, uint32_t value);
void KV_FASTCALL iopRecMemWrite32(uint32_t addr, uint32_t value);
void KV_FASTCALL iopRecException(uint32_t code, uint32_t inDelaySlot);
void KV_FASTCALL iopRecCheckInterrupts();
void KV_FASTCALL iopRecEventTest();
int32_t KV_FASTCALL iopRecImportExec(const char* libName, uint32_t index);
