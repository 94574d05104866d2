// SuperVU's block compiler.

#include "x86/supervu/SuperVuBlockCompiler.h"

#include "x86/RecompiledCodeReserve.h"
#include "x86/RegisterAllocator.h"
#include "x86/supervu/SuperVuAnalysis.h"
#include "x86/supervu/SuperVuCompileState.h"
#include "x86/supervu/SuperVuExecute.h"
#include "x86/supervu/SuperVuInterpretedOps.h"
#include "x86/supervu/SuperVuLink.h"
#include "x86/supervu/SuperVuLiveness.h"
#include "x86/supervu/SuperVuLowerOps.h"
#include "x86/supervu/SuperVuLookup.h"
#include "x86/supervu/SuperVuOpInfo.h"
#include "x86/supervu/SuperVuOpTables.h"
#include "x86/supervu/SuperVuPipeline.h"
#include "x86/supervu/SuperVuXgkickOps.h"
#include "x86/ZavedErLaneHelpers.h"

#include "hw/Intc.h"
#include "settings/Config.h"
#include "vu/VUmicro.h"
#include "vu/VuInstruction.h"
#include "vu/VuOpList.h"

#include "Utilities/Console.h"
#include "x86/GeneratedCodeGate.h"
#include "x86emitter/IntegerForms.h"
#include "x86emitter/Jumps.h"
#include "x86emitter/SimdForms.h"
#include "x86emitter/xWriter.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
	constexpr uint32_t SvuWaitQ = 0x800003BF;
	constexpr uint32_t SvuWaitP = 0x800007BF;
	constexpr uint32_t SvuNothingPending = 0x80000000;
	constexpr uint32_t SvuDirectQ = 0x80000001;

	// svuBlockEnd kinds.
	constexpr uint32_t SvuEndFallThrough = 0;
	constexpr uint32_t SvuEndConditional = 1;
	constexpr uint32_t SvuEndJump = 3; // B, BAL
	constexpr uint32_t SvuEndJalr = 4;
	constexpr uint32_t SvuEndJr = 16; // continues at svuJumpPc through svuGetFunction
	constexpr uint32_t SvuEndJrInJumpSlot = 19;
	constexpr uint32_t SvuEndDelaySlotBranch = 0x20; // interpreted: resolved at run time

	// Where a cell goes that the pool could not give: the compile is given up.
	uint32_t svuCellSink = 0;

	const uint8_t* svuCodeLimit = nullptr; // end of the unit's code reserve

	VuRegisters& svuRegs()
	{
		return vuUnitRegs(svuCurUnit & 1);
	}

	uint32_t* svuVi(unsigned reg)
	{
		return &svuRegs().VI[reg].UL;
	}

	xMem32 svuAt(const void* p)
	{
		return xMem32::FromPointer(p);
	}

	void svuCopyWord(const void* from, void* to)
	{
		xMovRegInd(EAX, svuAt(from));
		xMovIndReg(svuAt(to), EAX);
	}

	// Status I and D: set and cleared by the divider as its ops issue.
	constexpr int32_t SvuDividerStatusBits = 0x30;

	// VU0's bits of VPU_STAT and FBRST; VU1's stand eight bits higher.
	constexpr uint32_t SvuStatRunning = 0x1, SvuStatDBreak = 0x2, SvuStatTBreak = 0x4;
	constexpr uint32_t SvuFbrstDEnable = 0x4, SvuFbrstTEnable = 0x8;
	// runFlags: VU0 passed an M bit.
	constexpr int32_t SvuRunFlagMBit = 0x2;

	constexpr uint32_t svuUnitBits(unsigned unit, uint32_t vu0Bits) { return unit ? vu0Bits << 8 : vu0Bits; }

	// A producer's status into VI[16], keeping the I and D there: FDIV ops
	// that issued after the producer set or cleared them there.
	void svuCopyStatusKeepingDivider(const void* from, void* to)
	{
		xMovRegInd(EAX, svuAt(to));
		xXOR.RegInd(EAX, svuAt(from));
		xAND.RegImm(EAX, SvuDividerStatusBits);
		xXOR.RegInd(EAX, svuAt(from));
		xMovIndReg(svuAt(to), EAX);
	}

	uint32_t* svuTakeCell()
	{
		if (uint32_t* cell = svuTakeFlagCell(svuCurUnit))
			return cell;
		svuCompileFailed = true;
		return &svuCellSink;
	}

	bool svuIsPoolCell(const uint32_t* p)
	{
		const uint8_t* pool = svuFlagSlotPool[svuCurUnit & 1];
		const uint8_t* at = reinterpret_cast<const uint8_t*>(p);
		return pool && at >= pool && at < pool + SvuFlagSlotPoolSize;
	}

	void svuZeroCell(uint32_t* cell)
	{
		// Only pool cells: a block without crossing flags names VI registers as its cells.
		if (svuIsPoolCell(cell))
			xMovIndImm(svuAt(cell), 0);
	}

	uint32_t svuWordAt(uint32_t pc)
	{
		uint32_t word = 0;
		const uint8_t* micro = svuRegs().microMemory;
		if (micro)
			std::memcpy(&word, micro + (pc & (svuMicroMemSize(svuCurUnit) - 4)), 4);
		return word;
	}

	KV_FASTCALL void svuRaiseBreak(uint32_t line)
	{
		CallGuarded([line] { intcRaiseInterrupt(line); });
	}

	// ---- markers ----

	struct SvuProducer
	{
		SuperVuInstr* pair = nullptr;
		SuperVuBlock* block = nullptr;
		bool compiledHere = false; // earlier in the block being compiled
	};

	SvuProducer svuFindProducer(const SuperVuInstr& marker)
	{
		const uint32_t pc = (uint32_t)marker.flagSourcePc;
		uint32_t at = svuCurBlock->firstPc;
		for (SuperVuInstr& p : svuCurBlock->pairs)
		{
			if (&p == &marker)
				break;
			if (p.IsMarker())
				continue;
			if (at == pc)
				return {&p, svuCurBlock, true};
			at += 8;
		}
		// Another block, or this one past the marker (a loop into itself).
		for (auto& block : svuBlocks)
			if (block->firstPc <= pc && pc < block->limitPc && block.get() != svuCurBlock)
				return {block->PairAt(pc), block.get(), false};
		if (svuCurBlock->firstPc <= pc && pc < svuCurBlock->limitPc)
			return {svuCurBlock->PairAt(pc), svuCurBlock, false};
		return {};
	}

	// Whether a clip result of a block before this one becomes visible in it
	// (its marker comes before any pair of this block at the producer's pc).
	bool svuHasIncomingClip(const SuperVuBlock& block)
	{
		std::vector<uint32_t> seen;
		uint32_t at = block.firstPc;
		for (const SuperVuInstr& p : block.pairs)
		{
			if (!p.IsMarker())
			{
				seen.push_back(at);
				at += 8;
			}
			else if ((p.pairFlags & SvuMarkClip) && p.flagSourcePc >= 0 &&
				std::find(seen.begin(), seen.end(), (uint32_t)p.flagSourcePc) == seen.end())
				return true;
		}
		return false;
	}

	// The last pair of `block` that writes a flag of `usage`, with its pc.
	std::pair<SuperVuInstr*, uint32_t> svuLastFlagWriter(SuperVuBlock& block, uint32_t usage)
	{
		std::pair<SuperVuInstr*, uint32_t> last{nullptr, 0};
		uint32_t at = block.firstPc;
		for (SuperVuInstr& p : block.pairs)
		{
			if (p.IsMarker())
				continue;
			if ((p.lowerUsage.viWriteMask | p.upperUsage.viWriteMask) & usage)
				last = {&p, at};
			at += 8;
		}
		return last;
	}

	bool svuHasMarkerFor(const SuperVuBlock& block, uint32_t pc, uint16_t markerBit)
	{
		for (const SuperVuInstr& p : block.pairs)
			if (p.IsMarker() && (p.pairFlags & markerBit) && p.flagSourcePc == (int32_t)pc)
				return true;
		return false;
	}

	// A newer result than the one a marker copied into a flag register,
	// still on its way past this block: the block's end puts it back there
	// (when the block was entered from the producers' block), so the block
	// after reads it in the flag register as the newest one.
	struct SvuFlagRestore
	{
		uint32_t* cell;
		unsigned reg;
		uint32_t fromPc;
	};
	std::vector<SvuFlagRestore> svuFlagRestores;

	// The results this block's markers have copied from a predecessor's cell.
	struct SvuHandedResult
	{
		uint32_t pc;
		uint16_t markerBit;
		bool operator==(const SvuHandedResult& o) const { return pc == o.pc && markerBit == o.markerBit; }
	};
	std::vector<SvuHandedResult> svuHandedResults;

	struct SvuFlagKind
	{
		uint16_t markerBit;
		unsigned reg;
		uint32_t** read;
		uint32_t* SuperVuInstr::*cell;
		const char* missingCell; // null: no message
	};

	void svuCompileMarker(SuperVuInstr& marker)
	{
		const SvuFlagKind kinds[3] = {
			{SvuMarkClip, REG_CLIP_FLAG, &svuClipRead, &SuperVuInstr::clipCell, "super ClipRead allocation error!"},
			{SvuMarkStatus, REG_STATUS_FLAG, &svuStatusRead, &SuperVuInstr::statusCell, "super StatusRead allocation error!"},
			{SvuMarkMac, REG_MAC_FLAG, &svuMacRead, &SuperVuInstr::macCell, nullptr},
		};
		const bool crosses = (svuCurBlock->blockFlags & SvuBlockFlagsCross) != 0;
		for (const SvuFlagKind& kind : kinds)
		{
			if (!(marker.pairFlags & kind.markerBit) || marker.flagSourcePc < 0)
				continue;
			const bool clip = kind.reg == REG_CLIP_FLAG;
			uint32_t* const vi = svuVi(kind.reg);
			uint32_t*& read = *kind.read;
			const SvuProducer producer = svuFindProducer(marker);
			if (!clip && !crosses)
			{
				// The producers wrote straight into the read locations.
				if (producer.pair && producer.block != svuCurBlock)
					svuZeroCell(producer.pair->*kind.cell);
				continue;
			}
			if (producer.compiledHere)
			{
				uint32_t* cell = producer.pair->*kind.cell;
				if (!cell && kind.missingCell)
					Console.Error(kind.missingCell);
				read = cell ? cell : vi;
				continue;
			}
			if (!producer.pair || (clip && EmuConfig.Gamefixes.VuClipFlagHack))
			{
				read = vi;
				continue;
			}
			uint32_t*& cell = producer.pair->*kind.cell;
			const auto& preds = svuCurBlock->predecessors;
			if (std::find(preds.begin(), preds.end(), producer.block) != preds.end())
			{
				if (!cell)
					cell = svuTakeCell();
				read = vi;
				// A second marker of the same result (both edges of a branch to
				// the pair after its delay slot lead here) finds the cell zeroed.
				const SvuHandedResult handed{(uint32_t)marker.flagSourcePc, kind.markerBit};
				if (std::find(svuHandedResults.begin(), svuHandedResults.end(), handed) != svuHandedResults.end())
					continue;
				svuHandedResults.push_back(handed);
				// The predecessor's end already left its last clip in VI[18],
				// which is where the clip is read here: no copy.
				if (clip)
					continue;
				xCmpIndImm(svuAt(&svuLastBlockPc), producer.block->firstPc);
				xFwdJump other(1, Cond_NE);
				if (kind.reg == REG_STATUS_FLAG)
					svuCopyStatusKeepingDivider(cell, vi);
				else
					svuCopyWord(cell, vi);
				svuZeroCell(cell);
				other.SetTarget(1);
				const auto newest = svuLastFlagWriter(
					*producer.block, kind.reg == REG_STATUS_FLAG ? VuUsageStatus : VuUsageMacFlag);
				if (newest.first && newest.first != producer.pair && !svuHasMarkerFor(*svuCurBlock, newest.second, kind.markerBit))
				{
					uint32_t*& newer = newest.first->*kind.cell;
					if (!newer)
						newer = svuTakeCell();
					svuFlagRestores.push_back({newer, kind.reg, producer.block->firstPc});
				}
				continue;
			}
			// A producer in a block that does not lead here directly: the
			// blocks in between also run on other paths, where its cell holds
			// an old result (or the 0 an earlier hand-over left). The flag
			// registers hold what the block before this one left, on every path.
			read = vi;
		}
	}

	// ---- pairs ----

	bool svuWritesQ(const SuperVuInstr& pair)
	{
		return (pair.lowerUsage.viWriteMask & VuUsageQ) != 0;
	}

	bool svuWritesP(const SuperVuInstr& pair)
	{
		return (pair.lowerUsage.viWriteMask & VuUsageP) != 0;
	}

	// Whether a pair reads this Q before it is visible anyway (its marker,
	// another Q write or a WAITQ), or the block ends first.
	bool svuNeedsPendingQ(const SuperVuInstr& divider, uint32_t pc)
	{
		auto it = std::find_if(svuCurBlock->pairs.begin(), svuCurBlock->pairs.end(),
			[&](const SuperVuInstr& p) { return &p == &divider; });
		uint32_t at = pc + 8;
		for (++it; it != svuCurBlock->pairs.end(); ++it)
		{
			if (it->IsMarker())
			{
				if ((it->pairFlags & SvuMarkQ) && it->flagSourcePc == (int32_t)pc)
					return false;
				continue;
			}
			if (it->pairFlags & SvuPairReadsQ)
				return true;
			if (svuWritesQ(*it) || svuWordAt(at) == SvuWaitQ)
				return false;
			at += 8;
		}
		return true;
	}

	// Lands an earlier result before a new one of its kind replaces it.
	void svuCommitEarlier(uint32_t kind)
	{
		if (!(svuPendingMask & kind))
			return;
		const bool q = kind == SvuPendingQ;
		VuRegisters& vu = svuRegs();
		const uint32_t landing = q ? svuQLanding : svuPLanding;
		if (landing == 0)
		{
			xCmpIndImm(svuAt(q ? &svuPendingQ : &svuPendingP), 0);
			xFwdJump none(1, Cond_L);
			svuCopyWord(q ? &vu.pendingQ.UL : &vu.pendingP.UL, svuVi(q ? REG_Q : REG_P));
			none.SetTarget(1);
		}
		else
			svuCopyWord(q ? &vu.pendingQ.UL : &vu.pendingP.UL, svuVi(q ? REG_Q : REG_P));
	}

	void svuStartCountdown(int32_t* countdown, uint32_t delay)
	{
		xMovRegInd(EAX, svuAt(&svuCyclesRun));
		xAluRegImm(0, EAX, (int32_t)delay);
		xMovIndReg(svuAt(countdown), EAX);
	}

	void svuCompileQAndP(SuperVuInstr& pair, uint32_t pc, uint32_t lower)
	{
		const uint32_t landing = pair.issueCycle + pair.pqResultDelay;
		if (svuWritesQ(pair))
		{
			const bool needed = svuNeedsPendingQ(pair, pc);
			if (!(pair.pairFlags & SvuPairReadsQ))
				svuCommitEarlier(SvuPendingQ);
			if (needed)
			{
				svuStartCountdown(&svuPendingQ, landing);
				svuPendingMask |= SvuPendingQ;
			}
			else
			{
				svuQWriteDirect = true;
				xMovIndImm(svuAt(&svuPendingQ), (int32_t)SvuDirectQ);
				// Nothing of this block's Q is left to land.
				svuPendingMask &= ~SvuPendingQ;
			}
			svuQLanding = landing;
		}
		if (svuWritesP(pair))
		{
			if (!(pair.pairFlags & SvuPairReadsP))
				svuCommitEarlier(SvuPendingP);
			svuStartCountdown(&svuPendingP, landing);
			svuPendingMask |= SvuPendingP;
			svuPLanding = landing;
		}
		if (lower == SvuWaitQ)
			svuSettlePending(SvuPendingQ, true);
		if (lower == SvuWaitP)
			svuSettlePending(SvuPendingP, true);
	}

	void svuCompileBreakBits(uint32_t upper)
	{
		const unsigned unit = svuCurUnit & 1;
		if (unit == 0 && (upper & VuField::MBit))
			xOR.IndImm(svuAt(&VU0.runFlags), SvuRunFlagMBit);
		struct Break
		{
			uint32_t bit, enable, stat;
		};
		const Break breaks[2] = {{VuField::DBit, svuUnitBits(unit, SvuFbrstDEnable), svuUnitBits(unit, SvuStatDBreak)},
			{VuField::TBit, svuUnitBits(unit, SvuFbrstTEnable), svuUnitBits(unit, SvuStatTBreak)}};
		for (const Break& b : breaks)
		{
			if (!(upper & b.bit))
				continue;
			// The call clobbers every XMM register and EAX, ECX and EDX.
			freeXMMregs();
			freeX86regs();
			xTestIndImm(svuAt(&VU0.VI[REG_FBRST].UL), (int32_t)b.enable);
			xFwdJump disabled(1, Cond_E);
			xOR.IndImm(svuAt(&VU0.VI[REG_VPU_STAT].UL), (int32_t)b.stat);
			xMovRegImm(ECX, unit ? INTC_VU1 : INTC_VU0);
			emitCallTo(reinterpret_cast<const void*>(&svuRaiseBreak));
			disabled.SetTarget(1);
		}
	}

	// The block's end kind after an interpreted branch.
	void svuNoteInterpretedBranch(const SuperVuInstr& pair, uint32_t lower)
	{
		if (pair.pairFlags & SvuPairInDelaySlot)
		{
			svuBlockEnd = SvuEndDelaySlotBranch;
			return;
		}
		const uint32_t op = VuField::LowerOpcode(lower);
		switch (vuLowerBranches[op])
		{
			case VuBranch::Imm: svuBlockEnd = SvuEndJump; break;
			case VuBranch::Reg: svuBlockEnd = op == VuLower::JR ? SvuEndJr : SvuEndJalr; break;
			default: svuBlockEnd = SvuEndConditional; break;
		}
	}

	void svuEmitHalf(SvuOpEmitter emitter, SuperVuInstr& pair, unsigned half, uint32_t word)
	{
		VuRegisters& vu = svuRegs();
		const uint32_t info = svuBuildOpInfo(pair, half, word);
		if (half == SvuLowerHalf)
			svuLowerInfo = info;
		vu.code = word;
		emitter(vu, info);
		clearNeededXMMregs();
		clearNeededX86regs();
	}

	// Whether the lower half reads or writes the VF register the upper half writes.
	bool svuHalvesConflict(const SuperVuInstr& pair)
	{
		const uint32_t d = pair.upperUsage.vfDest;
		const VuInstructionRegUsage& low = pair.lowerUsage;
		return d != 0 && (low.vfDest == d || low.vfSrc0 == d || low.vfSrc1 == d);
	}

	bool svuIsBranch(const SuperVuInstr& pair)
	{
		return pair.lowerUsage.pipeKind == VuPipeBranch;
	}

	// Whether the branch of `pair` ends the block the simple way its emitter
	// knows: not in a delay slot, no branch in its own, and the successors
	// its end links to.
	bool svuBranchCanBeEmitted(const SuperVuInstr& pair, uint32_t lower)
	{
		if (pair.pairFlags & SvuPairInDelaySlot)
			return false;
		auto it = std::find_if(svuCurBlock->pairs.begin(), svuCurBlock->pairs.end(),
			[&](const SuperVuInstr& p) { return &p == &pair; });
		for (++it; it != svuCurBlock->pairs.end(); ++it)
			if (!it->IsMarker())
			{
				if (svuIsBranch(*it))
					return false;
				break;
			}
		const size_t successors = svuCurBlock->successors.size();
		switch (vuLowerBranches[VuField::LowerOpcode(lower)])
		{
			case VuBranch::Imm: return successors == 1 || (svuCurBlock->blockFlags & SvuBlockEndsProgram);
			case VuBranch::Reg: return true;
			default: return successors == 2 || (svuCurBlock->blockFlags & SvuBlockEndsProgram);
		}
	}

	void svuCompileHalves(SuperVuInstr& pair, uint32_t upper, uint32_t lower, bool iBit)
	{
		const bool runUpper = !svuHalfDoesNothing(upper, true);
		// A lower op writing the VF register the upper op writes gives way to
		// it, as in the interpreter.
		const bool runLower = !iBit && !svuHalfDoesNothing(lower, false) &&
			!(runUpper && pair.upperUsage.vfDest != 0 && pair.lowerUsage.vfDest == pair.upperUsage.vfDest);
		SvuOpEmitter upperEmit = runUpper ? svuUpperEmitter(upper) : nullptr;
		SvuOpEmitter lowerEmit = runLower ? svuLowerEmitter(lower) : nullptr;
		if (lowerEmit && svuIsBranch(pair) && !svuBranchCanBeEmitted(pair, lower))
			lowerEmit = nullptr; // interpreted, with the outcome found at run time
		// An interpreted half works on memory: one that shares a VF register
		// with the other half takes the other half with it.
		if (runUpper && runLower && (!upperEmit || !lowerEmit) && svuHalvesConflict(pair))
			upperEmit = lowerEmit = nullptr;

		if ((pair.pairFlags & SvuPairBacksUpVi) && pair.branchViBackup > 0)
		{
			const int held = checkX86reg(svuViType(), pair.branchViBackup, 0);
			if (held >= 0)
				xMovIndReg(svuAt(&svuViBackupSlot), xReg32(held));
			else
				svuCopyWord(svuVi((unsigned)pair.branchViBackup), &svuViBackupSlot);
		}

		uint8_t interpreted = 0;
		if (runUpper && !upperEmit)
			interpreted |= SvuInterpretUpper;
		if (runLower && !lowerEmit)
			interpreted |= SvuInterpretLower;
		// The interpreter's order: the upper op first.
		if (interpreted && ((interpreted & SvuInterpretUpper) || !upperEmit))
		{
			svuEmitInterpretedPair(pair, upper, lower, interpreted);
			interpreted = 0;
		}
		int spare = -1;
		const unsigned upperDest = pair.upperUsage.vfDest;
		if (upperEmit)
		{
			const bool lowerReadsDest = runLower && lowerEmit && upperDest != 0 &&
				(pair.lowerUsage.vfSrc0 == upperDest || pair.lowerUsage.vfSrc1 == upperDest) &&
				pair.xmmSpare[SvuLowerHalf] >= 0;
			if (lowerReadsDest)
			{
				// The lower op reads the old value: it goes home before the upper op overwrites it.
				const int held = checkXMMreg(XMMTYPE_VFREG, (int)upperDest, 0);
				if (held >= 0 && (xmmRegTable[held].mode & MODE_WRITE))
					xMOVAPS.IndReg(xMem::FromPointer(&svuRegs().VF[upperDest]), xRegXmm(held));
			}
			svuEmitHalf(upperEmit, pair, SvuUpperHalf, upper);
			if (lowerReadsDest)
			{
				spare = pair.xmmSpare[SvuLowerHalf];
				allocTempXMMreg(true, spare);
				xMOVAPS.RegInd(xRegXmm(spare), xMem::FromPointer(&svuRegs().VF[upperDest]));
				xmmRegTable[spare].needed = 1;
				xmmRegTable[spare].mode |= MODE_WRITE;
			}
		}
		// The lower op sees the status the upper op just wrote (an FDIV op
		// sets its I and D there).
		if (upperEmit && (pair.upperUsage.viWriteMask & VuUsageStatus))
			svuStatusLast = pair.statusCell;
		if (interpreted)
			svuEmitInterpretedPair(pair, upper, lower, interpreted);
		else if (lowerEmit)
		{
			VuRegisters& vu = svuRegs();
			uint32_t info = svuBuildOpInfo(pair, SvuLowerHalf, lower);
			if (spare >= 0)
			{
				if (((lower >> 11) & 31) == upperDest)
					info = (info & ~0xF00u) | (uint32_t)spare << 8;
				if (((lower >> 16) & 31) == upperDest)
					info = (info & ~0xF000u) | (uint32_t)spare << 12;
			}
			svuLowerInfo = info;
			vu.code = lower;
			lowerEmit(vu, info);
			if (spare >= 0)
				freeXMMreg(spare);
			clearNeededXMMregs();
			clearNeededX86regs();
		}
		if (runLower && !lowerEmit && svuIsBranch(pair))
			svuNoteInterpretedBranch(pair, lower);
	}

	// ---- block ends ----

	void svuEmitLookup(unsigned unit)
	{
		xMovRegInd(ECX, svuAt(&svuJumpPc));
		xMovRegImm(EDX, (int32_t)unit);
		emitCallTo(reinterpret_cast<const void*>(&svuGetFunction));
		xJmpReg(EAX);
	}

	uint32_t svuRelativeSite(uint8_t* rel32)
	{
		return (uint32_t)(uintptr_t)rel32 | SvuRelativeSite;
	}

	uint8_t* svuJmpRel32()
	{
		xWrite8(0xE9);
		uint8_t* const field = xWritePtr;
		xWrite32(0);
		return field;
	}

	void svuEndProgram(SuperVuBlock& block, unsigned unit)
	{
		freeXMMregs();
		freeX86regs();
		xAND.IndImm(svuAt(&VU0.VI[REG_VPU_STAT].UL), (int32_t)~svuUnitBits(unit, SvuStatRunning));
		if (svuBlockEnd == 0)
			xMovIndImm(svuAt(svuVi(REG_TPC)), block.limitPc);
		emitJumpTo(svuExitCode);
	}

	void svuEndBlock(SuperVuBlock& block, unsigned unit)
	{
		svuWriteBackAtBlockEnd();
		if (svuNextCodeReg >= 0 && x86RegTable[svuNextCodeReg].inuse)
			x86RegTable[svuNextCodeReg].mode &= ~MODE_WRITE; // a code address, never written back
		freeX86regs();
		xMovIndImm(svuAt(&svuLastBlockPc), block.firstPc);

		const auto& next = block.successors;
		switch (svuBlockEnd)
		{
			case SvuEndFallThrough:
			case SvuEndJump:
			case SvuEndJrInJumpSlot:
				if (svuBlockEnd == SvuEndFallThrough)
					xMovIndImm(svuAt(&svuJumpPc), block.limitPc);
				if (next.size() <= svuPatchIndex)
				{
					// Nothing to link to (a block cut off by the pair limit): found by pc.
					svuBudgetExit(unit, &svuJumpPc);
					svuEmitLookup(unit);
					break;
				}
				svuBudgetExit(unit, next[svuPatchIndex]->firstPc);
				block.jumpPatchSites[svuPatchIndex] = svuRelativeSite(svuJmpRel32());
				break;
			case SvuEndConditional:
				svuBudgetExit(unit, svuVi(REG_TPC));
				if (svuNextCodeStored)
					xJMP.Ind(svuAt(&svuNextCodeHome));
				else if (next.size() == 2)
				{
					// An interpreted branch: its outcome picks the successor.
					xCmpIndImm(svuAt(&svuBranchTaken), 0);
					block.jumpPatchSites[0] = svuRelativeSite(xJccRel32(Cond_NE, 0));
					block.jumpPatchSites[1] = svuRelativeSite(svuJmpRel32());
				}
				else
					svuEmitLookup(unit);
				break;
			case SvuEndDelaySlotBranch:
				freeXMMregs();
				xMovRegImm(ECX, (int32_t)unit);
				emitCallTo(reinterpret_cast<const void*>(&svuResolveDelaySlotBranch));
				svuBudgetExit(unit, &svuJumpPc);
				svuEmitLookup(unit);
				break;
			case SvuEndJalr:
			case SvuEndJr:
			default:
				if (svuBlockEnd == SvuEndJalr)
					block.jumpPatchSites[0] = SvuNoSite; // the return block is reached by pc
				else if (svuBlockEnd != SvuEndJr && DevConsoleEnabled)
					DevConsole.Error("Bad branch %x\n", svuBlockEnd);
				freeXMMregs();
				svuBudgetExit(unit, &svuJumpPc);
				svuEmitLookup(unit);
				break;
		}
	}

	bool svuHasRoomForPair()
	{
		return svuCodeLimit && xWritePtr < svuCodeLimit && (size_t)(svuCodeLimit - xWritePtr) >= SvuPairCodeRoom;
	}
} // namespace

