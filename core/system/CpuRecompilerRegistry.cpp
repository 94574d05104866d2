// The recompilers this build carries. Each recompiler, once it exists, fills
// its slot here; an empty slot is reported as not available and the
// processor runs on its interpreter.

#include "system/SysCpuProviderPack.h"

#include "x86/iop/IopRecompiler.h"

const CpuRecompilerRegistry& GetCpuRecompilerRegistry()
{
	static const CpuRecompilerRegistry registry = [] {
		CpuRecompilerRegistry r;
		r.iopRecompiler = &iopRecompilerCpu;
		return r;
	}();
	return registry;
}
