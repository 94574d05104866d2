// Stand-ins for the EE interpreter's CPU table and the guest exception entry
// until those are written; each is replaced by its real definition then.

#include "R5900.h"
#include "R5900Exceptions.h"

#include "Utilities/Exceptions.h"

namespace
{
	void eeStubNothing() {}
	void eeStubRaiseException(const Exception::BaseException& ex) { ex.Rethrow(); }
	void eeStubRaiseCpuException(const BaseR5900Exception& ex) { ex.Rethrow(); }
	void eeStubClear(uint32_t, uint32_t) {}
	unsigned eeStubGetCacheReserve() { return 0; }
	void eeStubSetCacheReserve(unsigned) {}
} // namespace

R5900CpuTable eeInterpreterCpu = {
	eeStubNothing,
	eeStubNothing,
	eeStubNothing,
	eeStubNothing,
	eeStubNothing,
	eeStubNothing,
	eeStubRaiseException,
	eeStubRaiseCpuException,
	eeStubClear,
	eeStubGetCacheReserve,
	eeStubSetCacheReserve,
};

R5900CpuTable* eeCpu = &eeInterpreterCpu;

void cpuTlbMiss(uint32_t, int32_t, uint32_t)
{
}
