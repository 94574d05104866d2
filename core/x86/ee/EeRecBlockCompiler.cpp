#include "x86/ee/EeRecBlockCompiler.h"

#include "x86/ee/EeRecServices.h"
#include "x86/RecompiledCodeReserve.h"
#include "x86/RegisterAllocator.h"
#include "x86/ee/EeRecBlockScan.h"
#include "x86/ee/EeRecCompileState.h"
#include "x86/ee/EeRecEmit.h"
#include "x86/ee/EeRecRuntime.h"

#include "cdvd/CdvdElfInfo.h"
#include "scheduler/EeEventScheduler.h"
#include "ee/R5900Interpreter.h"
#include "ee/R5900OpcodeTables.h"
#include "memory/Memory.h"
#include "memory/RecompiledCodePages.h"
#include "settings/Config.h"
#include "settings/TraceLog.h"
#include "x86/GeneratedCodeGate.h"
#include "x86/vtlbCodegen.h"
#include "memory/vtlb.h"

#include "Utilities/Console.h"
#include "x86emitter/CpuDetect.h"

#include <algorithm>
#include <cstring>

namespace
{
	using EeRecEmit::Call;
	using EeRecEmit::Jcc;
	using EeRecEmit::Jmp;

	uint16_t eeRecManualPageWeight[EeRamSize >> 12];

	// The block at this address keeps its manual check without counting
	// towards its page's manual resets.
	constexpr uint32_t UncountedManualBlockPc = 0x81FC0;

	int32_t AddressOf(const void* p)
	{
		return static_cast<int32_t>(reinterpret_cast<uintptr_t>(p));
	}

	void KV_FASTCALL RunBootHook()
	{
		CallGuarded([] { eeBootHook(); });
	}

	void KV_FASTCALL RunElfEntryHook()
	{
		CallGuarded([] { eeElfEntryHook(); });
	}

	void RequestReset()
	{
		eeRecResetRequest.exchange(1);
	}

	bool IsDualIssue()
	{
		return (cpuRegs.CP0.Config >> 18) & 1;
	}

	// The RAM offset of a physical address, or EeRamSize and above for other memory.
	uint32_t RamOffset(uint32_t phys)
	{
		return phys < EeRamSize ? phys : EeRamSize;
	}

	// A block on a manual page checks its words at every entry; counted blocks
	// re-protect the page once its weight overflows. The check lies after the
	// block's code (the entry jumps to it and it jumps back), so that it covers
	// exactly the words translated: checking the scanned rest of the page would
	// make every block there as large as the check and cut it to one instruction.
	void EmitSelfCheck(uint32_t startpc, uint32_t phys, uint32_t count)
	{
		xMovRegImm(ECX, int32_t(phys));
		if (count)
			xMovRegImm(EDX, int32_t(count));
		else
			xXOR.RegReg(EDX, EDX);
		for (uint32_t k = 0; k < count; ++k)
		{
			const uint8_t* word = &eeMemBase->Main[phys + 4 * k];
			uint32_t value;
			std::memcpy(&value, word, 4);
			xCmpIndImm(xMem32(AddressOf(word)), int32_t(value));
			Jcc(Cond_NE, reinterpret_cast<const void*>(&recManualBlockDiscard));
		}
		const uint32_t page = phys >> 12;
		if (startpc == UncountedManualBlockPc || eeRecManualPageResets[page] > 3)
		{
			if (ConsoleLogs.EErecPerf.IsActive())
				Console.WriteLn(L"Uncounted Manual block @ 0x%08X : size =%3d page/offs = 0x%05X/0x%03X  inpgsz = %d",
					startpc, count, phys >> 12, phys & 0xFFF, 4 * count);
			return;
		}
		xADD.IndImm(xMem16(AddressOf(&eeRecManualPageWeight[page])), int32_t(count));
		Jcc(Cond_B, reinterpret_cast<const void*>(&recManualPageReset));
		if (ConsoleLogs.EErecPerf.IsActive())
			Console.WriteLn(ConsoleColor::Gray,
				L"Manual block @ %08X : size =%3d  page/offs = 0x%05X/0x%03X  inpgsz = %d  clearcnt = %d", startpc, count,
				phys >> 12, phys & 0xFFF, 4 * count, eeRecManualPageResets[page]);
	}

	// The entry's jump to the self-check still to be emitted (its rel32 field), null when none.
	uint8_t* eeRecSelfCheckSite = nullptr;

