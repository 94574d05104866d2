#pragma once

// The op emitters SuperVU calls for each half of a pair: svuUpperTable by
// bits 0-5 of the upper word, svuLowerTable by bits 25-31 of the lower word.
// An entry without an emitter (null) is run through the interpreter's
// routine for that op (SuperVuInterpretedOps.h).

#include <array>
#include <cstdint>

struct VuRegisters;

// Emits the code of one half, given the unit's registers and the information word.
using SvuOpEmitter = void (*)(VuRegisters& regs, uint32_t info);

extern const std::array<SvuOpEmitter, 64> svuUpperTable;
extern const std::array<SvuOpEmitter, 128> svuLowerTable;

inline SvuOpEmitter svuUpperEmitter(uint32_t upperWord)
{
	return svuUpperTable[upperWord & 0x3F];
}

inline SvuOpEmitter svuLowerEmitter(uint32_t lowerWord)
{
	return svuLowerTable[lowerWord >> 25];
}
