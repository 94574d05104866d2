#pragma once

// The virtual machine's host memory: the reserves of EE, IOP and VU memory,
// mapped once, committed before the machine runs, reset at every machine
// reset and decommitted when it stops. The vtlb's maps follow the same life.

#include "iop/IopMem.h"
#include "memory/Memory.h"
#include "vu/VUmicro.h"
#include "memory/vtlb.h"

#include <memory>

class VmHostMemory
{
public:
	std::unique_ptr<EeMemoryReserve> EeMain;
	std::unique_ptr<IopMemoryReserve> IopMain;
	std::unique_ptr<VuMemoryReserve> VuMemory;

	VmHostMemory();
	virtual ~VmHostMemory();

	// Installs the page-fault source, then reserves the three ranges.
	virtual void MapHostMemory();
	// Allocates the vtlb's virtual map and commits whatever is uncommitted.
	virtual void AllocateHostMemory();
	// AllocateHostMemory, then every reserve's Reset.
	virtual void ResetHostMemory();
	// Decommits the reserves and frees the vtlb's maps.
	virtual void DecommitHostMemory();
	virtual void ReleaseHostMemory();

private:
	bool AnyCommitted() const;
	bool AllCommitted() const;

	VmHostMemory(const VmHostMemory&) = delete;
	VmHostMemory& operator=(const VmHostMemory&) = delete;
};

// The program's VM host memory: created (not yet mapped) on first use and
// kept until exit or until another is installed.
VmHostMemory& GetVmReserve();
// The one GetVmReserve gives, or null before its first use: the EE reset
// resets memory only when there is some.
VmHostMemory* FindVmReserve();
// Replaces the program's VM host memory (null: none); the old one is destroyed.
void InstallVmReserve(std::unique_ptr<VmHostMemory> memory);
