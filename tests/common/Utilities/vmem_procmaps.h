#pragma once

// Reads the process's own memory map, so that the tests check reservations and
// protections independently of the code under test.

#include <cstdint>
#include <cstdio>
#include <string>

// The permissions ("rw-p", "---p", ...) of the mapping that holds addr; empty when the
// address is not mapped at all.
inline std::string ProtectionAt(const void* addr)
{
	const uintptr_t a = (uintptr_t)addr;
	std::string result;
	FILE* maps = std::fopen("/proc/self/maps", "r");
	if (!maps)
		return "<no maps>";
	char line[512];
	while (std::fgets(line, sizeof(line), maps))
	{
		unsigned long start = 0, end = 0;
		char perms[8] = {};
		if (std::sscanf(line, "%lx-%lx %7s", &start, &end, perms) == 3 && a >= start && a < end)
		{
			result = perms;
			break;
		}
	}
	std::fclose(maps);
	return result;
}

inline uint8_t* PageAt(const void* base, unsigned page)
{
	return (uint8_t*)base + (size_t)page * 4096;
}
