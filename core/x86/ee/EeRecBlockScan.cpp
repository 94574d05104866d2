#include "x86/ee/EeRecBlockScan.h"

#include "x86/ee/EeRecServices.h"
#include "x86/ee/EeRecCompileState.h"
#include "x86/ee/EeRecRuntime.h"

#include "ee/R5900.h"
#include "memory/vtlb.h"
#include "settings/TraceLog.h"

#include "Utilities/Console.h"

#include <algorithm>
#include <cstring>

namespace
{
	uint32_t Opcode(uint32_t word) { return word >> 26; }
	uint32_t Rs(uint32_t word) { return (word >> 21) & 0x1F; }
	uint32_t Rt(uint32_t word) { return (word >> 16) & 0x1F; }
	uint32_t Rd(uint32_t word) { return (word >> 11) & 0x1F; }
	uint32_t Funct(uint32_t word) { return word & 0x3F; }

	bool IsRegImmBranch(uint32_t word)
	{
		const uint32_t rt = Rt(word);
		return rt < 4 || (rt >= 16 && rt <= 19);
	}

	bool IsConditionalBranch(uint32_t word)
	{
		const uint32_t op = Opcode(word);
		if (op == 1)
			return IsRegImmBranch(word);
		if ((op >= 4 && op <= 7) || (op >= 20 && op <= 23))
			return true;
		// BC0x, BC1x, BC2x
		return (op == 16 || op == 17 || op == 18) && Rs(word) == 8;
	}

	bool HasDelaySlot(uint32_t word)
	{
		const uint32_t op = Opcode(word);
		if (op == 0)
			return Funct(word) == 8 || Funct(word) == 9;
		if (op == 1)
			return IsRegImmBranch(word);
		return op == 2 || op == 3 || (op >= 4 && op <= 7) || (op >= 20 && op <= 23);
	}

	bool IsTranslatedBlockStart(uint32_t address)
	{
		const uint32_t slot = *eeRecSlotOf(address);
		return slot != uint32_t(uintptr_t(eeRecStubs.compileStub)) &&
			slot != uint32_t(uintptr_t(eeRecStubs.compileInBlockStub));
	}

	struct RegisterSet
	{
		uint32_t bits = 0;
		bool Has(uint32_t reg) const { return (bits >> reg) & 1; }
		void Add(uint32_t reg) { bits |= 1u << reg; }
	};

	// False when the instruction keeps the loop from being idle.
	bool ClassifyIdleInstruction(uint32_t word, RegisterSet& loads, RegisterSet& reads)
	{
		const uint32_t op = Opcode(word);
		if (word == 0 || op == 0x2F || (op == 0 && Funct(word) == 0x0F))
			return true;
		const bool immediateOrLoad = (op >= 8 && op <= 15) || op == 0x18 || op == 0x19 || (op >= 0x20 && op <= 0x27) ||
			op == 0x1A || op == 0x1B || op == 0x37;
		if (immediateOrLoad)
		{
			if (loads.Has(Rs(word)))
			{
				loads.Add(Rt(word));
				return true;
			}
			reads.Add(Rs(word));
			return !reads.Has(Rt(word));
		}
		if (op == 0 && Funct(word) >= 0x20 && Funct(word) <= 0x2F && Funct(word) != 0x28 && Funct(word) != 0x29)
		{
			if (loads.Has(Rs(word)) && loads.Has(Rt(word)))
			{
				loads.Add(Rd(word));
				return true;
			}
			reads.Add(Rs(word));
			reads.Add(Rt(word));
			return !reads.Has(Rd(word));
		}
		if (op >= 16 && op <= 19 && Rs(word) < 4)
		{
			loads.Add(Rt(word));
			return true;
		}
		return false;
	}
} // namespace

bool recReadWord(uint32_t address, uint32_t& word)
{
	if (!eeRecIsTranslatable(address))
		return false;
	std::memcpy(&word, vtlbGetPhysicalPointer(eeRecPhysOf(address)), 4);
	return true;
}

bool recHasDelaySlot(uint32_t address)
{
	return HasDelaySlot(vtlbRead32(address));
}

void recScanBlockEnd(uint32_t startpc)
{
	eeRecBlockEnd = 0xFFFFFFFF;
	eeRecBranchTarget = 0xFFFFFFFF;
	eeRecBlockSplit = false;

	const int hook = std::max(recBreakpointNeeded(startpc), recMemcheckNeeded(startpc));
	if (hook > 0)
	{
		eeRecBlockEnd = startpc + 4 * uint32_t(hook);
		return;
	}

	// A page start always ends the scan, so it reads at most one page.
	for (uint32_t i = startpc;; i += 4)
	{
		if (recBreakpointNeeded(i) || recMemcheckNeeded(i))
		{
			eeRecBlockEnd = i;
			return;
		}
		if (i != startpc)
		{
			if ((i & 0xFFC) == 0)
			{
				eeRecBlockEnd = i;
				eeRecBlockSplit = true;
				if (ConsoleLogs.EErecPerf.IsActive())
					Console.WriteLn(L"Pagesplit @ %08X : size=%d insts", startpc, (i - startpc) / 4);
				return;
			}
			if (IsTranslatedBlockStart(i))
			{
				eeRecBlockEnd = i;
				eeRecBlockSplit = true;
				return;
			}
		}

		uint32_t word;
		if (!recReadWord(i, word))
		{
			// Without host memory there is nothing to translate past here.
			eeRecBlockEnd = i == startpc ? i + 4 : i;
			eeRecBlockSplit = true;
			return;
		}
		cpuRegs.code = word;
		const uint32_t op = Opcode(word);
		if ((op == 0 && (Funct(word) == 8 || Funct(word) == 9)))
		{
			eeRecBlockEnd = i + 8;
			return;
		}
		if (op == 2 || op == 3)
		{
			eeRecBranchTarget = ((i + 4) & 0xF0000000) | ((word & 0x03FFFFFF) << 2);
			eeRecBlockEnd = i + 8;
			return;
		}
		if (op == 16 && Rs(word) == 16 && Funct(word) == 0x18) // ERET
		{
			eeRecBlockEnd = i + 4;
			return;
		}
		if (IsConditionalBranch(word))
		{
			const uint32_t target = i + 4 + (uint32_t(int32_t(int16_t(word & 0xFFFF))) << 2);
			eeRecBranchTarget = target;
			// A loop head inside the block starts a block of its own.
			eeRecBlockEnd = (startpc < target && target < i) ? target : i + 8;
			return;
		}
	}
}

void recAnalyseIdleLoop(uint32_t startpc)
{
	eeRecIdleLoop = false;
	if (eeRecBranchTarget != startpc || eeRecBlockEnd == 0xFFFFFFFF)
		return;
	RegisterSet loads, reads;
	loads.Add(0);
	for (uint32_t i = startpc; i < eeRecBlockEnd; i += 4)
	{
		if (i == eeRecBlockEnd - 8)
			continue; // the branch
		uint32_t word;
		if (!recReadWord(i, word) || !ClassifyIdleInstruction(word, loads, reads))
			return;
	}
	eeRecIdleLoop = true;
}
