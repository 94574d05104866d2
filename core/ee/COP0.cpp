// COP0 interpreter: register moves with their lazy counters, the COP0
// branches, ERET, EI and DI.

#include "ee/COP0.h"

#include "hw/Hw.h"
#include "ee/R5900.h"
#include "scheduler/EeEventScheduler.h"
#include "ee/R5900Fields.h"
#include "ee/R5900Interpreter.h"
#include "ee/R5900OpcodeTables.h"

#include "Utilities/Console.h"

namespace
{
	constexpr unsigned Cop0Count = 9;
	constexpr unsigned Cop0Status = 12;
	constexpr unsigned Cop0Debug = 24;
	constexpr unsigned Cop0Perf = 25;

	// Bits of Status that MFC0 lets software see.
	constexpr uint32_t Cop0StatusReadMask = 0xf0c79c1f;

	// Selects of the Perf register (code & 0x3f).
	constexpr uint32_t PerfSelectControl = 0;
	constexpr uint32_t PerfSelectCounter0 = 1;
	constexpr uint32_t PerfSelectCounter1 = 3;

	constexpr uint32_t PccrCounter0Enable = 0xf;
	constexpr uint32_t PccrCounter1Enable = 1u << 14;

	uint32_t perfEvent0() { return (cpuRegs.PERF.pccr >> 5) & 0x1f; }
	uint32_t perfEvent1() { return (cpuRegs.PERF.pccr >> 15) & 0x1f; }

	// A lazy counter advances by the cycles since its anchor, and by one when
	// none have passed, so that two reads in a row never give the same value.
	void advanceLazyCounter(uint32_t& counter, uint32_t& anchor)
	{
		const uint32_t elapsed = cpuRegs.cycle - anchor;
		counter += elapsed != 0 ? elapsed : 1;
		anchor = cpuRegs.cycle;
	}

	// The next event test no later than 4 cycles from now.
	void pullNextEventTest()
	{
		if ((int32_t)(eeNextEventCycle - cpuRegs.cycle) > 4)
			eeNextEventCycle = cpuRegs.cycle + 4;
	}

	void checkEventMode(const wchar_t* counter, uint32_t event)
	{
		if (event >= 7 && event <= 10)
			Console.Warning(L"PERF/%s Unsupported Update Event Mode = 0x%x", counter, event);
	}

	// EI and DI work in kernel mode, at an exception or error level, or when
	// Status EDI opens them to every mode.
	bool cop0InterruptControlAllowed()
	{
		const uint32_t status = cpuRegs.CP0.Status;
		return (status & (1u << 17)) != 0 || (status & (EeStatus_EXL | EeStatus_ERL)) != 0 ||
			(status & 0x18) == 0;
	}
} // namespace

bool cop0Cpcond0()
{
	const uint32_t pcr = eeHwReg32(DMAC_PCR);
	const uint32_t stat = eeHwReg32(DMAC_STAT);
	return ((~pcr & 0x3ff) | (stat & 0x3ff)) == 0x3ff;
}

void KV_FASTCALL cop0WriteStatus(uint32_t value)
{
	cpuRegs.CP0.Status = value;
	pullNextEventTest();
}

bool perfEventCounts(uint32_t event)
{
	return event == 1 || event == 2 || event == 3 || (event >= 12 && event <= 15);
}

void perfUpdateCounters()
{
	if ((cpuRegs.PERF.pccr & PccrCounter0Enable) != 0 && perfEventCounts(perfEvent0()))
		advanceLazyCounter(cpuRegs.PERF.pcr0, perfLastCycle[0]);
	if ((cpuRegs.PERF.pccr & PccrCounter1Enable) != 0 && perfEventCounts(perfEvent1()))
		advanceLazyCounter(cpuRegs.PERF.pcr1, perfLastCycle[1]);
}

void perfCheckEventModes()
{
	checkEventMode(L"PCR0", perfEvent0());
	checkEventMode(L"PCR1", perfEvent1());
}

void eeCoprocessorBranch(bool taken, bool likely)
{
	if (!taken)
	{
		if (likely)
			cpuRegs.pc += 4;
		return;
	}

	const uint32_t target = cpuRegs.pc + ((uint32_t)EeField::Simm() << 2);
	eeDoBranch(target, eeCpu == &eeInterpreterCpu);
}

