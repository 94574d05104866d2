#pragma once

// Runs a built guest ROM through guestrun until it prints END and collects
// its "LABEL <16 hex digits>" lines. For tests built with KV_BUILD_DIR.

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

namespace KvTest
{
	inline std::string GuestRomPath(const char* name) { return std::string(KV_BUILD_DIR) + "/roms/" + name + ".rom"; }

	// False when the MIPS cross tools were missing and the ROM was not built.
	inline bool GuestRomBuilt(const char* name)
	{
		struct stat st;
		return stat(GuestRomPath(name).c_str(), &st) == 0;
	}

	// `options`: more guestrun options as they stand, such as " --iop=rec" or " --vu1-thread".
	inline std::map<std::string, uint64_t> RunGuestProgram(const char* name, int& exitCode, const std::string& options = "")
	{
		const std::string cmd =
			std::string(KV_BUILD_DIR) + "/bin/guestrun " + GuestRomPath(name) + " --until END " + options + " 2>/dev/null";
		std::string out;
		exitCode = -1;
		if (FILE* p = popen(cmd.c_str(), "r"))
		{
			char buf[4096];
			size_t n;
			while ((n = fread(buf, 1, sizeof(buf), p)) > 0)
				out.append(buf, n);
			exitCode = pclose(p);
		}
		std::map<std::string, uint64_t> results;
		std::istringstream in(out);
		for (std::string l; std::getline(in, l);)
		{
			const size_t space = l.find(' ');
			if (space != std::string::npos && l.size() == space + 17)
				results[l.substr(0, space)] = std::strtoull(l.c_str() + space + 1, nullptr, 16);
		}
		return results;
	}
} // namespace KvTest
