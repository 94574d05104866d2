// The block compiler's setup, analysis pass, exact-match decision and
// flag-instance assignment.

#include "x86/zaveder/ZavedErBlockCompiler.h"

#include "x86/zaveder/MicroRegAllocator.h"
#include "x86/zaveder/ZavedErAnalysis.h"
#include "x86/zaveder/ZavedErFields.h"
#include "x86/zaveder/ZavedErOpTables.h"
#include "x86/zaveder/ZavedErProgramCache.h"

#include "settings/Config.h"
#include "vu/VUmicro.h"

#include "Utilities/Console.h"
#include "x86emitter/xWriter.h"

#include <algorithm>
#include <cstring>

using namespace ZavedErField;

namespace
{
	// Pairs the lookahead of one exact-match decision may look at in all;
	// past it the block depends on the exact flag history (always safe).
	// One scan also ends after every pair of micro memory once: code without
	// a flag update never advances its cycle count.
	constexpr uint32_t ScanPairBudget = 16384;

	int unitNumber(const ZavedErState& state)
	{
		return int(state.unitIndex & 1);
	}

	// The byte address a B/BAL/conditional branch in the lower word at
	// branchWord goes to.
	uint32_t branchTarget(const ZavedErState& state, uint32_t branchWord, uint32_t lower)
	{
		// Offsets count pairs from the one after the branch: a branch at word 10 with offset 3
		// goes to word 10 + 4 * 2 = 18, byte 72.
		return ((branchWord + uint32_t(imm11(lower) + 1) * 2) & state.progWordMask) * 4;
	}

	void devLine(const ZavedErState& state, const char* format, uint32_t pc)
	{
		if (DevConsoleEnabled)
			DevConsole.WriteLn(ConsoleColor::Green, format, unitNumber(state), pc);
	}

	struct ScanBudget
	{
		uint32_t pairsLeft = ScanPairBudget;
	};

	// Lets the nested scans of one decision draw on a single budget. It points at a local of
	// exactMatchDecision, so it has to be null again before that returns; while null, scans run
	// without a budget.
	thread_local ScanBudget* currentScanBudget = nullptr;

	void exactMatchDecision(ZavedErState& state, uint32_t branchWord)
	{
		MicroPipelineState& pipe = dOV_PipelineState(state);
		const uint32_t kind = state.compileState.pendingBranchKind;
		const uint32_t lower = dOV_MicroWord(state, branchWord);
		ScanBudget budget;
		currentScanBudget = &budget;
		std::vector<uint32_t> visited;
		// In exactMatchFlags 1 stands for status, 2 for MAC and 4 for clip. A set bit means the
		// successor depends on the full history of that flag. A register jump has no target known
		// here, so it asks for all three.
		if (kind <= MicroBranch_BAL)
		{
			dOV_ScanFlagUse(state, branchTarget(state, branchWord, lower), 0, 0, visited);
			pipe.exactMatchFlags &= 7;
		}
		else if (kind <= MicroBranch_IBNE)
		{
			dOV_ScanFlagUse(state, branchTarget(state, branchWord, lower), 0, 0, visited);
			// The needs of the taken path are set aside and joined with those of the fall-through
			// path, since the exit state has to suit whichever way the branch goes.
			const uint8_t taken = pipe.exactMatchFlags;
			pipe.exactMatchFlags = 0;
			// The fall-through path starts after the branch and its delay slot, two words each:
			// from word 10 it is word 14, byte 56.
			dOV_ScanFlagUse(state, ((branchWord + 4) & state.progWordMask) * 4, 0, 0, visited);
			pipe.exactMatchFlags = uint8_t((pipe.exactMatchFlags | taken) & 7);
		}
		else
			pipe.exactMatchFlags = 7;
		// A scan cut short may have missed a flag reader, so every flag is taken as needed.
		if (budget.pairsLeft == 0)
			pipe.exactMatchFlags = 7;
		currentScanBudget = nullptr;
	}
} // namespace

MicroInstrInfo& dOV_BlockPair(ZavedErState& state, uint32_t i)
{
	const uint32_t word = (state.compileState.startWord + 2 * i) & state.progWordMask;
	return state.compileState.pairInfo[(word / 2) & 2047];
}

