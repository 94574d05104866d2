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

// Whether the EE recompiler reserved its memory (the CPU provider pack keeps
// the failure); the vtlb consults the data cache only when it did not.
bool IsEeRecompilerAvailable();
