// The unit's generated routines, written once onto its dispatcher page.

#include "x86/zaveder/ZavedErUnit.h"

#include "x86/zaveder/ZavedErLaneHelpers.h"

#include "Utilities/Console.h"
#include "x86emitter/xWriter.h"

bool dOV_GenerateDispatchers(ZavedErState& state)
{
	DispatcherPage* page = state.dispatcherBuffer.get();
	if (!page || !page->Unseal())
		return false;
	uint8_t* const savedWritePtr = xWritePtr;
	xWritePtr = page->GetPtr();
	uint8_t* const comparator = genPipelineStateCompare();
	xWritePtr = savedWritePtr;
	if (!page->Seal())
	{
		Console.Error("zavedER%u: the dispatcher page cannot be made executable.", state.unitIndex);
		return false;
	}
	state.stateComparator = reinterpret_cast<MicroStateComparator>(comparator);
	return true;
}
