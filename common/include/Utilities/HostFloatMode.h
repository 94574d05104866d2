#pragma once

// The interpreters of the console's floating-point units compute in SSE under
// a host MXCSR of their own: round to nearest, denormals kept (no DAZ, no
// FTZ, so that a result's underflow can be seen), every exception masked.
// Recompiled code or a caller may have left anything else set.

#include <xmmintrin.h>

constexpr unsigned InterpreterMxcsr = 0x1f80;

// Holds the interpreter's MXCSR while it lives. The compiler barriers keep
// the loads, the arithmetic and the stores of the instruction between the
// two MXCSR writes.
class HostFloatModeScope
{
	unsigned m_saved;

public:
	HostFloatModeScope()
		: m_saved(_mm_getcsr())
	{
		_mm_setcsr(InterpreterMxcsr);
		asm volatile("" ::
						 : "memory");
	}
	~HostFloatModeScope()
	{
		asm volatile("" ::
						 : "memory");
		_mm_setcsr(m_saved);
	}
	HostFloatModeScope(const HostFloatModeScope&) = delete;
	HostFloatModeScope& operator=(const HostFloatModeScope&) = delete;
};