namespace EeInterp
{
	void MFC0()
	{
		const uint32_t rt = EeField::Rt();
		const uint32_t rd = EeField::Rd();

		if (rd == Cop0Count)
		{
			// Count is brought up to date even when the result is thrown away.
			advanceLazyCounter(cpuRegs.CP0.Count, cop0LastCountCycle);
			EeField::WriteD0(rt, cpuRegs.CP0.Count);
			return;
		}
		if (rt == 0)
			return;

		switch (rd)
		{
			case Cop0Status:
				EeField::WriteD0(rt, EeField::Sext32(cpuRegs.CP0.Status & Cop0StatusReadMask));
				break;

			case Cop0Debug:
				Console.WriteLn(L"MFC0 Breakpoint debug Registers code = %x", cpuRegs.code & 0x3ff);
				break;

			case Cop0Perf:
				switch (cpuRegs.code & 0x3f)
				{
					case PerfSelectControl:
						EeField::WriteD0(rt, EeField::Sext32(cpuRegs.PERF.pccr));
						break;
					case PerfSelectCounter0:
						perfUpdateCounters();
						EeField::WriteD0(rt, EeField::Sext32(cpuRegs.PERF.pcr0));
						break;
					case PerfSelectCounter1:
						perfUpdateCounters();
						EeField::WriteD0(rt, EeField::Sext32(cpuRegs.PERF.pcr1));
						break;
					default:
						break;
				}
				break;

			default:
				EeField::WriteD0(rt, cpuRegs.CP0.r[rd]);
				break;
		}
	}

	void MTC0()
	{
		const uint32_t value = EeField::RtReg().UL[0];
		const uint32_t rd = EeField::Rd();

		switch (rd)
		{
			case Cop0Count:
				cop0LastCountCycle = cpuRegs.cycle;
				cpuRegs.CP0.Count = value;
				break;

			case Cop0Status:
				cop0WriteStatus(value);
				break;

			case Cop0Debug:
				Console.WriteLn(L"MTC0 Breakpoint debug Registers code = %x", cpuRegs.code & 0x3ff);
				break;

			case Cop0Perf:
				switch (cpuRegs.code & 0x3f)
				{
					case PerfSelectControl:
						perfUpdateCounters();
						cpuRegs.PERF.pccr = value;
						perfCheckEventModes();
						break;
					case PerfSelectCounter0:
						cpuRegs.PERF.pcr0 = value;
						perfLastCycle[0] = cpuRegs.cycle;
						break;
					case PerfSelectCounter1:
						cpuRegs.PERF.pcr1 = value;
						perfLastCycle[1] = cpuRegs.cycle;
						break;
					default:
						break;
				}
				break;

			default:
				// Compare included: a pending timer interrupt stays pending.
				cpuRegs.CP0.r[rd] = value;
				break;
		}
	}

	void BC0F() { eeCoprocessorBranch(!cop0Cpcond0(), false); }
	void BC0T() { eeCoprocessorBranch(cop0Cpcond0(), false); }
	void BC0FL() { eeCoprocessorBranch(!cop0Cpcond0(), true); }
	void BC0TL() { eeCoprocessorBranch(cop0Cpcond0(), true); }

	void ERET()
	{
		if ((cpuRegs.CP0.Status & EeStatus_ERL) != 0)
		{
			cpuRegs.pc = cpuRegs.CP0.ErrorPC;
			cpuRegs.CP0.Status &= ~EeStatus_ERL;
		}
		else
		{
			cpuRegs.pc = cpuRegs.CP0.EPC;
			cpuRegs.CP0.Status &= ~EeStatus_EXL;
		}
		pullNextEventTest();
	}

	void EI()
	{
		if (!cop0InterruptControlAllowed())
			return;
		cpuRegs.CP0.Status |= EeStatus_EIE;
		pullNextEventTest();
	}

	void DI()
	{
		if (cop0InterruptControlAllowed())
			cpuRegs.CP0.Status &= ~EeStatus_EIE;
	}
} // namespace EeInterp
