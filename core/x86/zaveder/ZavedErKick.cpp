// The delayed XGKICK transfer: the sequence generated code runs where the
// kick's latency ends, and the routine it calls, which hands the packet to
// PATH1 on the thread that runs VU1.

#include "x86/zaveder/ZavedErBlockCompiler.h"

#include "x86/zaveder/MicroRegAllocator.h"
#include "x86/ZavedErLaneHelpers.h"

#include "vu/VuOps.h"

#include "Utilities/FastCall.h"
#include "x86/GeneratedCodeGate.h"
#include "x86emitter/IntegerForms.h"
#include "x86emitter/SimdForms.h"

namespace
{
	// ECX: the VI value the kick stored. An exception leaves through the gate.
	KV_FASTCALL void kickRoutine(uint32_t vi)
	{
		CallGuarded([=] { vuKickPath1(vi); });
	}
} // namespace

void dOV_EmitPendingKick(ZavedErState& state, bool writeBack)
{
	// VU0 has no path to the GIF: its kicks send nothing.
	if (!(state.unitIndex & 1))
		return;
	if (writeBack)
		state.regAlloc->WriteBackAll();
	xMOVAPS.IndReg(xMem::FromPointer(state.xmmSaveSlots[7]), XMM7);
	xMovRegInd(ECX, xMem32::FromPointer(&state.xgkickVi));
	emitCallTo(reinterpret_cast<const void*>(&kickRoutine));
	xMOVAPS.RegInd(XMM7, xMem::FromPointer(state.xmmSaveSlots[7]));
}
