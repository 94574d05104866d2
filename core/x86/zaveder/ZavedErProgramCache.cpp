/*
 * Finds the compiled code for a VU start address and pipeline state, or has it compiled, and
 * settles the cycle counts after a run. Run entry and jumps share one search: the quick entry of
 * the start pair, then that pair's programs compared with micro memory, then a new program holding
 * a copy of the memory. The search sets currentProgram and matchesMemory, which dOV_RecordRange
 * relies on while a block is compiled. dOV_SearchOnEntry loads the global emitter position from
 * the unit and dOV_AfterRun stores it back, so the two belong around each run.
 */
#include "x86/zaveder/ZavedErProgramCache.h"

#include "x86/zaveder/ZavedErUnit.h"

#include "ee/R5900.h"
#include "settings/Config.h"
#include "vu/MTVU.h"
#include "vu/VUmicro.h"

#include "Utilities/Console.h"
#include "Utilities/MemcpyFast.h"
#include "x86emitter/xWriter.h"

#include <algorithm>
#include <cstring>

namespace
{
	constexpr uint32_t MaxCycleSteal = 3000;

	ConsoleColor cacheColor(const ZavedErState& state)
	{
		return state.unitIndex ? ConsoleColor::Orange : ConsoleColor::Magenta;
	}

	const uint8_t* microMemory(const ZavedErState& state)
	{
		return vuUnitRegs(state.unitIndex & 1).microMemory;
	}

	// Compares only the first sizeof(MicroQuickKey) bytes, so the key fields must stay at the
	// front of MicroPipelineState; differences behind them are ignored.
	bool sameQuickKey(const MicroPipelineState& a, const MicroPipelineState& b)
	{
		return std::memcmp(&a, &b, sizeof(MicroQuickKey)) == 0;
	}

	void appendBlock(MicroCodeBlock*& head, MicroCodeBlock*& tail, MicroCodeBlock* block)
	{
		if (tail)
			tail->next = block;
		else
			head = block;
		tail = block;
	}

	// Frees each block with the jump table it owns; next is read before the delete. Both ends
	// become null, so the list can be filled again.
	void deleteChain(MicroCodeBlock*& head, MicroCodeBlock*& tail)
	{
		for (MicroCodeBlock* block = head; block;)
		{
			MicroCodeBlock* next = block->next;
			delete block->jumpTable;
			delete block;
			block = next;
		}
		head = tail = nullptr;
	}

	// Whether micro memory still holds what the program was compiled from.
	// A range with a negative bound never matches.
	bool programMatches(const ZavedErState& state, const MicroProgram& program)
	{
		const uint8_t* memory = microMemory(state);
		if (!memory)
			return false;
		for (const MicroProgramRange& range : program.rangeList)
		{
			if (range.startByte < 0 || range.endByte < 0)
			{
				if (DevConsoleEnabled)
					DevConsole.Error("zavedER%d: Negative Range![%d][%d]", int(state.unitIndex & 1), range.startByte, range.endByte);
				return false;
			}
			// Both bounds are addresses of pairs and the end pair is included: 0x10 to 0x20
			// compares 0x20 - 0x10 + 8 = 24 bytes, three pairs. An end above microMemBytes - 8
			// would read past the memory.
			const uint32_t start = uint32_t(range.startByte);
			const uint32_t end = uint32_t(range.endByte);
			if (end < start || end > state.microMemBytes - 8)
				return false;
			if (MemBlocksDiffer(memory + start, program.microMem + start, end - start + 8))
				return false;
		}
		return true;
	}

	uint8_t* findOrBuild(ZavedErState& state, MicroCodeBlockList& list, uint32_t startPc, const MicroPipelineState& entry)
	{
		if (MicroCodeBlock* block = list.Find(entry, state.stateComparator))
			return block->codeEntry;
		return dOV_CompileBlock(state, startPc, entry);
	}

