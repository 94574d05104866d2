#include "GuestMachine.h"

#include "cdvd/CdvdSource.h"
#include "memory/Memory.h"
#include "ee/R5900.h"
#include "ee/R5900CpuException.h"
#include "ee/R5900Interpreter.h"
#include "cdvd/CdvdElfInfo.h"
#include "system/AppSaveStateServices.h"
#include "system/SysCoreThread.h"
#include "system/SysCpuProviderPack.h"
#include "system/VmHostMemory.h"
#include "system/ZippedSaveState.h"
#include "iop/R3000A.h"
#include "settings/Config.h"
#include "settings/TraceLog.h"

#include "Utilities/Exceptions.h"
#include "Utilities/VirtualMemory.h"

#include <chrono>
#include <mutex>

namespace
{
	// Through the disc source layer, as the machine would; before the reset.
	void insertDisc(const wxString& path)
	{
		cdvdSourceClose();
		if (path.IsEmpty())
		{
			cdvdSelectSource(CDVDsrc_NoDisc);
			return;
		}
		if (!wxFileExists(path))
			throw Exception::FileNotFound(path);
		cdvdSelectSource(CDVDsrc_Iso);
		cdvdSetIsoFile(path);
		if (!cdvdSourceOpen())
			throw Exception::RuntimeError().SetDiagnosticMessage(L"The disc image could not be opened: " + path);
	}

	// What the executor and the compress threads report in place of an alert box.
	std::mutex savestateFailureLock;
	wxString savestateFailure;

	void RecordSavestateFailure(const wxString& text, const wxString& caption)
	{
		std::lock_guard<std::mutex> lock(savestateFailureLock);
		if (savestateFailure.IsEmpty())
			savestateFailure = caption + L": " + text;
	}

	void ThrowSavestateFailure()
	{
		std::lock_guard<std::mutex> lock(savestateFailureLock);
		if (savestateFailure.IsEmpty())
			return;
		const wxString text = savestateFailure;
		savestateFailure.clear();
		throw Exception::RuntimeError().SetDiagnosticMessage(text);
	}
} // namespace

GuestMachine::GuestMachine()
{
	GetVmReserve().MapHostMemory();
	m_providers.reset(new SysCpuProviderPack);
	OutOfMemoryHandler = RecompilerOutOfMemory;
	AppShowAlertBoxHook = RecordSavestateFailure;
}

GuestMachine::~GuestMachine()
{
	GetSysExecutorThread().WaitUntilIdle();
	AppWaitForPendingSaves();
	AppShowAlertBoxHook = nullptr;
	OutOfMemoryHandler = nullptr;
	m_providers.reset();
	InstallVmReserve(nullptr);
}

void GuestMachine::Reset(const wxString& romPath, const GuestMachineOptions& options)
{
	if (!wxFileExists(romPath))
		throw Exception::FileNotFound(romPath);
	eeBiosPathOverride = wxFileName(romPath);
	ConsoleLogs.EEout.Enabled = true;
	// A headless run goes as fast as it can.
	EmuConfig.Gs.FrameLimitEnable = false;
	ConsoleLogs.IOPout.Enabled = true;
	// The VU1 thread takes the VU1 recompiler's setting and the speed hack together.
	EmuConfig.Cpu.Recompiler.UseZavedER1 = options.vu1Thread;
	EmuConfig.Speedhacks.vuThread = options.vu1Thread;

	// The ELF replaces the BIOS's own menu program at its boot address.
	if (!options.elf.IsEmpty() && !wxFileExists(options.elf))
		throw Exception::FileNotFound(options.elf).SetDiagnosticMessage(L"The ELF file does not exist.");
	EmuConfig.UseFastBoot = !options.elf.IsEmpty();
	wxFileName elf(options.elf);
	elf.MakeAbsolute();
	GetCoreThread().SetElfOverride(options.elf.IsEmpty() ? wxString() : elf.GetFullPath());

	EmuConfig.Cpu.Recompiler.EnableEE = options.eeRecompiler;
	EmuConfig.Cpu.Recompiler.EnableIOP = options.iopRecompiler;
	m_providers->ApplyConfig();
	if (options.eeRecompiler && eeCpu == &eeInterpreterCpu)
		throw Exception::RuntimeError().SetDiagnosticMessage(L"The EE recompiler is not available.");
	insertDisc(options.disc);
	if (options.iopRecompiler && !m_providers->IsRecAvailable_IOP())
		throw Exception::RuntimeError().SetDiagnosticMessage(L"The IOP recompiler is not available.");
	eeCpuReset();
	eeCpu->Reset();
	iopCpu->Reset();
	interpCycleEighths = 0;
	GetCoreThread().MarkMachineRunning();
}

