#pragma once

// MXCSR values: bits 0-5 exception flags, 6 denormals-are-zero, 7-12
// exception masks, 13-14 rounding mode, 15 flush-to-zero.

#include <cstdint>

class MxcsrValue
{
public:
	uint32_t value;

	static const uint32_t ExceptionFlags = 0x003F;
	static const uint32_t DenormalsAreZero = 0x0040;
	static const uint32_t ExceptionMasks = 0x1F80;
	static const uint32_t RoundModeBits = 0x6000;
	static const int RoundModeShift = 13;
	static const uint32_t FlushToZero = 0x8000;

	explicit constexpr MxcsrValue(uint32_t v = 0)
		: value(v)
	{}

	int GetRoundMode() const { return static_cast<int>((value & RoundModeBits) >> RoundModeShift); }

	MxcsrValue& SetRoundMode(int mode)
	{
		value = (value & ~RoundModeBits) | ((static_cast<uint32_t>(mode) << RoundModeShift) & RoundModeBits);
		return *this;
	}
	MxcsrValue& MaskAllExceptions()
	{
		value |= ExceptionMasks;
		return *this;
	}
	MxcsrValue& ClearExceptionFlags()
	{
		value &= ~ExceptionFlags;
		return *this;
	}
	// Drops the bits the host does not accept (DAZ on a host without SSE2).
	MxcsrValue& ApplyMask();
};

// "Nearest", "NegativeInfinity", "PositiveInfinity", "Chop"; "Invalid" for
// any other mode.
const char* RoundModeName(int mode);
