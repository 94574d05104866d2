#pragma once

// CD sector addresses: minute, second and frame (75 frames a second), and
// the BCD form the drives and the disc's subchannel use.

#include <cstdint>

struct CdMsf
{
	uint8_t minute, second, frame;
};

// Minute, second and frame (binary) of a sector: LSN + 150 frames of 1/75 s.
inline CdMsf LsnToMsf(uint32_t lsn)
{
	const uint32_t n = lsn + 150;
	return CdMsf{uint8_t(n / 4500), uint8_t((n / 75) % 60), uint8_t(n % 75)};
}

// Values above 99 keep only the low byte of the result.
inline uint8_t ToBcd(uint32_t value)
{
	return uint8_t(((value / 10) << 4) | (value % 10));
}

// Nibbles above 9 count as they stand (0xFF gives 165).
inline uint8_t FromBcd(uint8_t value)
{
	return uint8_t((value >> 4) * 10 + (value & 15));
}
