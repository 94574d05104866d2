// SuperVU liveness, flag pruning and register assignment.

#include "x86/supervu/SuperVuLiveness.h"

#include "x86/RegisterAllocator.h"
#include "x86/supervu/SuperVuAnalysis.h"

#include <iterator>
#include <vector>

namespace
{
	// Works out what each instruction pair reads, overwrites and keeps, solves liveness backward
	// over the block graph, then uses the result to drop unread flag writes and pick host XMM
	// registers. The per-pair sets come first, as the liveness loop builds on them; pruning reads
	// viLive, and assignment reads vfLive and vfUsedAhead. Pruning must also precede assignment,
	// because a clip bit put back into an upper half's write mask makes that half take extra
	// temporaries. Assignment works on the shared xmmRegTable, which is reset around each block.
	constexpr uint32_t SvuStatusMac = VuUsageStatus | VuUsageMacFlag;
	constexpr uint16_t SvuFlagMarkers = SvuMarkClip | SvuMarkStatus | SvuMarkMac;

	// Only a write of all four lanes ends the old value's life; svuVfReadsOf counts a partial one
	// as a read.
	bool svuWritesFullVf(const VuInstructionRegUsage& u)
	{
		return u.vfDest != 0 && u.vfDestFields == 0xF;
	}

	// Whether the half reads VF[fs] (VF0 through a zero field counts). An
	// EFU op reads its lanes whatever its dest field holds, even none.
	bool svuReadsS(const VuInstructionRegUsage& u)
	{
		const bool efu = u.pipeKind == VuPipeEfu && (u.viWriteMask & VuUsageP);
		return (u.vfSrc0Fields != 0 || efu) && (u.vfSrc0 != 0 || (u.viReadMask & VuUsageVf00));
	}

	bool svuReadsT(const VuInstructionRegUsage& u)
	{
		// A lane mask of 0xFF counts as no register read, the same as 0.
		return u.vfSrc1Fields != 0 && u.vfSrc1Fields != 0xFF && (u.vfSrc1 != 0 || (u.viReadMask & VuUsageVf00));
	}

	uint32_t svuVfReadsOf(const VuInstructionRegUsage& u)
	{
		uint32_t set = 0;
		if (svuReadsS(u))
			set |= 1u << u.vfSrc0;
		if (svuReadsT(u))
			set |= 1u << u.vfSrc1;
		if (u.viReadMask & VuUsageVf00)
			set |= 1u;
		if (u.vfDest != 0 && u.vfDestFields != 0 && u.vfDestFields != 0xF)
			set |= 1u << u.vfDest; // the lanes not written survive
		if (u.viReadMask & VuUsageAcc)
			set |= SvuVfAccBit;
		// A partial accumulator write needs the old value's other lanes, so it is a read as well.
		if ((u.viWriteMask & VuUsageAcc) && u.vfDestFields != 0xF)
			set |= SvuVfAccBit;
		return set;
	}

	uint32_t svuVfWritesOf(const VuInstructionRegUsage& u)
	{
		uint32_t set = 0;
		if (svuWritesFullVf(u))
			set |= 1u << u.vfDest;
		if ((u.viWriteMask & VuUsageAcc) && u.vfDestFields == 0xF)
			set |= SvuVfAccBit;
		return set;
	}

	// Writes count as uses too: a register the half merely overwrites still has to be assigned.
	bool svuHalfUsesVf(const VuInstructionRegUsage& u, unsigned vf)
	{
		return ((svuVfReadsOf(u) | svuVfWritesOf(u)) >> vf & 1) != 0 || (vf != 0 && u.vfDest == vf && u.vfDestFields != 0);
	}

	bool svuHalfUsesAcc(const VuInstructionRegUsage& u)
	{
		return ((u.viReadMask | u.viWriteMask) & VuUsageAcc) != 0;
	}