void dOV_SetupBlock(ZavedErState& state, uint32_t start, const MicroPipelineState& entry)
{
	MicroCompileState& compile = state.compileState;
	// Aligns to a pair and wraps in one step: with 16 KB of micro memory, 0x4008 becomes 8.
	start &= state.microMemBytes - 8;
	compile.wordIndex = start / 4;
	dOV_RecordRange(state, start, true);
	if (state.regAlloc)
		state.regAlloc->ResetSlots();
	compile.startWord = compile.wordIndex;
	compile.pendingBranchKind = 0;
	compile.pairCount = 0;
	compile.blockCycles = 0;
	state.pInstance = state.qInstance = 0;
	if (&compile.blockImage.entryState != &entry)
		compile.blockImage.entryState = entry;
	if (state.unitIndex == 0)
		state.lastPipelineState = entry;

	compile.blockImage.codeEntry = xWritePtr;
	compile.blockImage.jumpTable = nullptr;
	compile.targetBlock = nullptr;
	if (MicroProgram* program = state.currentProgram)
	{
		MicroCodeBlockList*& list = program->blockLists[(start / 8) & 2047];
		if (!list)
			list = new MicroCodeBlockList();
		// The block is registered with the entry state as it is here, before the resets below.
		// Later steps ask targetBlock how the block was entered, because the running state moves
		// on to describe its exit.
		compile.targetBlock = list->FindOrAdd(compile.blockImage, state.stateComparator);
	}

	MicroPipelineState& pipe = dOV_PipelineState(state);
	// Read before blockKind is reset, as `entry` may be the very state that the lines below
	// change.
	const uint8_t entryKind = compile.targetBlock ? compile.targetBlock->entryState.blockKind : entry.blockKind;
	pipe.delaySlotViReg = 0;
	pipe.blockKind = 0;
	pipe.flagInstances = 0;
	pipe.reserved0 = 0;
	pipe.reserved1 = 0;
	// A one-pair block asks its successor for exact flags from the start; for other blocks the
	// exact-match decision fills this in.
	pipe.exactMatchFlags = entryKind ? 7 : 0;

	// With the hack on, status updates without a reader are dropped later, unless
	// dOV_MarkStatusReaders clears this first.
	compile.skipStatusUpdates = EmuConfig.Speedhacks.vuFlagHack ? 1 : 0;
	for (MicroViConstant& c : compile.viConst)
		c = MicroViConstant{0, 0};
	// VI15 is the one register whose known value crosses a block boundary; the others start as
	// unknown.
	compile.viConst[15] = MicroViConstant{pipe.vi15Known, pipe.vi15Known ? uint32_t(pipe.vi15Const) : 0};
}

uint32_t dOV_AnalysisPass(ZavedErState& state)
{
	MicroCompileState& compile = state.compileState;
	const uint8_t entryKind = compile.targetBlock ? compile.targetBlock->entryState.blockKind : 0;
	// Ordinary blocks stop after one full round of micro memory, 2048 pairs for 16 KB; a block
	// with a nonzero kind is a single pair.
	const uint32_t limit = entryKind ? 1 : state.microMemBytes / 8;
	// Progress towards the block's end: 0 no end in sight, 1 this pair has the E bit, 2 the next
	// pair is the E bit's delay slot, 3 the next pair is a branch's delay slot. At 2 or 3 the loop
	// stops after that pair.
	int eCount = 0;
	bool previousE = false;
	while (compile.pairCount < limit)
	{
		const uint32_t lowerWord = compile.wordIndex & state.progWordMask & ~1u;
		const uint32_t pc = lowerWord * 4;
		const uint32_t upper = dOV_MicroWord(state, lowerWord + 1);
		if (upper & MBit)
			devLine(state, "zavedER%d: M-bit set! PC = %x", pc);
		if (upper & DBit)
			devLine(state, "zavedER%d: D-bit set! PC = %x", pc);
		if (upper & TBit)
			devLine(state, "zavedER%d: T-bit set! PC = %x", pc);

		compile.wordIndex = lowerWord;
		dOV_AnalyzePair(state);
		MicroInstrInfo& pair = dOV_CurrentPair(state);
		if (pair.illegalOp)
		{
			pair.endsBlock = 1;
			if (DevConsoleEnabled)
				DevConsole.Warning("zavedER Warning: Block contains an illegal opcode...");
		}
		if (pair.eBit && eCount == 0)
			eCount = 1;
		compile.pairCount += 1;

		if (eCount >= 2)
		{
			pair.endsBlock = 1;
			pair.inDelaySlot = eCount == 3;
			// A branch right after an E-bit pair is not followed: its lower op becomes a nop and
			// the pending kind is cleared, so no branch ending is built for it.
			if (previousE && compile.pendingBranchKind)
			{
				Console.Error("zavedER%d Warning: Branch in E-bit delay slot! [%04x]", unitNumber(state), pc);
				pair.lowerIsNop = 1;
				pair.branchKind = 0;
				compile.pendingBranchKind = 0;
			}
			if (pair.inDelaySlot && !pair.inOtherDelaySlot && pair.viWrite.reg && pair.viWrite.latency && !pair.flagReader)
			{
				pair.saveViBeforeWrite = 1;
				// The successor does not see this block's pair records, so the register's number
				// travels in the pipeline state.
				dOV_PipelineState(state).delaySlotViReg = pair.viWrite.reg;
			}
			break;
		}
		previousE = pair.eBit != 0;
		if (eCount == 1)
			eCount = 2;

		if (compile.pendingBranchKind)
		{
			// Decided at the branch pair, while lowerWord still gives its target; the delay slot
			// is analysed in the next round and ends the block.
			exactMatchDecision(state, lowerWord);
			if (entryKind == 1)
				Console.Error("zavedER%d Warning: Branch, E-bit, Branch! [%04x]", unitNumber(state), pc);
			else if (entryKind == 2)
				Console.Error("zavedER%d Warning: Branch, Branch, Branch! [%04x]", unitNumber(state), pc);
			// lowerWord + 3 is the upper word of the delay slot. blockKind has to be set before
			// that pair is analysed, as dOV_AnalyzePair tests it to leave the E bit out.
			if (dOV_MicroWord(state, lowerWord + 3) & EBit)
			{
				if (DevConsoleEnabled)
					DevConsole.Warning("zavedER%d: E-bit in Branch delay slot! [%04x]", unitNumber(state), pc + 8);
				dOV_PipelineState(state).blockKind = 1;
			}
			eCount = 3;
			compile.pendingBranchKind = 0;
		}
		if (pair.endsBlock)
			break;
		compile.wordIndex = (lowerWord + 2) & state.progWordMask;
	}
	return compile.pairCount;
}

