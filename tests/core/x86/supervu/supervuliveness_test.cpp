// SuperVU liveness, flag pruning and register assignment on small programs.

#include "x86/supervu/SuperVuLiveness.h"

#include "x86/supervu/SuperVU.h"
#include "x86/supervu/SuperVuAnalysis.h"
#include "x86/supervu/SuperVuOpInfo.h"

#include "support/SuperVuTestProgram.h"

#include <gtest/gtest.h>

#include <set>

using namespace SvuTest;

namespace
{
	constexpr uint32_t StatusMac = VuUsageStatus | VuUsageMacFlag;

	// Each test writes a small microprogram, runs the passes through Prepare and inspects the
	// pairs left in the global svuBlocks; none of the programs is executed. A returned block
	// belongs to svuBlocks, so it must not be used once svuFreeBlocks has run.
	class SuperVuLivenessTest : public ::testing::Test
	{
	protected:
		void SetUp() override { FreshMachine(); }

		// Blocks and per-unit state are global, so both units are shut down even though Prepare
		// uses unit 1 by default.
		void TearDown() override
		{
			svuFreeBlocks();
			svuShutdown(0);
			svuShutdown(1);
		}

		// Analysis and the four passes, as the program compiler runs them.
		static SuperVuBlock* Prepare(const Pairs& pairs, unsigned unit = 1)
		{
			WriteProgram(unit, pairs);
			SuperVuBlock* entry = svuAnalyzeProgram(0, unit);
			// A failed analysis yields null before any pass runs, so callers assert on the result
			// before they dereference it.
			if (!entry)
				return nullptr;
			// The order matters. Liveness joins blocks, so the sets of every block must exist
			// first; pruning needs liveness to tell which flags are still read; registers are
			// assigned last, on what pruning leaves.
			for (auto& block : svuBlocks)
				svuComputePairSets(*block);
			svuComputeLiveness();
			svuPruneFlagWrites();
			svuAssignRegisters(*entry);
			return entry;
		}

		// Markers share the pairs vector with real instructions and name the pair whose flags they
		// stand for in flagSourcePc. The comparison yields 0 or 1, which is added to the count.
		static unsigned MarkersFrom(const SuperVuBlock& block, int32_t sourcePc)
		{
			unsigned count = 0;
			for (const SuperVuInstr& p : block.pairs)
				count += p.IsMarker() && p.flagSourcePc == sourcePc;
			return count;
		}
	};
} // namespace

TEST_F(SuperVuLivenessTest, FlagResultsAreComputedOnlyWhenSomethingCanReadThem)
{
	struct Case
	{
		const char* name;
		Pairs program;
		// Expected for the pair at pc 0, which is an ADD in every program. It also fixes the
		// number of markers: one if the flags are computed, none if not.
		bool firstComputesFlags;
	};
	const Case cases[] = {
		{"flags overwritten by a later ADD before anyone reads them",
			{{Add(1, 2, 3), Nothing}, {Add(4, 2, 3), Nothing}, {Nop, Nothing}, {Nop, Nothing}, {Nop, Nothing},
				{Nop, Nothing}, {Nop | Ebit, Nothing}, {Nop, Nothing}},
			false},
		{"an ADD to VF0 keeps its flags: they are its only result",
			{{Add(0, 2, 3), Nothing}, {Add(4, 2, 3), Nothing}, {Nop, Nothing}, {Nop, Nothing}, {Nop, Nothing},
				{Nop, Nothing}, {Nop | Ebit, Nothing}, {Nop, Nothing}},
			true},
		{"an FMAND between the two ADDs reads the first one's MAC",
			{{Add(1, 2, 3), Nothing}, {Nop, Nothing}, {Nop, Nothing}, {Nop, Nothing}, {Add(4, 2, 3), Fmand(1, 2)},
				{Nop, Nothing}, {Nop, Nothing}, {Nop, Nothing}, {Nop | Ebit, Nothing}, {Nop, Nothing}},
			true},
		{"flags live at the program's end",
			{{Add(1, 2, 3), Nothing}, {Nop, Nothing}, {Nop | Ebit, Nothing}, {Nop, Nothing}}, true},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		FreshMachine();
		SuperVuBlock* block = Prepare(c.program);
		ASSERT_NE(block, nullptr);
		EXPECT_EQ(svuPairComputesFlags(*block->PairAt(0)), c.firstComputesFlags);
		EXPECT_EQ(MarkersFrom(*block, 0), c.firstComputesFlags ? 1u : 0u) << "an empty marker is removed";
		// In the first two programs the second ADD sits at pc 8 and must compute its flags. In the
		// other two the pair there is a NOP, so the right side lets the check pass.
		EXPECT_TRUE(svuPairComputesFlags(*block->PairAt(8)) || c.program[1].first == Nop)
			<< "the second ADD's flags reach the program's end";
	}
}

