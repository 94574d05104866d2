// SuperVU program analysis: block splits and their timing, result markers,
// the pair limit, branch hazards, successors and pair lookup.

#include "x86/supervu/SuperVuAnalysis.h"

#include "x86/supervu/SuperVU.h"

#include "support/ConsoleCapture.h"
#include "support/SuperVuTestProgram.h"

#include <gtest/gtest.h>

#include <string>

using namespace SvuTest;

namespace
{
	// Feeds short VU programs to svuAnalyzeProgram and checks the block graph it builds. Analyze
	// writes the pairs to micro memory and starts at pc 0; the result is read from the returned
	// entry block and from the shared svuBlocks and svuBlockByPc. Layout turns a block into
	// strings, so one comparison covers pair order, issue cycles and marker positions together.
	// Blocks and micro memory are global, so a test that analyses a second program calls Fresh
	// first.
	class SuperVuAnalysisTest : public ::testing::Test
	{
	protected:
		void SetUp() override { Fresh(); }

		void TearDown() override
		{
			svuFreeBlocks();
			svuShutdown(0);
			svuShutdown(1);
		}

		// Machine cleared and both micro memories filled with NOP pairs.
		static void Fresh() { FreshMachine(); }

		static SuperVuBlock* Analyze(const Pairs& pairs, unsigned unit = 1)
		{
			WriteProgram(unit, pairs);
			return svuAnalyzeProgram(0, unit);
		}

		static SuperVuBlock* BlockAt(uint32_t pc)
		{
			for (auto& block : svuBlocks)
				if (block->firstPc == pc)
					return block.get();
			return nullptr;
		}

		// The block's pairs in order: "pc@issue" for a real pair, "M<flags>:<source pc>" for a marker.
		static std::vector<std::string> Layout(const SuperVuBlock& block)
		{
			std::vector<std::string> out;
			// Markers take no micro memory, so the pc is counted here from firstPc and moves on by
			// 8 for real pairs alone; a marker behind the pair at 24 leaves the next pair at 32.
			uint32_t pc = block.firstPc;
			for (const SuperVuInstr& p : block.pairs)
			{
				char text[32];
				if (p.IsMarker())
					std::snprintf(text, sizeof(text), "M%x:%d", p.pairFlags, p.flagSourcePc);
				else
				{
					std::snprintf(text, sizeof(text), "%u@%u", pc, p.issueCycle);
					pc += 8;
				}
				out.push_back(text);
			}
			return out;
		}

		static std::vector<uint32_t> SuccessorPcs(const SuperVuBlock& block)
		{
			std::vector<uint32_t> pcs;
			for (const SuperVuBlock* s : block.successors)
				pcs.push_back(s->firstPc);
			return pcs;
		}
	};

	using Layouts = std::vector<std::string>;
} // namespace

