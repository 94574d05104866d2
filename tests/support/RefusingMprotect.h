#pragma once

// The test programs' mprotect (RefusingMprotect.cpp) stands in for the C
// library's, so that a test can have the host refuse to make a page
// executable, as it does (ENOMEM) for a range it does not map. Every other
// call goes to the host unchanged; it is linked into the programs that use
// the setting.

namespace KvTest
{
	// How many of the next requests for an executable protection are refused.
	extern int refusedExecProtections;
} // namespace KvTest
