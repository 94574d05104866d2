// The IOP recompiler's block compiler: the block-end scan, the usage
// analysis, the translation loop and the block exits with their cycle
// charge, slice test and event test.

#include "x86/iop/IopRecCompiler.h"

#include "iop/IopMem.h"
#include "iop/R3000OpList.h"
#include "settings/Config.h"

#include "Utilities/Console.h"
#include <wx/filefn.h>
#include <wx/filename.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

uint32_t iopRecPc = 0;
uint32_t iopRecBlockStart = 0;
uint32_t iopRecBlockEnd = 0;
uint32_t iopRecBranchTarget = 0xFFFFFFFF;
bool iopRecIdleLoop = false;
int iopRecBranchState = 0;
uint32_t iopRecBlockCycles = 0;
uint32_t iopRecCyclePenalty = 0;
uint32_t* iopRecCurSlot = nullptr;
RecBlockEntry* iopRecCurBlock = nullptr;
RecRegUsage* iopRecCurUsage = nullptr;
bool iopRecInDelaySlot = false;
wxString iopRecDumpFolder = L"logs";

namespace
{
	// Free space kept in the reserve for the block being written.
	constexpr uint32_t BlockSpace = 0x10000;
	// Guest instructions of one block at most, so that its code fits the
	// space kept free (and the block record's 16-bit counts).
	constexpr uint32_t MaxBlockInstructions = 512;

	bool isStub(uint32_t slot)
	{
		return slot == iopRecCodeAddress(iopRecCompileStub) || slot == iopRecCodeAddress(iopRecCompileInBlockStub);
	}

	void conditionalBranchEnd(uint32_t i, uint32_t word, uint32_t startpc, uint32_t& end)
	{
		iopRecBranchTarget = i + 4 + uint32_t(int32_t(int16_t(word & 0xFFFF)) * 4);
		if (startpc < iopRecBranchTarget && iopRecBranchTarget < i)
			end = iopRecBranchTarget; // the loop head becomes a block of its own
		else
			end = i + 8;
	}

	// Whether the word at i (past the block's start) lies elsewhere in
	// physical memory than the block's run so far: the end of one RAM mirror
	// running into the next, whose RAM the block's record could not cover.
	bool leavesPhysicalRun(uint32_t startpc, uint32_t i)
	{
		return iopRecPhysical(i) != iopRecPhysical(startpc) + (i - startpc);
	}

	// Sets iopRecBlockEnd, iopRecBranchTarget and iopRecIdleLoop. A branch in
	// a mirror's last word keeps its delay slot, RAM's first word (the clear
	// looks for such a block).
	void scanBlockEnd(uint32_t startpc)
	{
		uint32_t end = 0;
		const uint32_t limit = startpc + 4 * MaxBlockInstructions;
		for (uint32_t i = startpc; end == 0; i += 4)
		{
			if (i != startpc && (!isStub(*iopRecSlot(i)) || i == limit || leavesPhysicalRun(startpc, i)))
			{
				end = i;
				break;
			}
			const uint32_t word = iopMemRead32(i);
			switch (r3000OpInfo(word).branch)
			{
				case R3000Branch::None:
					break;
				case R3000Branch::Cond:
					conditionalBranchEnd(i, word, startpc, end);
					break;
				case R3000Branch::Jump:
					iopRecBranchTarget = ((i + 4) & 0xF0000000) | ((word & 0x03FFFFFF) << 2);
					end = i + 8;
					break;
				case R3000Branch::JumpReg:
					end = i + 8;
					break;
			}
		}
		iopRecBlockEnd = end;

		iopRecIdleLoop = false;
		if (iopRecBranchTarget == startpc && end >= startpc + 8)
		{
			iopRecIdleLoop = true;
			for (uint32_t i = startpc; i < end; i += 4)
				if (i != end - 8 && iopMemRead32(i) != 0)
					iopRecIdleLoop = false;
		}
	}

