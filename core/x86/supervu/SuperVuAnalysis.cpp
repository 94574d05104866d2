// SuperVU program analysis: blocks, markers, branch hazards and successors.

#include "x86/supervu/SuperVuAnalysis.h"

#include "x86/supervu/SuperVU.h"

#include "vu/VuInstruction.h"
#include "vu/VuOpList.h"

#include "Utilities/Console.h"

#include <algorithm>
#include <cstring>
#include <iterator>

// Turns a micro program into a graph of blocks by simulating its pairs from the start pc.
// svuAnalyzeProgram analyses the entry block and then works through a stack of successors, each
// with the pipeline state and the flag results still under way at the end of the block before it.
// Markers inserted between the pairs show where such results become visible. A jump into the
// middle of a known block splits it. The position, cycle and pipes are globals, so only one
// analysis can run at a time, and blocks live until svuFreeBlocks.
std::vector<std::unique_ptr<SuperVuBlock>> svuBlocks;
uint32_t svuProgramStartPc = 0;

SuperVuInstr* SuperVuBlock::PairAt(uint32_t pc)
{
	// Markers take up no micro memory, so only real pairs advance the address: in a block starting
	// at 0x100, pc 0x110 is the third real pair. A pc that is not found gives the first list
	// element, which may be a marker, and an empty block gives null.
	uint32_t at = firstPc;
	for (SuperVuInstr& pair : pairs)
	{
		if (pair.IsMarker())
			continue;
		if (at == pc)
			return &pair;
		at += 8;
	}
	return pairs.empty() ? nullptr : &pairs.front();
}

namespace
{
	bool svuIsBranchOp(uint32_t op)
	{
		return vuLowerBranches[op] != VuBranch::None;
	}

	bool svuIsConditionalBranchOp(uint32_t op)
	{
		return vuLowerBranches[op] == VuBranch::Cond;
	}

	bool svuIsRegisterJumpOp(uint32_t op)
	{
		return vuLowerBranches[op] == VuBranch::Reg;
	}

	// A successor still to be analysed, and the branch pair whose block it follows.
	struct SuperVuRequest
	{
		SuperVuBlock* requester;
		// Used to find the block holding the branch once the successor is known, since the
		// requester may have been split by then and its tail moved to another block.
		uint32_t branchPc;
		uint32_t pc;
		SuperVuIncomingState state;
	};

	// Successors are analysed from this stack instead of by recursion, so a long
	// chain of branches needs no deeper host stack. Requests are taken in the order
	// the recursion would have visited them.
	std::vector<SuperVuRequest> svuWork;

	// Set afresh for each block by svuPreScan: 2 when the code ahead tests sticky status bits,
	// otherwise 0.
	int svuStickyStatusCounter = 0;

	uint32_t svuMemMask()
	{
		// Works as a wrap mask because the size of micro memory is a power of two.
		return svuMicroMemSize(svuCurUnit) - 1;
	}

	SuperVuBlock*& svuBlockSlot(uint32_t pc)
	{
		return svuBlockByPc[svuCurUnit][(pc & svuMemMask()) / 8];
	}

	void svuReadPair(uint32_t pc, uint32_t& lower, uint32_t& upper)
	{
		// The address wraps at the end of micro memory and is rounded down to a pair; the lower
		// instruction word comes first.
		const uint8_t* micro = vuUnitRegs(svuCurUnit).microMemory + (pc & (svuMemMask() & ~7u));
		std::memcpy(&lower, micro, 4);
		std::memcpy(&upper, micro + 4, 4);
	}

	uint16_t svuMarkerBitsFor(uint32_t writes)
	{
		uint16_t bits = 0;
		if (writes & VuUsageStatus)
			bits |= SvuMarkStatus;
		if (writes & VuUsageMacFlag)
			bits |= SvuMarkMac;
		if (writes & VuUsageClipFlag)
			bits |= SvuMarkClip;
		if (writes & VuUsageQ)
			bits |= SvuMarkQ;
		return bits;
	}

