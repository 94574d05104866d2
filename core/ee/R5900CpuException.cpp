#include "ee/R5900CpuException.h"

#include "cdvd/CdvdElfInfo.h"
#include "settings/Config.h"
#include "hw/Counters.h"
#include "hw/Dmac.h"
#include "hw/Hw.h"
#include "iop/IopMem.h"
#include "gs/MTGS.h"
#include "vu/MTVU.h"
#include "pluginhost/PluginTables.h"
#include "iop/R3000A.h"
#include "ee/R5900.h"
#include "scheduler/EeEventScheduler.h"
#include "ee/R5900Interpreter.h"
#include "settings/ShiftJis.h"
#include "settings/TraceLog.h"
#include "ee/FPU.h"
#include "system/VmHostMemory.h"
#include "memory/vtlb.h"

#include "Utilities/Console.h"

#include <algorithm>
#include <cstring>

uint32_t cpuExceptionEntries = 0;

uint32_t deci2Address = 0;
uint32_t deci2Handler = 0;
char deci2Buffer[Deci2BufferSize];

// --------------------------------------------------------------------------------------
//  Exception entry
// --------------------------------------------------------------------------------------
void cpuException(uint32_t code, uint32_t inDelaySlot)
{
	EeCop0Registers& cp0 = cpuRegs.CP0;

	++cpuExceptionEntries;
	// The branch that ran this as its delay slot learns from this that it must not jump.
	cpuRegs.inDelaySlot = 0;
	cp0.Cause = code & 0xFFFF;

	if (cp0.Status & EeStatus_ERL)
	{
		// Every code this program raises is a level-1 one: with ERL set it can only mean a reset.
		Console.Error(L"*Kolvo* FIX ME: Level 2 cpuException");
		cpuRegs.pc = 0xBFC00000;
		Console.Warning(L"Reset request");
		return;
	}

	const uint32_t kind = code & 0x7C;
	uint32_t offset;
	if (kind == EeExc_TlbLoad || kind == EeExc_TlbStore)
		offset = 0x000; // TLB refill
	else if (kind == 0)
		offset = 0x200; // interrupt
	else
		offset = 0x180;

	if (!(cp0.Status & EeStatus_EXL))
	{
		cp0.Status |= EeStatus_EXL;
		if (inDelaySlot)
		{
			Console.Warning(L"branch delay!!");
			cp0.EPC = cpuRegs.pc - 4;
			cp0.Cause |= EeCause_BD;
		}
		else
		{
			cp0.EPC = cpuRegs.pc;
		}
	}
	else
	{
		// A nested exception keeps the first EPC and always takes the general vector.
		offset = 0x180;
	}

	cpuRegs.pc = ((cp0.Status & EeStatus_BEV) ? 0xBFC00200u : 0x80000000u) + offset;
}

void cpuTlbMiss(uint32_t addr, int32_t inDelaySlot, uint32_t code)
{
	EeCop0Registers& cp0 = cpuRegs.CP0;

	Console.Error(L"cpuTlbMiss pc:%x, cycl:%x, addr: %x, status=%x, code=%x",
		cpuRegs.pc, cpuRegs.cycle, addr, cp0.Status, code);

	cp0.BadVaddr = addr;
	cpuRegs.pc -= 4;
	cp0.Context = (cp0.Context & ~0x007FFFF0u) | ((addr >> 13) << 4);
	cp0.EntryHi = (cp0.EntryHi & 0x00001FFFu) | (addr & 0xFFFFE000u);

	cpuException(code, inDelaySlot);
}

void cpuTrapException()
{
	cpuRegs.pc -= 4;
	Console.Warning(L"Trap exception at 0x%08x", cpuRegs.pc);
	cpuException(EeExc_Trap, cpuRegs.inDelaySlot);
}

bool cpuInterruptsEnabled()
{
	const uint32_t status = cpuRegs.CP0.Status;
	return (status & (EeStatus_EIE | EeStatus_IE)) == (EeStatus_EIE | EeStatus_IE) && !(status & (EeStatus_EXL | EeStatus_ERL));
}

// --------------------------------------------------------------------------------------
//  Checked arithmetic
// --------------------------------------------------------------------------------------
static bool cpuRaiseOverflow()
{
	cpuRegs.pc -= 4;
	cpuException(EeExc_Overflow, cpuRegs.inDelaySlot);
	return true;
}

bool cpuCheckedAdd32(int32_t a, int32_t b, int32_t& result)
{
	const int64_t exact = int64_t(a) + int64_t(b);
	if (exact != int64_t(int32_t(exact)))
		return cpuRaiseOverflow();
	result = int32_t(exact);
	return false;
}

bool cpuCheckedSub32(int32_t a, int32_t b, int32_t& result)
{
	const int64_t exact = int64_t(a) - int64_t(b);
	if (exact != int64_t(int32_t(exact)))
		return cpuRaiseOverflow();
	result = int32_t(exact);
	return false;
}

bool cpuCheckedAdd64(int64_t a, int64_t b, int64_t& result)
{
	int64_t sum;
	if (__builtin_add_overflow(a, b, &sum))
		return cpuRaiseOverflow();
	result = sum;
	return false;
}

