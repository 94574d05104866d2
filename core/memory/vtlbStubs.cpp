// Stand-ins for the neighbours the vtlb calls before they exist: the
// dispatcher stubs of generated code and the CPU provider pack's recompiler
// record. Each goes when its real definition is written.

#include "memory/vtlb.h"
#include "system/VmHostMemory.h"

void vtlbGenerateDispatchers()
{
}

bool IsEeRecompilerAvailable()
{
	return false;
}