	SuperVuInstr svuMarkerFor(const svuPendingResult& entry, uint32_t issueCycle)
	{
		// A marker reuses the fields of a pair: its VI masks carry the flag bits of the
		// instruction that made the result, and flagSourcePc says which one that was.
		SuperVuInstr marker;
		marker.pairFlags = svuMarkerBitsFor(entry.lowerWrites | entry.upperWrites);
		marker.flagSourcePc = (int32_t)entry.pc;
		marker.issueCycle = issueCycle;
		marker.lowerUsage.viWriteMask = entry.lowerWrites;
		marker.upperUsage.viWriteMask = entry.upperWrites;
		marker.lowerUsage.viReadMask = entry.lowerReads;
		marker.upperUsage.viReadMask = entry.upperReads;
		return marker;
	}

	bool svuIsQEntry(const svuPendingResult& entry)
	{
		return ((entry.lowerWrites | entry.upperWrites) & VuUsageQ) != 0;
	}

	void svuSortPending(SuperVuPendingList& pending)
	{
		// A stable sort keeps results due in the same cycle in program order, so the later one
		// still comes last.
		std::stable_sort(pending.begin(), pending.end(),
			[](const svuPendingResult& a, const svuPendingResult& b) { return a.visibleCycle < b.visibleCycle; });
	}

	void svuAppendEndMarker(SuperVuBlock& block)
	{
		// The marker takes the block's cycle count, so that has to be set before this is called.
		SuperVuInstr marker;
		marker.pairFlags = SvuMarkEnd;
		marker.issueCycle = (uint32_t)block.cycleCount;
		block.pairs.push_back(marker);
	}

	// Each incoming result becomes visible before the first real pair issued at
	// or after its cycle.
	void svuMergePending(SuperVuBlock& block, const SuperVuPendingList& pending)
	{
		for (const svuPendingResult& entry : pending)
		{
			// A result visible at cycle 3, with pairs issued at 0, 1 and 4, goes before the pair
			// at 4. If no pair is late enough, it goes to the end of the list. Entries meant for
			// the same pair keep their order.
			auto at = std::find_if(block.pairs.begin(), block.pairs.end(), [&](const SuperVuInstr& p) {
				return !p.IsMarker() && (int64_t)p.issueCycle >= (int64_t)entry.visibleCycle;
			});
			block.pairs.insert(at, svuMarkerFor(entry, svuAnalysisCycle));
		}
	}

	SuperVuBlock* svuNewBlock(uint32_t pc)
	{
		// Each block is allocated on its own, so pointers to it stay valid while the vector grows.
		svuBlocks.push_back(std::make_unique<SuperVuBlock>());
		SuperVuBlock* block = svuBlocks.back().get();
		block->firstPc = (uint16_t)pc;
		return block;
	}

	SuperVuBlock* svuSplitBlock(SuperVuBlock& old, uint32_t pc, SuperVuBlock* requester, const SuperVuPendingList& pending)
	{
		uint32_t at = old.firstPc;
		uint32_t lastIssue = 0;
		auto split = old.pairs.begin();
		for (; split != old.pairs.end(); ++split)
		{
			// Markers just before the pair at pc are passed over and so remain with the first
			// half.
			if (split->IsMarker())
				continue;
			if (at == pc)
				break;
			lastIssue = split->issueCycle;
			at += 8;
		}
		if (split == old.pairs.end())
		{
			// Not a pair of this block (cannot happen for a recorded pc): treat it as the block's start.
			svuMergePending(old, pending);
			return &old;
		}
		const uint32_t splitIssue = split->issueCycle;
		SuperVuBlock* second = svuNewBlock(pc);
		second->limitPc = old.limitPc;
		second->successors = std::move(old.successors);
		second->blockFlags = old.blockFlags;
		// Splicing moves the list nodes without copying them, so the `previous` links between
		// pairs remain valid.
		second->pairs.splice(second->pairs.begin(), old.pairs, split, old.pairs.end());
		// The second half can now be entered from elsewhere, so its hazard search must not reach
		// back into the first.
		second->pairs.front().previous = nullptr;
		// Cycles count from the start of a block: after a split at cycle 10, a pair issued at 12
		// is now at 2.
		for (SuperVuInstr& p : second->pairs)
			p.issueCycle -= splitIssue;
		second->cycleCount = old.cycleCount - (int32_t)splitIssue;
		// For a block that branches into its own middle, the wait before the split pair is counted
		// too. With 20 cycles, a split at 10 and the pair before it issued at 8, the second half
		// gets 10 + 2 = 12.
		if (requester == &old)
			second->cycleCount += (int32_t)(splitIssue - lastIssue);
		// Only slots that belong to the old block are moved. A delay slot inside the range may be
		// recorded for another block or for none.
		for (uint32_t slot = pc; slot < second->limitPc; slot += 8)
			if (svuBlockSlot(slot) == &old)
				svuBlockSlot(slot) = second;
		// Done after the cycles were rebased, because the incoming results count from the start of
		// the second half.
		svuMergePending(*second, pending);

		// How the block ends is now a property of the second half alone; the first simply runs on
		// into it.
		old.blockFlags &= SvuBlockFlagsCross;
		old.cycleCount = (int32_t)splitIssue;
		old.limitPc = (uint16_t)pc;
		old.successors.assign(1, second);
		return second;
	}

