#pragma once

// The host report that starts the log: the program's version, the savestate
// version, the operating system, the physical memory and the host processor
// with its features.

#include <wx/string.h>

class HostCpuCapabilities;

// The program's version as the log and the main window's title show it.
struct ProgramVersion
{
	unsigned majorNumber, minorNumber, patchNumber;
	long long revision;
	const wxChar* label;   // appended to the revision; empty for a plain build
	const char* buildDate; // "Mmm dd yyyy"
};

const ProgramVersion& GetProgramVersion();

// Writes the report to the console for the host's processor.
void LogHostMachineInfo();
// Writes the report for the given processor record (identified already).
void LogHostMachineInfo(const HostCpuCapabilities& caps);

// The feature lines of the report: the standard features joined with ".. ",
// and after a line break the vendor-specific ones when there are any.
wxString FormatHostCpuFeatures(const HostCpuCapabilities& caps);
