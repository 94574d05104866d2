#include "ee/R5900Interpreter.h"
#include "debugger/BreakpointStops.h"
#include "debugger/Breakpoints.h"

#include "cdvd/CdvdElfInfo.h"
#include "system/SystemCnf.h"
#include "settings/Config.h"
#include "ee/R5900.h"
#include "ee/R5900CpuException.h"
#include "scheduler/EeEventScheduler.h"
#include "ee/R5900Exceptions.h"
#include "ee/R5900OpcodeTables.h"
#include "system/SysCoreThread.h"
#include "memory/vtlb.h"

#include "Utilities/Console.h"
#include "Utilities/Exceptions.h"

#include <cstring>

uint32_t interpCycleEighths = 0;
uint8_t eeBootHookPending = 0;
uint8_t eeGameStarted = 0;

// Where the boot hook last found the menu program's name and the word that points at it.
static uint32_t osdsysStringAddress = 0;
static uint32_t osdsysPointerAddress = 0;

// --------------------------------------------------------------------------------------
//  Execution
// --------------------------------------------------------------------------------------
void eeExecOneFullPath()
{
	const uint32_t fetchPc = cpuRegs.pc;

	// A word fetch from a pc off a word boundary could run past its page.
	if (fetchPc & 3)
		throw R5900Exception::AddressError(fetchPc, false);

	// pc is advanced before the fetch so that a miss on it, which steps pc
	// back by 4 like any other access, names the fetch address in EPC.
	cpuRegs.pc = fetchPc + 4;
	const uint32_t entriesBefore = cpuExceptionEntries;
	{
		struct FetchScope
		{
			FetchScope() { vtlbFetching = true; }
			~FetchScope() { vtlbFetching = false; }
		} fetching;
		cpuRegs.code = vtlbRead32(fetchPc);
	}
	if (cpuExceptionEntries != entriesBefore)
		return; // the fetch missed: the word is not an instruction, pc is at the vector
	eeRunFetched();
}

void eeFoldCycles()
{
	cpuRegs.cycle += interpCycleEighths >> 3;
	interpCycleEighths &= 7;
}

namespace
{
	// A taken branch that runs as another's delay slot only leaves its target
	// here; the outer branch's loop then runs its delay slot in turn. Nested
	// calls would give the same result, but a guest chain of branches in
	// delay slots would nest them as deep as it likes.
	struct NestedBranch
	{
		bool taken;
		bool eventTest;
		uint32_t target;
	};
	NestedBranch eeNestedBranch = {false, false, 0};
	// Taken branches in delay slots one step runs at most.
	constexpr unsigned EeLongestBranchChain = 65536;
	bool eeRunningDelaySlot = false;

	struct DelaySlotScope
	{
		DelaySlotScope() { eeRunningDelaySlot = true; }
		~DelaySlotScope() { eeRunningDelaySlot = false; }
	};
} // namespace

void eeDoBranch(uint32_t target, bool eventTest)
{
	if (eeRunningDelaySlot)
	{
		eeNestedBranch = {true, eventTest, target};
		return;
	}

	// Every branch of a chain ends with its own fold and event test, the
	// innermost first; all of them come after the last delay slot.
	unsigned eventTests = 0;
	{
		DelaySlotScope slot;
		for (unsigned nested = 0;; ++nested)
		{
			const uint32_t slotPc = cpuRegs.pc;
			cpuRegs.inDelaySlot = 1;
			eeNestedBranch.taken = false;
			eeExecOne();
			eventTests += eventTest;
			if (!eeNestedBranch.taken)
				break;
			if (nested == EeLongestBranchChain)
			{
				// A guest chain may run through gigabytes of mapped branches:
				// the step ends here, and the slot's branch runs again as the
				// next instruction, on its own. Nothing ran after it, so it
				// takes the same way, and only its target counts from here on.
				cpuRegs.pc = slotPc;
				cpuRegs.inDelaySlot = 0;
				break;
			}
			// The slot was a taken branch: its own slot runs next, its target wins.
			target = eeNestedBranch.target;
			eventTest = eeNestedBranch.eventTest;
		}
	}

	// Any exception entry clears inDelaySlot; pc then stays at the vector.
	if (cpuRegs.inDelaySlot)
	{
		cpuRegs.pc = target;
		cpuRegs.inDelaySlot = 0;
	}

	for (; eventTests > 0; --eventTests)
	{
		eeFoldCycles();
		eeEventTestInterp();
	}
}

static void eeStepInterp()
{
	eeExecOne();
}