TEST_F(SuperVuAnalysisTest, AFlagResultBecomesVisibleFourCyclesAfterItsProducer)
{
	struct Case
	{
		const char* name;
		unsigned nopsBeforeFmand;
		Layouts layout;
	};
	// The ADD issues at cycle 0 and its flags land at cycle 4, so M180:0 stands before 32@4 in
	// both layouts. With 2 NOPs the FMAND is the pair at 24, cycle 3, ahead of the marker; with 3
	// it is the pair at 32, cycle 4, behind it.
	const Case cases[] = {
		{"FMAND 3 cycles after the ADD sees the old MAC", 2,
			{"0@0", "8@1", "16@2", "24@3", "M180:0", "32@4", "40@5", "M8000:-1"}},
		{"FMAND 4 cycles after the ADD sees the new MAC", 3,
			{"0@0", "8@1", "16@2", "24@3", "M180:0", "32@4", "40@5", "48@6", "M8000:-1"}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		Fresh();
		Pairs program = {{Add(1, 2, 3), Nothing}};
		for (unsigned i = 0; i < c.nopsBeforeFmand; ++i)
			program.push_back({Nop, Nothing});
		program.push_back({Nop, Fmand(1, 2)});
		program.push_back({Nop | Ebit, Nothing});
		program.push_back({Nop, Nothing});
		SuperVuBlock* block = Analyze(program);
		ASSERT_NE(block, nullptr);
		EXPECT_EQ(Layout(*block), c.layout);
		EXPECT_EQ(block->blockFlags, SvuBlockEntry | SvuBlockEndsJr | SvuBlockEndsProgram | SvuBlockFlagsCross)
			<< "FMAND reads a flag";
		const uint32_t fmandPc = 8 * (1 + c.nopsBeforeFmand);
		const SuperVuInstr* fmand = block->PairAt(fmandPc);
		const SuperVuInstr* marker = nullptr;
		for (const SuperVuInstr& p : block->pairs)
			if (p.flagSourcePc == 0)
				marker = &p;
		ASSERT_NE(marker, nullptr);
		EXPECT_EQ(marker->upperUsage.viWriteMask, VuUsageStatus | VuUsageMacFlag);
		EXPECT_EQ(block->PairAt(0)->upperUsage.viWriteMask & SvuFlagBits, 0u) << "the marker stands for the write";
		EXPECT_EQ(fmand->issueCycle, 1 + c.nopsBeforeFmand);
	}
}

TEST_F(SuperVuAnalysisTest, TheQMarkerComesSevenCyclesAfterADivAndNotAcrossABranch)
{
	Pairs straight = {{Nop, Div(1, 2)}};
	// Index 6 is the eighth pair, at pc 56 and cycle 7, the first cycle that sees the DIV's Q, so
	// M200:0 comes directly before it.
	for (int i = 0; i < 7; ++i)
		straight.push_back({i == 6 ? Upper(28, 0xF, 0, 2, 1) : Nop, Nothing}); // MULq at cycle 7
	straight.push_back({Nop | Ebit, Nothing});
	straight.push_back({Nop, Nothing});
	SuperVuBlock* block = Analyze(straight);
	EXPECT_EQ(Layout(*block), (Layouts{"0@0", "8@1", "16@2", "24@3", "32@4", "40@5", "48@6", "M200:0", "56@7", "64@8", "72@9", "M180:56", "M8000:-1"}))
		<< "MULq's own flags land at the program end";
	EXPECT_EQ(block->PairAt(0)->pqResultDelay, 7);
	EXPECT_EQ(block->PairAt(56)->pairFlags, SvuPairReadsQ);

	Fresh();
	// B(1) at 8 goes to 8 + 8 + 8 * 1 = 24. The block ends with the delay slot at cycle 2, before
	// Q is due at 7, and neither block gets an M200 marker.
	block = Analyze({{Nop, Div(1, 2)}, {Nop, B(1)}, {Nop, Nothing}, {Nop | Ebit, Nothing}, {Nop, Nothing}});
	EXPECT_EQ(Layout(*block), (Layouts{"0@0", "8@1", "16@2"}));
	ASSERT_EQ(SuccessorPcs(*block), std::vector<uint32_t>{24});
	EXPECT_EQ(Layout(*block->successors[0]), (Layouts{"24@0", "32@1", "M8000:-1"})) << "the Q result is not handed on";
}

TEST_F(SuperVuAnalysisTest, ABranchIntoItsOwnBlockSplitsItAndKeepsTheTiming)
{
	// 0: ADD VF1; 8: ADD reads VF1 (stalls to 4); 16: NOP; 24: B back to 8; 32: delay slot.
	SuperVuBlock* entry = Analyze({{Add(1, 2, 3), Nothing}, {Add(4, 1, 1), Nothing}, {Nop, Nothing},
		{Nop, B((uint32_t)-3)}, {Nop, Nothing}});
	ASSERT_EQ(svuBlocks.size(), 2u);
	SuperVuBlock* first = BlockAt(0);
	SuperVuBlock* second = BlockAt(8);
	ASSERT_TRUE(first && second);
	EXPECT_EQ(entry, first);

	// In the unsplit block the pair at 8 waits for VF1 until cycle 4, the same cycle the first
	// ADD's flags land, so the marker sits exactly at the split point. The stall stays with the
	// first half: it has one pair but a cycleCount of 4.
	EXPECT_EQ(Layout(*first), (Layouts{"0@0", "M180:0"})) << "the marker at the split point stays in the first half";
	EXPECT_EQ(first->limitPc, 8);
	EXPECT_EQ(first->cycleCount, 4);
	EXPECT_EQ(SuccessorPcs(*first), std::vector<uint32_t>{8});
	EXPECT_EQ(first->blockFlags & ~SvuBlockFlagsCross, SvuBlockEntry);

	// Rebased on the split pair's cycle 4; the old block's 8 cycles less 4, plus 4 - 0 for the loop.
	// ADD at 8's flags reach the loop's start as a merged marker.
	EXPECT_EQ(Layout(*second), (Layouts{"M180:8", "8@0", "16@1", "24@2", "32@3"}));
	EXPECT_EQ(second->limitPc, 40);
	EXPECT_EQ(second->cycleCount, 8);
	EXPECT_EQ(SuccessorPcs(*second), std::vector<uint32_t>{8});
	EXPECT_TRUE(second->blockFlags & SvuBlockFlagsCross);
	EXPECT_EQ(second->predecessors, (std::vector<SuperVuBlock*>{first, second}));
	for (uint32_t pc = 8; pc < 32; pc += 8)
		EXPECT_EQ(svuBlockByPc[1][pc / 8], second);
	EXPECT_EQ(svuBlockByPc[1][0], first);

	EXPECT_EQ(second->PairAt(16)->issueCycle, 1u) << "markers are not counted by pc";
	// 0x200 lies outside the block, and PairAt then returns the first element, here the M180:8
	// marker, and not null. A non-null result is no proof that the pc was found.
	EXPECT_EQ(second->PairAt(0x200), &second->pairs.front());
}

TEST_F(SuperVuAnalysisTest, AStraightProgramEndsItsBlockAtThePairLimitOrTheEndOfMemory)
{
	struct Case
	{
		unsigned unit;
		uint32_t limitPc;
		bool limitError;
		uint16_t endFlags;
	};
	// VU1's NOPs reach the limit of 1946 pairs at pc 15568, short of the end of its memory, and
	// the block stops with an error and no end flags. VU0 has 0x1000 / 8 = 512 pairs, runs out of
	// memory first and is closed like a finished program, with one marker added.
	const Case cases[] = {
		{1, 1946 * 8, true, 0},
		{0, 0x1000, false, SvuBlockEndsJr | SvuBlockEndsProgram},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.unit);
		Fresh();
		KvTest::ConsoleCapture console;
		SuperVuBlock* block = svuAnalyzeProgram(0, c.unit);
		ASSERT_EQ(svuBlocks.size(), 1u);
		EXPECT_EQ(block->limitPc, c.limitPc);
		EXPECT_TRUE(block->successors.empty());
		EXPECT_EQ(block->blockFlags, SvuBlockEntry | c.endFlags);
		EXPECT_EQ(console.count(L"VuRec base block doesn't terminate!"), c.limitError ? 1 : 0);
		EXPECT_EQ(console.count(wxString::Format(L"inf vu%u prog 0", c.unit)), 1) << "the unit named";
		EXPECT_EQ(block->pairs.size(), c.limitPc / 8 + (c.endFlags ? 1 : 0));
	}
}