GuestMachine::RunEnd GuestMachine::Run(uint64_t cycles, uint32_t seconds, const std::function<bool()>& stop)
{
	if (eeCpu != &eeInterpreterCpu)
		return RunRecompiled(cycles, seconds, stop);

	using Clock = std::chrono::steady_clock;
	const Clock::time_point deadline = Clock::now() + std::chrono::seconds(seconds);
	constexpr unsigned ClockCheckInterval = 4096; // instructions between looks at the clock
	// EE cycles between looks at the clock: one instruction may pass many
	// (a wait for a VU program, a long chain of branches in delay slots).
	constexpr uint64_t ClockCheckCycles = 1u << 20;

	// Cycles reach cpuRegs.cycle only at taken branches; count the
	// accumulator too so straight-line code also uses up the budget.
	uint64_t elapsed = 0;
	uint32_t last = cpuRegs.cycle;
	unsigned untilClockCheck = ClockCheckInterval;
	uint64_t lastClockCheck = 0;
	while (elapsed + (interpCycleEighths >> 3) < cycles)
	{
		eeExecOne();
		// The hooks the interpreter's own loop runs: the fast boot at the
		// BIOS's boot address, the game start at the ELF's entry point.
		if (eeBootHookPending && cpuRegs.pc == EeBootHookAddress)
		{
			eeBootHook();
			// An ELF the run was asked to boot that gives no entry point is an error here,
			// not a boot of the BIOS's own menu.
			const wxString elf = GetCoreThread().GetElfOverride();
			if (!elf.IsEmpty() && ElfEntry == 0xFFFFFFFF)
				throw Exception::BadStream(elf).SetDiagnosticMessage(L"The ELF file could not be booted: it has no ELF header.");
		}
		if (cpuRegs.pc == ElfEntry)
			eeElfEntryHook();
		elapsed += uint32_t(cpuRegs.cycle - last);
		last = cpuRegs.cycle;
		if (stop())
			return RunEnd::Stopped;
		if (--untilClockCheck == 0 || elapsed - lastClockCheck >= ClockCheckCycles)
		{
			untilClockCheck = ClockCheckInterval;
			lastClockCheck = elapsed;
			if (Clock::now() >= deadline)
				return RunEnd::TimePassed;
		}
	}
	return RunEnd::CyclesPassed;
}

namespace
{
	// What the vsync listener of a recompiled run checks; one run at a time.
	struct RecompiledRun
	{
		std::chrono::steady_clock::time_point deadline;
		uint64_t cycles;
		uint64_t elapsed;
		uint32_t lastCycle;
		const std::function<bool()>* stop;
		bool ended;
		GuestMachine::RunEnd end;
	};
	RecompiledRun* recompiledRun = nullptr;

	void CheckRecompiledRun()
	{
		RecompiledRun& run = *recompiledRun;
		run.elapsed += uint32_t(cpuRegs.cycle - run.lastCycle);
		run.lastCycle = cpuRegs.cycle;
		if ((*run.stop)())
			run.end = GuestMachine::RunEnd::Stopped;
		else if (run.elapsed >= run.cycles)
			run.end = GuestMachine::RunEnd::CyclesPassed;
		else if (std::chrono::steady_clock::now() >= run.deadline)
			run.end = GuestMachine::RunEnd::TimePassed;
		else
			return;
		run.ended = true;
		GetCoreThread().RequestStop();
	}
} // namespace

GuestMachine::RunEnd GuestMachine::RunRecompiled(uint64_t cycles, uint32_t seconds, const std::function<bool()>& stop)
{
	RecompiledRun run{std::chrono::steady_clock::now() + std::chrono::seconds(seconds), cycles, 0, cpuRegs.cycle, &stop,
		false, RunEnd::CyclesPassed};
	SysCoreThread& core = GetCoreThread();
	void (*const savedListener)() = core.vsyncListener;
	recompiledRun = &run;
	core.vsyncListener = CheckRecompiledRun;
	try
	{
		// Execute also returns after a reset of the recompiler; it goes on then.
		while (!run.ended)
			core.DoCpuExecute();
	}
	catch (...)
	{
		core.vsyncListener = savedListener;
		recompiledRun = nullptr;
		throw;
	}
	core.vsyncListener = savedListener;
	recompiledRun = nullptr;
	return run.end;
}

void GuestMachine::SaveState(const wxString& file)
{
	// The cycles the interpreter owes the clock go in with the state.
	eeFoldCycles();
	StateCopy_SaveToFile(file);
	GetSysExecutorThread().WaitUntilIdle();
	ThrowSavestateFailure();
}

void GuestMachine::LoadState(const wxString& file)
{
	if (!wxFileExists(file))
		throw Exception::FileNotFound(file);
	StateCopy_LoadFromFile(file);
	GetSysExecutorThread().WaitUntilIdle();
	ThrowSavestateFailure();
	interpCycleEighths = 0;
}

void GuestMachine::FinishSaves()
{
	AppWaitForPendingSaves();
	ThrowSavestateFailure();
}
