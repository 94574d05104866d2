#include "GuestMachine.h"

#include "cdvd/CdvdSource.h"
#include "memory/Memory.h"
#include "ee/R5900.h"
#include "ee/R5900CpuException.h"
#include "ee/R5900Interpreter.h"
#include "system/SysCoreThread.h"
#include "system/SysCpuProviderPack.h"
#include "system/VmHostMemory.h"
#include "iop/R3000A.h"
#include "settings/Config.h"
#include "settings/TraceLog.h"

#include "Utilities/Exceptions.h"
#include "Utilities/VirtualMemory.h"

#include <chrono>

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
} // namespace

GuestMachine::GuestMachine()
{
	GetVmReserve().MapHostMemory();
	m_providers.reset(new SysCpuProviderPack);
	OutOfMemoryHandler = RecompilerOutOfMemory;
}

GuestMachine::~GuestMachine()
{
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

	EmuConfig.Cpu.Recompiler.EnableIOP = options.iopRecompiler;
	m_providers->ApplyConfig();
	insertDisc(options.disc);
	if (options.iopRecompiler && !m_providers->IsRecAvailable_IOP())
		throw Exception::RuntimeError().SetDiagnosticMessage(L"The IOP recompiler is not available.");
	eeCpuReset();
	iopCpu->Reset();
	interpCycleEighths = 0;
	GetCoreThread().MarkMachineRunning();
}

GuestMachine::RunEnd GuestMachine::Run(uint64_t cycles, uint32_t seconds, const std::function<bool()>& stop)
{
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
