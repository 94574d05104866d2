#pragma once

// Operand fields of the instruction in cpuRegs.code and the register
// accessors the interpret routines share.

#include "ee/R5900.h"

#include <cstdint>

namespace EeField
{
	inline uint32_t Rs() { return (cpuRegs.code >> 21) & 31; }
	inline uint32_t Rt() { return (cpuRegs.code >> 16) & 31; }
	inline uint32_t Rd() { return (cpuRegs.code >> 11) & 31; }
	inline uint32_t Sa() { return (cpuRegs.code >> 6) & 31; }
	inline uint32_t Imm() { return cpuRegs.code & 0xFFFF; }
	inline int64_t Simm() { return int16_t(cpuRegs.code & 0xFFFF); }

	inline EeReg128& RsReg() { return cpuRegs.GPR[Rs()]; }
	inline EeReg128& RtReg() { return cpuRegs.GPR[Rt()]; }

	// 32-bit results are kept sign-extended in the low doubleword.
	inline uint64_t Sext32(uint32_t value) { return uint64_t(int64_t(int32_t(value))); }

	// Writes the low doubleword of a general register; register 0 stays zero
	// and bits 64-127 keep their value.
	inline void WriteD0(uint32_t reg, uint64_t value)
	{
		if (reg != 0)
			cpuRegs.GPR[reg].UD[0] = value;
	}
} // namespace EeField
