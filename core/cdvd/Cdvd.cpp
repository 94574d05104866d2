// CDVD registers. The drive and its N- and S-commands are not written yet:
// the known registers keep what was written.

#include "cdvd/Cdvd.h"

#include "Utilities/Console.h"

#include <cstring>

namespace
{
	constexpr uint8_t CdvdFirstRegister = 0x04;
	constexpr uint8_t CdvdLastRegister = 0x3A;

	uint8_t cdvdRegisters[256];

	bool cdvdIsRegister(uint8_t reg)
	{
		return reg >= CdvdFirstRegister && reg <= CdvdLastRegister;
	}
} // namespace

uint8_t cdvdRegisterRead(uint8_t reg)
{
	if (!cdvdIsRegister(reg))
	{
		Console.WriteLn("IOP Unknown 8bit read from addr 0x1f4020%x", reg);
		return 0;
	}
	return cdvdRegisters[reg];
}

void cdvdRegisterWrite(uint8_t reg, uint8_t value)
{
	if (!cdvdIsRegister(reg))
	{
		Console.WriteLn("IOP Unknown 8bit write to addr 0x1f4020%x = 0x%x", reg, value);
		return;
	}
	cdvdRegisters[reg] = value;
}

void cdvdRegistersReset()
{
	std::memset(cdvdRegisters, 0, sizeof(cdvdRegisters));
}
