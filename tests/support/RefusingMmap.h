#pragma once

// The test programs' mmap (RefusingMmap.cpp) stands in for the C library's,
// so that a test can have the host refuse reservations above a size, as a
// host with little free address space does (ENOMEM). Every other call goes to
// the host unchanged; it is linked into the programs that use the setting.

#include <cstddef>

namespace KvTest
{
	// Inaccessible reservations larger than this many bytes are refused (0: none).
	extern size_t refusedReservationsAbove;
} // namespace KvTest