	// (after & keep) | read, where status and MAC survive only when live after or kept.
	uint32_t svuLiveBefore(uint32_t after, uint32_t keep, uint32_t read)
	{
		// A pair that both reads and writes status, with nobody reading status later, has 0 for
		// that bit in after and keep, so its own read is masked out and status is dead before it.
		// A pair that reads without writing has the bit in keep, and its read stands.
		const uint32_t flagsAllowed = (after | keep) & SvuStatusMac;
		return ((after & keep) | read) & (~SvuStatusMac | flagsAllowed);
	}

	uint32_t svuSuccessorsViLive(const SuperVuBlock& block)
	{
		// Control may go to any successor, so their entry sets are united; a successor without
		// pairs adds nothing.
		uint32_t live = 0;
		for (const SuperVuBlock* successor : block.successors)
			if (!successor->pairs.empty())
				live |= successor->pairs.front().viLive;
		return live;
	}

	uint32_t svuSuccessorsVfLive(const SuperVuBlock& block)
	{
		uint32_t live = 0;
		for (const SuperVuBlock* successor : block.successors)
			if (!successor->pairs.empty())
				live |= successor->pairs.front().vfLive;
		return live;
	}

	// Puts a needed flag back into the producers' halves that wrote it, or takes
	// the marker bit away. `anyway` is the case where flags are the op's only result.
	void svuSettleFlag(SuperVuInstr& marker, const std::vector<SuperVuInstr*>& producers, uint32_t flag,
		uint16_t markerBit, uint32_t lowerWrote, uint32_t upperWrote, uint32_t needed, bool atBlockEnd)
	{
		if (!(marker.pairFlags & markerBit))
			return;
		// One producer that fails the test is enough to clear the marker bit, but the loop still
		// visits the others.
		for (SuperVuInstr* producer : producers)
		{
			// Clip has no use count of its own, so it is always taken as used and depends on
			// `needed` alone.
			const uint8_t use = flag == VuUsageMacFlag ? producer->macUse : flag == VuUsageStatus ? producer->statusUse
																								  : 1;
			const VuInstructionRegUsage& up = producer->upperUsage;
			const bool onlyResult = up.pipeKind == VuPipeFmac && up.vfDest == 0 && !(up.viWriteMask & VuUsageAcc);
			if (use == 0)
				marker.pairFlags &= ~markerBit;
			else if ((needed & flag) || (flag != VuUsageClipFlag && onlyResult && !atBlockEnd))
			{
				// These masks are the marker's from before pruning, so a flag returns only to the
				// half that wrote it.
				producer->lowerUsage.viWriteMask |= lowerWrote & flag;
				producer->upperUsage.viWriteMask |= upperWrote & flag;
			}
			else
				marker.pairFlags &= ~markerBit;
		}
	}

	// ---- register assignment ----

	struct SvuAssignContext
	{
		std::vector<SuperVuInstr*> real;  // the block's real pairs
		std::vector<SuperVuInstr*> after; // the pair list's element after each real pair, or null
		size_t index = 0;
	};

	// Counted in real pairs. With 10 pairs and a search from 4, a use at 7 gives 3; no use gives
	// 6, farther than any real use.
	uint32_t svuDistanceToVfUse(const SvuAssignContext& c, size_t from, unsigned vf)
	{
		for (size_t i = from; i < c.real.size(); ++i)
			if (svuHalfUsesVf(c.real[i]->lowerUsage, vf) || svuHalfUsesVf(c.real[i]->upperUsage, vf))
				return (uint32_t)(i - from);
		return (uint32_t)(c.real.size() - from);
	}

	uint32_t svuDistanceToAccUse(const SvuAssignContext& c, size_t from)
	{
		for (size_t i = from; i < c.real.size(); ++i)
			if (svuHalfUsesAcc(c.real[i]->upperUsage))
				return (uint32_t)(i - from);
		return (uint32_t)(c.real.size() - from);
	}

