#pragma once

// The sampling profiler's registry of generated-code ranges and host
// modules, and its report. Every code reserve registers its range under a
// name ("EErec" and the like). Nothing switches sampling on: reading another
// thread's instruction pointer has no host call here, so the sampling thread
// itself does nothing.

#include <wx/string.h>

#include <cstdint>
#include <vector>

struct ProfilerRange
{
	uint32_t Start;
	uint32_t End; // Start + Size - 1
	uint32_t Size;
	wxString Name;
	uint32_t Hits;
};

struct ProfilerModule
{
	uint32_t Base; // where the module's image starts
	uint32_t End;  // Base + Size - 1
	uint32_t Size;
	wxString Name; // file part of its path
	uint32_t Hits;
};

// A second registration under an existing name is ignored.
void ProfilerRegisterSource(const wxString& name, const void* base, uint32_t size);
// Removes the range of that name.
void ProfilerUnregisterSource(const wxString& name);
// One hit for the first range that holds the address; false when none does.
bool ProfilerCountHit(uint32_t address);
// One hit for the host module that holds the address ("[Unknown]" for none).
void ProfilerModuleName(uint32_t address);

// One sample: the emulation thread's instruction pointer (counted for a range,
// else for its module) and, when given, a second thread's (ranges only).
// After more than 500 samples the report is written and the count restarts.
void ProfilerRecordSample(uint32_t ip, const uint32_t* secondIp = nullptr);

// The sampling loop: an honest no-op on this host (see above).
void ProfilerThreadProc();

// Writes the report over `samples` samples to the console and the console
// title, resets the range hits and clears the module map.
void ProfilerReport(uint32_t samples);

// The text that marks vector-unit recompiler ranges not in use, from the
// recompiler settings.
wxString ProfilerInactiveVuMark();

// Copies for tests and diagnostics.
std::vector<ProfilerRange> ProfilerRanges();
std::vector<ProfilerModule> ProfilerModules();
