#pragma once

// The CDVD drive's 8-bit registers at 0x1F402004-0x1F40203A (EE and IOP).

#include <cstdint>

// `reg` is the low byte of the address.
uint8_t cdvdRegisterRead(uint8_t reg);
void cdvdRegisterWrite(uint8_t reg, uint8_t value);

void cdvdRegistersReset();
