#pragma once

// The emulated machine of the headless runner: the program's VM host memory
// and CPU provider pack, reset with a ROM image as the boot ROM, and the EE
// interpreter stepped for a budget of EE cycles.

#include <cstdint>
#include <functional>
#include <memory>
#include <wx/string.h>

class SysCpuProviderPack;

class GuestMachine
{
public:
	// recompileEe: the EE runs on its recompiler, else on its interpreter.
	explicit GuestMachine(bool recompileEe = false);
	~GuestMachine();

	// Resets memory and CPU with the file as the boot ROM; throws on failure.
	void Reset(const wxString& romPath);

	enum class RunEnd
	{
		Stopped,      // `stop` said so
		CyclesPassed, // the cycle budget ran out
		TimePassed,   // the wall-clock budget ran out
	};

	// Runs until `stop` says so, until `cycles` EE cycles have passed or until
	// `seconds` of wall-clock time have passed (a guest can spend very little
	// EE time per host second). The interpreter checks after every
	// instruction, the recompiler at every vsync.
	RunEnd Run(uint64_t cycles, uint32_t seconds, const std::function<bool()>& stop);

private:
	RunEnd RunRecompiled(uint64_t cycles, uint32_t seconds, const std::function<bool()>& stop);

	std::unique_ptr<SysCpuProviderPack> m_providers;
	bool m_recompileEe;

	GuestMachine(const GuestMachine&) = delete;
	GuestMachine& operator=(const GuestMachine&) = delete;
};