void svuWriteBackAtBlockEnd()
{
	for (int i = 0; i < RegTableSize; ++i)
	{
		XMMRegInfo& info = xmmRegTable[i];
		if (!info.inuse || !(info.mode & MODE_WRITE))
			continue;
		if (info.type == XMMTYPE_VFREG || info.type == XMMTYPE_ACC)
		{
			VuRegisters& owner = info.VU ? VU1 : VU0;
			const xMem home = xMem::FromPointer(info.type == XMMTYPE_ACC ? &owner.ACC : &owner.VF[info.reg & 31]);
			xMem high = home;
			high.AddDisplacement(8);
			if (info.mode & MODE_VUXYZ)
			{
				xMOVHPS.IndReg(home, xRegXmm(i));
				xSHUFPS.RegIndImm(xRegXmm(i), home, 0xC4);
			}
			else if (info.mode & MODE_VUXY)
				xMOVHPS.RegInd(xRegXmm(i), high);
			info.mode &= ~(MODE_VUXY | MODE_VUXYZ);
		}
		freeXMMreg(i);
	}
}

void svuSettlePending(uint32_t kind, bool wait)
{
	if (!(svuPendingMask & kind) || !svuCurInstr)
		return;
	const bool q = kind == SvuPendingQ;
	VuRegisters& vu = svuRegs();
	const uint32_t landing = q ? svuQLanding : svuPLanding;
	const uint32_t issue = svuCurInstr->issueCycle;
	int32_t* const countdown = q ? &svuPendingQ : &svuPendingP;
	uint32_t* const value = q ? &vu.pendingQ.UL : &vu.pendingP.UL;
	uint32_t* const reg = svuVi(q ? REG_Q : REG_P);
	if (landing != 0)
	{
		if (issue < landing)
		{
			if (!wait)
				return;
			xADD.IndImm(svuAt(&svuCyclesRun), (int32_t)(landing - issue));
		}
		svuCopyWord(value, reg);
		xMovIndImm(svuAt(countdown), (int32_t)SvuNothingPending);
	}
	else
	{
		// Started before this block: the countdown decides at run time.
		xMovRegInd(EAX, svuAt(countdown));
		xTestRegReg(EAX, EAX);
		xFwdJump none(1, Cond_S);
		xAluRegImm(5, EAX, (int32_t)issue);
		xCmpRegInd(EAX, svuAt(&svuCyclesRun));
		if (!wait)
		{
			xFwdJump notYet(1, Cond_G);
			svuCopyWord(value, reg);
			xMovIndImm(svuAt(countdown), (int32_t)SvuNothingPending);
			notYet.SetTarget(1);
		}
		else
		{
			xFwdJump due(1, Cond_LE);
			xMovIndReg(svuAt(&svuCyclesRun), EAX);
			due.SetTarget(1);
			svuCopyWord(value, reg);
			xMovIndImm(svuAt(countdown), (int32_t)SvuNothingPending);
		}
		none.SetTarget(1);
	}
	if (wait || (q && issue >= (landing != 0 ? landing : 12u)))
		svuPendingMask &= ~kind;
}