void dOV_ScanFlagUse(ZavedErState& state, uint32_t address, uint32_t cycles, uint32_t counting, std::vector<uint32_t>& visited)
{
	address &= state.microMemBytes - 8;
	// Each start address is scanned once per list, which also ends the recursion on code that
	// branches back to itself.
	if (std::find(visited.begin(), visited.end(), address) != visited.end())
		return;
	visited.push_back(address);

	MicroCompileState& compile = state.compileState;
	MicroPipelineState& pipe = dOV_PipelineState(state);
	// The scan borrows these fields to run the ops, and its caller may be in the middle of the
	// analysis pass or of an outer scan, so they are put back at the end.
	const uint32_t savedWordIndex = compile.wordIndex;
	const uint32_t savedWord = state.currentWord;
	const uint8_t savedKind = compile.pendingBranchKind;
	compile.wordIndex = address / 4;
	compile.pendingBranchKind = 0;
	// What the next pair means: 2 the delay slot of an E bit, 3 of an unconditional branch, 4 of a
	// conditional one, 5 of a register jump; 1 lasts only within the E-bit pair.
	int endState = 0;
	uint32_t target = 0;
	// cycles stands still until the first flag update, because until then a reader still sees the
	// old flags. With an update in the first pair, that pair and the next three are scanned; after
	// them the new result is visible and the old history no longer matters.
	for (uint32_t scanned = 0; cycles < 4 && scanned < state.microMemBytes / 8; ++scanned)
	{
		if (currentScanBudget)
		{
			if (currentScanBudget->pairsLeft == 0)
				break;
			currentScanBudget->pairsLeft--;
		}
		const uint32_t lowerWord = compile.wordIndex & state.progWordMask & ~1u;
		const uint32_t upper = dOV_MicroWord(state, lowerWord + 1);
		const uint32_t lower = dOV_MicroWord(state, lowerWord);
		pipe.exactMatchFlags &= 7;
		compile.wordIndex = lowerWord + 1;
		state.currentWord = upper;
		dOV_RunUpperOp(state, MicroPass_FlagScan);
		// Bit 3 is how the upper op's scan pass reports a flag update. It is cleared before and
		// after, so it does not mix with the three need bits.
		counting |= (pipe.exactMatchFlags >> 3) & 1;
		pipe.exactMatchFlags &= 7;
		if ((upper & EBit) && endState == 0)
			endState = 1;
		compile.wordIndex = lowerWord;
		if (!(upper & IBit))
		{
			state.currentWord = lower;
			dOV_RunLowerOp(state, MicroPass_FlagScan);
		}
		bool stop = false;
		// Acts after the pair's ops have run, so a delay slot is scanned before the path moves on.
		switch (endState)
		{
			case 1:
				endState = 2;
				break;
			case 2:
				stop = true;
				break;
			case 3:
				// The increment at the loop's end is not reached from here, so this pair's cycle
				// is added for the target.
				dOV_ScanFlagUse(state, target, cycles + counting, counting, visited);
				stop = true;
				break;
			case 4:
				// The taken path is followed first; the loop then goes on with the fall-through
				// path.
				dOV_ScanFlagUse(state, target, cycles + counting, counting, visited);
				endState = 0;
				break;
			case 5:
				// The jump's target is unknown, so all flags are needed if the old history can
				// still be seen there.
				if (cycles + counting < 4)
					pipe.exactMatchFlags |= 7;
				stop = true;
				break;
		}
		if (stop)
			break;
		if (compile.pendingBranchKind)
		{
			const uint32_t kind = compile.pendingBranchKind;
			endState = kind >= MicroBranch_JR ? 5 : kind < MicroBranch_IBEQ ? 3
																			: 4;
			target = branchTarget(state, lowerWord, lower);
			compile.pendingBranchKind = 0;
		}
		compile.wordIndex = (lowerWord + 2) & state.progWordMask;
		// All three flags are already needed, so scanning on could add nothing.
		if ((pipe.exactMatchFlags & 7) == 7)
			break;
		cycles += counting;
	}
	compile.wordIndex = savedWordIndex;
	state.currentWord = savedWord;
	compile.pendingBranchKind = savedKind;
	pipe.exactMatchFlags &= 7;
}

