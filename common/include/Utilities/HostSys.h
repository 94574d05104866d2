#pragma once

// Queries about the host machine, for reports and timing.

#include <cstdint>
#include <string>
#include <wx/string.h>

// Reads the tick frequency once; call at start-up, before timing with ticks.
void InitTickFrequency();
// Ticks per second of GetCPUTicks (0 before InitTickFrequency).
int64_t GetTickFrequency();
// A monotonic tick counter.
int64_t GetCPUTicks();

// Total physical memory of the host, in bytes.
uint64_t GetPhysicalMemory();

// A description of the host's operating system, for the start-up report.
// Never throws.
wxString GetOSVersionString();

namespace HostSys
{
	// The text GetOSVersionString builds, from the distribution's
	// PRETTY_NAME (may be empty) and the kernel's uname fields (empty
	// sysname when uname failed).
	wxString ComposeOSVersionString(const wxString& prettyName, const wxString& sysname,
		const wxString& release, const wxString& machine);

	// The PRETTY_NAME value of an os-release text, unquoted; empty when absent.
	wxString ParseOsReleasePrettyName(const std::string& osRelease);
} // namespace HostSys