	// Reads ahead to one pair past the first branch or E bit; notes FSANDs of the sticky status bits.
	void svuPreScan(uint32_t pc)
	{
		svuStickyStatusCounter = 0;
		const uint32_t size = svuMicroMemSize(svuCurUnit);
		bool last = false;
		for (; pc < size; pc += 8)
		{
			uint32_t lower, upper;
			svuReadPair(pc, lower, upper);
			if (!(upper & VuField::IBit))
			{
				const uint32_t op = VuField::LowerOpcode(lower);
				if (op == VuLower::FSAND && (VuField::Imm12(lower) & 0xC0))
					svuStickyStatusCounter = 2;
				if (svuIsBranchOp(op))
					last = true;
			}
			if (upper & VuField::EBit)
				last = true;
			// The delay slot still belongs to the block, so its instruction is checked as well.
			if (last && pc + 8 < size)
			{
				svuReadPair(pc + 8, lower, upper);
				if (!(upper & VuField::IBit) && VuField::LowerOpcode(lower) == VuLower::FSAND && (VuField::Imm12(lower) & 0xC0))
					svuStickyStatusCounter = 2;
			}
			if (last)
				return;
		}
		// Reached when micro memory ends without a branch or E bit. It is only a message; the
		// analysis goes on and closes the block at the end of memory.
		Console.Error("inf vu%u prog %x", svuCurUnit & 1, svuProgramStartPc);
	}

	void svuMarkBranchHazard(SuperVuInstr& branch)
	{
		SuperVuInstr* producer = svuFindBranchHazard(branch);
		if (!producer)
			return;
		// The low 16 bits are the integer registers and the rest are flags. The hazard search
		// guarantees a common register, so the count of trailing zeros is defined: 0x0008 gives
		// VI3. Both pairs record that number, so the producer saves the old value and the branch
		// reads it.
		const uint32_t shared = producer->lowerUsage.viWriteMask & branch.lowerUsage.viReadMask & 0xFFFF;
		producer->pairFlags |= SvuPairBacksUpVi;
		producer->branchViBackup = branch.branchViBackup = (int8_t)__builtin_ctz(shared);
	}

	// Results that became visible by this pair's issue: markers just before it.
	void svuPlaceDueMarkers(SuperVuBlock& block, SuperVuPendingList& pending)
	{
		auto pairIt = std::prev(block.pairs.end());
		const uint32_t issue = pairIt->issueCycle;
		auto keep = pending.begin();
		// Compacts the list in place: due entries become markers and the rest move down in their
		// old order. Inserting into the block's list leaves pairIt valid.
		for (auto it = pending.begin(); it != pending.end(); ++it)
		{
			if ((int64_t)it->visibleCycle <= (int64_t)issue)
				block.pairs.insert(pairIt, svuMarkerFor(*it, issue));
			else
				*keep++ = *it;
		}
		pending.erase(keep, pending.end());
	}

