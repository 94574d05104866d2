// Host page primitives over mmap, mprotect and madvise.
//
// A reservation is an anonymous PROT_NONE mapping; committing gives its pages access,
// decommitting throws their contents away and takes the access back. Release takes only
// the base address, so the size of every reservation is kept here.

#include "Utilities/VirtualMemory.h"
#include "Utilities/Console.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#ifndef MAP_FIXED_NOREPLACE
#define MAP_FIXED_NOREPLACE 0x100000
#endif

OutOfMemoryHandlerFn OutOfMemoryHandler = nullptr;

namespace
{
	// Base address -> size in bytes of every reservation made here.
	std::mutex s_registry_lock;
	std::map<uintptr_t, size_t> s_registry;

	// Fallback reservations for reserves with an upper bound start above the fixed low
	// bases the program asks for, and only then try the lowest addresses.
	constexpr uintptr_t FallbackPreferredFloor = 0x10000000;
	constexpr uintptr_t FallbackLowestFloor = 0x00100000;

	const int ReserveFlags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;

	void Register(void* base, size_t bytes)
	{
		std::lock_guard<std::mutex> lock(s_registry_lock);
		s_registry[(uintptr_t)base] = bytes;
	}

	// Whether [base, base + bytes) lies inside one reservation made here.
	bool IsInsideReservation(const void* base, size_t bytes)
	{
		const uintptr_t start = (uintptr_t)base;
		std::lock_guard<std::mutex> lock(s_registry_lock);
		auto it = s_registry.upper_bound(start);
		if (it == s_registry.begin())
			return false;
		--it;
		return start - it->first <= it->second && bytes <= it->second - (start - it->first);
	}

	int HostProtection(const PageProtectionMode& mode)
	{
		if (!mode.CanRead())
			return PROT_NONE;
		int prot = PROT_READ;
		if (mode.CanWrite())
			prot |= PROT_WRITE;
		if (mode.CanExecute())
			prot |= PROT_EXEC;
		return prot;
	}

	// Exactly at addr or not at all (kernels before 4.17 take the flag as a mere hint).
	void* MapExactly(uintptr_t addr, size_t bytes)
	{
		void* result = mmap((void*)addr, bytes, PROT_NONE, ReserveFlags | MAP_FIXED_NOREPLACE, -1, 0);
		if (result == MAP_FAILED)
			return nullptr;
		if ((uintptr_t)result != addr)
		{
			munmap(result, bytes);
			return nullptr;
		}
		return result;
	}

	// The first free range of the given size that starts at or above lo and ends at or
	// below hi, found in the process's own map; null when there is none.
	void* MapInFirstGap(size_t bytes, uintptr_t lo, uintptr_t hi)
	{
		if (hi <= lo || hi - lo < bytes)
			return nullptr;

		// The map can change between reading it and mapping (other threads): a lost race
		// just means reading it again.
		for (int attempt = 0; attempt < 4; ++attempt)
		{
			FILE* maps = std::fopen("/proc/self/maps", "r");
			if (!maps)
				return nullptr;

			uintptr_t candidate = lo;
			bool found = false;
			char line[512];
			while (std::fgets(line, sizeof(line), maps))
			{
				unsigned long start = 0, end = 0;
				if (std::sscanf(line, "%lx-%lx", &start, &end) != 2)
					continue;
				if (end <= candidate)
					continue;
				if (start >= candidate && start - candidate >= bytes)
				{
					found = true;
					break;
				}
				candidate = end;
				if (candidate >= hi || hi - candidate < bytes)
					break;
			}
			// Past the last mapping the rest of the address space is free.
			if (!found && candidate < hi && hi - candidate >= bytes)
				found = true;
			std::fclose(maps);

			if (!found)
				return nullptr;
			if (void* result = MapExactly(candidate, bytes))
				return result;
		}
		return nullptr;
	}
} // namespace

void* MmapReserve(void* hint, size_t bytes)
{
	if (bytes == 0)
		return nullptr;

	void* result;
	if (hint)
		result = MapExactly((uintptr_t)hint, bytes);
	else
	{
		result = mmap(nullptr, bytes, PROT_NONE, ReserveFlags, -1, 0);
		if (result == MAP_FAILED)
			result = nullptr;
	}

	if (result)
		Register(result, bytes);
	return result;
}

void* MmapReserveBelow(size_t bytes, uintptr_t upper_bound)
{
	if (bytes == 0)
		return nullptr;

	void* result = MapInFirstGap(bytes, FallbackPreferredFloor, upper_bound);
	if (!result)
		result = MapInFirstGap(bytes, FallbackLowestFloor, upper_bound < FallbackPreferredFloor ? upper_bound : FallbackPreferredFloor);

	if (result)
		Register(result, bytes);
	return result;
}

bool MmapExtend(void* base, size_t newbytes)
{
	std::lock_guard<std::mutex> lock(s_registry_lock);
	auto it = s_registry.find((uintptr_t)base);
	if (it == s_registry.end())
		return false;
	if (newbytes <= it->second)
		return true;
	if (!MapExactly((uintptr_t)base + it->second, newbytes - it->second))
		return false;
	it->second = newbytes;
	return true;
}

bool MmapCommit(void* base, size_t bytes, const PageProtectionMode& mode)
{
	const int prot = HostProtection(mode);
	if (mprotect(base, bytes, prot) == 0)
		return true;

	// ENOMEM also stands for "not mapped": only a range that is ours can be short of memory.
	if (errno != ENOMEM || !IsInsideReservation(base, bytes))
		return false;
	if (!OutOfMemoryHandler)
		return false;

	OutOfMemoryHandler(bytes);
	return mprotect(base, bytes, prot) == 0;
}

void MmapDecommit(void* base, size_t bytes)
{
	// Without the contents a later commit reads zeros, as freshly committed memory does.
	madvise(base, bytes, MADV_DONTNEED);
	mprotect(base, bytes, PROT_NONE);
}

void MmapRelease(void* base)
{
	if (!base)
		return;

	size_t bytes = 0;
	{
		std::lock_guard<std::mutex> lock(s_registry_lock);
		auto it = s_registry.find((uintptr_t)base);
		if (it == s_registry.end())
			return;
		bytes = it->second;
		s_registry.erase(it);
	}
	munmap(base, bytes);
}

void* MmapAllocExecPage()
{
	void* result = mmap(nullptr, HostPageSize, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	if (result == MAP_FAILED)
		return nullptr;
	Register(result, HostPageSize);
	return result;
}

bool HostMemProtect(void* baseaddr, size_t size, const PageProtectionMode& mode)
{
	if (mprotect(baseaddr, size, HostProtection(mode)) == 0)
		return true;

	const int error = errno;
	Console.Error(L"VirtualProtect failed @ 0x%08X -> 0x%08X  (mode=%s)\n\t%s",
		(uint32_t)(uintptr_t)baseaddr, (uint32_t)((uintptr_t)baseaddr + size),
		mode.ToString().wc_str(), wxString::FromUTF8(std::strerror(error)).wc_str());
	return false;
}
