// The COP2 primary opcode (VU0 in macro mode) and the VU0 register loads and
// stores of the EE.

#include "ee/R5900.h"
#include "ee/R5900CpuException.h"
#include "ee/R5900OpcodeTables.h"
#include "vu/VUmicro.h"
#include "vu/VuMacro.h"
#include "memory/vtlb.h"

#include <cstring>

namespace
{
	uint32_t cop2Address()
	{
		const uint32_t base = cpuRegs.GPR[(cpuRegs.code >> 21) & 31].UL[0];
		return (base + int32_t(int16_t(cpuRegs.code & 0xFFFF))) & ~15u;
	}

	uint32_t cop2Ft() { return (cpuRegs.code >> 16) & 31; }
} // namespace

namespace EeInterp
{
	void COP2() { cop2MainTable[(cpuRegs.code >> 21) & 31](); }

	void LQC2()
	{
		const EeAccessFaultWatch watch;
		EeReg128 value;
		vtlbRead128(cop2Address(), &value);
		const uint32_t ft = cop2Ft();
		// VF0 is constant: the read happens, the value is dropped. A read
		// that faulted leaves the register as it was.
		if (ft != 0 && !watch.Faulted())
			std::memcpy(&VU0.VF[ft], &value, sizeof(value));
	}

	void SQC2()
	{
		EeReg128 value;
		std::memcpy(&value, &VU0.VF[cop2Ft()], sizeof(value));
		vtlbWrite128(cop2Address(), &value);
	}
} // namespace EeInterp