uint32_t dOV_MarkStatusUse(ZavedErState& state)
{
	MicroCompileState& compile = state.compileState;
	MicroPipelineState& pipe = dOV_PipelineState(state);
	// Setup has copied the entry's VI15 constant into viConst; cleared here, it is not passed on
	// to the successor as if it still held.
	pipe.vi15Known = 0;
	pipe.vi15Const = 0;
	const uint32_t count = compile.pairCount;
	for (uint32_t position = 1; position <= count; ++position)
	{
		MicroInstrInfo& pair = dOV_BlockPair(state, count - position);
		if (!pair.statusFlag.used)
			continue;
		if (pipe.exactMatchFlags & 2)
			pair.macFlag.used = 1;
		if (pipe.exactMatchFlags & 1)
			pair.statusFlag.nonStickyUsed = 1;
		// position 1 is the last pair. The walk takes in the writers among the last three pairs,
		// whose results may still be pending at the exit, and the first one at 4 or more, whose
		// result is visible by then. Writers at 2 and 9 are both marked and 9 is returned.
		if (position >= 4)
			return position;
	}
	return count + 1;
}

namespace
{
	// The four instances of one flag while the pass runs.
	struct FlagSequence
	{
		// The cycle, counted from the block's start, from which each instance is visible; -1 means
		// it holds no known value.
		int stamp[4];
		uint32_t next;

		// Not exact: only the instance before `next` is known, from cycle 0.
		void StartFrom(uint32_t nextInstance)
		{
			next = nextInstance & 3;
			for (int& s : stamp)
				s = -1;
			stamp[(next - 1) & 3] = 0;
		}
		void StartExact()
		{
			// The previous flag history is in order, oldest first, and instance i becomes visible
			// at cycle i. The block's first write then reuses instance 0.
			for (int i = 0; i < 4; ++i)
				stamp[i] = i;
			next = 0;
		}

		// The newest instance visible at cycle c (lowest index on ties; 0 when none).
		uint8_t ReadAt(int c) const
		{
			int best = -1;
			for (int i = 0; i < 4; ++i)
				if (stamp[i] != -1 && stamp[i] <= c && (best < 0 || stamp[i] > stamp[best]))
					best = i;
			return uint8_t(best < 0 ? 0 : best);
		}

		void Assign(MicroFlagUse& use, int c) const
		{
			use.readInstance = ReadAt(c);
			use.writeInstance = uint8_t(next);
			use.lastWriteInstance = uint8_t((next - 1) & 3);
		}

		void Write(int c)
		{
			// A result is visible four cycles after its pair. With the old value in instance 0,
			// writes at cycles 0 to 3 go to 1, 2, 3 and 0; the old value is overwritten after its
			// last read at cycle 3, and instance 1 takes over at cycle 4.
			stamp[next] = c + 4;
			next = (next + 1) & 3;
		}
	};