bool cpuCheckedSub64(int64_t a, int64_t b, int64_t& result)
{
	int64_t difference;
	if (__builtin_sub_overflow(a, b, &difference))
		return cpuRaiseOverflow();
	result = difference;
	return false;
}

// --------------------------------------------------------------------------------------
//  Reset
// --------------------------------------------------------------------------------------
void eeCpuReset()
{
	mtvuThread.WaitForVu();

	MtgsThread& mtgs = GetMtgs();
	if (mtgs.IsRunning() && mtgs.GetExecutionMode() > MtgsThread::ExecMode_Suspended)
		mtgs.WaitForGs();

	if (VmHostMemory* memory = FindVmReserve())
		memory->ResetHostMemory();

	eeClearRegisterFiles();
	std::memset(&fpuRegs, 0, sizeof(fpuRegs));

	cpuRegs.pc = 0xBFC00000;
	cpuRegs.CP0.Config = 0x440;
	cpuRegs.CP0.Status = 0x70400004;
	cpuRegs.CP0.PRId = 0x2E20;
	fpuRegs.fprc[0] = 0x2E00;
	fpuRegs.fprc[31] = 0x01000001;

	interpCycleEighths = 0;
	eeNextEventCycle = cpuRegs.cycle + 4;
	iopCycleBudget = 0;
	eeLastEventCycle = cpuRegs.cycle;

	eeHwReset();
	eeCountersReset();
	iopReset();

	deci2Reset();

	eeGameStarted = 0;
	eeBootHookPending = EmuConfig.UseFastBoot;
	ElfCRC = 0;
	DiscSerial.clear();
	ElfEntry = 0xFFFFFFFF;
	ElfTextRange = ElfSegment{0, 0};

	if (USBsetRAM)
		USBsetRAM(iopMem);

	LastELF.clear();
	ElfBootProblem.clear();
}

// --------------------------------------------------------------------------------------
//  Deci2
// --------------------------------------------------------------------------------------
void deci2Reset()
{
	deci2Address = 0;
	deci2Handler = 0;
	std::memset(deci2Buffer, 0, sizeof(deci2Buffer));
}

// Host view of a guest address in directly mapped memory, or null.
static uint8_t* deci2HostPointer(uint32_t addr)
{
	return static_cast<uint8_t*>(vtlbGetPhysicalPointer(addr & 0x1FFFFFFF));
}

// Copies `size` bytes of guest text into `dest`. Each 16-byte unit is
// looked up on its own (through the DMA translation when the text starts
// where DMA reaches, else through the memory map), so a text running off
// the end of a mapped area stops there instead of reading host memory
// beyond it. Returns the bytes copied.
static uint32_t deci2CopyText(uint32_t addr, uint32_t size, char* dest)
{
	const bool throughDma = dmaHostAddress(addr, false) != nullptr;
	uint32_t copied = 0;
	while (copied < size)
	{
		const uint32_t at = addr + copied;
		const uint32_t chunk = std::min<uint32_t>(16 - (at & 15), size - copied);
		const uint8_t* src = throughDma ? dmaHostAddress(at, false) : deci2HostPointer(at);
		if (!src)
			break;
		if (throughDma)
			src += at & 15; // dmaHostAddress gives the unit's start
		std::memcpy(dest + copied, src, chunk);
		copied += chunk;
	}
	return copied;
}

uint32_t* deci2ParameterBlock(uint32_t addr, uint32_t size)
{
	// One host pointer serves the whole block only inside one direct page:
	// the next guest page need not follow it in host memory.
	if ((addr & 3) || (addr & VtlbPageMask) > VtlbPageSize - size)
		return nullptr;
	return reinterpret_cast<uint32_t*>(deci2HostPointer(addr));
}

static void deci2RequestSend()
{
	uint32_t* block = deci2ParameterBlock(deci2Address, Deci2SendBlockSize);
	if (!block)
	{
		// Not one word-aligned block in directly mapped memory: nothing to read or answer.
		if (DevConsoleEnabled)
			DevConsole.Warning(L"Deci2Call.Send > block at 0x%08x outside direct memory ignored.", deci2Address);
		return;
	}

	const uint32_t length = block[1];
	if (length > 12)
	{
		const uint32_t size = std::min<uint32_t>(length - 12, Deci2BufferSize - 1);
		const uint32_t copied = deci2CopyText(block[4] + 12, size, deci2Buffer);
		deci2Buffer[copied] = 0;

		if (ConsoleLogs.EEout.IsActive())
			eeConsoleWrite(ShiftJisToUnicode(deci2Buffer));
	}
	block[3] = 0;
}

int Deci2Call(int call, uint32_t* parameters)
{
	if (call > 16)
		return -1;

	switch (call)
	{
		case 1: // open
			if (parameters)
			{
				deci2Address = parameters[1];
				deci2Handler = parameters[2];
			}
			else
			{
				deci2Handler = 0;
				if (DevConsoleEnabled)
					DevConsole.Warning(L"Deci2Call.Open > NULL address ignored.");
			}
			return 1;

		case 2: // close
			deci2Address = 0;
			deci2Handler = 0;
			return 1;

		case 3: // request send
			if (deci2Address != 0)
				deci2RequestSend();
			return 1;

		case 4:
		case 5:
		case 6:
			return 1;

		default:
			return 0;
	}
}