	// The pair's own flag results, pending until 4 cycles after its issue.
	bool svuRecordFlagResults(SuperVuInstr& pair, uint32_t pc, SuperVuPendingList& pending)
	{
		const uint32_t lowerWrites = pair.lowerUsage.viWriteMask & SvuFlagBits;
		uint32_t upperWrites = pair.upperUsage.viWriteMask & SvuFlagBits;
		// In these use fields the value 4 stands for a write and 2 for a read.
		if (pair.macUse & 4)
			upperWrites |= VuUsageMacFlag;
		if (pair.statusUse & 4)
			upperWrites |= VuUsageStatus;
		// The caller collects this over all pairs to decide whether flags cross the block's
		// borders.
		const bool readsFlags = ((pair.statusUse | pair.macUse) & 2) ||
			(pair.lowerUsage.viReadMask & (VuUsageStatus | VuUsageMacFlag));
		if (!(lowerWrites | upperWrites))
			return readsFlags;

		uint32_t lowerReads = pair.lowerUsage.viReadMask & SvuFlagBits;
		uint32_t upperReads = pair.upperUsage.viReadMask & SvuFlagBits;
		if (pair.statusUse & 2)
			upperReads |= VuUsageStatus;
		if (pair.macUse & 2)
			upperReads |= VuUsageMacFlag;
		constexpr uint32_t statusMac = VuUsageStatus | VuUsageMacFlag;
		// A status or MAC flag that the same half both reads and writes counts as written only.
		lowerReads &= ~(lowerWrites & statusMac);
		upperReads &= ~(upperWrites & statusMac);
		// After the rule above, which would otherwise always take it away again: a
		// status write that keeps sticky bits depends on the status before it.
		if ((pair.statusUse & 4) && !(pair.lowerUsage.viWriteMask & VuUsageStatus) && svuStickyStatusCounter)
		{
			// The first such write only lowers the counter from 2 to 1. From the second on, each
			// is recorded as reading the status before it.
			if (svuStickyStatusCounter == 1)
				upperReads |= VuUsageStatus;
			else
				--svuStickyStatusCounter;
		}
		// From here on the pending entry, and later its marker, stands for the flag write; leaving
		// the bits in the pair would report it twice.
		pair.lowerUsage.viWriteMask &= ~SvuFlagBits;
		pair.upperUsage.viWriteMask &= ~SvuFlagBits;
		// A pair issued at cycle 10 has its flags visible at 14, so the marker goes before the
		// first pair issued at 14 or later.
		pending.push_back({pc, (int32_t)pair.issueCycle + 4, lowerWrites, upperWrites, lowerReads, upperReads});
		return readsFlags;
	}

	void svuRecordQp(SuperVuInstr& pair, uint32_t pc, SuperVuPendingList& pending)
	{
		if (pair.qUse & 2)
			pair.pairFlags |= SvuPairReadsQ;
		if (pair.pUse & 2)
			pair.pairFlags |= SvuPairReadsP;
		if (pair.qUse & 4)
		{
			// The result counts as ready one cycle after the latency has run out, and the marker
			// is timed by the same delay.
			pair.pqResultDelay = (uint16_t)(svuQLatencyTable[pair.pqTableIndex & 1] + 1);
			pending.push_back({pc, (int32_t)(pair.issueCycle + pair.pqResultDelay), VuUsageQ, 0, 0, 0});
		}
		// P gets a delay but no pending entry, so no marker is placed for it. Larger table indexes
		// are held to 6.
		if (pair.pUse & 4)
			pair.pqResultDelay = (uint16_t)(svuPLatencyTable[std::min<uint16_t>(pair.pqTableIndex, 6)] + 1);
	}

	void svuFlushPendingAsMarkers(SuperVuBlock& block, SuperVuPendingList& pending)
	{
		// Used where no successor takes over the results: they all become visible at the block's
		// end, in order of their cycles. Q entries are dropped.
		svuSortPending(pending);
		for (const svuPendingResult& entry : pending)
			if (!svuIsQEntry(entry))
				block.pairs.push_back(svuMarkerFor(entry, (uint32_t)block.cycleCount));
		pending.clear();
	}

	void svuQueueSuccessor(SuperVuBlock* requester, uint32_t branchPc, uint32_t pc, const SuperVuIncomingState& state)
	{
		svuWork.push_back({requester, branchPc, pc, state});
	}

