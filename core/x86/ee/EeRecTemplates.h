#pragma once

// The EE recompiler's translation templates and constant propagation. An
// integer translator hands its code generators to a template, which picks one
// by what is known at translation time and keeps the register caches
// consistent with the register file:
// - recCompileRegOp: rd = rs op rt (fold, rs known, rt known, general);
// - recCompileImmOp: rt = rs op immediate (fold, run time);
// - recCompileShiftImmOp: rd = rt shifted by sa (fold, run time).
// A fold computes the destination's constant and emits nothing; the value
// reaches the register file only when something needs it there. The other
// generators work on the register file in memory with EAX, ECX and EDX as
// scratch registers; they read the instruction fields from cpuRegs.code.

#include "ee/R5900.h"
#include "x86/RegisterAllocator.h"

#include <cstdint>

// ---- operand flags of recCompileRegOp and recMmiOp ----
const uint32_t RECOP_READS_LO = 0x001;
const uint32_t RECOP_READS_HI = 0x002;
const uint32_t RECOP_WRITES_LO = 0x004;
const uint32_t RECOP_WRITES_HI = 0x008;
const uint32_t RECOP_WRITES_RD = 0x010;
const uint32_t RECOP_READS_RD = 0x020; // the old value of rd is needed
const uint32_t RECOP_READS_RS = 0x040;
const uint32_t RECOP_READS_RT = 0x080;
const uint32_t RECOP_READS_RD_LOW = 0x100; // with RECOP_READS_RD: only the low 64 bits (recMmiOp)

// The allocator's GPR numbers of HI and LO.
const int REC_GPR_HI = 32;
const int REC_GPR_LO = 33;

// A fold computes the destination's constant from the known sources; an
// emitting generator gets the info word (0 on these x86 paths).
typedef void (*RecFoldCode)();
typedef void (*RecEmitCode)(uint32_t info);

void recCompileRegOp(RecFoldCode constCode, RecEmitCode rsConstCode, RecEmitCode rtConstCode,
	RecEmitCode generalCode, uint32_t flags);
void recCompileImmOp(RecFoldCode constCode, RecEmitCode generalCode);
void recCompileShiftImmOp(RecFoldCode constCode, RecEmitCode generalCode);

// ---- constant state of the general registers ----
inline bool recIsConst(int gpr)
{
	return gpr >= 0 && gpr < 32 && (eeConstKnownMask >> gpr & 1);
}
// The low 64 bits of a known register's constant (a fold writes it).
inline uint64_t& recConst(int gpr)
{
	return eeConstValues[gpr].UD[0];
}
inline uint32_t recConstLo(int gpr)
{
	return eeConstValues[gpr].UL[0];
}
inline uint32_t recConstHi(int gpr)
{
	return eeConstValues[gpr].UL[1];
}
// The low and high words of a general register's slot (its low 64 bits).
inline xMem32 recGprLo(int gpr)
{
	return xMem32::FromPointer(&cpuRegs.GPR[gpr].UL[0]);
}
inline xMem32 recGprHi(int gpr)
{
	return xMem32::FromPointer(&cpuRegs.GPR[gpr].UL[1]);
}

// Clears the known bit of a register below 32 (register 0 stays known).
void recClearConstBit(int gpr);

// Afterwards the register file holds the register's current value: a known
// constant is stored, cached copies are written back and kept clean.
void recFlushGprToMemory(int gpr);
// The register's constant and cached copies go; with flush they are written
// back first.
void recDeleteGpr(int gpr, bool flush);
// An XMM register for the GPR, or -1 when none is free and this is the
// register's last use.
int recAllocGprXmmChecked(int gpr, int mode);

// ---- usage predicates on the current instruction's record ----
bool recUsageGprLiveLow(int gpr);
bool recUsageGprLive(int gpr);
bool recUsageFloatLive(int fpreg);
bool recUsageFloatLastUse(int fpreg);
// The raw usage bytes (a general register or HI/LO; an FPU register, 32 the accumulator).
uint8_t recUsageGpr(int gpr);
uint8_t recUsageFloat(int fpreg);

// ---- the info word of the XMM drivers (recMmiOp, recFpuOp) ----
// The fields both share; the drivers' own headers name the rest.
struct RecXmmOpInfo
{
	static const uint32_t InXmm = 0x002;  // always set by the drivers
	static const uint32_t SDirty = 0x010; // rs / fs's XMM register is dirty
	static const uint32_t TDirty = 0x020; // rt / ft's XMM register is dirty

	uint32_t Word;

	int Field(int shift) const { return int((Word >> shift) & 15); }
	bool Has(uint32_t bit) const { return (Word & bit) != 0; }
};

// Turns an XMM register over to another guest register (the driver reuses
// a source register for the destination): in use, needed, with the mode.
void recXmmReassign(int xmmreg, int type, int reg, int mode);