	void svuStampPriorities(const SvuAssignContext& c, bool upper)
	{
		// For the upper half the search begins at the next pair, for the lower half at this one.
		const size_t from = c.index + (upper ? 1 : 0);
		const VuInstructionRegUsage& lower = c.real[c.index]->lowerUsage;
		for (XMMRegInfo& info : xmmRegTable)
		{
			if (!info.inuse)
				continue;
			if (info.type == XMMTYPE_VFREG)
			{
				if (upper && svuHalfUsesVf(lower, info.reg))
					break;
				// The nearer the next use, the higher the counter: a distance of 0 gives 1000, of
				// 6 gives 994.
				info.counter = (uint16_t)(1000 - svuDistanceToVfUse(c, from, info.reg));
			}
			else if (info.type == XMMTYPE_ACC)
				info.counter = (uint16_t)(1000 - svuDistanceToAccUse(c, from));
		}
	}

	// Whether the register's value is not both used later in the block and live after the pair.
	bool svuDiesHere(const SvuAssignContext& c, uint32_t vfBit)
	{
		// In the block's last real pair every value counts as dying, even one that a successor
		// reads.
		if (c.index + 1 == c.real.size())
			return true;
		// The next element may be a marker; its sets cover itself and the rest of the block.
		const SuperVuInstr* next = c.after[c.index];
		return !next || !((next->vfUsedAhead & vfBit) && (next->vfLive & vfBit));
	}

	int svuTakeTemp()
	{
		return allocTempXMMreg(true, -1);
	}

