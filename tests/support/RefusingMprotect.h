#pragma once

// Stands in for the C library's mprotect in the one test program that
// includes this header, so that a test can have the host refuse to make a
// page executable, as it does (ENOMEM) for a range it does not map. Every
// other call goes to the host unchanged. Include it from one file only.

#include <cerrno>
#include <cstddef>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace KvTest
{
	// How many of the next requests for an executable protection are refused.
	inline int refusedExecProtections = 0;
} // namespace KvTest

extern "C" int mprotect(void* addr, size_t len, int prot) noexcept
{
	if ((prot & PROT_EXEC) && KvTest::refusedExecProtections > 0)
	{
		--KvTest::refusedExecProtections;
		errno = ENOMEM;
		return -1;
	}
	return static_cast<int>(syscall(SYS_mprotect, addr, len, prot));
}