	// The ending of a block whose last pairs are a branch and its delay slot.
	void svuEndAtBranch(SuperVuBlock& block, uint32_t branchPc, uint32_t branchLower, bool delayBranch, uint32_t delayLower,
		SuperVuPendingList& pending)
	{
		const uint32_t op = VuField::LowerOpcode(branchLower);
		const bool jump = svuIsRegisterJumpOp(op);
		SuperVuIncomingState out;
		out.pipes = svuPipes;
		const uint32_t cycles = (uint32_t)block.cycleCount;
		// Start cycles are rebased to the successor's cycle 0: an operation begun at 18 in a block
		// of 20 cycles began 2 cycles before the successor.
		for (FmacPipeEntry& e : out.pipes.fmac)
			e.startCycle -= cycles;
		out.pipes.fdiv.startCycle -= cycles;
		out.pipes.efu.startCycle -= cycles;
		for (IaluPipeEntry& e : out.pipes.ialu)
			e.startCycle -= cycles;

		svuSortPending(pending);
		for (const svuPendingResult& entry : pending)
		{
			if (svuIsQEntry(entry))
				continue;
			// A result already due becomes a marker here. A register jump's target is unknown
			// during analysis, so with one everything is settled in this block.
			if (entry.visibleCycle < block.cycleCount || jump)
				block.pairs.push_back(svuMarkerFor(entry, cycles));
			else
			{
				svuPendingResult handed = entry;
				// A result due at 22 in a block of 20 cycles reaches the successor as due at 2.
				handed.visibleCycle -= block.cycleCount;
				out.pending.push_back(handed);
				block.blockFlags |= SvuBlockFlagsCross;
			}
		}
		pending.clear();

		// Successors in order; queued in reverse, as the stack hands out the last one first.
		std::vector<uint32_t> successors;
		// svuCurPc already stands behind the delay slot, and the mask wraps it at the end of micro
		// memory.
		const uint32_t after = svuCurPc & svuMemMask();
		switch (op)
		{
			case VuLower::B:
			case VuLower::BAL:
				successors.push_back(svuBranchTarget(branchLower));
				break;
			case VuLower::JR:
				// The target exists only at run time, so no successor is queued.
				block.blockFlags |= SvuBlockEndsJr;
				svuAppendEndMarker(block);
				break;
			case VuLower::JALR:
				// The call's target is unknown too, but its return address, the pair after the
				// delay slot, can be analysed now.
				svuAppendEndMarker(block);
				successors.push_back(after);
				break;
			default:
			{
				successors.push_back(svuBranchTarget(branchLower));
				const uint32_t delayOp = VuField::LowerOpcode(delayLower);
				// An unconditional branch in the delay slot takes over when the first one is not
				// taken, so execution never simply falls through.
				if (!(delayBranch && (delayOp == VuLower::B || delayOp == VuLower::BAL)))
					successors.push_back(after);
				break;
			}
		}
		if (svuIsConditionalBranchOp(op) && delayBranch)
		{
			const uint32_t delayOp = VuField::LowerOpcode(delayLower);
			// A register jump in the delay slot has no target that can be followed; it is reported
			// and adds no successor.
			if (delayOp == VuLower::JR)
				Console.Error("svurec bad jr jump!");
			else if (delayOp == VuLower::JALR)
				Console.Error("svurec bad jalr jump!");
			else
				successors.push_back(svuBranchTarget(delayLower));
		}
		for (auto it = successors.rbegin(); it != successors.rend(); ++it)
			svuQueueSuccessor(&block, branchPc, *it, out);
	}
} // namespace

uint32_t svuBranchTargetOf(uint32_t branchPc, uint32_t lowerWord)
{
	// Offsets count pairs from the one after the branch: an offset of 2 at 0x100 gives 0x118.
	// Backward offsets rely on unsigned wraparound and the mask.
	return (branchPc + 8 + 8 * (uint32_t)VuField::Imm11(lowerWord)) & svuMemMask();
}

uint32_t svuBranchTarget(uint32_t lowerWord)
{
	// Valid only when svuCurPc has moved past the delay slot, so that 16 bytes back is the branch
	// itself.
	return svuBranchTargetOf(svuCurPc - 16, lowerWord);
}