void svuCompilePair(SuperVuInstr& pair)
{
	VuRegisters& vu = svuRegs();
	svuCurInstr = &pair;
	svuQWriteDirect = false;
	const bool marker = pair.IsMarker();
	const uint32_t pc = svuCurPc;
	const uint32_t lower = marker ? 0 : svuWordAt(pc);
	const uint32_t upper = marker ? 0 : svuWordAt(pc + 4);

	// 1. Results the pair reads that may still be on their way.
	if (pair.pairFlags & SvuPairReadsQ)
		svuSettlePending(SvuPendingQ, lower == SvuWaitQ || svuWritesQ(pair));
	if (pair.pairFlags & SvuPairReadsP)
		svuSettlePending(SvuPendingP, lower == SvuWaitP || svuWritesP(pair));

	// 2. Markers: where later pairs read the flags that became visible.
	if (marker)
	{
		svuCompileMarker(pair);
		return;
	}

	// 3. The pair's own flag cells.
	svuCurPc += 8;
	const uint32_t writes = pair.lowerUsage.viWriteMask | pair.upperUsage.viWriteMask;
	if (writes & (VuUsageStatus | VuUsageMacFlag))
	{
		if (svuCurBlock->blockFlags & SvuBlockFlagsCross)
		{
			if (!pair.macCell)
				pair.macCell = svuTakeCell();
			if (!pair.statusCell)
				pair.statusCell = svuTakeCell();
		}
		else
		{
			pair.macCell = svuMacRead;
			pair.statusCell = svuStatusRead;
		}
	}
	if ((writes & VuUsageClipFlag) && !pair.clipCell)
		pair.clipCell = svuTakeCell();

	// 4-8. Control bits, I, Q and P, then the two halves.
	svuCompileBreakBits(upper);
	const bool iBit = (upper & VuField::IBit) != 0;
	if (!iBit)
		svuCompileQAndP(pair, pc, lower);
	svuCompileHalves(pair, upper, lower, iBit);
	if (iBit)
		svuISource = reinterpret_cast<uint32_t*>(vu.microMemory + (pc & (svuMicroMemSize(svuCurUnit) - 8)));

	// 9. Where the flags this pair produced now are.
	if (writes & VuUsageClipFlag)
		svuClipLast = pair.clipCell;
	if (writes & VuUsageStatus)
		svuStatusLast = pair.statusCell;
	if (writes & VuUsageMacFlag)
		svuMacLast = pair.macCell;
}