	void growUsage(uint32_t records)
	{
		if (iopRecUsageCount >= records)
			return;
		std::free(iopRecUsage);
		iopRecUsageCount = records + 10;
		iopRecUsage = static_cast<RecRegUsage*>(std::calloc(iopRecUsageCount, sizeof(RecRegUsage)));
		if (!iopRecUsage)
		{
			iopRecUsageCount = 0;
			throw Exception::OutOfMemory(L"R3000 InstCache.");
		}
	}

	void analyzeBlock(uint32_t startpc)
	{
		const uint32_t n = (iopRecBlockEnd - startpc) / 4;
		growUsage(n + 1);
		iopRecUsage[n].Reset();
		iopRecUsage[n].info = 0;
		const uint32_t savedCode = iopRegs.code;
		for (uint32_t k = n; k-- > 0;)
		{
			iopRegs.code = iopMemRead32(startpc + 4 * k);
			iopRecUsage[k] = iopRecUsage[k + 1];
			iopRecAnalyze(iopRecUsage[k], iopRecUsage[k + 1]);
		}
		iopRegs.code = savedCode;
	}

	// ADD dword [cycle], n; SUB dword [iopSliceBudget], 8n.
	void chargeCycles()
	{
		xADD.IndImm(iopRecWord(&iopRegs.cycle), int32_t(iopRecBlockCycles));
		xSUB.IndImm(iopRecWord(&iopSliceBudget), int32_t(iopRecBlockCycles * 8));
	}

	void compileBlock(uint32_t startpc)
	{
		if (iopRecWritePos >= static_cast<uint8_t*>(iopRecCodeReserve->GetPtrEnd()) - BlockSpace)
			iopRecReset();

		iopRecWritePos = reinterpret_cast<uint8_t*>((uintptr_t(iopRecWritePos) + 15) & ~uintptr_t(15));
		xWritePtr = iopRecWritePos;

		iopRecCurSlot = iopRecSlot(startpc);
		const uint32_t phys = iopRecPhysical(startpc);
		const int32_t i = iopRecBlockFindContaining(phys);
		if (i < 0 || iopRecBlocks[i].startpc != phys)
			iopRecCurBlock = iopRecBlocks.Add(phys, uintptr_t(xWritePtr));
		else
			iopRecCurBlock = &iopRecBlocks[i];
		*iopRecCurSlot = iopRecCodeAddress(xWritePtr);

		iopRecBlockStart = startpc;
		iopRecBlockCycles = 0;
		iopRecBranchState = 0;
		iopRecPc = startpc;
		iopRecInDelaySlot = false;
		iopRecResetConsts();
		initX86regs();
		iopRecBlockEnd = 0xFFFFFFFF;
		iopRecBranchTarget = 0xFFFFFFFF;

		scanBlockEnd(startpc);
		analyzeBlock(startpc);

		iopRecCurUsage = iopRecUsage;
		while (iopRecBranchState == 0 && iopRecPc < iopRecBlockEnd)
			iopRecCompileNext();

		const uint32_t count = (iopRecPc - startpc) / 4;
		iopRecCurBlock->size = uint16_t(count);
		for (uint32_t k = 1; k < count; ++k)
		{
			uint32_t* const slot = iopRecSlot(startpc + 4 * k);
			if (*slot == iopRecCodeAddress(iopRecCompileStub))
				*slot = iopRecCodeAddress(iopRecCompileInBlockStub);
		}
		// From the block's physical start, unfolded: a delay slot past RAM's
		// end keeps the mark above every RAM address instead of folding it
		// down to the slot's.
		if (!(iopRecPc & 0x10000000))
			iopRecHighWater = std::max(iopRecHighWater, phys + 4 * count);

		// Code that runs on from the end of one RAM mirror into the next
		// meets RAM's start again: an exit with the slice test, so that a
		// chain of run-on blocks can never close into a loop without one.
		if (iopRecBranchState == 0 && iopRecPageMapped(iopRecBlockEnd) && iopRecPhysical(iopRecBlockEnd) <= phys)
			iopRecSetBranchImm(iopRecPc);

		// The block runs on into the code that follows it.
		// (no slice or event test: a block that only runs on into the next
		// ends at a translated block or before a loop head).
		if (iopRecBranchState == 0)
		{
			chargeCycles();
			iopRecFlushCall(IopRecFlushAll);
			xMovIndImm(iopRecWord(&iopRegs.pc), int32_t(iopRecPc));
			xWrite8(0xE9);
			xWrite32(0);
			iopRecBlocks.LinkJump(iopRecPhysical(iopRecBlockEnd), xWritePtr - 4);
			iopRecBranchState = 3;
		}

		iopRecCurBlock->x86size = uint16_t(xWritePtr - iopRecWritePos);
		iopRecWritePos = xWritePtr;
		iopRecCurSlot = nullptr;
		iopRecCurBlock = nullptr;
	}
} // namespace