	void ProtectBlockRam(uint32_t startpc)
	{
		eeRecSelfCheckSite = nullptr;
		const uint32_t phys = eeRecPhysOf(startpc);
		if (RamOffset(phys) >= EeRamSize)
			return;
		const uint32_t page = phys >> 12;
		if (eeCodePageTable[page].mode != CodePage_Manual)
		{
			eeProtectCodePage(phys);
			eeRecManualPageWeight[page] = 0;
			return;
		}
		xWrite8(0xE9);
		eeRecSelfCheckSite = xWritePtr;
		xWrite32(0);
	}

	// After the block's end: the self-check of its count words, then back to the entry.
	void EmitPendingSelfCheck(uint32_t startpc, uint32_t count)
	{
		if (!eeRecSelfCheckSite)
			return;
		uint8_t* const resume = eeRecSelfCheckSite + 4;
		xPatch32(eeRecSelfCheckSite, EeRecEmit::Rel32(xWritePtr, resume));
		EmitSelfCheck(startpc, eeRecPhysOf(startpc), count);
		EeRecEmit::Jmp(resume);
		eeRecSelfCheckSite = nullptr;
	}

	// A block that overlaps code whose words changed since it was translated goes.
	void CheckRamCopy(uint32_t startpc)
	{
		uint8_t* const copy = eeRecRamCopyBase();
		const uint32_t p0 = eeRecPhysOf(startpc);
		const uint32_t p1 = eeRecPhysOf(eeRecPc);
		if (!copy || p1 > EeRamSize || p1 <= p0)
			return;
		for (int32_t i = eeRecBlocks.FindIndex(p1 - 4); i >= 0; --i)
		{
			const RecBlockEntry& block = eeRecBlocks[i];
			if (&block == eeRecCurBlock || block.startpc >= p1)
				continue;
			const uint32_t end = block.startpc + 4 * block.size;
			if (end <= p0)
				break;
			if (block.startpc >= EeRamSize || end > EeRamSize)
				continue;
			if (std::memcmp(copy + block.startpc, &eeMemBase->Main[block.startpc], 4 * block.size) != 0)
			{
				eeRecClear(startpc, (eeRecPc - startpc) / 4);
				const int32_t again = eeRecBlocks.FindIndex(p0);
				eeRecCurBlock = (again >= 0 && eeRecBlocks[again].startpc == p0) ? &eeRecBlocks[again] : nullptr;
				break;
			}
		}
		std::memcpy(copy + p0, &eeMemBase->Main[p0], p1 - p0);
	}

	void PrepareUsageRecords(uint32_t startpc)
	{
		const uint32_t n = (eeRecBlockEnd - startpc) / 4;
		if (eeRecUsageCapacity < n + 1)
		{
			std::free(eeRecUsage);
			eeRecUsage = static_cast<RecRegUsage*>(std::calloc(n + 10, sizeof(RecRegUsage)));
			if (!eeRecUsage)
			{
				eeRecUsageCapacity = 0;
				throw Exception::OutOfMemory(L"R5900-32 InstCache");
			}
			eeRecUsageCapacity = n + 10;
		}
		eeRecUsage[n].Reset();
		eeRecUsage[n].info = 0;
		for (uint32_t k = n; k-- > 0;)
			eeRecUsage[k] = eeRecUsage[k + 1];
	}

	// After an instruction: dirty cached registers the rest of the block does
	// not use are written back, at most every other instruction after a spill.
	void CheckSpill()
	{
		if (!eeRecTrySpill)
		{
			eeRecTrySpill = true;
			return;
		}
		bool freedMmx = false;
		if (countDirtyMMXregs() > 3)
			freedMmx = recSpillUnusedMmx();
		if (!freedMmx && countDirtyXMMregs() > 2)
			recSpillUnusedXmm();
		eeRecTrySpill = !freedMmx;
	}

	void KV_FASTCALL RunTlbPreload()
	{
		CallGuarded([] { eeTlbPreload(); });
	}

	struct SavedBranchState
	{
		bool mmxUsed;
		uint32_t blockCycles;
		uint32_t knownMask;
		uint32_t writtenMask;
		EeReg128 constants[32];
		RecRegUsage* usage;
		MMXRegInfo mmx[RegTableSize];
		XMMRegInfo xmm[RegTableSize];
	};
	SavedBranchState savedBranchState;

	// The record of the instruction being translated, for the templates and
	// the register allocator's spill choices alike.
	void UseUsageRecord(RecRegUsage* record)
	{
		eeRecCurUsage = record;
		recCurrentRegUsage = record;
	}

