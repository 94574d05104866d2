/*
 * Readies the register allocator for an emitted call: EAX, ECX and EDX first, then whatever the
 * flags select.
 */
#include "x86/EeRecServices.h"

#include "x86/RegisterAllocator.h"
#include "x86emitter/CpuDetect.h"

void recFlushBeforeCall(uint32_t flags)
{
	_freeX86reg(EAX.Id);
	_freeX86reg(ECX.Id);
	_freeX86reg(EDX.Id);

	// Freeing wins when both XMM flags are set.
	if (flags & FLUSH_FREE_XMM)
		_freeXMMregs();
	else if (flags & FLUSH_FLUSH_XMM)
		_flushXMMregs();

	if (flags & FLUSH_FREE_MMX)
		_freeMMXregs();
	else if (flags & FLUSH_FLUSH_MMX)
		_flushMMXregs();

	if (flags & FLUSH_CONSTANT_REGS)
		_flushConstRegs();

	if (mmxRegsUsed)
	{
		xWrite8(0x0F);
		xWrite8(HostCpuCaps.Has(CpuExtFeature_3DNow) ? 0x0E : 0x77); // FEMMS : EMMS
		// Keeps a second flush from emitting the instruction again.
		mmxRegsUsed = false;
	}
}
