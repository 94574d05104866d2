#include "support/RefusingMmap.h"

#include <cerrno>
#include <cstdint>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace KvTest
{
	size_t refusedReservationsAbove = 0;

	namespace
	{
		void* HostMmap(void* addr, size_t len, int prot, int flags, int fd, uint64_t offset)
		{
			return reinterpret_cast<void*>(
				syscall(SYS_mmap2, addr, len, prot, flags, fd, static_cast<unsigned long>(offset >> 12)));
		}
	} // namespace
} // namespace KvTest

// The project builds with 64-bit file offsets: this is the C library's mmap64.
extern "C" void* mmap(void* addr, size_t len, int prot, int flags, int fd, off_t offset) noexcept
{
	if (KvTest::refusedReservationsAbove && prot == PROT_NONE && len > KvTest::refusedReservationsAbove)
	{
		errno = ENOMEM;
		return MAP_FAILED;
	}
	return KvTest::HostMmap(addr, len, prot, flags, fd, uint64_t(offset));
}
