#include "x86emitter/CpuDetect.h"

#include <cpuid.h>
#include <cstring>

uint32_t HostMxcsrMask = 0xFFBF;
HostCpuCapabilities HostCpuCaps;

namespace
{
	const unsigned CpuidFxsr = 1u << 24;
	const unsigned CpuidSse = 1u << 25;
	const unsigned CpuidSse2 = 1u << 26;

	// The FXSAVE image; MXCSR_MASK is the word at byte 28.
	struct alignas(16) FxsaveArea
	{
		uint8_t bytes[512];
	};
} // namespace

uint32_t HostCpuCapabilities::DetectMxcsrMask()
{
	unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
	if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || !(edx & CpuidSse))
		return HostMxcsrMask;

	uint32_t mask = (edx & CpuidSse2) ? 0xFFFF : 0xFFBF;

	if (edx & CpuidFxsr)
	{
		static FxsaveArea area;
		std::memset(&area, 0, sizeof(area));
		__asm__ __volatile__("fxsave %0" : "=m"(area));
		uint32_t fromHost;
		std::memcpy(&fromHost, area.bytes + 28, sizeof(fromHost));
		if (fromHost != 0)
			mask = fromHost;
	}

	HostMxcsrMask = mask;
	return mask;
}
