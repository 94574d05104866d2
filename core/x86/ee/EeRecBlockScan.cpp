/*
 * Finds where a block ends and whether it is an idle loop, before any host code is written.
 * recScanBlockEnd walks the guest words from startpc and sorts each by its flow attribute, leaving
 * its results in the shared eeRecBlockEnd, eeRecBranchTarget and eeRecBlockSplit.
 * recAnalyseIdleLoop reads the first two, so it must run after the scan of the same startpc. Both
 * fetch through recReadWord, which refuses addresses that cannot be translated.
 */
#include "x86/ee/EeRecBlockScan.h"

#include "x86/ee/EeRecServices.h"
#include "x86/ee/EeRecCompileState.h"
#include "x86/ee/EeRecRuntime.h"

#include "ee/R5900.h"
#include "ee/R5900OpcodeTables.h"
#include "memory/vtlb.h"
#include "settings/TraceLog.h"

#include "Utilities/Console.h"

#include <algorithm>
#include <cstring>

namespace
{
	uint32_t Rs(uint32_t word) { return (word >> 21) & 0x1F; }
	uint32_t Rt(uint32_t word) { return (word >> 16) & 0x1F; }
	uint32_t Rd(uint32_t word) { return (word >> 11) & 0x1F; }

	bool IsTranslatedBlockStart(uint32_t address)
	{
		// Any value other than the two compile stubs is the code address of a block starting here;
		// compileInBlockStub marks a word inside a block.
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
		if (word == 0) // NOP
			return true;
		switch (eeAttributesOf(word).idle)
		{
			case EeIdleUse::Neutral: return true;
			case EeIdleUse::RtFromRs:
				if (loads.Has(Rs(word)))
				{
					loads.Add(Rt(word));
					return true;
				}
				// A source that is not a loop result must stay unchanged from pass to pass. ADDIU
				// r8, r8, 1 puts r8 in reads and then finds it as the destination, so a counting
				// loop is not idle.
				reads.Add(Rs(word));
				return !reads.Has(Rt(word));
			case EeIdleUse::RdFromRsRt:
				if (loads.Has(Rs(word)) && loads.Has(Rt(word)))
				{
					loads.Add(Rd(word));
					return true;
				}
				reads.Add(Rs(word));
				reads.Add(Rt(word));
				return !reads.Has(Rd(word));
			case EeIdleUse::Other: break;
		}
		if (EeCoprocessorWord::IsMoveToGpr(word))
		{
			loads.Add(Rt(word));
			return true;
		}
		return false;
	}
} // namespace

// On failure word keeps its old value; recCompileNextInstruction presets it to 0 and so handles
// such an address as a NOP.
bool recReadWord(uint32_t address, uint32_t& word)
{
	if (!eeRecIsTranslatable(address))
		return false;
	std::memcpy(&word, vtlbGetPhysicalPointer(eeRecPhysOf(address)), 4);
	return true;
}

bool recHasDelaySlot(uint32_t address)
{
	return eeHasDelaySlot(vtlbRead32(address));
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
		// The start itself is exempt from both tests, or a block starting on a page boundary would
		// be empty.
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
		const EeFlow flow = eeAttributesOf(word).flow;
		if (flow == EeFlow::JumpRegister)
		{
			eeRecBlockEnd = i + 8;
			return;
		}
		if (flow == EeFlow::Jump)
		{
			// The top four bits come from the delay slot's address, not the jump's.
			eeRecBranchTarget = ((i + 4) & 0xF0000000) | ((word & 0x03FFFFFF) << 2);
			eeRecBlockEnd = i + 8;
			return;
		}
		if (flow == EeFlow::ExceptionReturn)
		{
			eeRecBlockEnd = i + 4;
			return;
		}
		// Every coprocessor branch word ends the block, COP2's and undefined conditions included.
		if (flow == EeFlow::Branch || EeCoprocessorWord::IsBranch(word))
		{
			// The offset counts words from the delay slot: 0xFFFD is -3, so a branch at 0x100110
			// goes to 0x100108.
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
	// r0 never changes, so values computed from it alone are the same on each pass.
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