SuperVuInstr* svuFindBranchHazard(const SuperVuInstr& branch)
{
	const SuperVuInstr* p1 = branch.previous;
	SuperVuInstr* found = nullptr;
	int count = 0;
	uint32_t d = 1;
	// Walks back through pairs issued in consecutive cycles and returns the earliest of the
	// unbroken chain. If three pairs in a row increment VI2 and the branch tests VI2, the first of
	// them is found, as the branch sees the value from before it. A stall, another pipe, a
	// different register or a flag read ends the chain.
	for (SuperVuInstr* p = branch.previous; p && d <= 4; p = p->previous, ++d)
	{
		const VuInstructionRegUsage& u = p->lowerUsage;
		const uint32_t shared = u.viWriteMask & branch.lowerUsage.viReadMask & 0xFFFF;
		const bool qualifies = p->issueCycle + d == branch.issueCycle &&
			(u.pipeKind == VuPipeIalu || u.pipeKind == VuPipeFmac) && shared &&
			(d == 1 || shared == (u.viWriteMask & p1->lowerUsage.viReadMask & 0xFFFF)) &&
			!(u.viReadMask & SvuFlagBits);
		if (!qualifies)
			break;
		found = p;
		if (++count == 4)
		{
			if (DevConsoleEnabled)
				DevConsole.WriteLn("supervu: cycle branch delay maximum (4) is reached");
			break;
		}
	}
	if (count && DevConsoleEnabled)
		DevConsole.WriteLn("supervu: %d cycle branch delay detected: %x %x", count, svuCurPc, svuProgramStartPc);
	return found;
}

SuperVuBlock* svuAnalyzeBlock(SuperVuBlock* requester, uint32_t pc, const SuperVuIncomingState& state)
{
	pc &= svuMemMask() & ~7u;
	if (SuperVuBlock* existing = svuBlockSlot(pc))
	{
		if (existing->firstPc == pc)
		{
			// The block keeps the timing of its first visit; a later arrival adds only its pending
			// results, and its pipeline state is not used.
			svuMergePending(*existing, state.pending);
			return existing;
		}
		return svuSplitBlock(*existing, pc, requester, state.pending);
	}

	SuperVuBlock* block = svuNewBlock(pc);
	// The simulation works on globals, so they have to be set before the first pair is stepped.
	svuPipes = state.pipes;
	svuAnalysisCycle = 0;
	SuperVuPendingList pending = state.pending;
	svuCurPc = pc;
	svuBlockEnd = 0;
	svuPreScan(pc);

	enum class Ending
	{
		RanInto,
		PairLimit,
		Program,
		Branch
	} ending;
	const uint32_t size = svuMicroMemSize(svuCurUnit);
	const uint32_t pairLimit = SvuBlockPairLimit[svuCurUnit & 1];
	bool delaySlot = false, delayBranch = false, readsFlags = false;
	uint32_t branchPc = 0, branchLower = 0, delayLower = 0, realPairs = 0;
	SuperVuInstr* previous = nullptr;
	for (;;)
	{
		const uint32_t at = svuCurPc;
		// A delay slot is not recorded in the table. It belongs to its branch even if another
		// block covers that address, and a jump straight to it can still start a block of its own.
		if (!delaySlot)
		{
			if (SuperVuBlock* other = svuBlockSlot(at))
			{
				block->successors.assign(1, other);
				ending = Ending::RanInto;
				break;
			}
			svuBlockSlot(at) = block;
		}
		block->pairs.emplace_back();
		SuperVuInstr& pair = block->pairs.back();
		pair.previous = previous;
		// Moves svuCurPc and svuAnalysisCycle on and fills in the pair's usage, which is why the
		// address was kept in `at`.
		svuSimulatePair(pair);
		++realPairs;
		uint32_t lower, upper;
		svuReadPair(at, lower, upper);
		const bool isBranch = pair.lowerUsage.pipeKind == VuPipeBranch;
		// Register jumps read their VI as it stands, with the write of the
		// op just before them: only conditional branches take the backup.
		const bool registerJump = svuIsRegisterJumpOp(VuField::LowerOpcode(lower));

		if (isBranch && !registerJump && realPairs > 1)
			svuMarkBranchHazard(pair);
		if (delaySlot)
		{
			pair.pairFlags |= SvuPairInDelaySlot;
			if (isBranch)
			{
				delayBranch = true;
				delayLower = lower;
			}
		}
		else if (isBranch)
		{
			branchPc = at;
			branchLower = lower;
		}
		// Results of earlier pairs are placed before this pair adds its own to the same list.
		svuPlaceDueMarkers(*block, pending);
		readsFlags |= svuRecordFlagResults(pair, at, pending);
		svuRecordQp(pair, at, pending);
		previous = &pair;

		if (delaySlot)
		{
			// When both an E bit and a branch ended the block, the E bit wins and no successors
			// are queued.
			ending = (svuBlockEnd & SvuEndProgram) ? Ending::Program : Ending::Branch;
			break;
		}
		if (realPairs == pairLimit)
		{
			Console.Error("VuRec base block doesn't terminate!");
			ending = Ending::PairLimit;
			break;
		}
		if (svuCurPc >= size)
		{
			svuBlockEnd |= SvuEndProgram;
			ending = Ending::Program;
			break;
		}
		// A branch or E bit still executes the next pair, so the loop runs once more for it.
		delaySlot = svuBlockEnd != 0;
	}

	// The limit is exclusive and takes in the delay slot. It and the cycle count must be set
	// before the endings below, which read the count.
	block->limitPc = (uint16_t)svuCurPc;
	block->cycleCount = (int32_t)svuAnalysisCycle;
	if (readsFlags)
		block->blockFlags |= SvuBlockFlagsCross;
	switch (ending)
	{
		case Ending::RanInto:
		case Ending::PairLimit:
			// A block that runs into another one settles its flag results here instead of handing
			// them on.
			svuFlushPendingAsMarkers(*block, pending);
			break;
		case Ending::Program:
			svuFlushPendingAsMarkers(*block, pending);
			block->blockFlags |= SvuBlockEndsJr | SvuBlockEndsProgram;
			svuAppendEndMarker(*block);
			break;
		case Ending::Branch:
			svuEndAtBranch(*block, branchPc, branchLower, delayBranch, delayLower, pending);
			break;
	}
	return block;
}