	// Outside a block the allocator reads no record (the IOP's blocks share it),
	// also when a translation leaves the block compiler by an exception.
	struct BlockUsageScope
	{
		~BlockUsageScope() { recCurrentRegUsage = nullptr; }
	};
} // namespace

// --------------------------------------------------------------------------------------
//  Block exits
// --------------------------------------------------------------------------------------
void recBlockEndBranchTest(uint32_t newpc)
{
	const int32_t charge = int32_t(recBlockCyclesAtLeastOne());
	const xMem32 cycle(AddressOf(&cpuRegs.cycle));
	const xMem32 next(AddressOf(&eeNextEventCycle));

	if (EmuConfig.Speedhacks.WaitLoop && eeRecIdleLoop && newpc == eeRecBranchTarget)
	{
		// The counter skips to the next event (unless past it already).
		xMovRegInd(EAX, next);
		xADD.IndImm(cycle, charge);
		xCMP.RegInd(EAX, cycle);
		xCMOVS.RegInd(EAX, cycle);
		xMovIndReg(cycle, EAX);
		Jmp(eeRecStubs.eventStub);
		return;
	}

	xMovRegInd(EAX, cycle);
	xADD.RegImm(EAX, charge);
	xMovIndReg(cycle, EAX);
	xSUB.RegInd(EAX, next);
	if (newpc == 0xFFFFFFFF)
		Jcc(Cond_S, eeRecStubs.dispatchReg);
	else
	{
		uint8_t* const site = xJccRel32(Cond_S, 0);
		eeRecBlocks.LinkJump(eeRecPhysOf(newpc), site);
	}
	Jmp(eeRecStubs.eventStub);
}

void recBranchToConst(uint32_t target)
{
	eeRecBranchState = 1;
	recFlushBeforeCall(FLUSH_ALL_BUT_PC);
	xMovIndImm(xMem32(AddressOf(&cpuRegs.pc)), int32_t(target));
	recBlockEndBranchTest(target);
}

void recBranchToReg(uint32_t reg)
{
	eeRecBranchState = 1;
	if (reg != 0xFFFFFFFF)
	{
		allocX86reg(ESI.Id, X86TYPE_JUMPWB, 0, MODE_WRITE);
		recLoadGprToX86(ESI, int(reg));
		if (EmuConfig.Gamefixes.GoemonTlbHack)
		{
			xMovRegReg(ECX, ESI);
			vtlbEmitAddressTranslate();
			xMovRegReg(ESI, EAX);
		}
		recCompileNextInstruction(true);
		const xMem32 pc(AddressOf(&cpuRegs.pc));
		X86RegInfo& esi = x86RegTable[ESI.Id];
		if (esi.inuse && esi.type == X86TYPE_JUMPWB)
		{
			xMovIndReg(pc, ESI);
			esi.inuse = 0;
		}
		else
		{
			// The delay slot needed ESI: the target went to the write-back word.
			xMovRegInd(EAX, xMem32(AddressOf(&recJumpWritebackWord)));
			xMovIndReg(pc, EAX);
		}
	}
	recFlushBeforeCall(FLUSH_ALL_BUT_PC);
	recBlockEndBranchTest(0xFFFFFFFF);
}

void recSaveBranchState()
{
	SavedBranchState& s = savedBranchState;
	s.mmxUsed = mmxRegsUsed;
	s.blockCycles = eeRecBlockCycles;
	s.knownMask = eeConstKnownMask;
	s.writtenMask = eeConstWrittenMask;
	std::memcpy(s.constants, eeConstValues, sizeof(s.constants));
	s.usage = eeRecCurUsage;
	std::memcpy(s.mmx, mmxRegTable, sizeof(s.mmx));
	std::memcpy(s.xmm, xmmRegTable, sizeof(s.xmm));
}

void recLoadBranchState()
{
	const SavedBranchState& s = savedBranchState;
	mmxRegsUsed = s.mmxUsed;
	eeRecBlockCycles = s.blockCycles;
	eeConstKnownMask = s.knownMask;
	eeConstWrittenMask = s.writtenMask;
	std::memcpy(eeConstValues, s.constants, sizeof(s.constants));
	UseUsageRecord(s.usage);
	std::memcpy(mmxRegTable, s.mmx, sizeof(s.mmx));
	std::memcpy(xmmRegTable, s.xmm, sizeof(s.xmm));
}