	// Marks all operands as needed before allocating any, so that placing one does not push out
	// another, then picks sources, destination and temporaries in that order. The choices go into
	// the pair's per-half arrays, with -1 for an operand that has no register.
	void svuAssignHalf(SvuAssignContext& c, unsigned half)
	{
		SuperVuInstr& pair = *c.real[c.index];
		const VuInstructionRegUsage& u = half == SvuUpperHalf ? pair.upperUsage : pair.lowerUsage;
		const bool upper = half == SvuUpperHalf;
		svuStampPriorities(c, upper);

		const bool readsS = svuReadsS(u), readsT = svuReadsT(u);
		const bool readsAcc = (u.viReadMask & VuUsageAcc) != 0;
		const bool writesAcc = (u.viWriteMask & VuUsageAcc) != 0 && u.vfDest == 0;
		if (readsS)
			addNeededVFtoXMMreg(u.vfSrc0);
		if (readsT)
			addNeededVFtoXMMreg(u.vfSrc1);
		if (u.vfDest != 0 && u.vfDestFields != 0)
			addNeededVFtoXMMreg(u.vfDest);
		if (readsAcc)
			checkXMMreg(XMMTYPE_ACC, 0, 0); // takes the next age and the needed mark
		if (u.viReadMask & VuUsageVf00)
			addNeededVFtoXMMreg(0);

		int8_t& dest = pair.xmmDest[half];
		int8_t& s = pair.xmmSrcS[half];
		int8_t& t = pair.xmmSrcT[half];
		int8_t& acc = pair.xmmAcc[half];
		int8_t& spare = pair.xmmSpare[half];
		dest = s = t = acc = spare = -1;
		if (readsS)
			s = (int8_t)allocVFtoXMMreg(-1, u.vfSrc0, 0);
		if (readsT)
			t = (int8_t)allocVFtoXMMreg(-1, u.vfSrc1, 0);
		if (readsAcc)
			acc = (int8_t)allocACCtoXMMreg(-1, 0);

		// The upper half is assigned first, so the lower half must not relabel a register already
		// holding the upper's destination or accumulator.
		const int8_t upperTook[2] = {upper ? (int8_t)-1 : pair.xmmDest[SvuUpperHalf],
			upper ? (int8_t)-1 : pair.xmmAcc[SvuUpperHalf]};
		auto usable = [&](int8_t reg) { return reg >= 0 && reg != upperTook[0] && reg != upperTook[1]; };
		// A dying source register, relabelled as the destination; -1 when none.
		auto reuseSource = [&](int type, unsigned guest, bool tryAcc) -> int8_t {
			int8_t chosen = -1;
			if (tryAcc && readsAcc && usable(acc) && svuDiesHere(c, SvuVfAccBit))
				chosen = acc;
			else if (readsS && u.vfSrc0 != 0 && usable(s) && svuDiesHere(c, 1u << u.vfSrc0))
				chosen = s;
			else if (readsT && u.vfSrc1 != 0 && usable(t) && svuDiesHere(c, 1u << u.vfSrc1))
				chosen = t;
			if (chosen >= 0)
			{
				// Only the table entry changes owner: the source's register is from here on known
				// as the destination's, and the source has none.
				xmmRegTable[chosen].type = (uint8_t)type;
				xmmRegTable[chosen].reg = (uint8_t)guest;
			}
			return chosen;
		};

		if (svuWritesFullVf(u))
		{
			// No old lanes are needed, so the order is a register already held for the
			// destination, then a dying source, then a new allocation.
			dest = (int8_t)checkXMMreg(XMMTYPE_VFREG, u.vfDest, 0);
			if (dest < 0)
				dest = reuseSource(XMMTYPE_VFREG, u.vfDest, true);
			if (dest < 0)
				dest = (int8_t)allocVFtoXMMreg(-1, u.vfDest, 0);
		}
		else if (u.vfDest != 0 && u.vfDestFields != 0)
			dest = (int8_t)allocVFtoXMMreg(-1, u.vfDest, 0);
		else if (writesAcc)
		{
			// A dying source is taken over only for a full write, since a partial one must start
			// from the old accumulator.
			if (u.vfDestFields == 0xF)
			{
				dest = (int8_t)checkXMMreg(XMMTYPE_ACC, 0, 0);
				if (dest < 0)
					dest = reuseSource(XMMTYPE_ACC, 0, false);
			}
			if (dest < 0)
				dest = (int8_t)allocACCtoXMMreg(-1, 0);
		}

		int temps[3] = {-1, -1, -1};
		unsigned tempCount = 0;
		if (upper || s >= 0 || t >= 0 || acc >= 0 || dest >= 0)
			temps[tempCount++] = svuTakeTemp();
		// The upper half's result lands in a register the lower half reads, for example when the
		// upper writes VF5 and the lower reads VF5. The spare gives the lower's old value a place
		// to stay.
		if (!upper && pair.xmmDest[SvuUpperHalf] >= 0 &&
			(pair.xmmDest[SvuUpperHalf] == s || pair.xmmDest[SvuUpperHalf] == t))
			spare = (int8_t)svuTakeTemp();
		if (upper && (u.viWriteMask & VuUsageClipFlag))
		{
			if (tempCount == 0)
				temps[tempCount++] = svuTakeTemp();
			temps[tempCount++] = svuTakeTemp();
			temps[tempCount++] = svuTakeTemp();
		}
		if ((u.viWriteMask & VuUsageP) && tempCount < 3)
			temps[tempCount++] = svuTakeTemp();

		// One byte per temporary, the first lowest, 0xFF for none: a single temporary in register
		// 4 gives 0x00FFFF04, and no temporary at all gives 0x80FFFFFF.
		uint32_t word = 0;
		for (unsigned i = 0; i < 3; ++i)
			word |= (uint32_t)(temps[i] < 0 ? 0xFF : temps[i]) << (8 * i);
		if (temps[0] < 0)
			word |= SvuNoTempRegs;
		pair.tempRegs[half] = word;

		// Temporaries and spare are released only after all are chosen, which keeps them distinct;
		// they last for this half alone.
		for (int reg : temps)
			if (reg >= 0)
				freeXMMreg(reg);
		if (spare >= 0)
			freeXMMreg(spare);
		clearNeededXMMregs();
	}