void svuCompileBlock(SuperVuBlock& block)
{
	const unsigned unit = svuCurUnit & 1;
	svuCurBlock = &block;
	svuBlockEnd = 0;
	svuNextCodeReg = -1;
	svuNextCodeStored = false;
	svuPatchIndex = 0;
	svuPendingMask = SvuPendingQ | SvuPendingP;
	svuQLanding = svuPLanding = 0;
	svuXgkickCountdown = 0;
	svuXgkickReg = -1;
	while ((uintptr_t)xWritePtr & 15)
		xWrite8(0xCC);
	block.codeStart = xWritePtr;

	svuCurPc = block.firstPc;
	svuFlagRestores.clear();
	svuHandedResults.clear();
	svuStatusRead = svuStatusLast = svuVi(REG_STATUS_FLAG);
	svuMacRead = svuMacLast = svuVi(REG_MAC_FLAG);
	svuClipRead = svuClipLast = svuVi(REG_CLIP_FLAG);
	// VI[18] holds the block before's newest clip; until the marker of a
	// clip still on its way from there, the clip read is the one that was
	// visible at that block's end.
	if (svuHasIncomingClip(block))
		svuClipRead = &svuClipVisible;
	svuISource = svuVi(REG_I);
	initXMMregs();
	initX86regs();

	for (SuperVuInstr& pair : block.pairs)
	{
		if (!svuHasRoomForPair())
		{
			svuCompileFailed = true;
			return;
		}
		if (svuNextCodeReg >= 0 && x86RegTable[svuNextCodeReg].inuse)
			x86RegTable[svuNextCodeReg].needed = 1;
		svuXgkickBeforePair();
		svuCompilePair(pair);
		svuXgkickAfterPair(pair);
	}
	svuXgkickFlush(); // never left pending past the block
	svuCurInstr = nullptr;

	// Epilogue: the block's last flags and I into their registers, its cycles counted.
	for (const SvuFlagRestore& r : svuFlagRestores)
	{
		xCmpIndImm(svuAt(&svuLastBlockPc), r.fromPc);
		xFwdJump other(1, Cond_NE);
		if (r.reg == REG_STATUS_FLAG)
			svuCopyStatusKeepingDivider(r.cell, svuVi(r.reg));
		else
			svuCopyWord(r.cell, svuVi(r.reg));
		other.SetTarget(1);
	}
	svuFlagRestores.clear();
	if (svuClipRead != &svuClipVisible)
		svuCopyWord(svuClipRead, &svuClipVisible);
	if (svuClipLast != svuVi(REG_CLIP_FLAG))
		svuCopyWord(svuClipLast, svuVi(REG_CLIP_FLAG));
	if (svuStatusLast != svuVi(REG_STATUS_FLAG))
		svuCopyWord(svuStatusLast, svuVi(REG_STATUS_FLAG));
	if (svuMacLast != svuVi(REG_MAC_FLAG))
		svuCopyWord(svuMacLast, svuVi(REG_MAC_FLAG));
	if (svuISource != svuVi(REG_I))
		xMovIndImm(svuAt(svuVi(REG_I)), (int32_t)*svuISource);
	xADD.IndImm(svuAt(&svuCyclesRun), block.cycleCount);

	if (block.blockFlags & SvuBlockEndsProgram)
		svuEndProgram(block, unit);
	else
		svuEndBlock(block, unit);
}

