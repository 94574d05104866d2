// Traps, SYSCALL (with the two BIOS calls it looks at on its way), BREAK,
// SYNC, PREF and the savestate section of the Deci2 state.

#include "ee/R5900System.h"

#include "hw/Hw.h"
#include "ee/R5900CpuException.h"
#include "ee/R5900Fields.h"
#include "ee/R5900OpcodeTables.h"
#include "settings/ShiftJis.h"
#include "savestate/SaveStateStream.h"
#include "settings/TraceLog.h"
#include "memory/vtlb.h"

#include "Utilities/Console.h"

using namespace EeField;

namespace
{
	constexpr uint32_t SyscallSetTlbRefillHandler = 0x0D;
	constexpr uint32_t SyscallDeci2 = 0x7C;
	constexpr uint32_t Deci2PrintText = 0x10;

	uint32_t gprW0(unsigned reg) { return cpuRegs.GPR[reg].UL[0]; }

	void* physicalPointer(uint32_t addr) { return vtlbGetPhysicalPointer(addr & 0x1FFFFFFF); }

	// Copies the zero-terminated guest text at addr into out, page by page
	// through directly mapped memory only, at most SyscallPrintMaxBytes
	// bytes. A text without a terminator ends where the mapping or the
	// maximum does. Returns its length.
	size_t copyGuestText(uint32_t addr, char (&out)[SyscallPrintMaxBytes + 1])
	{
		size_t length = 0;
		while (length < SyscallPrintMaxBytes)
		{
			const uint32_t at = addr + uint32_t(length);
			const char* page = static_cast<const char*>(physicalPointer(at));
			if (!page)
				break;
			size_t pageLeft = VtlbPageSize - (at & VtlbPageMask);
			if (pageLeft > SyscallPrintMaxBytes - length)
				pageLeft = SyscallPrintMaxBytes - length;
			for (size_t i = 0; i < pageLeft; ++i)
			{
				if (page[i] == 0)
				{
					out[length] = 0;
					return length;
				}
				out[length++] = page[i];
			}
		}
		out[length] = 0;
		return length;
	}

	// Deci2 call 0x10: a1 points at a word holding the text's guest address.
	void printDeci2Text()
	{
		if (!ConsoleLogs.EEout.IsActive())
			return;
		const uint32_t textAddr = vtlbRead32(gprW0(5));
		char text[SyscallPrintMaxBytes + 1];
		const size_t length = copyGuestText(textAddr, text);
		if (length == 0 && !physicalPointer(textAddr))
			return; // not in directly mapped memory: nothing to print
		eeConsoleWrite(ShiftJisToUnicodeN(length, text));
	}

	void trapWhen(bool condition)
	{
		if (condition)
			cpuTrapException();
	}

	int64_t rsS() { return RsReg().SD[0]; }
	uint64_t rsU() { return RsReg().UD[0]; }
	int64_t rtS() { return RtReg().SD[0]; }
	uint64_t rtU() { return RtReg().UD[0]; }
} // namespace

namespace EeInterp
{
	void SYSCALL()
	{
		uint8_t call = uint8_t(gprW0(3));
		if (int32_t(gprW0(3)) < 0)
			call = uint8_t(-call); // call -n is served as call n

		if (call == SyscallSetTlbRefillHandler)
		{
			if (DevConsoleEnabled)
				DevConsole.WriteLn(L"A tlb refill handler is set. New handler %x", gprW0(5));
		}
		else if (call == SyscallDeci2)
		{
			if (gprW0(4) == Deci2PrintText)
				printDeci2Text();
			else
				Deci2Call(int(gprW0(4)), deci2ParameterBlock(gprW0(5), Deci2OpenBlockSize));
		}

		cpuRegs.pc -= 4;
		cpuException(EeExc_Syscall, cpuRegs.inDelaySlot);
	}

	void BREAK()
	{
		cpuRegs.pc -= 4;
		cpuException(EeExc_Break, cpuRegs.inDelaySlot);
	}

	void SYNC() {}
	void PREF() {}

	void TGE() { trapWhen(rsS() >= rtS()); }
	void TGEU() { trapWhen(rsU() >= rtU()); }
	void TLT() { trapWhen(rsS() < rtS()); }
	void TLTU() { trapWhen(rsU() < rtU()); }
	void TEQ() { trapWhen(rsU() == rtU()); }
	void TNE() { trapWhen(rsU() != rtU()); }

	// The immediate forms sign-extend first, also for the unsigned compares.
	void TGEI() { trapWhen(rsS() >= Simm()); }
	void TGEIU() { trapWhen(rsU() >= uint64_t(Simm())); }
	void TLTI() { trapWhen(rsS() < Simm()); }
	void TLTIU() { trapWhen(rsU() < uint64_t(Simm())); }
	void TEQI() { trapWhen(rsS() == Simm()); }
	void TNEI() { trapWhen(rsS() != Simm()); }
} // namespace EeInterp

void deci2Freeze(SaveStateBase& state)
{
	state.FreezeTag("deci2");
	state.FreezeMem(&deci2Address, sizeof(deci2Address));
	state.FreezeMem(&deci2Handler, sizeof(deci2Handler));
	state.FreezeMem(deci2Buffer, sizeof(deci2Buffer));
}
