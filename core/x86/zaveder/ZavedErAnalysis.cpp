/*
 * Models the pipeline timing of one instruction pair after another, filling in the pair's record
 * and moving the running pipeline state forward. dOV_AnalyzePair ages the pending latencies by one
 * cycle, runs the analysis pass of the upper and then the lower op, and merges. The recording
 * functions compare a pair's reads with the pipeline state to find its stall, but put its writes
 * in pairLatencies, so a pair does not wait for its own results. Pairs have to be analysed in
 * program order, and dOV_SettleLatencies follows once the block is complete.
 */
#include "x86/zaveder/ZavedErAnalysis.h"

#include "x86/zaveder/ZavedErFields.h"
#include "x86/zaveder/ZavedErOpTables.h"

#include "vu/VUmicro.h"

#include <algorithm>
#include <cstring>

namespace
{
	uint8_t* laneOf(MicroVfUse& use, int lane)
	{
		uint8_t* lanes[4] = {&use.x, &use.y, &use.z, &use.w};
		return lanes[lane & 3];
	}

	// c - n, not below 0.
	uint8_t lessBy(uint8_t c, uint32_t n)
	{
		return c > n ? uint8_t(c - n) : 0;
	}

	uint32_t pairIndex(uint32_t wordIndex)
	{
		// Both words of a pair give the same record (words 6 and 7 give 3), so moving wordIndex to
		// the upper word does not change the current pair.
		return (wordIndex / 2) & 2047;
	}

	bool sharesLane(const MicroVfUse& a, const MicroVfUse& b)
	{
		return (a.x && b.x) || (a.y && b.y) || (a.z && b.z) || (a.w && b.w);
	}

	// Walks back from the current pair over the block's earlier pairs, with
	// e the cycles elapsed, to the first writer whose flags are visible
	// (status computed and more than 2 cycles passed).
	MicroInstrInfo* visibleFlagWriter(ZavedErState& state)
	{
		uint32_t elapsed = dOV_CurrentPair(state).stallCycles;
		// pairCount is raised after dOV_AnalyzePair returns, so it counts the pairs before the
		// current one and the walk stays inside the block.
		const uint32_t earlier = std::min<uint32_t>(state.compileState.pairCount, 2048);
		for (uint32_t back = 1; back <= earlier; ++back)
		{
			MicroInstrInfo& pair = dOV_EarlierPair(state, back);
			if (pair.statusFlag.used && elapsed > 2)
				return &pair;
			// Without stalls elapsed is 0, 1, 2, 3 at one to four pairs back, so the fourth is the
			// nearest that can qualify; a stall of 3 on the current pair makes the one directly
			// before it visible.
			elapsed += 1 + pair.stallCycles;
		}
		// The flags read here were made before the block, so there is no record to mark.
		return nullptr;
	}
} // namespace

uint32_t dOV_MicroWord(const ZavedErState& state, uint32_t wordIndex)
{
	const uint8_t* micro = vuUnitRegs(state.unitIndex & 1).microMemory;
	uint32_t word = 0;
	if (micro)
		std::memcpy(&word, micro + (wordIndex & state.progWordMask) * 4, 4);
	return word;
}

MicroInstrInfo& dOV_CurrentPair(ZavedErState& state)
{
	return state.compileState.pairInfo[pairIndex(state.compileState.wordIndex)];
}

MicroInstrInfo& dOV_EarlierPair(ZavedErState& state, uint32_t back)
{
	// The subtraction may wrap below 0 and the mask brings it back: with a mask of 0xFFF, word 2
	// and back 3 give word 4092.
	const uint32_t word = (state.compileState.wordIndex - 2 * back) & state.progWordMask;
	return state.compileState.pairInfo[pairIndex(word)];
}

