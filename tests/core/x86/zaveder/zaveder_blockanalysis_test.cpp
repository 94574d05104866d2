// The block compiler's analysis over encoded programs: where blocks end,
// E bits and branches in delay slots, the I bit, one-pair blocks, the
// exact-match decision, flag instances, the FSSET optimisation and
// "vuFlagHack".

#include "x86/zaveder/ZavedErBlockCompiler.h"
#include "x86/zaveder/ZavedErProviders.h"

#include "settings/Config.h"
#include "vu/VUmicro.h"

#include "support/ConsoleCapture.h"
#include "support/ZavedErPrograms.h"
#include "support/VuEncoder.h"
#include "support/VuTestUnit.h"

#include "x86emitter/CpuDetect.h"

#include <gtest/gtest.h>

#include <vector>

using namespace VuEnc;

namespace
{
	constexpr uint32_t XYZW = 15;
	constexpr uint32_t EBit = 1u << 30, IBit = 1u << 31;
	constexpr uint32_t UpperNop = VuTest::UpperNop;
	constexpr uint32_t LowerNop = 0x8000033C;

	uint32_t add(uint32_t fd, uint32_t fs, uint32_t ft) { return Upper(40, XYZW, ft, fs, fd); }
	// The mask cuts a signed offset to the 11-bit field, so -2 is encoded as 0x7FE and does not
	// spill into the register fields.
	uint32_t b(int32_t offset) { return Lower(0x20, uint32_t(offset) & 0x7FF); }
	uint32_t fsand(uint32_t it) { return LowerFields(0x16, 0, it, 0, 0x1); }
	uint32_t fsset() { return LowerFields(0x15, 0, 0, 0, 0x40); }

	// Runs whole-block analysis on a real VU1 provider. A test fills program, calls Analyze, then
	// checks the records through Pair and the resulting pipeline state through Running.
	class ZavedErBlockAnalysisTest : public ::testing::Test
	{
	protected:
		ZavedEr1Recompiler provider;
		// Bound to the state inside provider, so provider has to be declared before it.
		ZavedErState& s = provider.State();
		std::vector<std::pair<uint32_t, uint32_t>> program; // (upper, lower) from pair 0
		uint8_t savedFlagHack = 0;

		void SetUp() override
		{
			HostCpuCaps.Identify();
			VuTest::ResetMachine();
			savedFlagHack = EmuConfig.Speedhacks.vuFlagHack;
			// EmuConfig is global. The hack is forced off so that results do not depend on the
			// current settings, and TearDown puts the saved value back even when a test has
			// changed it.
			EmuConfig.Speedhacks.vuFlagHack = 0;
			provider.Reserve();
			provider.Reset();
		}
		void TearDown() override
		{
			EmuConfig.Speedhacks.vuFlagHack = savedFlagHack;
			provider.Shutdown();
		}

		// Writes the program (NOP pairs after it) and analyses the block at start.
		uint32_t Analyze(uint32_t start = 0, MicroPipelineState entry = MicroPipelineState{})
		{
			// The words must be in micro memory before the analysis, which decodes them from
			// there. The return value is the number of pairs in the block, delay slot included.
			KvTest::WriteVuPairs(1, program);
			return KvTest::AnalyzeZavedErBlock(s, start, entry);
		}

		// Returns the live record, not a copy, so check it before the next Analyze call replaces
		// the block.
		MicroInstrInfo& Pair(uint32_t i) { return dOV_BlockPair(s, i); }
		// Despite its name, entryState is also the working state during the analysis. After
		// Analyze it holds what the block ended with, such as the next flag instance, together
		// with the exact-match bits.
		MicroPipelineState& Running() { return s.compileState.blockImage.entryState; }
	};
} // namespace

