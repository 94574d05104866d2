#include "GuestMachine.h"

#include "IopMem.h"
#include "Memory.h"
#include "R5900.h"
#include "R5900CpuException.h"
#include "R5900Interpreter.h"
#include "TraceLog.h"
#include "VUmicro.h"

#include "Utilities/Exceptions.h"
#include "Utilities/PageFaultSource.h"

struct GuestMachine::Reserves
{
	VuMemoryReserve vu;
	IopMemoryReserve iop;
	EeMemoryReserve ee;
};

GuestMachine::GuestMachine()
	: m_reserves(new Reserves)
{
	InstallPageFaultSource();
	m_reserves->vu.Reserve(nullptr);
	m_reserves->iop.Reserve(nullptr);
	m_reserves->ee.Reserve(reinterpret_cast<void*>(EeMemoryPreferredBase));
}

GuestMachine::~GuestMachine()
{
	delete m_reserves;
}

void GuestMachine::Reset(const wxString& romPath)
{
	if (!wxFileExists(romPath))
		throw Exception::FileNotFound(romPath);
	eeBiosPathOverride = wxFileName(romPath);
	ConsoleLogs.EEout.Enabled = true;

	m_reserves->vu.Reset();
	m_reserves->iop.Reset();
	m_reserves->ee.Reset();
	eeCpuReset();
	eeCpu = &eeInterpreterCpu;
	interpCycleEighths = 0;
}

bool GuestMachine::Run(uint64_t cycles, const std::function<bool()>& stop)
{
	// Cycles reach cpuRegs.cycle only at taken branches; count the
	// accumulator too so straight-line code also uses up the budget.
	uint64_t elapsed = 0;
	uint32_t last = cpuRegs.cycle;
	while (elapsed + (interpCycleEighths >> 3) < cycles)
	{
		eeExecOne();
		elapsed += uint32_t(cpuRegs.cycle - last);
		last = cpuRegs.cycle;
		if (stop())
			return true;
	}
	return false;
}