void dOV_AnalyzeVfRead(ZavedErState& state, MicroVfUse& record, int reg, int lanes)
{
	reg &= 31;
	if (reg == 0)
		return;
	MicroInstrInfo& pair = dOV_CurrentPair(state);
	const MicroPipelineState& pipe = dOV_PipelineState(state);
	record.reg = uint8_t(reg);
	for (int lane = 0; lane < 4; ++lane)
	{
		if (!(lanes & ZavedErField::laneMask(lane)))
			continue;
		// The reads of a pair wait at the same time, so the longest wait counts and not the sum: 3
		// cycles pending on x and 1 on y stall for 3.
		pair.stallCycles = std::max(pair.stallCycles, pipe.vfLatency[reg][lane]);
		*laneOf(record, lane) = 1;
	}
}

void dOV_AnalyzeVfWrite(ZavedErState& state, int slot, int reg, int lanes)
{
	reg &= 31;
	if (reg == 0)
		return;
	MicroInstrInfo& pair = dOV_CurrentPair(state);
	MicroTempLatencies& latencies = state.compileState.pairLatencies;
	MicroVfUse& record = slot ? pair.lowerWrite : pair.upperWrite;
	uint8_t* pending = slot ? latencies.vfLatency1 : latencies.vfLatency0;
	(slot ? latencies.vfReg1 : latencies.vfReg0) = uint8_t(reg);
	record.reg = uint8_t(reg);
	for (int lane = 0; lane < 4; ++lane)
	{
		if (!(lanes & ZavedErField::laneMask(lane)))
			continue;
		// Merged as 4, this is 3 after the next pair's tick, so a read in that pair stalls for 3
		// cycles.
		pending[lane] = MicroLatency::VfWrite;
		*laneOf(record, lane) = MicroLatency::VfWrite;
	}
}

void dOV_AnalyzeViRead(ZavedErState& state, int n, int reg)
{
	reg &= 15;
	if (reg == 0)
		return;
	MicroInstrInfo& pair = dOV_CurrentPair(state);
	pair.stallCycles = std::max(pair.stallCycles, dOV_PipelineState(state).viLatency[reg]);
	pair.viRead[n & 1] = MicroViUse{uint8_t(reg), 1};
}

void dOV_AnalyzeViWrite(ZavedErState& state, int reg, uint8_t latency)
{
	reg &= 15;
	if (reg == 0)
		return;
	MicroTempLatencies& latencies = state.compileState.pairLatencies;
	latencies.viReg = uint8_t(reg);
	// A latency of 1 is used up by the next pair's tick and stalls nothing; a load's 4 leaves 3.
	latencies.viLatency = latency;
	dOV_CurrentPair(state).viWrite = MicroViUse{uint8_t(reg), latency};
}

void dOV_AnalyzeQStall(ZavedErState& state)
{
	MicroInstrInfo& pair = dOV_CurrentPair(state);
	pair.stallCycles = std::max(pair.stallCycles, dOV_PipelineState(state).qLatency);
}

void dOV_AnalyzePStall(ZavedErState& state)
{
	MicroInstrInfo& pair = dOV_CurrentPair(state);
	const uint8_t p = dOV_PipelineState(state).pLatency;
	// One cycle less than what is pending: 5 left stalls for 4. The zero test keeps 0 from
	// wrapping to 255.
	pair.stallCycles = std::max<uint8_t>(pair.stallCycles, p ? uint8_t(p - 1) : 0);
}

void dOV_AnalyzeXgkickStall(ZavedErState& state)
{
	MicroInstrInfo& pair = dOV_CurrentPair(state);
	pair.stallCycles = std::max(pair.stallCycles, dOV_PipelineState(state).xgkickLatency);
}