	void svuAssignBlock(SuperVuBlock& block)
	{
		// Each block starts from a reset table, so its assignment does not depend on the order in
		// which blocks are visited.
		initXMMregs();
		SvuAssignContext c;
		for (auto it = block.pairs.begin(); it != block.pairs.end(); ++it)
		{
			// Markers get no registers, but they can still appear in `after`, where their live
			// sets are consulted.
			if (it->IsMarker())
				continue;
			c.real.push_back(&*it);
			auto next = std::next(it);
			c.after.push_back(next == block.pairs.end() ? nullptr : &*next);
		}
		for (c.index = 0; c.index < c.real.size(); ++c.index)
		{
			// Upper before lower: the lower half's choice looks at the registers recorded for the
			// upper.
			svuAssignHalf(c, SvuUpperHalf);
			svuAssignHalf(c, SvuLowerHalf);
		}
		initXMMregs();
	}
} // namespace

void svuComputePairSets(SuperVuBlock& block)
{
	uint32_t pc = block.firstPc; // of the next real pair
	for (SuperVuInstr& pair : block.pairs)
	{
		// Advanced first, so pc lies just past the latest real pair. With firstPc 0x40, a marker
		// after three pairs sees 0x58: source 0x48 was produced earlier here, source 0x60 was not.
		if (!pair.IsMarker())
			pc += 8;
		if (pair.pairFlags & SvuMarkEnd)
		{
			// Everything is live at an end marker, so no final value is treated as dead.
			pair.viLive = pair.vfLive = pair.viRead = pair.vfRead = pair.viKeep = pair.vfKeep = 0xFFFFFFFFu;
			pair.viUsedAhead = pair.vfUsedAhead = 0;
			continue;
		}
		const VuInstructionRegUsage& lo = pair.lowerUsage;
		const VuInstructionRegUsage& up = pair.upperUsage;
		pair.viRead = lo.viReadMask | up.viReadMask;
		pair.viKeep = ~(lo.viWriteMask | up.viWriteMask);
		// A result from another block (or from this one on an earlier run)
		// shows only on the paths it came by; on the others the flags from
		// before the marker stand.
		const bool producedEarlierHere = pair.flagSourcePc >= (int32_t)block.firstPc && pair.flagSourcePc < (int32_t)pc;
		if (pair.IsMarker() && !producedEarlierHere)
			pair.viKeep |= VuUsageClipFlag | SvuStatusMac;
		pair.vfRead = svuVfReadsOf(lo) | svuVfReadsOf(up);
		pair.vfKeep = ~(svuVfWritesOf(lo) | svuVfWritesOf(up));
		// Used ahead means read or overwritten, unlike live, which a full write ends.
		pair.viUsedAhead = pair.viRead | ~pair.viKeep;
		pair.vfUsedAhead = pair.vfRead | ~pair.vfKeep;
	}
	// Walking backward adds each pair's set to the one before, so a pair ends up with its own uses
	// and those of the rest of the block.
	for (auto it = block.pairs.rbegin(); it != block.pairs.rend(); ++it)
	{
		auto earlier = std::next(it);
		if (earlier == block.pairs.rend())
			break;
		earlier->viUsedAhead |= it->viUsedAhead;
		earlier->vfUsedAhead |= it->vfUsedAhead;
	}
}

void svuComputeLiveness()
{
	bool changed = true;
	// Repeats until a whole pass changes nothing, as a loop's back edge can carry new live values
	// into a block already handled in that pass.
	while (changed)
	{
		changed = false;
		for (auto blockIt = svuBlocks.rbegin(); blockIt != svuBlocks.rend(); ++blockIt)
		{
			SuperVuBlock& block = **blockIt;
			if (block.pairs.empty())
				continue;
			auto update = [&changed](SuperVuInstr& pair, uint32_t viAfter, uint32_t vfAfter) {
				const uint32_t vi = svuLiveBefore(viAfter, pair.viKeep, pair.viRead);
				// In VF sets bits 16 and 17 are VF16 and VF17, which a read keeps live.
				const uint32_t vf = (vfAfter & pair.vfKeep) | pair.vfRead;
				changed |= vi != pair.viLive || vf != pair.vfLive;
				pair.viLive = vi;
				pair.vfLive = vf;
			};
			// The last pair takes its sets from the successors; in a block without any it keeps
			// what it has, which is all ones for an end marker.
			auto it = block.pairs.rbegin();
			if (!block.successors.empty())
				update(*it, svuSuccessorsViLive(block), svuSuccessorsVfLive(block));
			for (auto next = it++; it != block.pairs.rend(); next = it++)
				update(*it, next->viLive, next->vfLive);
		}
	}
}