	// Steps shared by both searches: the quick entry, then the programs of
	// the pair by content, then a new program.
	uint8_t* searchPrograms(ZavedErState& state, uint32_t pair, uint32_t startPc, const MicroPipelineState& entry)
	{
		// A reference, so the assignments below update the table itself.
		MicroQuickEntry& quick = state.quickTable[pair];
		if (quick.program)
		{
			// A quick entry is used without comparing memory, so it holds only while the memory
			// under its program is unchanged. -1 means not yet compared; dOV_RecordRange compares
			// when something is compiled.
			state.matchesMemory = -1;
			state.currentProgram = quick.program;
			return findOrBuild(state, *quick.blockList, startPc, entry);
		}

		MicroProgramList& list = *state.programLists[pair];
		for (auto it = list.begin(); it != list.end(); ++it)
		{
			MicroProgram* program = *it;
			if (!programMatches(state, *program))
				continue;
			// The program end emitted for unit 0 clears lastPipelineState only while this is 0.
			state.needsSearch = 0;
			state.currentProgram = program;
			state.matchesMemory = -1;
			if (!program->blockLists[pair])
				program->blockLists[pair] = new MicroCodeBlockList();
			quick = MicroQuickEntry{program->blockLists[pair], program};
			// The erase invalidates the iterator, which is why the pointer was copied out and the
			// loop is left here. At the front, the program is compared first next time.
			list.erase(it);
			list.push_front(program);
			return findOrBuild(state, *quick.blockList, startPc, entry);
		}

		// Tested before anything is allocated; dOV_CompileBlock meets the same condition and
		// returns the exit routine.
		if (dOV_CacheIsShort(state))
			return dOV_CompileBlock(state, startPc, entry); // ends the run
		state.needsSearch = 0;
		// Known to match, because the copy is taken from the memory just below.
		state.matchesMemory = 1;
		std::unique_ptr<MicroProgram> created(new MicroProgram());
		MicroProgram* program = created.get();
		program->number = state.programCount++;
		program->startPair = int(pair);
		std::memcpy(program->microMem, microMemory(state), state.microMemBytes);
		if (DevConsoleEnabled)
		{
			const double used = double(uint32_t(state.codeWritePtr - state.codeStart));
			const double size = double(uint32_t(state.codeEnd - state.codeStart));
			DevConsole.WriteLn(cacheColor(state), "zavedER%d: Cached Prog = [%03d] [PC=%04x] [List=%02d] (Cache=%3.3f%%) [%3.1fmb]",
				int(state.unitIndex & 1), program->number, pair * 8, int(list.size() + 1), used / size * 100.0,
				used / 1048576.0);
		}
		program->blockLists[pair] = new MicroCodeBlockList();
		list.push_front(created.release());
		state.currentProgram = program;
		quick = MicroQuickEntry{program->blockLists[pair], program};
		return findOrBuild(state, *program->blockLists[pair], startPc & (state.microMemBytes - 8), entry);
	}
} // namespace

MicroCodeBlock* MicroCodeBlockList::Find(const MicroPipelineState& s, MicroStateComparator compare) const
{
	// States with exactMatchFlags set live in their own chain and need a comparator result of 15;
	// the others are matched by the quick key alone.
	if (s.exactMatchFlags)
	{
		for (MicroCodeBlock* block = exactHead; block; block = block->next)
			if (compare(&s, &block->entryState) == 15)
				return block;
		return nullptr;
	}
	for (MicroCodeBlock* block = quickHead; block; block = block->next)
		if (sameQuickKey(s, block->entryState))
			return block;
	return nullptr;
}

MicroCodeBlock* MicroCodeBlockList::FindOrAdd(const MicroCodeBlockImage& image, MicroStateComparator compare)
{
	if (MicroCodeBlock* block = Find(image.entryState, compare))
		return block;
	MicroCodeBlock* block = new MicroCodeBlock();
	// Copies the image part only, so the two link fields are set separately. The chain is then
	// chosen by the same flag that Find tests, or the block would not be found again.
	static_cast<MicroCodeBlockImage&>(*block) = image;
	block->jumpTable = nullptr;
	block->next = nullptr;
	if (image.entryState.exactMatchFlags)
	{
		exactCount++;
		appendBlock(exactHead, exactTail, block);
	}
	else
	{
		quickCount++;
		appendBlock(quickHead, quickTail, block);
	}
	return block;
}

void MicroCodeBlockList::Clear()
{
	deleteChain(quickHead, quickTail);
	deleteChain(exactHead, exactTail);
	quickCount = exactCount = 0;
}

// Looks at the live emitter position, which must already be the unit's own. It tests only where
// the next block would start, not how long it gets.
bool dOV_CacheIsShort(const ZavedErState& state)
{
	return !state.cacheBase || xWritePtr < state.codeStart || xWritePtr >= state.codeEnd ||
		state.programCount >= ZavedErMaxPrograms;
}

uint8_t* dOV_CompileBlock(ZavedErState& state, uint32_t startPc, const MicroPipelineState& entry)
{
	if (dOV_CacheIsShort(state) || !state.blockBuilder)
	{
		state.restartPending = 1;
		return state.exitDispatcher;
	}
	return state.blockBuilder(state, startPc, entry);
}

uint8_t* dOV_SearchOnEntry(ZavedErState& state, uint32_t startPc, uint32_t cycles)
{
	const uint32_t pairMask = state.microMemBytes / 8 - 1;
	if (startPc >= state.microMemBytes && DevConsoleEnabled)
		DevConsole.Warning("zavedER%x Warning: startPC = 0x%x, cycles = 0x%x", state.unitIndex & 1, startPc, cycles);
	// The emitted cycle test counts cycleBudget down; runCycles keeps the starting value for
	// dOV_AfterRun.
	state.runCycles = state.cycleBudget = cycles;
	// Must precede the search, which tests this position for a short cache and may compile at it.
	xWritePtr = state.codeWritePtr;
	// Addresses past the end wrap: with 4096 bytes, 0x1014 gives pair 0x202 & 0x1FF = 2 and
	// startPc 0x1014 & 0xFF8 = 0x10.
	const uint32_t pair = (startPc / 8) & pairMask;
	startPc &= state.microMemBytes - 8;
	return searchPrograms(state, pair, startPc, state.lastPipelineState);
}