TEST_F(ZavedErBlockAnalysisTest, WhereBlocksEnd)
{
	struct Case
	{
		const char* name;
		std::vector<std::pair<uint32_t, uint32_t>> program;
		uint8_t entryKind;
		uint32_t pairs;
	};
	// An E bit or a branch takes one more pair with it as the delay slot, so an E bit on pair 2
	// gives 4 pairs. An illegal op has no delay slot: the block stops at pair 1, before the E bit
	// on pair 2.
	const Case cases[] = {
		{"E bit on pair 0", {{UpperNop | EBit, LowerNop}}, 0, 2},
		{"E bit later", {{UpperNop, LowerNop}, {UpperNop, LowerNop}, {UpperNop | EBit, LowerNop}}, 0, 4},
		{"branch and its delay slot", {{UpperNop, b(5)}, {UpperNop, LowerNop}}, 0, 2},
		{"illegal upper op", {{UpperNop, LowerNop}, {0x3B, LowerNop}, {UpperNop | EBit, LowerNop}}, 0, 2},
		{"one pair for blockKind 2", {{UpperNop, LowerNop}, {UpperNop | EBit, LowerNop}}, 2, 1},
		{"one pair for blockKind 1", {{UpperNop, LowerNop}, {UpperNop | EBit, LowerNop}}, 1, 1},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		program = c.program;
		MicroPipelineState entry{};
		entry.blockKind = c.entryKind;
		EXPECT_EQ(Analyze(0, entry), c.pairs);
		if (!c.entryKind) // a one-pair block ends by its kind, not by an ending
		{
			EXPECT_TRUE(Pair(c.pairs - 1).endsBlock);
		}
		// Writing the bound as i + 1 < pairs keeps the unsigned arithmetic from wrapping.
		for (uint32_t i = 0; i + 1 < c.pairs; ++i)
			EXPECT_FALSE(Pair(i).endsBlock) << i;
		if (c.entryKind)
		{
			// One-pair blocks need all three low bits set. Bit 0 is the status flag's, which the
			// FSAND test below checks alone.
			EXPECT_EQ(Running().exactMatchFlags & 7, 7) << "the exact flag history";
		}
	}
}

TEST_F(ZavedErBlockAnalysisTest, EBitInABranchDelaySlotIsIgnoredAndMarksTheBlock)
{
	// The branch decides where the block ends, so the E bit is removed from the record. What
	// remains of it is blockKind 1, the kind that limits a block to one pair in WhereBlocksEnd.
	program = {{UpperNop, b(5)}, {UpperNop | EBit, LowerNop}};
	EXPECT_EQ(Analyze(), 2u);
	EXPECT_EQ(Running().blockKind, 1);
	EXPECT_FALSE(Pair(1).eBit);
	EXPECT_TRUE(Pair(1).inDelaySlot);
	EXPECT_EQ(Pair(0).branchKind, uint32_t(MicroBranch_B));
}

TEST_F(ZavedErBlockAnalysisTest, ABranchInTheEBitDelaySlotBecomesANop)
{
	// The capture has to exist before Analyze, because the warning is printed during the analysis.
	KvTest::ConsoleCapture console;
	program = {{UpperNop | EBit, LowerNop}, {UpperNop, b(-2)}};
	EXPECT_EQ(Analyze(), 2u);
	EXPECT_TRUE(Pair(1).lowerIsNop);
	EXPECT_EQ(Pair(1).branchKind, 0u);
	// The number in brackets is the byte address of pair 1, where the branch stands.
	EXPECT_TRUE(console.saw(L"zavedER1 Warning: Branch in E-bit delay slot! [0008]"));
}

TEST_F(ZavedErBlockAnalysisTest, TheIBitSkipsTheLowerAnalysis)
{
	program = {{UpperNop | IBit, fsand(3)}, {UpperNop | EBit, LowerNop}};
	Analyze();
	EXPECT_TRUE(Pair(0).iBit);
	EXPECT_TRUE(Pair(0).lowerIsNop);
	EXPECT_FALSE(Pair(0).flagReader);
	EXPECT_EQ(Pair(0).viWrite.reg, 0);
}