void svuPruneFlagWrites()
{
	std::vector<SuperVuInstr*> producers;
	for (auto& blockPtr : svuBlocks)
	{
		SuperVuBlock& block = *blockPtr;
		for (auto it = block.pairs.begin(); it != block.pairs.end();)
		{
			SuperVuInstr& marker = *it;
			if (!(marker.pairFlags & SvuFlagMarkers) || (marker.pairFlags & SvuMarkEnd))
			{
				++it;
				continue;
			}
			auto next = std::next(it);
			const bool atBlockEnd = next == block.pairs.end();
			uint32_t needed;
			if (atBlockEnd)
				needed = svuSuccessorsViLive(block);
			else
			{
				auto further = std::next(next);
				// A following marker for another source pc is looked past, to the liveness of the
				// element after it; if that marker ends the block, its own set is used.
				const bool otherMarker = next->IsMarker() && next->flagSourcePc != marker.flagSourcePc;
				needed = otherMarker && further != block.pairs.end() ? further->viLive : next->viLive;
			}
			// Saved before the masking below, since svuSettleFlag needs to know which half wrote a
			// flag originally.
			const uint32_t lowerWrote = marker.lowerUsage.viWriteMask;
			const uint32_t upperWrote = marker.upperUsage.viWriteMask;
			marker.lowerUsage.viWriteMask &= needed;
			marker.upperUsage.viWriteMask &= needed;

			producers.clear();
			svuFindPairsAtPc(&block, (uint32_t)marker.flagSourcePc, producers);
			// With no producer found there is nothing to restore, and clearing the bits turns the
			// three calls below into no-ops.
			if (producers.empty())
				marker.pairFlags &= ~SvuFlagMarkers;
			svuSettleFlag(marker, producers, VuUsageClipFlag, SvuMarkClip, lowerWrote, upperWrote, needed, atBlockEnd);
			svuSettleFlag(marker, producers, VuUsageMacFlag, SvuMarkMac, lowerWrote, upperWrote, needed, atBlockEnd);
			svuSettleFlag(marker, producers, VuUsageStatus, SvuMarkStatus, lowerWrote, upperWrote, needed, atBlockEnd);

			// A marker left without any marker bit has no purpose and goes; erase returns the next
			// element, so the loop does not step again.
			if (!(marker.pairFlags & SvuMarkerBits))
				it = block.pairs.erase(it);
			else
				++it;
		}
	}
}

void svuAssignRegisters(SuperVuBlock& entry)
{
	for (auto& block : svuBlocks)
		block->blockFlags &= ~SvuBlockVisited;
	// An explicit stack in the recursion's order, so long chains need no deep host stack.
	std::vector<SuperVuBlock*> work{&entry};
	while (!work.empty())
	{
		SuperVuBlock* block = work.back();
		work.pop_back();
		// A block can be pushed several times before its first visit, so the mark is tested when
		// it is taken off; this also ends loops.
		if (block->blockFlags & SvuBlockVisited)
			continue;
		svuAssignBlock(*block);
		block->blockFlags |= SvuBlockVisited;
		// Pushed in reverse so that the first successor is on top and, with all it leads to, is
		// handled before the second.
		for (auto it = block->successors.rbegin(); it != block->successors.rend(); ++it)
			work.push_back(*it);
	}
}
