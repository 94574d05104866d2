#include "GuestMachine.h"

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

void GuestMachine::Reset(const wxString& romPath, bool iopRecompiler)
{
	if (!wxFileExists(romPath))
		throw Exception::FileNotFound(romPath);
	eeBiosPathOverride = wxFileName(romPath);
	ConsoleLogs.EEout.Enabled = true;
	// A headless run goes as fast as it can.
	EmuConfig.Gs.FrameLimitEnable = false;
	ConsoleLogs.IOPout.Enabled = true;

	EmuConfig.Cpu.Recompiler.EnableIOP = iopRecompiler;
	m_providers->ApplyConfig();
	if (iopRecompiler && !m_providers->IsRecAvailable_IOP())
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

	// Cycles reach cpuRegs.cycle only at taken branches; count the
	// accumulator too so straight-line code also uses up the budget.
	uint64_t elapsed = 0;
	uint32_t last = cpuRegs.cycle;
	unsigned untilClockCheck = ClockCheckInterval;
	while (elapsed + (interpCycleEighths >> 3) < cycles)
	{
		eeExecOne();
		elapsed += uint32_t(cpuRegs.cycle - last);
		last = cpuRegs.cycle;
		if (stop())
			return RunEnd::Stopped;
		if (--untilClockCheck == 0)
		{
			untilClockCheck = ClockCheckInterval;
			if (Clock::now() >= deadline)
				return RunEnd::TimePassed;
		}
	}
	return RunEnd::CyclesPassed;
}
