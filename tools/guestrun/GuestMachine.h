#pragma once

// The emulated machine of the headless runner: the program's VM host memory
// and CPU provider pack, and its core thread, which resets the machine with a
// ROM image as the boot ROM and runs it for a budget (the EE and the IOP each
// on its interpreter or its recompiler).

#include "GuestCoreThread.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <wx/string.h>
#include <wx/filename.h>

class SysCpuProviderPack;

// What runs a vector unit's micro programs.
enum class GuestVuEngine
{
	Interpreter,
	ZavedEr,
	SuperVu,
};

// Which CPUs and threads a guest run uses.
struct GuestMachineOptions
{
	bool eeRecompiler = false;  // the EE on its recompiler
	bool iopRecompiler = false; // the IOP on its recompiler
	GuestVuEngine vu0 = GuestVuEngine::Interpreter;
	GuestVuEngine vu1 = GuestVuEngine::Interpreter;
	bool vu1Thread = false; // VU1 on its own thread
	wxString elf;           // the ELF the fast boot launches; empty: none
	wxString disc;          // a disc image in the tray; empty: no disc
	wxString cheats;        // a folder of the running game's "*.tweno" cheat files; empty: no cheats
	wxString gameDb;        // a game database file whose entry for the running game applies; empty: none
	bool debugger = false;  // the debugger on (else as configured): a disc's symbol file loads, the boot scans for functions
	bool profile = false;   // the sampling profiler over the core thread while the machine runs
};

class GuestMachine
{
public:
	GuestMachine();
	~GuestMachine();

	// Makes the file the boot ROM and chooses the CPUs and threads of the
	// options; the machine is reset when the run begins. Throws on failure.
	void Reset(const wxString& romPath, const GuestMachineOptions& options = GuestMachineOptions());

	using RunEnd = GuestRunEnd;

	// Runs on the core thread until `stop` says so, until `cycles` EE cycles
	// have passed or until `seconds` of wall-clock time have passed (a guest
	// can spend very little EE time per host second). The interpreter looks
	// after every slice of at most 4096 instructions or EE cycles, and right
	// after the instruction that printed the awaited line; the recompiler at
	// every vsync and at the event test where the cycles run out. Throws what
	// stopped the machine otherwise; the machine is
	// parked afterwards, its registers readable.
	RunEnd Run(uint64_t cycles, uint32_t seconds, const std::function<bool()>& stop);

	// Writes a zipped savestate of the stopped machine to file through the
	// executor; the compress thread finishes the file while the machine runs
	// on. Throws what the download or the zip step reported.
	void SaveState(const wxString& file);
	// Loads a zipped savestate into the machine (after its Reset); throws on failure.
	void LoadState(const wxString& file);
	// Waits until every savestate file is written; throws when one failed.
	void FinishSaves();

	// The EE cycles the last Run counted.
	uint64_t LastRunCycles() const { return m_core.LastRunCycles(); }

private:
	std::unique_ptr<SysCpuProviderPack> m_providers;
	GuestCoreThread m_core;

	GuestMachine(const GuestMachine&) = delete;
	GuestMachine& operator=(const GuestMachine&) = delete;
};