	// FSSET: the status value it keeps must be the one computed last; the
	// status updates before that one need not be emitted.
	void fssetOptimisation(ZavedErState& state, uint32_t index, uint32_t stopPosition)
	{
		MicroCompileState& compile = state.compileState;
		// Pairs this close to the end may feed the successor's exact status history, so their
		// updates have to stay.
		if ((dOV_PipelineState(state).exactMatchFlags & 1) && compile.pairCount - index <= stopPosition)
			return;
		int marked = -1;
		MicroInstrInfo& pair = dOV_BlockPair(state, index);
		if (pair.statusFlag.used)
		{
			pair.statusFlag.nonStickyUsed = 1;
			marked = int(index);
		}
		else
			for (int i = int(index) - 1; i >= 0; --i)
			{
				MicroInstrInfo& earlier = dOV_BlockPair(state, uint32_t(i));
				if (earlier.statusFlag.nonStickyUsed)
					return;
				if (earlier.statusFlag.used)
				{
					earlier.statusFlag.nonStickyUsed = 1;
					marked = i;
					break;
				}
			}
		if (marked < 0)
			return;
		// Updates between the kept one and the nearest earlier one with a reader are dropped. With
		// status writers at 2, 4 and 6 and FSSET at 7, pair 6 is kept and 4 and 2 are cleared.
		for (int i = marked - 1; i >= 0; --i)
		{
			MicroInstrInfo& earlier = dOV_BlockPair(state, uint32_t(i));
			if (earlier.statusFlag.nonStickyUsed)
				break;
			earlier.statusFlag.used = 0;
		}
		if (DevConsoleEnabled)
			DevConsole.WriteLn(ConsoleColor::Green, "zavedER%d: FSSET Optimization", unitNumber(state));
	}
} // namespace

void dOV_AssignFlagInstances(ZavedErState& state, uint32_t stopPosition)
{
	MicroCompileState& compile = state.compileState;
	const MicroPipelineState& stored = compile.targetBlock ? compile.targetBlock->entryState : compile.blockImage.entryState;
	const bool statusExact = stored.exactMatchFlags & 1;
	const bool macExact = stored.exactMatchFlags & 2;
	const bool clipExact = stored.exactMatchFlags & 4;
	FlagSequence status, mac, clip;
	// Without exact history the next instance comes from two bits per flag: 0x24 starts status at
	// 1, MAC at 2 and clip at 0.
	if (statusExact)
		status.StartExact();
	else
		status.StartFrom((stored.flagInstances >> 2) & 3);
	// MAC like status and clip: the value from before the block sits in the
	// instance before the next one (the program end reads it from there too),
	// which the block's first write leaves alone until it is visible.
	if (macExact)
		mac.StartExact();
	else
		mac.StartFrom((stored.flagInstances >> 4) & 3);
	if (clipExact)
		clip.StartExact();
	else
		clip.StartFrom((stored.flagInstances >> 6) & 3);

	int c = 0;
	for (uint32_t i = 0; i < compile.pairCount; ++i)
	{
		MicroInstrInfo& pair = dOV_BlockPair(state, i);
		if (pair.fssetHere)
			fssetOptimisation(state, i, stopPosition);
		// The stall comes before the pair runs, so its reads see whatever became visible
		// meanwhile.
		c += pair.stallCycles;
		// Read instances are fixed before the writes below, so a pair does not read its own
		// result.
		status.Assign(pair.statusFlag, c);
		mac.Assign(pair.macFlag, c);
		clip.Assign(pair.clipFlag, c);
		if (compile.skipStatusUpdates && !pair.statusFlag.nonStickyUsed)
			pair.statusFlag.used = 0;
		// FSSET and the division flags take a status instance even where the pair's own update was
		// dropped.
		if (pair.statusFlag.used || pair.fssetHere || pair.divFlagHere)
			status.Write(c);
		if (pair.macFlag.used)
			mac.Write(c);
		if (pair.clipFlag.used)
			clip.Write(c);
		c += 1;
	}
	// Where the successor's instances continue, unless it is exact (the exit
	// then puts them in order); this block's own exactness does not matter.
	MicroPipelineState& pipe = dOV_PipelineState(state);
	const bool successorStatusExact = pipe.exactMatchFlags & 1, successorMacExact = pipe.exactMatchFlags & 2,
			   successorClipExact = pipe.exactMatchFlags & 4;
	// Setup cleared flagInstances, so the OR starts from 0. An exact flag leaves its bits at 0,
	// matching StartExact, which begins at instance 0.
	pipe.flagInstances |= uint8_t((successorStatusExact ? 0 : status.next << 2) | (successorMacExact ? 0 : mac.next << 4) |
		(successorClipExact ? 0 : clip.next << 6));
	const FlagSequence* sequences[3] = {&status, &mac, &clip};
	for (int kind = 0; kind < 3; ++kind)
	{
		std::memcpy(compile.flagStamps[kind], sequences[kind]->stamp, sizeof(compile.flagStamps[kind]));
		compile.flagNext[kind] = sequences[kind]->next;
	}
}
