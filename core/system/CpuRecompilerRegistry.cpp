// The recompilers this build carries, one slot each; an empty slot is
// reported as not available and the processor runs on its interpreter.

#include "system/SysCpuProviderPack.h"

#include "x86/ee/EeRecRuntime.h"
#include "x86/iop/IopRecompiler.h"
#include "x86/supervu/SuperVU.h"
#include "x86/zaveder/ZavedErProviders.h"

namespace
{
	CpuRecompilerRegistry BuildRegistry()
	{
		CpuRecompilerRegistry registry;
		registry.eeRecompiler = &eeRecompilerCpu;
		registry.iopRecompiler = &iopRecompilerCpu;
		registry.zavedEr0 = []() -> BaseVuCpuProvider* { return new ZavedEr0Recompiler(); };
		registry.zavedEr1 = []() -> BaseVuCpuProvider* { return new ZavedEr1Recompiler(); };
		registry.superVu0 = []() -> BaseVuCpuProvider* { return new SuperVU0Recompiler(); };
		registry.superVu1 = []() -> BaseVuCpuProvider* { return new SuperVU1Recompiler(); };
		return registry;
	}
} // namespace

const CpuRecompilerRegistry& GetCpuRecompilerRegistry()
{
	static const CpuRecompilerRegistry registry = BuildRegistry();
	return registry;
}
