#pragma once

// What the host processor can do, filled once at start-up before any
// recompiler or settings code uses it.

#include <cstdint>

// The MXCSR bits the host accepts. FFBF (no denormals-are-zero) until
// detection has run.
extern uint32_t HostMxcsrMask;

class HostCpuCapabilities
{
public:
	// Sets HostMxcsrMask from FXSAVE's MXCSR_MASK field and returns it. A zero
	// field means the processor predates the field: FFFF with SSE2, else FFBF.
	// Without SSE the mask is left as it is.
	uint32_t DetectMxcsrMask();
};

extern HostCpuCapabilities HostCpuCaps;