void recFlushCachedRegs()
{
	const RecRegUsage* const record = (eeRecPc < eeRecBlockEnd && eeRecCurUsage) ? eeRecCurUsage + 1 : eeRecCurUsage;
	for (int reg = 0; reg < 34; ++reg)
	{
		if (record && (record->regs[reg] & EEINST_USED))
			continue;
		if (reg < 32 && (eeConstKnownMask & (1u << reg)))
			flushConstReg(reg);
		else
		{
			deleteMMXreg(MMX_GPR + reg, 1);
			deleteGPRtoXMMreg(reg, 1);
		}
	}
	for (int i = 0; i < RegTableSize; ++i)
		if (xmmRegTable[i].inuse && xmmRegTable[i].type != XMMTYPE_GPRREG)
			freeXMMreg(i);
}

// --------------------------------------------------------------------------------------
//  Translating
// --------------------------------------------------------------------------------------
void recCompileNextInstruction(bool delaySlot)
{
	if (!delaySlot)
	{
		if (recBreakpointNeeded(eeRecPc))
			recEmitBreakpointTest();
		recEmitMemcheck();
	}

	uint32_t word = 0;
	recReadWord(eeRecPc, word);
	cpuRegs.code = word;
	if (!delaySlot)
	{
		eeRecPc += 4;
		eeRecPcFlushed = eeRecCodeFlushed = false;
	}
	else
		eeRecInDelaySlot = true;
	if (eeRecCurUsage && eeRecCurUsage + 1 < eeRecUsage + eeRecUsageCapacity)
		UseUsageRecord(eeRecCurUsage + 1);

	const R5900OpcodeRecord& record = r5900OpcodeWalk(word);
	const uint32_t issue = IsDualIssue() ? 1 : 2;
	if (word == 0)
		eeRecBlockCycles += 9 * issue;
	else if (delaySlot && eeHasDelaySlot(word)) // a branch or jump in a delay slot
	{
		// The interpreter runs the inner branch as it runs such code (its own
		// delay slot and any further ones included, with the pc past the slot);
		// the block then leaves for wherever it went. Translating it would
		// make one block of every word of a chain of such branches.
		Console.Warning(L"branch %x in delay slot!", word);
		eeRecBlockCycles += record.cycles * issue;
		recFlushBeforeCall(FLUSH_EVERYTHING & ~FLUSH_PC);
		eeConstKnownMask = 1;
		xMovIndImm(xMem32(AddressOf(&cpuRegs.pc)), int32_t(eeRecPc + 4));
		xMovRegImm(ECX, AddressOf(reinterpret_cast<const void*>(record.interpret)));
		Call(reinterpret_cast<const void*>(&recRunInterpreterGuarded));
		recBlockEndBranchTest(0xFFFFFFFF);
	}
	else
	{
		eeRecBlockCycles += record.cycles * issue;
		if (record.recompile)
			record.recompile();
		else
		{
			// The interpreter's routine, with the block left where it changed the pc.
			recFlushForInterpreter();
			xMovRegImm(ECX, AddressOf(reinterpret_cast<const void*>(record.interpret)));
			Call(reinterpret_cast<const void*>(&recRunInterpreterGuarded));
			xCmpIndImm(xMem32(AddressOf(&cpuRegs.pc)), int32_t(eeRecPc));
			xWrite8(0x74); // JE over the exit
			uint8_t* const over = xWritePtr;
			xWrite8(0);
			recBlockEndBranchTest(0xFFFFFFFF);
			xPatchJ8(over);
		}
	}

	if (!delaySlot)
		CheckSpill();
	else
		eeRecTrySpill = true;

	clearNeededX86regs();
	clearNeededMMXregs();
	clearNeededXMMregs();

	if (delaySlot)
	{
		eeRecPc += 4;
		eeRecPcFlushed = eeRecCodeFlushed = false;
		if (eeRecMaySignalException)
			xAND.IndImm(xMem32(AddressOf(&cpuRegs.CP0.Cause)), 0x7FFFFFFF);
		eeRecInDelaySlot = false;
	}
	eeRecMaySignalException = false;

	if (!delaySlot && xWritePtr - eeRecWritePos > 4096)
		eeRecBlockEnd = eeRecPc;
}

void recCompileNotTakenSlot()
{
	eeRecInNotTakenSlot = true;
	recCompileNextInstruction(true);
	eeRecInNotTakenSlot = false;
}

