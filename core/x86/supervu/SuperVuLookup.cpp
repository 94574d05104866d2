// SuperVU function lookup, invalidation and the settling after a run.

#include "x86/supervu/SuperVuLookup.h"

#include "ee/R5900.h"
#include "settings/Config.h"
#include "vu/VUmicro.h"

#include "Utilities/MemcpyFast.h"

#include <algorithm>

// Maps a start pc to its compiled function through per-unit tables: one live function per slot,
// plus a short list of retired ones. Writes to micro memory retire the functions they overlap, and
// a later lookup revives one whose source snapshot matches memory again. The counters here are
// shared with generated code and are settled once it returns.
uint32_t svuCyclesRun = 0;
int32_t svuPendingQ = -1;
int32_t svuPendingP = -1;
uint32_t svuClipVisible = 0;
VuRegisters* svuCurRegs = &VU0;

namespace
{
	uint32_t svuPcSlot(uint32_t pc, unsigned unit)
	{
		// A slot covers one 8-byte instruction pair, and a pc past the end wraps: with 16 KB,
		// 0x4008 gives slot 1.
		return (pc & (svuMicroMemSize(unit) - 1)) / 8;
	}

	// Byte-wise where a length is not a multiple of 8, which the block comparison needs.
	bool svuSpanDiffers(const SuperVuSourceSpan& span, const uint8_t* micro)
	{
		const uint32_t whole = span.length & ~7u;
		if (whole && MemBlocksDiffer(span.snapshot, micro + span.offset, whole))
			return true;
		return !std::equal(span.snapshot + whole, span.snapshot + span.length, micro + span.offset + whole);
	}
} // namespace

bool svuFunctionMatches(const SuperVuFunction& function, unsigned unit)
{
	const uint8_t* micro = vuUnitRegs(unit).microMemory;
	if (!micro)
		return false;
	const uint32_t size = svuMicroMemSize(unit);
	// The bounds test runs first, so a span reaching past micro memory is a mismatch and is never
	// read.
	for (const SuperVuSourceSpan& span : function.sourceSpans)
		if ((uint32_t)span.offset + span.length > size || svuSpanDiffers(span, micro))
			return false;
	return true;
}

SuperVuFunction* svuFindFunction(uint32_t pc, unsigned unit)
{
	unit &= 1;
	if (!svuFunctionByPc[unit])
		svuResetLists(unit);
	const uint32_t slot = svuPcSlot(pc, unit);
	// No bytes are compared for a live function, so writes to micro memory have to be reported
	// through svuInvalidateRange before the next lookup.
	if (SuperVuFunction* live = svuFunctionByPc[unit][slot])
		return live;
	SuperVuFunctionList& cached = svuCachedByPc[unit][slot];
	for (auto it = cached.begin(); it != cached.end(); ++it)
	{
		if (!svuFunctionMatches(**it, unit))
			continue;
		SuperVuFunction* revived = *it;
		cached.erase(it);
		svuAddLiveFunction(revived, unit);
		return revived;
	}
	return nullptr;
}

void svuAddLiveFunction(SuperVuFunction* function, unsigned unit)
{
	unit &= 1;
	if (!svuFunctionByPc[unit])
		svuResetLists(unit);
	svuFunctionByPc[unit][svuPcSlot(function->entryPc, unit)] = function;
	svuLiveFunctions[unit].push_back(function);
}

void svuInvalidateRange(uint32_t address, uint32_t size, unsigned unit)
{
	unit &= 1;
	if (!svuFunctionByPc[unit])
		return;
	// Computed in 64 bits so that an end near 4 GB cannot wrap; address 0x10 with size 4 ends at
	// 0x18.
	const uint64_t end = ((uint64_t)address + size + 7) & ~(uint64_t)7;
	SuperVuFunctionList& live = svuLiveFunctions[unit];
	for (auto it = live.begin(); it != live.end();)
	{
		SuperVuFunction* function = *it;
		const bool overlaps = std::any_of(function->sourceSpans.begin(), function->sourceSpans.end(),
			[&](const SuperVuSourceSpan& span) { return address < (uint64_t)span.offset + span.length && span.offset < end; });
		if (!overlaps)
		{
			++it;
			continue;
		}
		const uint32_t slot = svuPcSlot(function->entryPc, unit);
		// The slot may already hold a newer function for this pc, which has to stay.
		if (svuFunctionByPc[unit][slot] == function)
			svuFunctionByPc[unit][slot] = nullptr;
		SuperVuFunctionList& cached = svuCachedByPc[unit][slot];
		cached.push_back(function);
		// The front is the oldest entry, never the one just retired.
		if (cached.size() > SvuCachedPerPc)
		{
			delete cached.front();
			cached.pop_front();
		}
		it = live.erase(it);
	}
}

void svuSettleOnExit(unsigned unit)
{
	unit &= 1;
	VuRegisters& regs = vuUnitRegs(unit);
	regs.cycleCount += svuCyclesRun;
	svuCurRegs = &regs;
	// The unit gets the full count, the EE a capped one: 5000 cycles with a steal factor of 2 add
	// 6000.
	cpuRegs.cycle += std::min(svuCyclesRun, SvuCycleStealCap) * EmuConfig.Speedhacks.VUCycleSteal;
	if (svuPendingQ > 0)
		regs.VI[REG_Q] = regs.pendingQ;
	if (svuPendingP > 0)
		VU1.VI[REG_P] = VU1.pendingP;
}
