#pragma once

// The sampling profiler: a registry of generated-code ranges (every code
// reserve registers its range under a name, "EErec" and the like), and a
// sampling thread that, while started, reads the emulation thread's
// instruction pointer every 5 ms and counts it for the range that holds it,
// else for the host module that does; a second thread may be sampled for the
// ranges only. After more than 500 samples it writes the share of each range
// and module to the console and starts over.
//
// On Linux another thread's instruction pointer is read by signalling it (a
// real-time signal reserved for this): its handler takes the pointer from the
// interrupted context and hands it back through an atomic slot and a
// semaphore, which the sampler waits on with a timeout. The handler saves
// errno, and interrupted system calls restart. Nothing starts the profiler
// but ProfilerStart (guestrun's --profile).

#include <wx/string.h>

#include <pthread.h>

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

// Starts sampling `emulation` (and `second`, when given, for the ranges only)
// on a thread of its own, from a sample count of 0, no hits and an empty
// module map. False when it already runs or the thread cannot be made. The
// sampled threads must outlive the sampling: stop it before they end.
bool ProfilerStart(pthread_t emulation, const pthread_t* second = nullptr);
// Ends the sampling and waits for the sampling thread; nothing when stopped.
void ProfilerStop();
bool ProfilerRunning();

// The sampling loop, run by the thread ProfilerStart makes, until ProfilerStop.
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