void KV_FASTCALL iopRecCompileBlock(uint32_t startpc)
{
	// Pages without IOP memory keep their interpreter slots: nothing to translate.
	if ((startpc & 3) || !iopRecPageMapped(startpc))
		return;
	CallGuarded([startpc] { compileBlock(startpc); });
}

void iopRecCompileNext()
{
	const uint32_t word = iopMemRead32(iopRecPc);
	iopRecBlockCycles += 1;
	iopRecPc += 4;
	++iopRecCurUsage;
	iopRegs.code = word;
	iopRecCyclePenalty = 0;
	iopRecPrimaryTable[word >> 26]();
	iopRecBlockCycles += iopRecCyclePenalty;
	clearNeededX86regs();
}

void iopRecBranchTest(uint32_t newpc)
{
	const bool idle = EmuConfig.Speedhacks.WaitLoop && iopRecIdleLoop && newpc == iopRecBranchTarget;
	if (idle)
	{
		// The cycle counter jumps to the next event or the slice's end,
		// whichever comes first; the skipped cycles are charged.
		xMovRegInd(EAX, iopRecWord(&iopRegs.cycle));
		xMovRegReg(ECX, EAX);
		xMovRegInd(EDX, iopRecWord(&iopSliceBudget));
		xADD.RegImm(EDX, 7);
		xSHR.RegImm(EDX, 3);
		xADD.RegReg(EAX, EDX);
		xCmpRegInd(EAX, iopRecWord(&iopNextEventCycle));
		xCMOVNS.RegInd(EAX, iopRecWord(&iopNextEventCycle));
		xMovIndReg(iopRecWord(&iopRegs.cycle), EAX);
		xSUB.RegReg(EAX, ECX);
		xSHL.RegImm(EAX, 3);
		xSUB.IndReg(iopRecWord(&iopSliceBudget), EAX);
		xJccRel32(Cond_LE, iopRecCodeAddress(iopRecExit) - iopRecCodeAddress(xWritePtr + 6));
		iopRecEmitCall(reinterpret_cast<const void*>(&iopRecEventTest));
	}
	else
	{
		xMovRegInd(EAX, iopRecWord(&iopRegs.cycle));
		xADD.RegImm(EAX, int32_t(iopRecBlockCycles));
		xMovIndReg(iopRecWord(&iopRegs.cycle), EAX);
		xSUB.IndImm(iopRecWord(&iopSliceBudget), int32_t(iopRecBlockCycles * 8));
		xJccRel32(Cond_LE, iopRecCodeAddress(iopRecExit) - iopRecCodeAddress(xWritePtr + 6));
		xSUB.RegInd(EAX, iopRecWord(&iopNextEventCycle));
		xFwdJump noEvent(1, Cond_S);
		iopRecEmitCall(reinterpret_cast<const void*>(&iopRecEventTest));
		noEvent.SetTarget(1);
	}
	if (newpc != 0xFFFFFFFF)
	{
		xCmpIndImm(iopRecWord(&iopRegs.pc), int32_t(newpc));
		xJccRel32(Cond_NE, iopRecCodeAddress(iopRecDispatchReg) - iopRecCodeAddress(xWritePtr + 6));
	}
}