namespace
{
	// A slice of the interpreter ends after this many instructions or EE
	// cycles, whichever comes first; the exit test follows every slice, so a
	// guest that never reaches a vsync (a fault loop, one long chain) still
	// lets the core thread stop it.
	constexpr uint32_t EeInterpSliceSteps = 4096;
	constexpr uint32_t EeInterpSliceCycles = 4096;
	uint32_t eeInterpSliceLeft = 0;

	// The delay slot of a branch not taken, tested with its branch, runs next
	// as a step of its own: it is not tested again, so that one execution
	// stops once. Kept across slices (one may end between the two).
	constexpr uint32_t NoSlotTested = 1; // a pc whose fetch faults before anything runs
	uint32_t eeSlotTestedPc = NoSlotTested;

	enum class SliceEnd
	{
		Slice,      // the slice ran out
		EntryPoint, // the booted program's entry point was reached
	};

	// Runs one slice with the boot hooks: the fast boot at the BIOS's boot
	// address while it is pending, then the game start at the ELF's entry point.
	// With debugger stops, each instruction is first tested against the
	// breakpoint store; without, the loop has no such test at all.
	template <bool DebuggerStops>
	SliceEnd eeRunInterpSlice()
	{
		const uint32_t startCycle = cpuRegs.cycle;
		// The one address with a hook now (a misaligned pc is never reached: none).
		uint32_t hookPc = eeBootHookPending ? EeBootHookAddress : ElfEntry;
		if (!DebuggerStops)
			eeSlotTestedPc = NoSlotTested;
		for (eeInterpSliceLeft = EeInterpSliceSteps; eeInterpSliceLeft != 0; --eeInterpSliceLeft)
		{
			if (DebuggerStops)
			{
				const uint32_t pc = cpuRegs.pc;
				if (pc != eeSlotTestedPc)
					DebugCheckBeforeInstruction(pc);
				eeSlotTestedPc = NoSlotTested;
				eeExecOne();
				if (DebugSlotLeftToRun(pc))
					eeSlotTestedPc = cpuRegs.pc;
			}
			else
				eeExecOne();
			if (cpuRegs.pc == hookPc)
			{
				if (!eeBootHookPending)
				{
					eeElfEntryHook();
					return SliceEnd::EntryPoint;
				}
				eeBootHook();
				hookPc = ElfEntry;
			}
			if (cpuRegs.cycle - startCycle >= EeInterpSliceCycles)
				break;
		}
		return SliceEnd::Slice;
	}

	SliceEnd eeRunInterpSliceChecked()
	{
		return BreakpointList::HasActiveEntries() ? eeRunInterpSlice<true>() : eeRunInterpSlice<false>();
	}
} // namespace

void eeInterpEndSlice()
{
	eeInterpSliceLeft = 1; // the slice loop's count reaches 0 after the running instruction
}

void eeExecInterp()
{
	try
	{
		while (eeRunInterpSliceChecked() == SliceEnd::Slice)
			eeCpu->ExitIfRequested();
	}
	catch (Exception::ExitCpuExecute&)
	{
	}
}

void eeExitIfRequestedInterp()
{
	if (GetCoreThread().MustStopCpuInThread())
		throw Exception::ExitCpuExecute();
}

// --------------------------------------------------------------------------------------
//  Boot hooks
// --------------------------------------------------------------------------------------
static const char eeOsdsysName[] = "rom0:OSDSYS";

// The guest RAM at a virtual address of kseg0/kuseg as a host pointer, or null.
static const char* eeGuestRam(uint32_t addr)
{
	return static_cast<const char*>(vtlbGetPhysicalPointer(addr & 0x1FFFFFFF));
}

// The address of the menu program's name in the hook's window, or 0.
static uint32_t eeFindOsdsysString()
{
	for (uint32_t addr = EeBootHookAddress; addr < EeBootHookSearchEnd; addr += 8)
	{
		const char* text = eeGuestRam(addr);
		if (!text)
			continue;
		// A name that runs into the next page is compared only when that page
		// follows on in host memory.
		const uint32_t room = VtlbPageSize - (addr & VtlbPageMask);
		if (room < sizeof(eeOsdsysName) && eeGuestRam(addr + room) != text + room)
			continue;
		if (std::memcmp(text, eeOsdsysName, sizeof(eeOsdsysName)) == 0)
			return addr;
	}
	return 0;
}

// The address of a word below the name that points at it, or 0.
static uint32_t eeFindOsdsysPointer(uint32_t stringAddress)
{
	for (uint32_t addr = stringAddress - 4; addr >= EeBootHookAddress; addr -= 4)
	{
		if (vtlbRead32(addr) == stringAddress)
			return addr;
	}
	return 0;
}