TEST_F(ZavedErBlockAnalysisTest, FlagReadsThreeAndFourCyclesAfterTheirWriter)
{
	// Within the block: the read sees the new instance from 4 cycles on.
	for (uint32_t distance : {3u, 4u})
	{
		SCOPED_TRACE(distance);
		program = {{add(1, 2, 3), LowerNop}};
		for (uint32_t i = 1; i < distance; ++i)
			program.push_back({UpperNop, LowerNop});
		program.push_back({UpperNop, fsand(2)});
		program.push_back({UpperNop | EBit, LowerNop});
		Analyze();
		const MicroFlagUse& writer = Pair(0).statusFlag;
		const MicroFlagUse& reader = Pair(distance).statusFlag;
		// At distance 3 the ADD's flags are not visible yet, so the read must use the instance
		// written before it. From 4 on it uses the ADD's own.
		EXPECT_EQ(reader.readInstance, distance >= 4 ? writer.writeInstance : writer.lastWriteInstance);
	}

	// After a branch: a read within 4 cycles of a flag update in the code
	// that follows makes the block depend on the exact history.
	for (uint32_t distance : {3u, 4u})
	{
		SCOPED_TRACE(distance);
		// The analysed block is just the branch and its delay slot. The ADD and the FSAND lie
		// beyond it, so the result depends on the analysis looking ahead into the code that
		// follows.
		program = {{UpperNop, b(1 + 4)}, {UpperNop, LowerNop}};
		while (program.size() < 7)
			program.push_back({UpperNop, LowerNop});
		program.push_back({add(1, 2, 3), LowerNop}); // the branch target, pair 7
		for (uint32_t i = 1; i < distance; ++i)
			program.push_back({UpperNop, LowerNop});
		program.push_back({UpperNop, fsand(2)});
		program.push_back({UpperNop | EBit, LowerNop});
		Analyze();
		// At distance 3 the FSAND still sees flags from before the ADD, which come from earlier
		// code, so the timing of that history matters. At 4 it sees only the ADD's result and bit
		// 0 can stay clear.
		EXPECT_EQ(Running().exactMatchFlags & 1, distance == 3 ? 1 : 0);
	}
}

TEST_F(ZavedErBlockAnalysisTest, ConsecutiveWritersRotateTheInstances)
{
	program = {{add(1, 2, 3), LowerNop}, {add(4, 2, 3), LowerNop}, {add(5, 2, 3), LowerNop}, {UpperNop | EBit, LowerNop}};
	Analyze();
	EXPECT_EQ(Pair(0).statusFlag.writeInstance, 0) << "the entry's next instance";
	// There are four instances and the numbers wrap, so the one before 0 is 3.
	EXPECT_EQ(Pair(0).statusFlag.lastWriteInstance, 3);
	EXPECT_EQ(Pair(1).statusFlag.writeInstance, 1);
	EXPECT_EQ(Pair(2).statusFlag.writeInstance, 2);
	EXPECT_EQ(Pair(2).statusFlag.lastWriteInstance, 1);
	// Bits 2 and 3 of flagInstances hold the next status instance. Three writers starting at 0
	// used 0, 1 and 2, which leaves 3 for the following block.
	EXPECT_EQ((Running().flagInstances >> 2) & 3, 3) << "the next instance is stored with the block";

	// A block entered with instance 2 next starts writing there.
	MicroPipelineState entry{};
	// Puts 2 in those bits, so the first writer takes instance 2 and a read before it becomes
	// visible uses 2 - 1 = 1.
	entry.flagInstances = 2 << 2;
	Analyze(0, entry);
	EXPECT_EQ(Pair(0).statusFlag.writeInstance, 2);
	EXPECT_EQ(Pair(0).statusFlag.readInstance, 1) << "the instance before it holds the entry value";
}