void svuFreeBlocks()
{
	// The per-pc table is left alone, so its pointers must not be followed afterwards;
	// svuAnalyzeProgram clears it before it starts.
	svuBlocks.clear();
	svuWork.clear();
}

SuperVuBlock* svuAnalyzeProgram(uint32_t startPc, unsigned unit)
{
	svuFreeBlocks();
	svuCurUnit = unit & 1;
	if (!vuUnitRegs(svuCurUnit).microMemory)
		return nullptr;
	if (!svuBlockByPc[svuCurUnit])
		svuResetLists(svuCurUnit);
	std::fill_n(svuBlockByPc[svuCurUnit], svuPcSlots(svuCurUnit), nullptr);
	startPc &= svuMemMask() & ~7u;
	svuProgramStartPc = startPc;

	svuAnalyzeBlock(nullptr, startPc, SuperVuIncomingState{});
	while (!svuWork.empty())
	{
		// Taken off the stack before the analysis, which may push new requests and move the
		// vector's storage.
		SuperVuRequest request = std::move(svuWork.back());
		svuWork.pop_back();
		SuperVuBlock* next = svuAnalyzeBlock(request.requester, request.pc, request.state);
		// Looked up by the branch's address because a split, perhaps the one just made, may have
		// moved the branch to a new block.
		if (SuperVuBlock* holder = svuBlockSlot(request.branchPc))
			holder->successors.push_back(next);
	}

	// Predecessors are filled in only now, since every split until here could still move successor
	// lists between blocks.
	for (auto& block : svuBlocks)
		for (SuperVuBlock* successor : block->successors)
			successor->predecessors.push_back(block.get());
	// The first block made still starts at startPc, because a split leaves the first half in the
	// old object.
	svuBlocks.front()->blockFlags |= SvuBlockEntry;
	return svuBlockSlot(startPc);
}

void svuFindPairsAtPc(SuperVuBlock* block, uint32_t pc, std::vector<SuperVuInstr*>& result)
{
	const auto covers = [pc](const SuperVuBlock& b) { return b.firstPc <= pc && pc < b.limitPc; };
	// The given block is preferred and then gives the only answer. Otherwise several blocks can
	// match, since a delay slot may also lie in another block. The result can stay empty.
	if (block && covers(*block))
	{
		result.push_back(block->PairAt(pc));
		return;
	}
	for (auto& other : svuBlocks)
		if (other.get() != block && covers(*other))
			result.push_back(other->PairAt(pc));
}
