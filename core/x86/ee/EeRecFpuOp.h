#pragma once

// The operand driver of the EE's FPU translations: it places fs (bits 11-15),
// ft (bits 16-20), fd (bits 6-10) and the accumulator in XMM registers as the
// operand flags ask, describes them in an FpuOpInfo word, calls the emitter
// with it and clears the needed marks.

#include "x86/ee/EeRecTemplates.h"

// ---- operand flags ----
const uint32_t FPUOP_WRITES_FD = 0x010;
const uint32_t FPUOP_READS_FD = 0x020;
const uint32_t FPUOP_READS_FS = 0x040;
const uint32_t FPUOP_READS_FT = 0x080;
const uint32_t FPUOP_READS_ACC = 0x200;
const uint32_t FPUOP_WRITES_ACC = 0x400;

// The accumulator's number in the usage predicates (recUsageFloat).
const int REC_FPU_ACC = 32;

struct FpuOpInfo : RecXmmOpInfo
{
	static const uint32_t FsInXmm = 0x004;
	static const uint32_t FtInXmm = 0x008;
	static const uint32_t AccInXmm = 0x040;

	int fsReg() const { return Field(8); }   // valid with FsInXmm
	int ftReg() const { return Field(12); }  // valid with FtInXmm
	int fdReg() const { return Field(16); }  // valid with FPUOP_WRITES_FD
	int accReg() const { return Field(20); } // valid with AccInXmm
};

typedef void (*FpuOpEmitter)(FpuOpInfo info);

// The destination (fd, or the accumulator with FPUOP_WRITES_ACC) gets a
// register of its own, or one of a source that is not read again.
void recFpuOp(FpuOpEmitter emitter, uint32_t flags);