TEST_F(ZavedErBlockAnalysisTest, FssetDropsTheStatusUpdatesBeforeTheOneItKeeps)
{
	// FSSET replaces the sticky status bits, so what the earlier ADDs added to them is lost
	// anyway. The ADD at pair 1 must still be computed for its non-sticky bits. Those of pair 0
	// are overwritten by pair 1, so nothing of pair 0 is needed.
	program = {{add(1, 2, 3), LowerNop}, {add(4, 2, 3), LowerNop}, {UpperNop, fsset()}, {UpperNop | EBit, LowerNop}};
	Analyze();
	EXPECT_TRUE(Pair(1).statusFlag.nonStickyUsed);
	EXPECT_TRUE(Pair(1).statusFlag.used);
	EXPECT_FALSE(Pair(0).statusFlag.used);
	EXPECT_TRUE(Pair(2).fssetHere);
}

TEST_F(ZavedErBlockAnalysisTest, FlagHackDropsStatusUpdatesNobodyReads)
{
	struct Case
	{
		bool hack;
		bool read;
		bool kept;
	};
	// Without the hack the update stays even if nothing reads it. With it, only a reader keeps the
	// update.
	const Case cases[] = {{false, false, true}, {true, false, false}, {true, true, true}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(testing::Message() << c.hack << c.read);
		EmuConfig.Speedhacks.vuFlagHack = c.hack;
		// The possible reader is at pair 4, exactly 4 cycles after the ADD. Any closer and it
		// would see the flags from before the ADD and not keep its update.
		program = {{add(1, 2, 3), LowerNop}, {UpperNop, LowerNop}, {UpperNop, LowerNop}, {UpperNop, LowerNop},
			{UpperNop, c.read ? fsand(2) : LowerNop}, {UpperNop | EBit, LowerNop}};
		Analyze();
		EXPECT_EQ(Pair(0).statusFlag.used != 0, c.kept);
	}
}

TEST_F(ZavedErBlockAnalysisTest, ABranchReadsARegisterWrittenJustBeforeAsItsOldValue)
{
	const uint32_t iadd5 = LowerSpecial(0x30, 2, 1, 5); // IADD VI5, VI1, VI2
	// Compares VI5 in the is field with VI0 in the it field, so only the is operand can need a
	// saved value.
	const uint32_t ibeq5 = Lower(0x28, 0u << 16 | 5u << 11 | 4u);
	const uint32_t ilw5 = LowerFields(0x04, 8, 5, 1, 0); // ILW VI5: latency 4
	struct Case
	{
		const char* name;
		uint32_t writer;
		bool saved;
	};
	// A branch does not see an integer write from the pair right before it, so the IADD has to
	// save the old VI5. After ILW the branch stalls until the load is done, and then the current
	// value is the right one.
	const Case cases[] = {
		{"IADD right before", iadd5, true},
		{"a pending load makes the branch stall: current values", ilw5, false},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		program = {{UpperNop, LowerNop}, {UpperNop, c.writer}, {UpperNop, ibeq5}, {UpperNop, LowerNop}};
		Analyze();
		EXPECT_EQ(Pair(1).saveViBeforeWrite != 0, c.saved);
		// Both marks must agree: the writer's makes the copy and the branch's reads it. With only
		// one of them set, the copy would be unused or read without having been made.
		EXPECT_EQ(Pair(2).branchUsesSavedIs != 0, c.saved);
		EXPECT_FALSE(Pair(2).branchUsesSavedIt) << "VI0";
	}
	// A write two pairs before the branch is visible: nothing saved.
	program = {{UpperNop, iadd5}, {UpperNop, LowerNop}, {UpperNop, ibeq5}, {UpperNop, LowerNop}};
	Analyze();
	EXPECT_FALSE(Pair(0).saveViBeforeWrite);
	EXPECT_FALSE(Pair(2).branchUsesSavedIs);
}
