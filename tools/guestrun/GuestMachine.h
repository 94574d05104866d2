#pragma once

// The emulated machine of the headless runner: memory reserves, reset with
// a ROM image as the boot ROM, and the EE interpreter stepped for a budget
// of EE cycles.

#include <cstdint>
#include <functional>
#include <memory>
#include <wx/string.h>

class VmHostMemory;

class GuestMachine
{
public:
	GuestMachine();
	~GuestMachine();

	// Resets memory and CPU with the file as the boot ROM, VU1 on its own
	// thread when asked; throws on failure.
	void Reset(const wxString& romPath, bool vu1Thread = false);

	enum class RunEnd
	{
		Stopped,      // `stop` said so
		CyclesPassed, // the cycle budget ran out
		TimePassed,   // the wall-clock budget ran out
	};

	// Runs until `stop` says so (checked after every instruction), until
	// `cycles` EE cycles have passed or until `seconds` of wall-clock time
	// have passed (a guest can spend very little EE time per host second).
	RunEnd Run(uint64_t cycles, uint32_t seconds, const std::function<bool()>& stop);

private:
	std::unique_ptr<VmHostMemory> m_memory;

	GuestMachine(const GuestMachine&) = delete;
	GuestMachine& operator=(const GuestMachine&) = delete;
};
