#pragma once

// Reads the process's own memory map, so that the tests check reservations and
// protections independently of the code under test.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace KvTest
{
	// Calls visit(start, end, perms) for each mapping in /proc/self/maps until it
	// returns false. False when the map cannot be read.
	template <typename Visit>
	bool ForEachMapping(Visit visit)
	{
		FILE* maps = std::fopen("/proc/self/maps", "r");
		if (!maps)
			return false;
		char line[512];
		bool more = true;
		while (more && std::fgets(line, sizeof(line), maps))
		{
			unsigned long start = 0, end = 0;
			char perms[8] = {};
			if (std::sscanf(line, "%lx-%lx %7s", &start, &end, perms) == 3)
				more = visit((uintptr_t)start, (uintptr_t)end, perms);
		}
		std::fclose(maps);
		return true;
	}

	// The permissions ("rw-p", "---p", ...) of the mapping that holds addr; empty when the
	// address is not mapped at all.
	inline std::string ProtectionAt(const void* addr)
	{
		const uintptr_t a = (uintptr_t)addr;
		std::string result;
		const bool read = ForEachMapping([&](uintptr_t start, uintptr_t end, const char* perms) {
			if (a < start || a >= end)
				return true;
			result = perms;
			return false;
		});
		return read ? result : "<no maps>";
	}

	// True when no mapping overlaps [start, start + size).
	inline bool RangeIsFree(uintptr_t start, size_t size)
	{
		bool free = true;
		const bool read = ForEachMapping([&](uintptr_t s, uintptr_t e, const char*) {
			free = !(s < start + size && e > start);
			return free;
		});
		return read && free;
	}

	// True when some mapping is of the file at path (a library still loaded).
	inline bool IsFileMapped(const std::string& path)
	{
		FILE* maps = std::fopen("/proc/self/maps", "r");
		if (!maps)
			return false;
		bool found = false;
		char line[1024];
		while (!found && std::fgets(line, sizeof(line), maps))
		{
			const char* name = std::strchr(line, '/');
			found = name != nullptr && std::string(name, std::strcspn(name, "\n")) == path;
		}
		std::fclose(maps);
		return found;
	}

	inline uint8_t* PageAt(const void* base, unsigned page)
	{
		return (uint8_t*)base + (size_t)page * 4096;
	}
} // namespace KvTest
