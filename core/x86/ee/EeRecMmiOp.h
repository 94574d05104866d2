#pragma once

// The operand driver of the EE's multimedia (MMI) translations: it places
// rs, rt, rd, LO and HI in XMM registers as the operand flags (RECOP_*,
// EeRecTemplates.h) ask and describes where they are in an MmiOpInfo word.
// The caller then emits its code and clears the needed marks
// (clearNeededXMMregs).

#include "x86/ee/EeRecTemplates.h"

struct MmiOpInfo : RecXmmOpInfo
{
	static const uint32_t LoInXmm = 0x040;
	static const uint32_t HiInXmm = 0x080;

	int sReg() const { return Field(8); }
	int tReg() const { return Field(12); }
	int dReg() const { return Field(16); }
	int loReg() const { return Field(20); } // valid with LoInXmm
	int hiReg() const { return Field(24); } // valid with HiInXmm
};

// Known constants of the sources are written to the register file (they
// stay known); a written rd stops being known. When rd has no XMM register
// and is not read, the register of a source that is r0 or not read again
// becomes rd's.
MmiOpInfo recMmiOp(uint32_t flags);