void recCompileBlock(uint32_t startpc)
{
	uint8_t* const reserveBase = static_cast<uint8_t*>(eeRecCodeReserve->GetPtr());
	if (eeRecWritePos >= reserveBase + eeRecCodeReserve->GetReserveSizeInBytes() - 0x10000)
		RequestReset();
	else if (eeRecConstWritePos - eeRecConstBuffer >= int32_t(EeRecConstResetMark))
	{
		Console.WriteLn(L"EE recompiler stack reset");
		RequestReset();
	}
	if (eeRecResetRequest.load())
		eeRecResetNow();
	if (eeRecWritePos >= reserveBase + eeRecCodeReserve->GetReserveSizeInBytes() - 0x10000)
		throw Exception::OutOfMemory(L"R5900-32 Recompiler Cache")
			.SetDiagnosticMessage(L"The recompiler's code cache has no room for a block.");

	if (!HostCpuCaps.Has(CpuFeature_SSSE3))
		eeRecWritePos = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(eeRecWritePos) + 15) & ~uintptr_t(15));
	xWritePtr = eeRecWritePos;
	uint8_t* const code = xWritePtr;
	const BlockUsageScope usageScope;

	eeRecCurSlot = eeRecSlotOf(startpc);
	const uint32_t phys = eeRecPhysOf(startpc);
	eeRecCurBlock = eeRecBlocks.Add(phys, reinterpret_cast<uintptr_t>(code));

	if (eeBootHookPending && phys == EeBootHookAddress)
	{
		Call(reinterpret_cast<const void*>(&RunBootHook));
		xCmpIndImm(xMem32(AddressOf(&cpuRegs.pc)), int32_t(startpc));
		Jcc(Cond_NE, eeRecStubs.dispatchReg);
	}
	if (phys == ElfEntry)
		Call(reinterpret_cast<const void*>(&RunElfEntryHook));

	eeRecBranchState = 0;
	eeRecBlockCycles = 0;
	eeRecPc = startpc;
	mmxRegsUsed = false;
	eeConstKnownMask = eeConstWrittenMask = 1;
	initMMXregs();
	initXMMregs();
	initX86regs();

	if (EmuConfig.Cpu.Recompiler.PreBlockCheckEE)
	{
		xMovRegImm(ECX, int32_t(startpc));
		Call(reinterpret_cast<const void*>(&recPreBlockCheck));
	}
	if (startpc == eeTlbPreloadHandlerPc && EmuConfig.Gamefixes.GoemonTlbHack)
		Call(reinterpret_cast<const void*>(&RunTlbPreload));

	recScanBlockEnd(startpc);
	recAnalyseIdleLoop(startpc);
	PrepareUsageRecords(startpc);
	ProtectBlockRam(startpc);

	if (!recSkipMpegPattern(startpc))
	{
		UseUsageRecord(eeRecUsage);
		while (eeRecBranchState == 0 && eeRecPc < eeRecBlockEnd)
			recCompileNextInstruction(false);
	}

	const uint32_t count = (eeRecPc - startpc) / 4;
	if (eeRecCurBlock)
		eeRecSetBlockSize(*eeRecCurBlock, count);
	if (eeRecPhysOf(eeRecPc) <= EeRamSize)
		CheckRamCopy(startpc);

	*eeRecCurSlot = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(code));
	for (uint32_t k = 1; k < count; ++k)
	{
		uint32_t* const slot = eeRecSlotOf(startpc + 4 * k);
		if (*slot == static_cast<uint32_t>(reinterpret_cast<uintptr_t>(eeRecStubs.compileStub)))
			*slot = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(eeRecStubs.compileInBlockStub));
	}
	if (!(eeRecPc & 0x10000000))
		eeRecHighWater = std::max(eeRecHighWater, eeRecPc & 0x5FFFFFFF);

	if (eeRecBranchState == 2)
	{
		recFlushBeforeCall(FLUSH_ALL_BUT_PC);
		recBlockEndBranchTest(0xFFFFFFFF);
	}
	else if (eeRecBlockSplit || eeRecBranchState == 0)
	{
		recFlushBeforeCall(FLUSH_ALL_BUT_PC);
		if (count > 6)
			recBranchToConst(eeRecPc);
		else
		{
			// A short block runs on into the next one without an event check.
			xMovIndImm(xMem32(AddressOf(&cpuRegs.pc)), int32_t(eeRecPc));
			xADD.IndImm(xMem32(AddressOf(&cpuRegs.cycle)), int32_t(recBlockCyclesAtLeastOne()));
			xWrite8(0xE9);
			uint8_t* const site = xWritePtr;
			xWrite32(0);
			eeRecBlocks.LinkJump(eeRecPhysOf(eeRecPc), site);
		}
	}
	EmitPendingSelfCheck(startpc, count);

	eeRecWritePos = xWritePtr;
	eeRecCurSlot = nullptr;
	eeRecCurBlock = nullptr;
}
