/*
 * Owns the memory of the emulated EE, IOP and vector units and moves the three reserves through
 * their stages together. MapHostMemory reserves the address ranges, AllocateHostMemory commits
 * them, ResetHostMemory resets their contents, and DecommitHostMemory gives the pages back along
 * with the vtlb maps. One program-wide instance sits behind GetVmReserve, FindVmReserve and
 * InstallVmReserve.
 */
#include "system/VmHostMemory.h"

#include "Utilities/Console.h"
#include "Utilities/PageFaultSource.h"

namespace
{
	// The two bases lie 0x04000000 bytes (64 MiB) apart, which bounds what the EE reserve can span
	// before it meets the IOP's.
	void* const EeMainBase = (void*)0x20000000;
	void* const IopMainBase = (void*)0x24000000;

	const ConsoleColor HostMemoryColor = ConsoleColor::BoldBlue;
	const ConsoleColor HostMemoryReleaseColor = ConsoleColor::Blue;

	std::unique_ptr<VmHostMemory>& programVmReserve()
	{
		static std::unique_ptr<VmHostMemory> memory;
		return memory;
	}
} // namespace

VmHostMemory& GetVmReserve()
{
	// Creates the object on first use, but maps nothing: MapHostMemory is a separate step.
	std::unique_ptr<VmHostMemory>& memory = programVmReserve();
	if (!memory)
		memory.reset(new VmHostMemory);
	return *memory;
}

VmHostMemory* FindVmReserve()
{
	// Null when nothing has been created, for callers that must not bring the memory into being.
	return programVmReserve().get();
}

void InstallVmReserve(std::unique_ptr<VmHostMemory> memory)
{
	// The previous object is destroyed here, so references to it from GetVmReserve end. Installing
	// null lets the next GetVmReserve create a new one.
	programVmReserve() = std::move(memory);
}

VmHostMemory::VmHostMemory()
	: EeMain(new EeMemoryReserve)
	, IopMain(new IopMemoryReserve)
	, VuMemory(new VuMemoryReserve)
{
}

VmHostMemory::~VmHostMemory()
{
	// An exception leaving a destructor would end the program.
	try
	{
		ReleaseHostMemory();
	}
	catch (...)
	{
	}
}

bool VmHostMemory::AnyCommitted() const
{
	return EeMain->IsCommitted() || IopMain->IsCommitted() || VuMemory->IsCommitted();
}

bool VmHostMemory::AllCommitted() const
{
	return EeMain->IsCommitted() && IopMain->IsCommitted() && VuMemory->IsCommitted();
}

void VmHostMemory::MapHostMemory()
{
	InstallPageFaultSource();
	if (DevConsoleEnabled)
		DevConsole.WriteLn(HostMemoryColor, L"Mapping host memory for virtual systems...");
	ConsoleIndentScope indent;
	EeMain->Reserve(EeMainBase);
	IopMain->Reserve(IopMainBase);
	VuMemory->Reserve();
}

void VmHostMemory::AllocateHostMemory()
{
	// Comes before the early return, so the map is requested even when all three reserves are
	// already committed.
	vtlbAllocVirtualMap();
	if (AllCommitted())
		return;
	if (DevConsoleEnabled)
		DevConsole.WriteLn(HostMemoryColor, L"Allocating host memory for virtual systems...");
	ConsoleIndentScope indent;
	EeMain->Commit();
	IopMain->Commit();
	VuMemory->Commit();
}

void VmHostMemory::ResetHostMemory()
{
	// Commits first, so that the resets below work on committed memory.
	AllocateHostMemory();
	if (DevConsoleEnabled)
		DevConsole.WriteLn(HostMemoryColor, L"Resetting host memory for virtual systems...");
	ConsoleIndentScope indent;
	EeMain->Reset();
	IopMain->Reset();
	VuMemory->Reset();
}

void VmHostMemory::DecommitHostMemory()
{
	// Tests for any, not all, so a commit that failed halfway is undone too.
	if (!AnyCommitted())
		return;
	Console.WriteLn(HostMemoryReleaseColor, L"Decommitting host memory for virtual systems...");
	ConsoleIndentScope indent;
	EeMain->Decommit();
	IopMain->Decommit();
	VuMemory->Decommit();
	vtlbFreeMaps();
}

// The page-fault source stays: it is the process's one, and the recompilers'
// code reserves listen to it too.
void VmHostMemory::ReleaseHostMemory()
{
	DecommitHostMemory();
	Console.WriteLn(HostMemoryReleaseColor, L"Releasing host memory maps for virtual systems...");
	ConsoleIndentScope indent;
	vtlbFreeMaps();
	EeMain->Decommit();
	IopMain->Decommit();
	VuMemory->Decommit();
}
