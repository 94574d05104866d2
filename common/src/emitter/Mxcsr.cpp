/*
 * Masks an MXCSR value with HostMxcsrMask and names rounding modes 0 to 3, with "Invalid" for
 * others.
 */
#include "x86emitter/Mxcsr.h"

#include "x86emitter/CpuDetect.h"

MxcsrValue& MxcsrValue::ApplyMask()
{
	value &= HostMxcsrMask;
	return *this;
}

const char* RoundModeName(int mode)
{
	static const char* const names[] = {"Nearest", "NegativeInfinity", "PositiveInfinity", "Chop"};
	return mode >= 0 && mode < 4 ? names[mode] : "Invalid";
}