TEST_F(SuperVuLivenessTest, LivenessCrossesBlocksAndLoopsToAFixedPoint)
{
	// 0: IADDIU VI1, VI0, 3   8: loop: IADDIU VI1, VI1, 1 / ADD VF7, VF6, VF6
	// 16: IBNE VI1, VI0, loop  24: delay  32: E bit  40: after
	SuperVuBlock* entry = Prepare({{Nop, Iaddiu(1, 0, 3)}, {Add(7, 6, 6), Iaddiu(1, 1, 1)},
		{Nop, Ibne(0, 1, 0x7FE)}, {Nop, Nothing}, {Nop | Ebit, Nothing}, {Nop, Nothing}});
	ASSERT_NE(entry, nullptr);
	// Offset 0x7FE is -2 in 11 bits and counts from the pair after the branch: 24 - 2 * 8 = 8. A
	// block therefore starts at 8, and searching by firstPc finds it wherever it lies in the list.
	SuperVuBlock* loop = nullptr;
	for (auto& block : svuBlocks)
		if (block->firstPc == 8)
			loop = block.get();
	ASSERT_NE(loop, nullptr);
	const SuperVuInstr& head = *loop->PairAt(8);
	// Bit n of a live mask stands for register n, so 1u << 1 tests VI1 here and 1u << 6 tests VF6
	// below.
	EXPECT_TRUE(head.viLive & (1u << 1)) << "the loop reads VI1 before writing it";
	EXPECT_TRUE(head.vfLive & (1u << 6)) << "VF6 is read in the loop";
	EXPECT_FALSE(entry->PairAt(0)->viLive & (1u << 1)) << "the first IADDIU writes VI1 without reading it";
	// The pair at 0 does not touch VF6, so this bit can only have come back from the successor.
	EXPECT_TRUE(entry->PairAt(0)->vfLive & (1u << 6)) << "VF6 is live from the entry through the loop";
	// VF7 is only written, and only by this pair, so the used-ahead set takes in writes and the
	// pair itself, unlike the live sets.
	EXPECT_TRUE(head.vfUsedAhead & (1u << 7));
	EXPECT_FALSE(loop->pairs.back().viUsedAhead) << "nothing after the block's last pair";
}

TEST_F(SuperVuLivenessTest, ADyingSourceRegisterBecomesTheDestination)
{
	struct Case
	{
		const char* name;
		Pairs program;
		// Whether the destination of the pair at pc 0 shares the host register of its first
		// source. Sharing is right only if that source's old value is not read afterwards, or if
		// both are the same VF register.
		bool reusesS;
	};
	const Case cases[] = {
		{"VF3 is overwritten by the next pair: its register takes VF5",
			{{Add(5, 3, 4), Nothing}, {Add(3, 4, 4), Nothing}, {Add(6, 5, 3), Nothing}, {Nop | Ebit, Nothing},
				{Nop, Nothing}},
			true},
		{"VF3 is read again: VF5 gets a register of its own",
			{{Add(5, 3, 4), Nothing}, {Add(6, 3, 4), Nothing}, {Add(6, 5, 6), Nothing}, {Nop | Ebit, Nothing},
				{Nop, Nothing}},
			false},
		{"ADD VF3, VF3, VF4: the register already holding VF3",
			{{Add(3, 3, 4), Nothing}, {Add(6, 3, 4), Nothing}, {Nop | Ebit, Nothing}, {Nop, Nothing}}, true},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		FreshMachine();
		SuperVuBlock* block = Prepare(c.program);
		ASSERT_NE(block, nullptr);
		const SuperVuInstr& add = *block->PairAt(0);
		// Host registers are signed because -1 means none was assigned. In the first two programs
		// these three hold VF5, VF3 and VF4.
		const int8_t dest = add.xmmDest[SvuUpperHalf], s = add.xmmSrcS[SvuUpperHalf], t = add.xmmSrcT[SvuUpperHalf];
		ASSERT_GE(dest, 0);
		ASSERT_GE(s, 0);
		ASSERT_GE(t, 0);
		EXPECT_NE(s, t);
		EXPECT_EQ(dest == s, c.reusesS);
		EXPECT_NE(dest, t) << "VF4 stays live";
		// The low byte names the first temporary. It must differ from all three operands, or using
		// it as scratch would destroy a value the op still needs.
		const uint32_t temps = add.tempRegs[SvuUpperHalf];
		EXPECT_FALSE(temps & SvuNoTempRegs) << "every upper half has a temporary";
		EXPECT_NE((int)(temps & 0xFF), (int)s);
		EXPECT_NE((int)(temps & 0xFF), (int)t);
		EXPECT_NE((int)(temps & 0xFF), (int)dest);
		EXPECT_TRUE(add.tempRegs[SvuLowerHalf] & SvuNoTempRegs) << "a lower NOP has no operand";
	}
}