void eeBootHook()
{
	eeBootHookPending = 0;

	const wxString elfOverride = GetCoreThread().GetElfOverride();
	if (!elfOverride.IsEmpty())
	{
		cdvdUpdateElfInfo(L"host:" + elfOverride);
		// Booting it would leave the BIOS waiting for a disc: the user hears why.
		if (!ElfBootProblem.IsEmpty())
			throw ElfImage::CannotLoad(elfOverride, ElfBootProblem);
	}
	else
	{
		// A disc whose boot file cannot be read is left to the BIOS, which
		// reads the disc itself and says what is wrong with it.
		try
		{
			cdvdUpdateElfInfo();
		}
		catch (const Exception::BadStream& ex)
		{
			Console.Warning(L"Fast boot: the disc's boot file could not be read (%s); booting through the BIOS menu.",
				ex.FormatDiagnosticMessage().wc_str());
			eeElfEntryHook();
			return;
		}
	}

	if (ElfEntry == 0xFFFFFFFF)
	{
		eeElfEntryHook();
		return;
	}

	// Both searches must succeed now: a pointer kept from an earlier boot, or a
	// guessed one, could be anywhere in this BIOS's code.
	const uint32_t stringAddress = eeFindOsdsysString();
	const uint32_t pointerAddress = stringAddress ? eeFindOsdsysPointer(stringAddress) : 0;
	if (stringAddress)
		osdsysStringAddress = stringAddress;
	if (pointerAddress)
		osdsysPointerAddress = pointerAddress;

	std::string bootName;
	if (!elfOverride.IsEmpty())
		bootName = "host:" + std::string(elfOverride.ToUTF8().data());
	else
	{
		// A disc boots from the disc: its SYSTEM.CNF cannot send the BIOS to the host.
		wxString discElf;
		if (GetElfName(discElf) == DiscKind_Ps2 && !IsHostPath(discElf))
			bootName = discElf.ToUTF8().data();
		else if (IsHostPath(discElf))
			Console.Warning(L"Fast boot: the disc's boot name '%s' names a host file; booting through the BIOS menu.", discElf.wc_str());
	}

	if (bootName.empty())
		return;

	if (!stringAddress || !pointerAddress)
	{
		Console.Warning(L"Fast boot: the BIOS's menu program name was not found; booting through the BIOS menu.");
		return;
	}

	char* dest = static_cast<char*>(vtlbGetPhysicalPointer(EeBootNameAddress));
	if (!dest)
	{
		Console.Warning(L"Fast boot: no RAM at 0x%08x for the boot name; booting through the BIOS menu.", EeBootNameAddress);
		return;
	}
	std::memcpy(dest, bootName.c_str(), bootName.size() + 1);
	vtlbWrite32(osdsysPointerAddress, EeBootNameAddress);
}

void eeElfEntryHook()
{
	if (!eeGameStarted)
	{
		eeGameStarted = 1;
		GetCoreThread().GameStartingInThread();
		eeCpu->ExitIfRequested();
	}
	else
	{
		Console.WriteLn(ConsoleColor::Green, L"(R5900) Re-executed ELF Entry point (ignored) [addr=0x%08X]", ElfEntry);
	}
}

// --------------------------------------------------------------------------------------
//  CPU table
// --------------------------------------------------------------------------------------
static void eeInterpNothing() {}
static void eeInterpReset() { cpuRegs.inDelaySlot = 0; }
static void eeInterpRaiseException(const Exception::BaseException& ex) { ex.Rethrow(); }
static void eeInterpRaiseCpuException(const BaseR5900Exception& ex) { ex.Rethrow(); }
static void eeInterpClear(uint32_t, uint32_t) {}
static unsigned eeInterpGetCacheReserve() { return 0; }
static void eeInterpSetCacheReserve(unsigned) {}

R5900CpuTable eeInterpreterCpu = {
	eeInterpNothing,           // Reserve
	eeInterpNothing,           // Shutdown
	eeInterpReset,             // Reset
	eeStepInterp,              // Step
	eeExecInterp,              // Execute
	eeExitIfRequestedInterp,   // ExitIfRequested
	eeInterpRaiseException,    // RaiseException
	eeInterpRaiseCpuException, // RaiseCpuException
	eeInterpClear,             // Clear
	eeInterpGetCacheReserve,   // GetCacheReserve
	eeInterpSetCacheReserve,   // SetCacheReserve
};

R5900CpuTable* eeCpu = &eeInterpreterCpu;
