#pragma once

// The emulated machine of the headless runner: the program's VM host memory
// and CPU provider pack, reset with a ROM image as the boot ROM, and the EE
// interpreter stepped for a budget of EE cycles (the IOP on its interpreter
// or its recompiler).

#include <cstdint>
#include <functional>
#include <memory>
#include <wx/string.h>
#include <wx/filename.h>

class SysCpuProviderPack;

// Which CPUs and threads a guest run uses.
struct GuestMachineOptions
{
	bool eeRecompiler = false;  // the EE on its recompiler
	bool iopRecompiler = false; // the IOP on its recompiler
	bool vu1Thread = false;     // VU1 on its own thread
	wxString elf;               // the ELF the fast boot launches; empty: none
	wxString disc;              // a disc image in the tray; empty: no disc
};

class GuestMachine
{
public:
	GuestMachine();
	~GuestMachine();

	// Resets memory and CPU with the file as the boot ROM, with the CPUs and
	// threads the options choose; throws on failure.
	void Reset(const wxString& romPath, const GuestMachineOptions& options = GuestMachineOptions());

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

	// Writes a zipped savestate of the stopped machine to file through the
	// executor; the compress thread finishes the file while the machine runs
	// on. Throws what the download or the zip step reported.
	void SaveState(const wxString& file);
	// Loads a zipped savestate into the machine (after its Reset); throws on failure.
	void LoadState(const wxString& file);
	// Waits until every savestate file is written; throws when one failed.
	void FinishSaves();

private:
	RunEnd RunRecompiled(uint64_t cycles, uint32_t seconds, const std::function<bool()>& stop);

	std::unique_ptr<SysCpuProviderPack> m_providers;

	GuestMachine(const GuestMachine&) = delete;
	GuestMachine& operator=(const GuestMachine&) = delete;
};