// Both halves of a pair read their sources before either writes, so MOVE VF6, VF5 must see the VF5
// from before the ADD. VF5 has one host register for both halves, hence a spare that gives room
// for the old value.
TEST_F(SuperVuLivenessTest, ALowerOpReadingWhatItsUpperOpWritesGetsASpare)
{
	SuperVuBlock* block = Prepare({{Add(5, 1, 2), Move(6, 5)}, {Add(7, 5, 6), Nothing}, {Nop | Ebit, Nothing},
		{Nop, Nothing}});
	ASSERT_NE(block, nullptr);
	const SuperVuInstr& pair = *block->PairAt(0);
	const int8_t upperDest = pair.xmmDest[SvuUpperHalf];
	ASSERT_GE(upperDest, 0);
	EXPECT_EQ(pair.xmmSrcS[SvuLowerHalf], upperDest) << "the lower half reads VF5's register";
	const int8_t spare = pair.xmmSpare[SvuLowerHalf];
	ASSERT_GE(spare, 0);
	// upperDest also stands for MOVE's source, which was just shown to be the same register.
	const std::set<int> others = {upperDest, pair.xmmDest[SvuLowerHalf], pair.xmmSrcS[SvuUpperHalf],
		pair.xmmSrcT[SvuUpperHalf], (int)(pair.tempRegs[SvuLowerHalf] & 0xFF)};
	EXPECT_EQ(others.count(spare), 0u) << "the spare is a register of its own";
	EXPECT_EQ(pair.xmmSpare[SvuUpperHalf], -1);

	const SuperVuInstr& next = *block->PairAt(8);
	EXPECT_EQ(next.xmmSpare[SvuLowerHalf], -1) << "no spare without the overlap";
}

TEST_F(SuperVuLivenessTest, AClipWriterTakesThreeTemporaries)
{
	// CLIP VF1, VF2 then FCAND reading the clip flag.
	const uint32_t clip = UpperExt(63, 7, 0xE, 2, 1);
	const uint32_t fcand = Lower(18, 0x3F);
	SuperVuBlock* block = Prepare({{clip, Nothing}, {Nop, Nothing}, {Nop, Nothing}, {Nop, Nothing},
		{Nop, fcand}, {Nop | Ebit, Nothing}, {Nop, Nothing}});
	ASSERT_NE(block, nullptr);
	const SuperVuInstr& pair = *block->PairAt(0);
	// Flag bits share the mask with the VI registers. The FCAND four pairs later keeps this write
	// alive through pruning; without it the count of temporaries below would prove nothing.
	ASSERT_TRUE(pair.upperUsage.viWriteMask & VuUsageClipFlag) << "FCAND reads the clip flag";
	// Temporaries are packed one per byte from the lowest up, and 0xFF marks an empty slot. Three
	// distinct values, none of them 0xFF, mean three real registers.
	const uint32_t temps = pair.tempRegs[SvuUpperHalf];
	const std::set<uint32_t> distinct = {temps & 0xFF, temps >> 8 & 0xFF, temps >> 16 & 0xFF};
	EXPECT_EQ(distinct.size(), 3u);
	EXPECT_EQ(distinct.count(0xFF), 0u);
}

TEST_F(SuperVuLivenessTest, ALongChainOfBlocksIsAssignedWithoutRecursion)
{
	Pairs program;
	// Each round adds a branch and its delay slot, 16 bytes, until memory is full. Every branch
	// starts a new link in the chain, so a recursive walk would go one call deeper per block.
	while (program.size() * 8 < Vu1MemorySize)
	{
		program.push_back({Add(1, 1, 2), Ibne(1, 0, 1)}); // both successors: the pair after the delay slot
		program.push_back({Nop, Nothing});
	}
	SuperVuBlock* entry = Prepare(program);
	ASSERT_NE(entry, nullptr);
	unsigned visited = 0;
	for (auto& block : svuBlocks)
		visited += (block->blockFlags & SvuBlockVisited) != 0;
	EXPECT_EQ(visited, svuBlocks.size());
}

