#pragma once

// Stands in for the C library's mmap in the one test program that includes
// this header, so that a test can have the host refuse reservations above a
// size, as a host with little free address space does (ENOMEM). Every other
// call goes to the host unchanged. Include it from one file only.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace KvTest
{
	// Inaccessible reservations larger than this many bytes are refused (0: none).
	inline size_t refusedReservationsAbove = 0;

	inline void* HostMmap(void* addr, size_t len, int prot, int flags, int fd, uint64_t offset)
	{
		return reinterpret_cast<void*>(
			syscall(SYS_mmap2, addr, len, prot, flags, fd, static_cast<unsigned long>(offset >> 12)));
	}

	inline void* FilteredMmap(void* addr, size_t len, int prot, int flags, int fd, uint64_t offset)
	{
		if (refusedReservationsAbove && prot == PROT_NONE && len > refusedReservationsAbove)
		{
			errno = ENOMEM;
			return MAP_FAILED;
		}
		return HostMmap(addr, len, prot, flags, fd, offset);
	}
} // namespace KvTest

// The project builds with 64-bit file offsets: this is the C library's mmap64.
extern "C" void* mmap(void* addr, size_t len, int prot, int flags, int fd, off_t offset) noexcept
{
	return KvTest::FilteredMmap(addr, len, prot, flags, fd, uint64_t(offset));
}
