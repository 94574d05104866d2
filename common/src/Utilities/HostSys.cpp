/*
 * Reports facts about the host: a steady clock, the size of physical memory and a one-line
 * description of the operating system. GetOSVersionString collects the raw texts and leaves
 * parsing and joining to two HostSys functions that work only on their arguments.
 * InitTickFrequency has to run before GetTickFrequency, which returns 0 until then.
 */
#include "Utilities/HostSys.h"

#include "Utilities/StringHelpers.h"

#include <fstream>
#include <sstream>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

namespace
{
	// CLOCK_MONOTONIC counts nanoseconds.
	constexpr int64_t MonotonicTicksPerSecond = 1000000000;

	int64_t s_tickFrequency = 0;
} // namespace

void InitTickFrequency()
{
	s_tickFrequency = MonotonicTicksPerSecond;
}

int64_t GetTickFrequency()
{
	return s_tickFrequency;
}

int64_t GetCPUTicks()
{
	struct timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	// Only differences between two readings mean anything. Widened before multiplying: 2 s and 5
	// ns give 2000000005.
	return static_cast<int64_t>(now.tv_sec) * MonotonicTicksPerSecond + now.tv_nsec;
}

uint64_t GetPhysicalMemory()
{
	const long pages = sysconf(_SC_PHYS_PAGES);
	const long pageSize = sysconf(_SC_PAGESIZE);
	// sysconf answers -1 on failure, which would turn into a huge unsigned size; 0 stands for
	// unknown.
	if (pages <= 0 || pageSize <= 0)
		return 0;
	return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

wxString HostSys::ParseOsReleasePrettyName(const std::string& osRelease)
{
	std::istringstream lines(osRelease);
	std::string line;
	static const std::string key = "PRETTY_NAME=";
	while (std::getline(lines, line))
	{
		if (!line.empty() && line.back() == '\r')
			line.pop_back();
		if (line.compare(0, key.size(), key) != 0)
			continue;

		std::string value = line.substr(key.size());
		// The length test keeps a lone quote character from serving as both opening and closing
		// quote.
		if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
		{
			const char quote = value.front();
			std::string unquoted;
			// The bounds skip both quotes. A backslash right before the closing quote has nothing
			// to escape and is kept.
			for (size_t i = 1; i + 1 < value.size(); ++i)
			{
				// Inside double quotes a backslash escapes the next character.
				if (quote == '"' && value[i] == '\\' && i + 2 < value.size())
					++i;
				unquoted.push_back(value[i]);
			}
			value = unquoted;
		}
		return StringFromUtf8(value);
	}
	return wxString();
}

wxString HostSys::ComposeOSVersionString(const wxString& prettyName, const wxString& sysname,
	const wxString& release, const wxString& machine)
{
	// Without a system name, release and machine are left out as well.
	if (sysname.IsEmpty())
		return prettyName.IsEmpty() ? wxString(L"Unknown operating system") : prettyName;

	wxString kernel = sysname;
	if (!release.IsEmpty())
		kernel += L" " + release;
	if (!machine.IsEmpty())
		kernel += L", " + machine;

	if (prettyName.IsEmpty())
		return kernel;
	// D, S, R and M join to "D (S R, M)".
	return prettyName + L" (" + kernel + L")";
}

wxString GetOSVersionString()
{
	// Stays empty when the file cannot be opened or has no such key, which ComposeOSVersionString
	// allows for.
	wxString prettyName;
	std::ifstream file("/etc/os-release");
	if (file)
	{
		std::ostringstream text;
		text << file.rdbuf();
		prettyName = HostSys::ParseOsReleasePrettyName(text.str());
	}

	struct utsname host;
	if (uname(&host) != 0)
		return HostSys::ComposeOSVersionString(prettyName, wxString(), wxString(), wxString());
	return HostSys::ComposeOSVersionString(prettyName, StringFromUtf8(host.sysname), StringFromUtf8(host.release),
		StringFromUtf8(host.machine));
}
