#pragma once

// Short forms every SuperVU op emitter uses: an XMM register by its number
// in the information word, a memory operand at a host address, and whether
// the settings ask for the extra source clamps.

#include "settings/Config.h"
#include "x86emitter/SimdForms.h"

inline xRegXmm svuXmm(int reg)
{
	return xRegXmm(reg & 7);
}

inline xMem svuMem(const void* p)
{
	return xMem::FromPointer(p);
}

inline bool svuExtraOverflow()
{
	return EmuConfig.Cpu.Recompiler.vuExtraOverflow;
}