TEST_F(SuperVuLivenessTest, AWholeMemoryOfFlagWritingPairsPassesEveryStage)
{
	struct Case
	{
		const char* name;
		uint32_t ebitPair; // 0: none
		// With the E bit on pair 1899, pairs 0 to 1899 are 1900 and the delay slot makes 1901.
		// Without one, the block stops at the limit of 1946, short of the end of memory.
		unsigned realPairs;
	};
	const Case cases[] = {
		{"no end: the block is cut at the pair limit", 0, 1946},
		{"an E bit near the limit", 1899, 1901},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		FreshMachine();
		Pairs program;
		while (program.size() * 8 < Vu1MemorySize)
		{
			// The second condition matters for the case without an E bit: its ebitPair is 0, which
			// would otherwise match the very first pair.
			const uint32_t ebit = program.size() == c.ebitPair && c.ebitPair ? Ebit : 0;
			// Destinations cycle through VF1 to VF30 and avoid VF0, so each real pair needs a
			// destination register and its flags are not its only result.
			program.push_back({Add(1 + program.size() % 30, 2, 3) | ebit, Nothing});
		}
		SuperVuBlock* entry = Prepare(program);
		ASSERT_NE(entry, nullptr);
		unsigned computing = 0, real = 0;
		// Markers are stored among the pairs but are no instructions, so they must not count
		// towards realPairs.
		for (auto& block : svuBlocks)
			for (const SuperVuInstr& p : block->pairs)
				if (!p.IsMarker())
				{
					++real;
					computing += svuPairComputesFlags(p);
					EXPECT_NE(p.xmmDest[SvuUpperHalf], -1);
				}
		EXPECT_EQ(real, c.realPairs);
		EXPECT_LT(computing, real) << "flags overwritten a cycle later are not computed";
		if (c.ebitPair)
			EXPECT_GT(computing, 0u) << "the last ones are live at the program's end";
	}
}

TEST_F(SuperVuLivenessTest, TheInformationWordCarriesTheAssignedRegisters)
{
	const uint32_t add = Add(5, 1, 2), move = Move(6, 5);
	const uint32_t clip = UpperExt(63, 7, 0xE, 2, 1), fcand = Lower(18, 0x3F);
	SuperVuBlock* block = Prepare({{add, move}, {clip, Nothing}, {Add(7, 5, 6), Nothing}, {Nop, Nothing},
		{Nop, fcand}, {Nop | Ebit, Nothing}, {Nop, Nothing}});
	ASSERT_NE(block, nullptr);
	const SuperVuInstr& first = *block->PairAt(0);

	const uint32_t upper = svuPackOpInfo(first, SvuUpperHalf, add);
	EXPECT_TRUE(upper & SvuInfoAlwaysSet);
	EXPECT_EQ(svuInfoS(upper), (unsigned)first.xmmSrcS[SvuUpperHalf]);
	EXPECT_EQ(svuInfoT(upper), (unsigned)first.xmmSrcT[SvuUpperHalf]);
	EXPECT_EQ(svuInfoDest(upper), (unsigned)first.xmmDest[SvuUpperHalf]);
	EXPECT_EQ(svuInfoTemp(upper), first.tempRegs[SvuUpperHalf] & 0xFF);
	// The ADD at pc 16 sets the MAC and status flags again, and FCAND reads only the clip flag.
	EXPECT_FALSE(upper & SvuInfoComputesFlags) << "the CLIP pair's ADD flags are overwritten unread";
	EXPECT_FALSE(upper & SvuInfoUpperIsFmac);

	const uint32_t lower = svuPackOpInfo(first, SvuLowerHalf, move);
	// This bit appears only in the lower half's word, where it tells the lower op that its partner
	// is an FMAC.
	EXPECT_TRUE(lower & SvuInfoUpperIsFmac);
	EXPECT_EQ(svuInfoT(lower), (unsigned)first.xmmDest[SvuLowerHalf]) << "MOVE's destination is its ft";

	const SuperVuInstr& clipPair = *block->PairAt(8);
	const uint32_t clipInfo = svuPackOpInfo(clipPair, SvuUpperHalf, clip);
	// CLIP writes neither a VF register nor the accumulator, so those two fields of the word are
	// free to carry its extra temporaries.
	const uint32_t temps = clipPair.tempRegs[SvuUpperHalf];
	EXPECT_EQ(svuInfoDest(clipInfo), temps >> 8 & 0xFF) << "CLIP: the second temporary";
	EXPECT_EQ(svuInfoAcc(clipInfo), temps >> 16 & 0xFF) << "CLIP: the third temporary";
	EXPECT_EQ(svuInfoTemp(svuPackOpInfo(clipPair, SvuLowerHalf, Nothing)), SvuInfoNoTemp);
}
