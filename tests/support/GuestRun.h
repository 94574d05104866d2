#pragma once

// Runs the built guestrun: with arguments as they stand (its exit code, stdout
// and stderr), or a built guest ROM until it prints END, collecting its
// "LABEL <16 hex digits>" lines. For tests built with KV_BUILD_DIR.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace KvTest
{
	struct GuestRunResult
	{
		int exitCode = -1;
		std::string out;
		std::string err;
	};

	inline GuestRunResult GuestRunnerRun(const std::string& args)
	{
		// ctest runs the cases as parallel processes: each gets its own stderr file.
		char errFile[] = "/tmp/guestrun_test_XXXXXX";
		const int fd = mkstemp(errFile);
		if (fd < 0)
			return {};
		close(fd);
		const std::string cmd = std::string(KV_BUILD_DIR) + "/bin/guestrun " + args + " 2>" + errFile;
		GuestRunResult r;
		FILE* p = popen(cmd.c_str(), "r");
		if (!p)
		{
			unlink(errFile);
			return r;
		}
		char buf[4096];
		size_t n;
		while ((n = fread(buf, 1, sizeof(buf), p)) > 0)
			r.out.append(buf, n);
		const int status = pclose(p);
		r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
		if (FILE* e = fopen(errFile, "r"))
		{
			while ((n = fread(buf, 1, sizeof(buf), e)) > 0)
				r.err.append(buf, n);
			fclose(e);
		}
		unlink(errFile);
		return r;
	}

	inline std::vector<std::string> GuestOutputLines(const std::string& text)
	{
		std::vector<std::string> out;
		std::istringstream in(text);
		for (std::string l; std::getline(in, l);)
			out.push_back(l);
		return out;
	}

	// The line guestrun's debugger writes when it stops at pc.
	inline std::string DebuggerStopLine(uint32_t pc)
	{
		char text[32];
		std::snprintf(text, sizeof(text), "debugger stop at %08X", pc);
		return text;
	}

	inline size_t CountOccurrences(const std::string& text, const std::string& what)
	{
		size_t n = 0;
		for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
			++n;
		return n;
	}

	// The "name XXXXXXXX" lines a debugger test program prints first: the
	// addresses its tests stop at, by name.
	inline std::map<std::string, uint32_t> GuestNamedAddresses(const std::string& out)
	{
		std::map<std::string, uint32_t> at;
		for (const std::string& line : GuestOutputLines(out))
		{
			const size_t space = line.find(' ');
			if (space != std::string::npos && line.size() == space + 9)
				at[line.substr(0, space)] = uint32_t(std::strtoul(line.c_str() + space + 1, nullptr, 16));
		}
		return at;
	}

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
