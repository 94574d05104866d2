#pragma once

// The program writer of the VU recompilers' soaks: random programs of mixed
// upper and lower ops (loads and stores over all of data memory and, on VU0,
// the window; integer, move, random, flag, FDIV and EFU ops with
// WAITQ/WAITP; flag reads at distances from their writers) with forward
// branches on VI values, ended through JR so that the last flags are kept.
// It keeps apart the pairs that the documented divergences name
// (VuDocumentedDivergences); a recompiler with more of them names what it
// also needs kept apart in its VuRandomProgramRules.

#include "vu/VUmicro.h"
#include "vif/Vif.h"

#include "support/VuEncoder.h"
#include "support/VuRandomLower.h"
#include "support/VuRandomUpper.h"
#include "support/VuTestUnit.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace KvTest
{
	struct VuPair
	{
		uint32_t at, upper, lower;
	};

	// The soak's length: the environment variable `name` for a longer run by hand.
	inline int VuSoakRounds(const char* name, int normal)
	{
		const char* text = std::getenv(name);
		const int n = text ? std::atoi(text) : 0;
		return n > 0 ? n : normal;
	}

	// What a recompiler needs kept apart beyond what every engine does, each
	// for documented divergences of its own (SuperVU's, named here).
	struct VuRandomProgramRules
	{
		// Flag reads only of settled flags: no upper op in the four pairs that
		// can run before a flag read ("flags seen by a pair that stalls on a
		// VF read", "SuperVU flags read across a block boundary within four
		// cycles of a result").
		bool settledFlagReads = false;
		// No write of a branch's VI operand in the pair run before it when the
		// branch starts a block, after a delay slot or at a branch target
		// ("SuperVU branch at a block's start reading a VI the pair before it
		// wrote").
		bool noViWriteBeforeBlockBranch = false;
		// No op that may wait for an FMAC result in the first three pairs of
		// a block (a branch target or the pair after a delay slot: "SuperVU:
		// a stall on one of two paths into a block").
		bool noWaitAtBlockEntries = false;
		// No flag read in the three pairs after an FCSET also through a
		// branch ("clip reads within four cycles of FCSET").
		bool noFlagReadsAfterFcsetThroughBranches = false;
		// No upper op beside a conditional branch whose delay slot another
		// branch targets, nor in that delay slot ("SuperVU: flags around a
		// delay slot that is a branch target").
		bool noUpperAroundATargetedDelaySlot = false;
		// No MSUB of all four fields into VF0, where SuperVU's in-place form
		// gives -0.0 when the product equals ACC: such an MSUB writes x, y, z.
		bool noInPlaceMsub = false;
		// Upper words the recompiler's own divergences name, drawn again.
		bool (*redrawUpper)(uint32_t word) = nullptr;
		// No multiplying upper ops in the rounds with flag reads: a product with
		// a zero factor can be -0.0, whose sign SuperVU's flags leave out
		// ("SuperVU: the MAC sign bit and the status S and SS bits of a -0.0 result").
		bool noProductsBeforeFlagReads = false;
	};

	class VuRandomProgram
	{
	public:
		static constexpr uint32_t UpperNop = VuTest::UpperNop;
		static constexpr uint32_t LowerNop = 0x8000033C;
		static constexpr uint32_t EBit = 1u << 30;
		static constexpr uint32_t EndPc = 0x300; // VI15 holds it / 8
		static constexpr int Length = 28;        // the last pair is the WAITQ

		VuRandomProgram(uint32_t seed, unsigned unit, VuRandomProgramRules rules = VuRandomProgramRules())
			: m_random(seed)
			, m_lowers(m_random, unit)
			, m_rules(rules)
		{
		}

		VuRandomUpper& Random() { return m_random; }

		// The program of a round: flag reads, FDIV ops and EFU ops each go in a
		// third of the rounds (the engines stall FDIV and EFU ops by different
		// counts, a listed divergence).
		std::vector<VuPair> Make(int round)
		{
			using namespace VuEnc;
			std::vector<VuPair> pairs;
			bool delaySlot = false;
			int clipShadow = 0;
			const RoundKind kind = RoundKind(round % 3);
			for (int i = 0; i < Length - 1; ++i)
			{
				uint32_t upper = UpperNop;
				if (m_random.Below(3))
					do
						upper = m_random.Word();
					while (leavesMacW(upper) || (m_rules.redrawUpper && m_rules.redrawUpper(upper)) ||
						(m_rules.noProductsBeforeFlagReads && kind == FlagRound && multiplies(upper)));
				uint32_t lower;
				const int room = Length - 3 - i; // the delay slot stays before the WAITQ
				const bool afterPlainViWrite = !pairs.empty() && writesViWithoutBackup(pairs.back().lower);
				if (!delaySlot && !afterPlainViWrite && room >= 1 && m_random.Below(7) == 0)
				{
					lower = conditionalBranch(1 + int32_t(m_random.Below(std::min(room, 5))));
					delaySlot = true;
					// The engines read the VI operands differently in a pair that
					// stalls and after writes in a row (listed divergences).
					if (mayStall(pairs, pairs.size(), VuPair{uint32_t(8 * i), upper, lower}, true))
						upper = UpperNop;
					keepOneViWriterBefore(pairs, lower);
				}
				else
				{
					lower = m_lowers.Word();
					delaySlot = false;
					if ((updatesBesideItsVfWrite(lower) && writesLowerResults(upper)) || (isFcset(lower) && isClip(upper)))
						upper = UpperNop;
					if (isFsset(lower))
					{
						// No status write in flight (also through a branch to it).
						upper = UpperNop;
						for (int distance = 1; distance <= 3; ++distance)
							for (size_t p : pairsBefore(pairs, pairs.size(), distance))
								pairs[p].upper = UpperNop;
					}
					// Flag reads, FDIV ops and EFU ops each in a third of the
					// rounds; no flag reads in the three pairs after FCSET.
					if ((kind != FlagRound && readsFlags(lower)) || (kind != FdivRound && isFdivOrWaitQ(lower)) ||
						(kind != EfuRound && isEfuOrWaitP(lower)))
						lower = LowerNop;
					if (clipShadow > 0 && readsFlags(lower))
						lower = LowerNop;
					// The interpreter waits for the first of two ops in flight that
					// write one register, and its upper op reads Q before a wait of
					// the lower (listed divergences).
					for (uint32_t reg = 16; reg < 32; ++reg)
					{
						const VuPair pair{uint32_t(8 * i), upper, lower};
						if (readsVf(pair, true, reg) && writersInFlight(pairs, pairs.size(), reg) > 1)
							upper = UpperNop;
						if (readsVf(pair, false, reg) && writersInFlight(pairs, pairs.size(), reg) > 1)
							lower = LowerNop;
					}
					if (kind == FdivRound && readsQ(upper) && mayStall(pairs, pairs.size(), VuPair{uint32_t(8 * i), upper, lower}, false))
						upper = UpperNop;
					if (readsFlags(lower))
					{
						VuPair reader{uint32_t(8 * i), upper, lower};
						keepStallsFromFlagRead(pairs, reader);
						upper = reader.upper;
					}
					clipShadow = isFcset(lower) ? 3 : clipShadow > 0 ? clipShadow - 1
																	 : 0;
				}
				pairs.push_back({uint32_t(8 * i), upper, lower});
			}
			applyRules(pairs);
			// The divider drained, a last full ADD, then through JR, so that the
			// last flags are kept.
			const uint32_t at = 8 * Length;
			pairs.push_back({at - 8, UpperNop, LowerExt(63, 14, 0, 0, 0)});
			pairs.push_back({at, Upper(40, 15, 2, 1, 0), LowerNop});
			pairs.push_back({at + 8, UpperNop, Lower(0x24, 15 << 11)}); // JR VI15
			pairs.push_back({at + 16, UpperNop, LowerNop});
			pairs.push_back({EndPc, UpperNop | EBit, LowerNop});
			return pairs;
		}

		// The registers, data memory and VIF registers the program starts from.
		void FillState(VuRegisters& vu, uint32_t memoryBytes)
		{
			m_random.FillRegisters(vu);
			m_lowers.FillRegisters(vu, memoryBytes);
			vu.VI[15].UL = EndPc / 8;
			vif1Regs.top = m_random.Below(0x400);
			vif1Regs.itop = m_random.Below(0x400);
			vif0Regs.itop = m_random.Below(0x100);
		}

	private:
		enum RoundKind
		{
			FlagRound,
			FdivRound,
			EfuRound,
		};

		// OPMSUB and OPMULA leave the interpreter's MAC w bits as they were, which
		// the MAC reads of the soak would see.
		static bool leavesMacW(uint32_t upper)
		{
			return (upper & 63) == 46 || ((upper & 63) == 62 && ((upper >> 6) & 31) == 11);
		}

		// LQI, LQD and RNEXT beside an upper op that writes VF28-VF31 (ITOF,
		// FTOI, ABS): the pair may write one register twice (a listed divergence).
		static bool updatesBesideItsVfWrite(uint32_t lower)
		{
			if ((lower >> 25) != 0x40)
				return false;
			const uint32_t table = lower & 63, entry = (lower >> 6) & 31;
			return (entry == 13 && (table == 60 || table == 62)) || (entry == 16 && table == 60);
		}
		static bool writesLowerResults(uint32_t upper)
		{
			const uint32_t op = upper & 63, entry = (upper >> 6) & 31;
			return op >= 60 && (entry == 4 || entry == 5 || (op == 61 && entry == 7));
		}

		// XTOP, XITOP and the VI updates of LQI, LQD, SQI, SQD.
		static bool writesViWithoutBackup(uint32_t lower)
		{
			const uint32_t entry = (lower >> 6) & 31;
			return (lower >> 25) == 0x40 && (lower & 60) == 60 && (entry == 13 || (entry == 26 && (lower & 63) < 62));
		}
		static bool isFcset(uint32_t lower) { return (lower >> 25) == 0x11; }
		static bool isFsset(uint32_t lower) { return (lower >> 25) == 0x15; }

		// The flag ops but FCSET.
		static bool readsFlags(uint32_t lower)
		{
			const uint32_t op = lower >> 25;
			return op >= 0x10 && op <= 0x1C && op != 0x11;
		}
		static bool isEfuOrWaitP(uint32_t lower)
		{
			return (lower >> 25) == 0x40 && (lower & 60) == 60 &&
				(((lower >> 6) & 31) >= 28 || ((lower & 63) == 63 && ((lower >> 6) & 31) == 30));
		}
		// DIV, SQRT, RSQRT, WAITQ.
		static bool isFdivOrWaitQ(uint32_t lower) { return (lower >> 25) == 0x40 && ((lower >> 6) & 31) == 14 && (lower & 60) == 60; }

		static bool isClip(uint32_t upper) { return (upper & 63) == 63 && ((upper >> 6) & 31) == 7; }

		uint32_t conditionalBranch(int32_t offset)
		{
			static const uint32_t ops[] = {0x28, 0x29, 0x2C, 0x2D, 0x2E, 0x2F};
			return VuEnc::Lower(ops[m_random.Below(6)], m_random.Below(16) << 16 | m_random.Below(16) << 11 | (uint32_t(offset) & 0x7FF));
		}

		static bool isConditionalBranch(uint32_t lower)
		{
			const uint32_t op = lower >> 25;
			return op == 0x28 || op == 0x29 || (op >= 0x2C && op <= 0x2F);
		}
		static bool isTwoOperandBranch(uint32_t lower) { return (lower >> 25) == 0x28 || (lower >> 25) == 0x29; }

		// Whether a pair may write VF `reg` (from VF16 up, where every VF write
		// of the soak goes): the upper's destination or the lower's ft field.
		static bool pairMayWrite(const VuPair& p, uint32_t reg)
		{
			const uint32_t upperDest = (p.upper & 63) >= 60 ? (p.upper >> 16) & 31 : (p.upper >> 6) & 31;
			return (p.upper != UpperNop && upperDest == reg) || ((p.lower >> 16) & 31) == reg;
		}

		// The pairs that can run `distance` pairs before the one at `at` (the one
		// before it in the program or the delay slot of a branch to it, and so on
		// back; the soak's branches go forward).
		static std::vector<size_t> pairsBefore(const std::vector<VuPair>& pairs, size_t at, int distance)
		{
			std::vector<size_t> reached{at};
			for (int d = 0; d < distance; ++d)
			{
				std::vector<size_t> before;
				for (size_t p : reached)
				{
					if (p > 0)
						before.push_back(p - 1);
					for (size_t b = 0; b + 1 < p; ++b)
						if (isConditionalBranch(pairs[b].lower) && b + 1 + (pairs[b].lower & 0x7FF) == p)
							before.push_back(b + 1);
				}
				reached = before;
			}
			return reached;
		}

		// The VF registers an op reads that may still be in the FMAC pipeline:
		// the upper's fs and ft; fs of SQ, SQI, SQD, MOVE, MR32 and MTIR (RINIT
		// and RXOR read registers no op writes).
		static bool readsVf(const VuPair& p, bool upperHalf, uint32_t reg)
		{
			if (upperHalf)
				return p.upper != UpperNop && (((p.upper >> 11) & 31) == reg || ((p.upper >> 16) & 31) == reg);
			const uint32_t op = p.lower >> 25, table = p.lower & 63, entry = (p.lower >> 6) & 31;
			const bool readsFs = op == 0x01 ||
				(op == 0x40 && ((entry == 13 && (table & 1)) || (entry == 12 && table < 62) || (entry == 15 && table == 60)));
			return readsFs && ((p.lower >> 11) & 31) == reg;
		}

		// Whether a half of the pair at `at` may wait for an FMAC result: a
		// register from VF16 up that it reads is written by a pair that can run
		// in the three pairs before.
		static bool mayStall(const std::vector<VuPair>& pairs, size_t at, const VuPair& pair, bool upperHalf)
		{
			for (int distance = 1; distance <= 3; ++distance)
				for (size_t p : pairsBefore(pairs, at, distance))
					for (uint32_t reg = 16; reg < 32; ++reg)
						if (readsVf(pair, upperHalf, reg) && pairMayWrite(pairs[p], reg))
							return true;
			return false;
		}

		// Ops in flight that write VF `reg` when the pair at `at` runs.
		static int writersInFlight(const std::vector<VuPair>& pairs, size_t at, uint32_t reg)
		{
			int writers = 0;
			for (int distance = 1; distance <= 3; ++distance)
				for (size_t p : pairsBefore(pairs, at, distance))
				{
					const VuPair upperOnly{0, pairs[p].upper, LowerNop}, lowerOnly{0, UpperNop, pairs[p].lower};
					writers += pairMayWrite(upperOnly, reg) + pairMayWrite(lowerOnly, reg);
				}
			return writers;
		}

		// The I and Q forms of the soak's upper ops that read Q.
		static bool readsQ(uint32_t upper)
		{
			const uint32_t op = upper & 63, entry = (upper >> 6) & 31;
			if (op < 60)
				return op == 28 || op == 32 || op == 33 || op == 36 || op == 37;
			return (entry == 7 && op == 60) || ((entry == 8 || entry == 9) && op < 62);
		}

		// The engines differ on the flags read in a pair that waits on an FMAC
		// result and in the three after it (listed divergences): the halves that
		// may wait there become NOPs (the soak's waiting lowers are no branches).
		static void keepStallsFromFlagRead(std::vector<VuPair>& pairs, VuPair& reader)
		{
			const size_t at = pairs.size();
			if (mayStall(pairs, at, reader, true))
				reader.upper = UpperNop;
			for (int distance = 1; distance <= 3; ++distance)
				for (size_t p : pairsBefore(pairs, at, distance))
				{
					if (mayStall(pairs, p, pairs[p], true))
						pairs[p].upper = UpperNop;
					if (mayStall(pairs, p, pairs[p], false))
						pairs[p].lower = LowerNop;
				}
		}

		// The VI register a lower op of the soak writes, flag ops aside (a
		// branch reads what they write at once on both engines); 0 for none.
		static uint32_t viWrittenBy(uint32_t lower)
		{
			const uint32_t op = lower >> 25, it = (lower >> 16) & 15, is = (lower >> 11) & 15;
			if (op == 0x04 || op == 0x08 || op == 0x09) // ILW, IADDIU, ISUBIU
				return it;
			if (op != 0x40)
				return 0;
			const uint32_t table = lower & 63, entry = (lower >> 6) & 31;
			if (table < 60)
				return table == 50 ? it : (table >= 48 && table <= 53 && table != 51) ? entry & 15
																					  : 0; // IADDI; IADD ISUB IAND IOR
			if (entry == 13)                                                               // LQI, LQD update is; SQI, SQD it
				return (table & 1) ? it : is;
			if ((entry == 15 && (table == 60 || table == 62)) || (entry == 26 && table < 62)) // MTIR, ILWR; XTOP, XITOP
				return it;
			return 0;
		}

		// A conditional branch reads a VI register written in the pair before
		// it as its value from before that write; the engines differ when more
		// pairs in a row before it write the register, and after XTOP, XITOP and
		// the VI updates of LQI, LQD, SQI, SQD, also in the delay slot of a branch
		// to it (listed divergences): those writers of an operand become NOPs.
		static void keepOneViWriterBefore(std::vector<VuPair>& pairs, uint32_t branch)
		{
			const uint32_t operands[2] = {(branch >> 11) & 15, isTwoOperandBranch(branch) ? (branch >> 16) & 15 : 0};
			const size_t at = pairs.size();
			for (uint32_t reg : operands)
			{
				bool writtenRightBefore = false;
				for (size_t p : pairsBefore(pairs, at, 1))
					if (reg != 0 && viWrittenBy(pairs[p].lower) == reg)
					{
						writtenRightBefore = true;
						if (writesViWithoutBackup(pairs[p].lower))
							pairs[p].lower = LowerNop;
					}
				if (!writtenRightBefore)
					continue;
				for (int distance = 2; distance <= 4; ++distance)
					for (size_t p : pairsBefore(pairs, at, distance))
						if (viWrittenBy(pairs[p].lower) == reg)
							pairs[p].lower = LowerNop;
			}
		}

		// The MUL, MADD and MSUB families with their ACC forms, OPMULA, OPMSUB.
		static bool multiplies(uint32_t upper)
		{
			const uint32_t op = upper & 63, sub = (upper >> 6) & 31;
			if (op < 48)
				return (op >= 8 && op < 16) || (op >= 24 && op < 29) || op == 30 || op == 33 || op == 35 || op == 37 ||
					op == 39 || op == 41 || op == 42 || op == 45 || op == 46;
			if (op < 60)
				return false;
			const bool odd = (op & 1) != 0;
			return sub == 2 || sub == 3 || sub == 6 || (sub == 7 && !odd) || ((sub == 8 || sub == 9) && odd) ||
				(sub == 10 && op != 60) || (sub == 11 && (op == 61 || op == 62));
		}

		// MSUBx..w, MSUBq, MSUBi, MSUB.
		static bool isMsubToVf(uint32_t upper)
		{
			const uint32_t op = upper & 63;
			return (op >= 12 && op <= 15) || op == 37 || op == 39 || op == 45;
		}

		// Whether a conditional branch before `at` goes to it.
		static bool isBranchTarget(const std::vector<VuPair>& pairs, size_t at)
		{
			for (size_t b = 0; b < at; ++b)
				if (isConditionalBranch(pairs[b].lower) && b + 1 + (pairs[b].lower & 0x7FF) == at)
					return true;
			return false;
		}

		static bool startsBlock(const std::vector<VuPair>& pairs, size_t at)
		{
			return at == 0 || (at >= 2 && isConditionalBranch(pairs[at - 2].lower)) || isBranchTarget(pairs, at);
		}

		// The recompiler's own rules, on the whole program: they only turn
		// halves into NOPs (or narrow a mask), so what the writer kept apart
		// stays apart.
		void applyRules(std::vector<VuPair>& pairs)
		{
			m_branches = std::any_of(pairs.begin(), pairs.end(), [](const VuPair& p) { return isConditionalBranch(p.lower); });
			for (size_t at = 0; m_branches && at < pairs.size(); ++at)
			{
				VuPair& pair = pairs[at];
				if (m_rules.noWaitAtBlockEntries && (startsBlock(pairs, at) || (at >= 1 && startsBlock(pairs, at - 1)) || (at >= 2 && startsBlock(pairs, at - 2))))
				{
					if (mayStall(pairs, at, pair, true))
						pair.upper = UpperNop;
					if (!isConditionalBranch(pair.lower) && mayStall(pairs, at, pair, false))
						pair.lower = LowerNop;
				}
				if (m_rules.noUpperAroundATargetedDelaySlot && isConditionalBranch(pair.lower) && at + 1 < pairs.size() &&
					isBranchTarget(pairs, at + 1))
					pair.upper = pairs[at + 1].upper = UpperNop;
				if (m_rules.noFlagReadsAfterFcsetThroughBranches && readsFlags(pair.lower))
					for (int distance = 1; distance <= 3; ++distance)
						for (size_t p : pairsBefore(pairs, at, distance))
							if (isFcset(pairs[p].lower))
								pair.lower = LowerNop;
			}
			for (size_t at = 0; at < pairs.size(); ++at)
			{
				VuPair& pair = pairs[at];
				if (m_rules.noInPlaceMsub && isMsubToVf(pair.upper) && ((pair.upper >> 6) & 31) == 0 && ((pair.upper >> 21) & 15) == 15)
					pair.upper = (pair.upper & ~(15u << 21)) | 14u << 21;
				if (m_rules.settledFlagReads && readsFlags(pair.lower))
					for (int distance = 1; distance <= 4; ++distance)
						for (size_t p : pairsBefore(pairs, at, distance))
							pairs[p].upper = UpperNop;
				if (m_rules.noViWriteBeforeBlockBranch && isConditionalBranch(pair.lower) && startsBlock(pairs, at))
				{
					const uint32_t operands[2] = {(pair.lower >> 11) & 15, isTwoOperandBranch(pair.lower) ? (pair.lower >> 16) & 15 : 0};
					for (uint32_t reg : operands)
						for (size_t p : pairsBefore(pairs, at, 1))
							if (reg != 0 && viWrittenBy(pairs[p].lower) == reg)
								pairs[p].lower = LowerNop;
				}
			}
		}

		VuRandomUpper m_random;
		VuRandomLower m_lowers;
		VuRandomProgramRules m_rules;
		bool m_branches = false; // the last program has conditional branches
	};
} // namespace KvTest