TEST_F(SuperVuAnalysisTest, ABranchReadingAViWrittenJustBeforeBacksItUp)
{
	struct Case
	{
		const char* name;
		Pairs before; // pairs before the IBNE VI1, VI0
		int producer; // index of the pair that gets 0x0400, or -1
		const wchar_t* devMessage;
	};
	// A backup is expected where an IADDIU result is followed at once by the branch that reads it.
	// A pair in between, or a load that stalls the branch, removes the need. In the chain of two
	// the mark goes to the first IADDIU, index 0, not to the writer next to the branch.
	const Case cases[] = {
		{"IADDIU one cycle before", {{Nop, Iaddiu(1, 0, 1)}}, 0, L"supervu: 1 cycle branch delay detected: 10 0"},
		{"a pair in between", {{Nop, Iaddiu(1, 0, 1)}, {Nop, Nothing}}, -1, nullptr},
		{"ILW stalls the branch instead", {{Nop, Ilw(1, 0)}}, -1, nullptr},
		{"FMAND reads MAC", {{Nop, Fmand(1, 2)}}, -1, nullptr},
		{"two IADDIUs in a chain", {{Nop, Iaddiu(1, 0, 1)}, {Nop, Iaddiu(1, 1, 1)}}, 0,
			L"supervu: 2 cycle branch delay detected: 18 0"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		Fresh();
		KvTest::ConsoleCapture console(true);
		Pairs program = c.before;
		program.push_back({Nop, Ibne(1, 0, 1)});
		program.push_back({Nop, Nothing});
		program.push_back({Nop | Ebit, Nothing});
		program.push_back({Nop, Nothing});
		SuperVuBlock* block = Analyze(program);
		const SuperVuInstr* branch = block->PairAt(8 * (uint32_t)c.before.size());
		EXPECT_EQ(branch->branchViBackup, c.producer < 0 ? -1 : 1);
		for (size_t i = 0; i < c.before.size(); ++i)
		{
			const SuperVuInstr* p = block->PairAt(8 * (uint32_t)i);
			const bool backs = (int)i == c.producer;
			EXPECT_EQ((p->pairFlags & SvuPairBacksUpVi) != 0, backs) << i;
			EXPECT_EQ(p->branchViBackup, backs ? 1 : -1) << i;
		}
		if (c.devMessage)
			EXPECT_TRUE(console.saw(c.devMessage)) << console.text();
		else
			EXPECT_EQ(console.countStartingWith(L"supervu: "), 0);
	}
}

TEST_F(SuperVuAnalysisTest, ConditionalBranchSuccessorsAndBranchesInTheirDelaySlot)
{
	// IBEQ at 0 targets 32; 16 follows the delay slot; a B in the delay slot targets 48.
	struct Case
	{
		const char* name;
		uint32_t delayLower;
		std::vector<uint32_t> successors;
		const wchar_t* error;
	};
	// IBEQ at 0 goes to 0 + 8 + 3 * 8 = 32. For a branch in the delay slot at 8 the expected
	// target counts from the slot itself: 8 + 5 * 8 = 48. An unconditional B there replaces the
	// fall-through to 16, while IBNE adds its target to it. JR and JALR jump to a register value,
	// so the list stays as for a plain slot and a message is logged.
	const Case cases[] = {
		{"plain delay slot", Nothing, {32, 16}, nullptr},
		{"B in the delay slot", B(5), {32, 48}, nullptr},
		{"IBNE in the delay slot", Ibne(0, 0, 5), {32, 16, 48}, nullptr},
		{"JR in the delay slot", Jr(1), {32, 16}, L"svurec bad jr jump!"},
		{"JALR in the delay slot", LowerFields(37, 0, 0, 1, 0), {32, 16}, L"svurec bad jalr jump!"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		Fresh();
		KvTest::ConsoleCapture console;
		SuperVuBlock* entry = Analyze({{Nop, Ibeq(0, 0, 3)}, {Nop, c.delayLower}, {Nop | Ebit, Nothing}, {Nop, Nothing},
			{Nop | Ebit, Nothing}, {Nop, Nothing}, {Nop | Ebit, Nothing}, {Nop, Nothing}});
		EXPECT_EQ(SuccessorPcs(*entry), c.successors);
		EXPECT_EQ(entry->limitPc, 16);
		EXPECT_TRUE(entry->PairAt(8)->pairFlags & SvuPairInDelaySlot);
		for (SuperVuBlock* s : entry->successors)
		{
			EXPECT_EQ(s->predecessors, std::vector<SuperVuBlock*>{entry});
			EXPECT_TRUE(s->blockFlags & SvuBlockEndsProgram);
		}
		if (c.error)
			EXPECT_EQ(console.count(c.error), 1);
		else
			EXPECT_TRUE(console.texts().empty()) << console.text();
	}
}

TEST_F(SuperVuAnalysisTest, JrEndsTheBlockAndJalrContinuesAfterItsDelaySlot)
{
	SuperVuBlock* jr = Analyze({{Add(1, 2, 3), Jr(1)}, {Nop, Nothing}});
	EXPECT_TRUE(jr->successors.empty());
	EXPECT_EQ(jr->blockFlags & SvuBlockEndsJr, SvuBlockEndsJr);
	// A JR target is a register value, so there is no successor block to hand the ADD's flags to,
	// although they are not due until cycle 4 and the last pair issues at cycle 1.
	EXPECT_EQ(Layout(*jr), (Layouts{"0@0", "8@1", "M180:0", "M8000:-1"})) << "pending flags land before the jump";

	Fresh();
	SuperVuBlock* jalr = Analyze({{Nop, LowerFields(37, 0, 15, 1, 0)}, {Nop, Nothing}, {Nop | Ebit, Nothing}, {Nop, Nothing}});
	EXPECT_EQ(SuccessorPcs(*jalr), std::vector<uint32_t>{16});
	EXPECT_EQ(jalr->blockFlags & SvuBlockEndsJr, 0);
	EXPECT_EQ(Layout(*jalr).back(), "M8000:-1");
}

TEST_F(SuperVuAnalysisTest, AWholeMemoryOfChainedBranchesAnalysesWithoutRecursion)
{
	VuTest::Program chain(1);
	// IBNE at pc aims at pc + 16, which is also where execution goes when it is not taken, so
	// memory becomes one chain of two-pair blocks. An analysis that called itself per successor
	// would nest as deep as the chain is long.
	while (chain.Next() < Vu1MemorySize)
	{
		chain.Pair(Nop, Ibne(1, 0, 1)); // both successors: the next pair after the delay slot
		chain.Pair(Nop, Nothing);
	}
	SuperVuBlock* entry = svuAnalyzeProgram(0, 1);
	ASSERT_NE(entry, nullptr);
	ASSERT_EQ(svuBlocks.size(), Vu1MemorySize / 16);
	for (auto& block : svuBlocks)
	{
		// The mask wraps the last block's successors to pc 0 and closes the chain into a ring, so
		// the entry block has two predecessors as well.
		const uint32_t next = (block->firstPc + 16u) & (Vu1MemorySize - 1);
		ASSERT_EQ(SuccessorPcs(*block), (std::vector<uint32_t>{next, next})) << block->firstPc;
		ASSERT_EQ(block->predecessors.size(), 2u);
	}
	EXPECT_TRUE(entry->blockFlags & SvuBlockEntry);
}

TEST_F(SuperVuAnalysisTest, PairsAtAPcAreLookedUpInTheBlockFirstThenInEveryBlockCoveringIt)
{
	Analyze({{Nop, B(1)}, {Nop, Nothing}, {Nop | Ebit, Nothing}, {Nop, Nothing}});
	SuperVuBlock* first = BlockAt(0);
	SuperVuBlock* target = BlockAt(16);
	ASSERT_TRUE(first && target);
	std::vector<SuperVuInstr*> found;
	svuFindPairsAtPc(first, 8, found);
	ASSERT_EQ(found.size(), 1u);
	EXPECT_TRUE(found[0]->pairFlags & SvuPairInDelaySlot);

	found.clear();
	// target starts at 16 and does not hold pc 0, so the search goes on to the other blocks and
	// finds the pair in first.
	svuFindPairsAtPc(target, 0, found);
	EXPECT_EQ(found, std::vector<SuperVuInstr*>{first->PairAt(0)});

	found.clear();
	svuFindPairsAtPc(target, 0x100, found);
	EXPECT_TRUE(found.empty());
}

TEST_F(SuperVuAnalysisTest, AStickyStatusFsandMakesLaterUpperStatusWritesReadStatus)
{
	// The three ADDs issue at cycles 0 to 2 and land their flags at 4 to 6, after the FSAND at
	// cycle 3. Sticky status bits accumulate over writes, so a write that feeds them has to read
	// the old status first.
	SuperVuBlock* block = Analyze({{Add(1, 2, 3), Nothing}, {Add(4, 2, 3), Nothing}, {Add(5, 2, 3), Nothing},
		{Nop, Fsand(1, 0x40)}, {Nop | Ebit, Nothing}, {Nop, Nothing}});
	std::vector<uint32_t> reads;
	for (const SuperVuInstr& p : block->pairs)
		if (p.flagSourcePc >= 0)
			reads.push_back(p.upperUsage.viReadMask & VuUsageStatus);
	EXPECT_EQ(reads, (std::vector<uint32_t>{0, VuUsageStatus, VuUsageStatus}))
		<< "the counter of 2 passes the first write, then every write reads status";
}

TEST_F(SuperVuAnalysisTest, NoMicroMemoryNoAnalysis)
{
	uint8_t* saved = VU1.microMemory;
	// The pointer is global and must be back before TearDown. The check in between is an EXPECT,
	// which lets the function go on to the restoring line even when it fails.
	VU1.microMemory = nullptr;
	EXPECT_EQ(svuAnalyzeProgram(0, 1), nullptr);
	VU1.microMemory = saved;
}
