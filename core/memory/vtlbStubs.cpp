// Stand-ins for the neighbours the vtlb calls before they exist: the CPU
// provider pack's recompiler record. Each goes when its real definition is
// written.

#include "memory/vtlb.h"
#include "system/VmHostMemory.h"

bool IsEeRecompilerAvailable()
{
	return false;
}