uint8_t* dOV_SearchForJump(ZavedErState& state, uint32_t target, MicroCodeBlock& block)
{
	const uint32_t pair = (target / 8) & (state.microMemBytes / 8 - 1);
	// A remembered target counts only while the quick table still names the same program for that
	// pair; otherwise the full search runs again.
	if (block.jumpTable && block.jumpTable->entries[pair].program &&
		block.jumpTable->entries[pair].program == state.quickTable[pair].program)
		return block.jumpTable->entries[pair].code;
	uint8_t* code = searchPrograms(state, pair, target & (state.microMemBytes - 8), block.exitState);
	if (code == state.exitDispatcher)
	{
		// The run ends here; the jumping block has written the VU state back.
		// The next run resumes at the target with the state at the jump.
		state.lastPipelineState = block.exitState;
		vuUnitRegs(state.unitIndex & 1).VI[REG_TPC].UL = target & (state.microMemBytes - 8);
		return code;
	}
	if (!block.jumpTable)
		block.jumpTable = new MicroJumpTable();
	// The search has just set the quick entry. The exit routine returned earlier, so it is not
	// remembered as a target.
	block.jumpTable->entries[pair] = MicroJumpTable::Entry{state.quickTable[pair].program, code};
	return code;
}

void dOV_RecordRange(ZavedErState& state, uint32_t pc, bool isStart)
{
	MicroProgram* program = state.currentProgram;
	if (!program)
		return;
	std::vector<MicroProgramRange>& ranges = program->rangeList;
	pc &= state.microMemBytes - 8;
	const int32_t at = int32_t(pc);
	// A block that starts inside a range may still run past its end: every
	// block opens a range of its own, which the union below folds in.
	if (!isStart && (ranges.empty() || ranges.front().endByte != -1))
		return;

	const uint8_t* memory = microMemory(state);
	// Settles the unknown state once; without micro memory it counts as a mismatch.
	if (state.matchesMemory == -1)
		state.matchesMemory = memory && !MemBlocksDiffer(memory, program->microMem, state.microMemBytes) ? 1 : 0;
	if (state.matchesMemory == 0 && memory)
	{
		// programMatches compares against this copy, so it must hold the bytes present while the
		// block is compiled.
		std::memcpy(program->microMem, memory, state.microMemBytes);
		state.matchesMemory = 1;
	}

	if (isStart)
	{
		// An end of -1 marks the range as open. It goes to the front, where the closing call looks
		// for it.
		ranges.insert(ranges.begin(), MicroProgramRange{at, -1});
		return;
	}
	const int32_t s = ranges.front().startByte;
	if (s > at)
	{
		// The block ran past the end of micro memory and wrapped to 0.
		if (DevConsoleEnabled)
			DevConsole.WriteLn(ConsoleColor::Green, "zavedER%d: Prog Range Wrap [%04x] [%d]", int(state.unitIndex & 1), s, -1);
		// With 4096 bytes, a block from 0xFF0 to 0x08 becomes the ranges 0xFF0 to 0xFF8 and 0 to
		// 0x08.
		ranges.front().endByte = int32_t(state.microMemBytes - 8);
		ranges.insert(ranges.begin(), MicroProgramRange{0, at});
		return;
	}
	// A true union: every range overlapping [s, pc] takes it in; the new
	// range goes only when one range now covers all of it.
	ranges.front().endByte = at;
	bool covered = false;
	for (size_t i = 1; i < ranges.size(); ++i)
	{
		MicroProgramRange& r = ranges[i];
		// Bounds are inclusive, so one shared pair is an overlap. A new range 0x10 to 0x30 widens
		// 0x20 to 0x40 into 0x10 to 0x40 and is then dropped as covered.
		if (r.startByte <= at && r.endByte >= s)
		{
			r.startByte = std::min(r.startByte, s);
			r.endByte = std::max(r.endByte, at);
		}
		covered = covered || (r.startByte <= s && r.endByte >= at);
	}
	if (covered)
		ranges.erase(ranges.begin());
}

void dOV_AfterRun(ZavedErState& state)
{
	state.codeWritePtr = xWritePtr;
	if (state.codeWritePtr < state.codeStart || state.codeWritePtr >= state.codeEnd ||
		state.programCount >= ZavedErMaxPrograms)
	{
		Console.WriteLn(cacheColor(state), "zavedER%d: Program cache limit reached.", int(state.unitIndex & 1));
		dOV_RestartUnit(state, false);
	}
	// A block's whole cost is subtracted once any budget is left, so the budget can end below
	// zero: 100 given and -20 left makes 120 executed.
	const uint32_t executed = state.runCycles - state.cycleBudget;
	state.cycleBudget = executed;
	vuUnitRegs(state.unitIndex & 1).cycleCount += executed;
	if (state.unitIndex == 1 && MtvuThread::IsInUse())
		return;
	// The cap applies before the factor: 5000 executed cycles with a setting of 2 add 3000 * 2 =
	// 6000, and a setting of 0 adds nothing.
	cpuRegs.cycle += std::min(executed, MaxCycleSteal) * EmuConfig.Speedhacks.VUCycleSteal;
}