void dOV_TickLatencies(ZavedErState& state, uint32_t n)
{
	MicroCompileState& compile = state.compileState;
	MicroPipelineState& pipe = dOV_PipelineState(state);
	MicroInstrInfo& pair = dOV_CurrentPair(state);
	// Each pair ticks 1 and then its stall, so this adds up to pairs plus stalls: three pairs with
	// one stall of 3 make 6.
	compile.blockCycles += n;
	for (int reg = 1; reg < 32; ++reg)
		for (uint8_t& lane : pipe.vfLatency[reg])
			lane = lessBy(lane, n);
	for (int reg = 1; reg < 16; ++reg)
		pipe.viLatency[reg] = lessBy(pipe.viLatency[reg], n);

	if (pipe.qLatency)
	{
		// The outer test makes the mark fall on the one pair where the count crosses to 4 or less.
		// A DIV of 7 gets there three cycles later, and a status write there is visible after 4
		// more, together with Q.
		if (pipe.qLatency > 4)
		{
			pipe.qLatency = lessBy(pipe.qLatency, n);
			if (pipe.qLatency <= 4)
				pair.divFlagHere = 1;
		}
		else
			pipe.qLatency = lessBy(pipe.qLatency, n);
		if (!pipe.qLatency)
			state.qInstance ^= 1;
	}
	if (pipe.pLatency)
	{
		pipe.pLatency = lessBy(pipe.pLatency, n);
		// A new EFU op stalls until the old count is 1, and the merge then replaces that count, so
		// it would not be seen reaching 0. The second test flips the instance in that case.
		if (!pipe.pLatency || compile.pairLatencies.pLatency)
			state.pInstance ^= 1;
	}
	if (pipe.xgkickLatency)
	{
		pipe.xgkickLatency = lessBy(pipe.xgkickLatency, n);
		if (!pipe.xgkickLatency)
		{
			pair.xgkickHere = 1;
			pair.kickPairAddress = (compile.wordIndex / 2) * 8;
		}
	}
	pipe.rLatency = lessBy(pipe.rLatency, n);
}

void dOV_MergeLatencies(ZavedErState& state)
{
	MicroTempLatencies& latencies = state.compileState.pairLatencies;
	MicroPipelineState& pipe = dOV_PipelineState(state);
	MicroInstrInfo& pair = dOV_CurrentPair(state);
	// The stall passes before the merge; the other way round, this pair's new latencies would be
	// shortened by its own wait.
	dOV_TickLatencies(state, pair.stallCycles);

	// Both ops write the same VF register and the upper result stays. A lower op that also writes
	// R or a VI register must still run for that, so it loses just its VF write.
	if (latencies.vfReg0 && latencies.vfReg0 == latencies.vfReg1)
	{
		if (latencies.rLatency || latencies.viLatency)
			pair.lowerSkipsVfWrite = 1;
		else
			pair.lowerIsNop = 1;
	}
	// The lower op has to read the value from before the upper write, so it is emitted first.
	// Lanes matter: an upper write of xy does not disturb a lower read of z.
	if ((pair.lowerRead[0].reg || pair.lowerRead[1].reg) && pair.upperWrite.reg)
		for (const MicroVfUse& read : pair.lowerRead)
			if (read.reg == pair.upperWrite.reg && sharesLane(read, pair.upperWrite))
				pair.lowerFirst = 1;
	// With the order swapped, the upper op would read the lower op's new result, so the old value
	// has to be kept for it.
	if (pair.lowerFirst && (pair.upperRead[0].reg || pair.upperRead[1].reg) && pair.lowerWrite.reg)
		for (const MicroVfUse& read : pair.upperRead)
			if (read.reg == pair.lowerWrite.reg && sharesLane(read, pair.lowerWrite))
				pair.keepVfForUpper = 1;

	for (int lane = 0; lane < 4; ++lane)
	{
		// The maximum keeps an older wait on lanes this pair did not write, whose new latency is
		// 0. An op without a VF write lands on row 0, which is cleared below.
		uint8_t& upper = pipe.vfLatency[latencies.vfReg0 & 31][lane];
		upper = std::max(upper, latencies.vfLatency0[lane]);
		uint8_t& lower = pipe.vfLatency[latencies.vfReg1 & 31][lane];
		lower = std::max(lower, latencies.vfLatency1[lane]);
	}
	uint8_t& vi = pipe.viLatency[latencies.viReg & 15];
	vi = std::max(vi, latencies.viLatency);
	// Register 0 never carries a latency.
	std::memset(pipe.vfLatency[0], 0, 4);
	pipe.viLatency[0] = 0;
	pipe.qLatency = std::max(pipe.qLatency, latencies.qLatency);
	pipe.pLatency = std::max(pipe.pLatency, latencies.pLatency);
	pipe.rLatency = std::max(pipe.rLatency, latencies.rLatency);
	pipe.xgkickLatency = std::max(pipe.xgkickLatency, latencies.xgkickLatency);
}