bool svuCompileProgramCode(SuperVuBlock& entry)
{
	const unsigned unit = svuCurUnit & 1;
	svuFlagSlotNext[unit] = svuFlagSlotPool[unit];
	initXMMregs();
	svuCompileFailed = false;
	for (auto& block : svuBlocks)
		block->blockFlags &= ~SvuBlockVisited;
	// Each block, then its successors in order, without deep host recursion.
	std::vector<SuperVuBlock*> work{&entry};
	while (!work.empty() && !svuCompileFailed)
	{
		SuperVuBlock* block = work.back();
		work.pop_back();
		if (block->blockFlags & SvuBlockVisited)
			continue;
		svuCompileBlock(*block);
		block->blockFlags |= SvuBlockVisited;
		for (auto it = block->successors.rbegin(); it != block->successors.rend(); ++it)
			work.push_back(*it);
	}
	if (svuCompileFailed)
		return false;
	svuLinkProgram();
	return true;
}

SuperVuFunction* svuCompileProgram(uint32_t startPc, unsigned unit)
{
	unit &= 1;
	RecompiledCodeReserve* reserve = svuCodeReserve[unit];
	if (!reserve || !reserve->IsOk() || !svuCodeWritePtr[unit] || !svuFlagSlotPool[unit])
		return nullptr;
	svuCurUnit = unit;
	svuCurRegs = &vuUnitRegs(unit);
	SuperVuBlock* entry = svuAnalyzeProgram(startPc, unit);
	if (!entry)
		return nullptr;
	for (auto& block : svuBlocks)
		svuComputePairSets(*block);
	svuComputeLiveness();
	svuPruneFlagWrites();
	svuAssignRegisters(*entry);

	uint8_t* const saved = xWritePtr;
	uint8_t* const start = svuCodeWritePtr[unit];
	svuCodeLimit = static_cast<const uint8_t*>(reserve->GetPtr()) + (size_t)reserve->GetReserveSizeInPages() * 4096;
	xWritePtr = start;
	const bool compiled = svuCompileProgramCode(*entry);
	uint8_t* const end = xWritePtr;
	xWritePtr = saved;

	SuperVuFunction* function = nullptr;
	if (compiled)
	{
		svuCodeWritePtr[unit] = end;
		function = new SuperVuFunction;
		function->entryPc = startPc & (svuMicroMemSize(unit) - 8);
		function->codeEntry = entry->codeStart;
		const uint8_t* micro = vuUnitRegs(unit).microMemory;
		for (auto& block : svuBlocks)
			function->AddSpan(micro, block->firstPc, block->limitPc - block->firstPc);
		svuAddLiveFunction(function, unit);
	}
	svuFreeBlocks();
	svuCurBlock = nullptr;
	svuCurInstr = nullptr;
	return function;
}