void iopRecSetBranchImm(uint32_t target)
{
	iopRecBranchState = 1;
	xMovIndImm(iopRecWord(&iopRegs.pc), int32_t(target));
	iopRecFlushCall(IopRecFlushAll);
	iopRecBranchTest(target);
	xWrite8(0xE9);
	xWrite32(0);
	iopRecBlocks.LinkJump(iopRecPhysical(target), xWritePtr - 4);
}

void iopRecBranchRegExit()
{
	iopRecBranchState = 1;
	iopRecFlushCall(IopRecFlushAll);
	iopRecBranchTest(0xFFFFFFFF);
	iopRecEmitJump(iopRecDispatchReg);
}

namespace
{
	// The jump target, held in ESI or spilled to the write-back word, into the pc.
	void storeJumpTarget()
	{
		const int esi = ESI.Id;
		if (x86RegTable[esi].inuse && x86RegTable[esi].type == X86TYPE_JUMPWB)
		{
			xMovIndReg(iopRecWord(&iopRegs.pc), ESI);
			x86RegTable[esi].inuse = 0;
		}
		else
		{
			xMovRegInd(EAX, iopRecWord(&recJumpWritebackWord));
			xMovIndReg(iopRecWord(&iopRegs.pc), EAX);
		}
	}
} // namespace

void iopRecJumpThroughEsi(unsigned reg, unsigned link)
{
	allocX86reg(ESI.Id, X86TYPE_JUMPWB, 0, MODE_WRITE);
	iopRecMoveGprToEsi(reg);
	if (link != 0)
	{
		deleteX86reg(X86TYPE_PSX, int(link), 2);
		iopRecSetConst(link, iopRecPc + 4);
	}
	iopRecInDelaySlot = true;
	iopRecCompileNext();
	iopRecInDelaySlot = false;
	storeJumpTarget();
}

void iopRecSetBranchReg(uint32_t reg)
{
	iopRecBranchState = 1;
	if (reg != 0xFFFFFFFF)
		iopRecJumpThroughEsi(reg, 0);
	iopRecBranchRegExit();
}

void iopRecDumpBlock(uint32_t startpc)
{
	static const char* const names[34] = {"r0", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2", "t3",
		"t4", "t5", "t6", "t7", "s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "t8", "t9", "k0", "k1", "gp", "sp",
		"fp", "ra", "hi", "lo"};
	Console.WriteLn(L"dump1 %x:%x, %x", startpc, iopRecPc, iopRegs.cycle);
	if (!wxDirExists(iopRecDumpFolder))
		wxMkdir(iopRecDumpFolder);
	char fileName[32];
	std::snprintf(fileName, sizeof(fileName), "psxdump%.8X.txt", startpc);
	const wxFileName path(iopRecDumpFolder, wxString::FromUTF8(fileName));
	FILE* f = std::fopen(path.GetFullPath().utf8_str(), "w");
	if (!f)
		return;
	std::fprintf(f, "\n\nlive0 - %x, lastuse - %x used - %x\n", EEINST_LIVE0, EEINST_LASTUSE, EEINST_USED);
	unsigned used[34];
	unsigned count = 0;
	for (unsigned r = 0; r < 34; ++r)
		if (iopRecUsage[0].regs[r] & EEINST_USED)
			used[count++] = r;
	std::fprintf(f, "       ");
	for (unsigned c = 0; c < count; ++c)
		std::fprintf(f, "%2d ", used[c]);
	std::fprintf(f, "\n       ");
	for (unsigned c = 0; c < count; ++c)
		std::fprintf(f, "%s ", names[used[c]]);
	std::fprintf(f, "\n");
	const uint32_t n = (iopRecBlockEnd - startpc) / 4;
	for (uint32_t i = 1; i <= n && i < iopRecUsageCount; ++i)
	{
		std::fprintf(f, "%2d: %2.2x ", i, iopRecUsage[i].info);
		for (unsigned c = 0; c < count; ++c)
			std::fprintf(f, "%2.2x%s", iopRecUsage[i].regs[used[c]], ((c + 1) % 8 == 0 || c + 1 == count) ? " " : "_");
		std::fprintf(f, "\n");
	}
	std::fclose(f);
}