void dOV_SettleLatencies(ZavedErState& state)
{
	// The successor's first pair ticks one cycle before it reads, so a count of 1 could not stall
	// it and is dropped here.
	MicroPipelineState& pipe = dOV_PipelineState(state);
	for (auto& reg : pipe.vfLatency)
		for (uint8_t& lane : reg)
			if (lane == 1)
				lane = 0;
	for (uint8_t& vi : pipe.viLatency)
		if (vi == 1)
			vi = 0;
	if (pipe.qLatency)
	{
		if (pipe.qLatency == 1)
			pipe.qLatency = 0;
		// Setup starts a block with instance 0, so the flip for a result finishing on the block
		// boundary has to happen on this side.
		if (!pipe.qLatency)
			state.qInstance ^= 1;
	}
	if (pipe.pLatency)
	{
		if (pipe.pLatency == 1)
			pipe.pLatency = 0;
		if (!pipe.pLatency)
			state.pInstance ^= 1;
	}
	pipe.rLatency = 0;
}

void dOV_MarkStatusReaders(ZavedErState& state)
{
	if (MicroInstrInfo* writer = visibleFlagWriter(state))
		writer->statusFlag.nonStickyUsed = 1;
	// One status reader turns the skipping off for the whole block, as the flag instances are
	// assigned after all its pairs are analysed.
	state.compileState.skipStatusUpdates = 0;
}

void dOV_MarkMacReaders(ZavedErState& state)
{
	if (MicroInstrInfo* writer = visibleFlagWriter(state))
		writer->macFlag.used = 1;
}

void dOV_AnalyzePair(ZavedErState& state)
{
	using namespace ZavedErField;
	MicroCompileState& compile = state.compileState;
	const uint32_t lowerIndex = compile.wordIndex & state.progWordMask & ~1u;
	compile.wordIndex = lowerIndex;
	const uint32_t lower = dOV_MicroWord(state, lowerIndex);
	const uint32_t upper = dOV_MicroWord(state, lowerIndex + 1);

	MicroInstrInfo& pair = dOV_CurrentPair(state);
	pair = MicroInstrInfo{};
	// Cleared before the tick, which would otherwise take the previous pair's P latency for a new
	// EFU op and flip the instance.
	compile.pairLatencies = MicroTempLatencies{};
	dOV_TickLatencies(state, 1);

	compile.wordIndex = lowerIndex + 1;
	state.currentWord = upper;
	dOV_RunUpperOp(state, MicroPass_Analyze);
	compile.wordIndex = lowerIndex;

	// The analysis pass sets blockKind to 1 before it reaches a branch delay slot with the E bit.
	// That pair leaves the bit unrecorded, and the one-pair successor block ends the program
	// instead.
	pair.eBit = (upper & EBit) && dOV_PipelineState(state).blockKind != 1;
	pair.iBit = (upper & IBit) != 0;
	pair.mBit = (upper & MBit) != 0;
	pair.tBit = (upper & TBit) != 0;
	pair.dBit = (upper & DBit) != 0;
	if (pair.iBit)
		pair.lowerIsNop = 1; // the lower word is the I immediate
	else
	{
		state.currentWord = lower;
		dOV_RunLowerOp(state, MicroPass_Analyze);
	}
	dOV_MergeLatencies(state);
	// Taken after the merge, so a result that finished during this pair's stall is already the one
	// it reads; a new op writes the other instance.
	pair.qReadInstance = state.qInstance;
	pair.qWriteInstance = state.qInstance ^ 1;
	pair.pReadInstance = state.pInstance;
	pair.pWriteInstance = state.pInstance ^ 1;
}
