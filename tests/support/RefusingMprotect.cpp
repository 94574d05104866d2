/*
 * Defines an mprotect that fails requests for PROT_EXEC while a shared counter is above zero,
 * using up one count per refusal.
 */
#include "support/RefusingMprotect.h"

#include <cerrno>
#include <cstddef>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace KvTest
{
	int refusedExecProtections = 0;
} // namespace KvTest

extern "C" int mprotect(void* addr, size_t len, int prot) noexcept
{
	if ((prot & PROT_EXEC) && KvTest::refusedExecProtections > 0)
	{
		--KvTest::refusedExecProtections;
		errno = ENOMEM;
		return -1;
	}
	// The raw system call avoids re-entering this function, which a call to mprotect would do.
	return static_cast<int>(syscall(SYS_mprotect, addr, len, prot));
}
