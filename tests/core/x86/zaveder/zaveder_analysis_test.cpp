// The analysis pass over encoded pairs: stalls, the same-destination and
// lower-first decisions, the Q/P instances, waits, kicks, flag-reader marks
// and register 0.

#include "x86/zaveder/ZavedErAnalysis.h"
#include "x86/zaveder/ZavedErOpTables.h"

#include "support/VuEncoder.h"
#include "support/VuTestUnit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace VuEnc;

namespace
{
	// Destination masks put X in the highest bit and W in the lowest, while vfLatency numbers the
	// lanes upwards from x as 0, so mask X (8) goes with index 0 and mask Y (4) with index 1.
	constexpr uint32_t X = 8, Y = 4, Z = 2, W = 1, XYZW = 15;
	constexpr uint32_t UpperNop = VuTest::UpperNop;
	constexpr uint32_t LowerNop = 0x8000033C; // MOVE VF0, VF0

	// These helpers take registers in assembly order, destination first, and reorder them for the
	// encoder, which wants ft before fs. Swapping two of them still compiles but encodes a
	// different instruction.
	uint32_t add(uint32_t dest, uint32_t fd, uint32_t fs, uint32_t ft) { return Upper(40, dest, ft, fs, fd); }
	uint32_t lq(uint32_t dest, uint32_t ft, uint32_t is) { return LowerFields(0x00, dest, ft, is, 0); }
	uint32_t sq(uint32_t dest, uint32_t fs, uint32_t it) { return LowerFields(0x01, dest, it, fs, 0); }
	uint32_t lqi(uint32_t dest, uint32_t ft, uint32_t is) { return LowerExt(60, 0x0D, dest, ft, is); }
	uint32_t move(uint32_t dest, uint32_t ft, uint32_t fs) { return LowerExt(60, 0x0C, dest, ft, fs); }
	uint32_t fdiv(uint32_t fs, uint32_t ft) { return LowerExt(60, 0x0E, FieldSelect(0, 0), ft, fs); }
	uint32_t esum(uint32_t fs) { return LowerExt(62, 0x1D, XYZW, 0, fs); }
	uint32_t waitq() { return LowerExt(63, 0x0E, 0, 0, 0); }
	uint32_t waitp() { return LowerExt(63, 0x1E, 0, 0, 0); }
	uint32_t xgkick(uint32_t is) { return LowerExt(60, 0x1B, 0, 0, is); }
	uint32_t fsand(uint32_t it) { return LowerFields(0x16, 0, it, 0, 0x1); }
	uint32_t fmand(uint32_t it, uint32_t is) { return LowerFields(0x1A, 0, it, is, 0); }
	uint32_t iadd(uint32_t id, uint32_t is, uint32_t it) { return LowerSpecial(0x30, it, is, id); }

	// Analyses pairs of VU1 one after another from pair 0, as one block.
	class ZavedErAnalysisTest : public ::testing::Test
	{
	protected:
		// This is the global VU1 state, not a copy, so whatever one test leaves behind would reach
		// the next if SetUp did not reset it.
		ZavedErState& s = zavedErUnits[1];

		// Tests also call this directly between cases, to start each case with an idle pipeline
		// and no records from the case before.
		void SetUp() override
		{
			VuTest::ResetMachine();
			s.unitIndex = 1;
			s.microMemBytes = 16384;
			s.progWords = 4096;
			s.progWordMask = 4095;
			std::memset(&s.compileState, 0, sizeof(s.compileState));
			// The Q and P instances live outside compileState, so the memset above does not reach
			// them.
			s.qInstance = s.pInstance = 0;
		}

		MicroPipelineState& pipe() { return dOV_PipelineState(s); }

		// Analyses the pairs; returns their records.
		std::vector<MicroInstrInfo> Analyze(const std::vector<std::pair<uint32_t, uint32_t>>& pairs)
		{
			// The words all go into micro memory first, and the pairs are then analysed in order
			// without a reset between them, so latencies left by one pair are seen by the next.
			// Latencies that a test sets through pipe() beforehand take part too.
			std::vector<MicroInstrInfo> records;
			uint8_t* micro = VU1.microMemory;
			for (size_t i = 0; i < pairs.size(); ++i)
				PutPair(micro, uint32_t(8 * i), pairs[i].first, pairs[i].second);
			for (size_t i = 0; i < pairs.size(); ++i)
			{
				// A pair is two 32-bit words, so pair 3 has word index 6 and byte address 24.
				s.compileState.wordIndex = uint32_t(2 * i);
				s.compileState.pairCount = uint32_t(i);
				dOV_AnalyzePair(s);
			}
			// Records are copied only after the last pair, because a later pair can still change
			// an earlier one: a flag reader marks the writer whose result it sees.
			for (size_t i = 0; i < pairs.size(); ++i)
				records.push_back(s.compileState.pairInfo[i]);
			return records;
		}
	};
} // namespace

TEST_F(ZavedErAnalysisTest, ReadOfAPendingLaneStallsAndTheMergeAdvancesByTheStall)
{
	// Issuing the pair uses up one cycle, which turns 4 into 3, and the ADD then stalls for the
	// remaining 3. The other two latencies have no reader here and only show how far time moved:
	// 10 becomes 6 and 6 becomes 2.
	pipe().vfLatency[5][0] = 4; // 3 when the pair issues
	pipe().vfLatency[6][1] = 10;
	pipe().viLatency[3] = 6;
	const auto r = Analyze({{add(X, 1, 5, 0), LowerNop}});
	EXPECT_EQ(r[0].stallCycles, 3);
	EXPECT_EQ(r[0].upperRead[0].reg, 5);
	EXPECT_EQ(r[0].upperRead[0].x, 1);
	EXPECT_EQ(r[0].upperRead[0].y, 0);
	EXPECT_EQ(r[0].upperRead[1].reg, 0) << "VF0 is not recorded";
	EXPECT_EQ(pipe().vfLatency[6][1], 10 - 1 - 3);
	EXPECT_EQ(pipe().viLatency[3], 6 - 1 - 3);
	// Only the written lane x gets the new latency of 4. It is set after the stall has been taken
	// off, otherwise it would read 1.
	EXPECT_EQ(pipe().vfLatency[1][0], 4);
	EXPECT_EQ(pipe().vfLatency[1][1], 0);
	// One cycle for the issue plus the stall of 3.
	EXPECT_EQ(s.compileState.blockCycles, 4u);
}

// When both halves write the same VF register, the upper result wins. LQ then has nothing left to
// do and becomes a NOP, but LQI must still run for its address increment, so only its VF write is
// dropped.
TEST_F(ZavedErAnalysisTest, SameDestinationDropsTheLowerWrite)
{
	struct Case
	{
		uint32_t lower;
		bool isNop, skipsVfWrite;
	};
	const Case cases[] = {
		{lq(XYZW, 7, 2), true, false},  // LQ VF7
		{lqi(XYZW, 7, 2), false, true}, // LQI VF7 still increments VI2
		{lq(XYZW, 8, 2), false, false}, // another register
	};
	for (const Case& c : cases)
	{
		SetUp();
		const auto r = Analyze({{add(XYZW, 7, 1, 2), c.lower}});
		EXPECT_EQ(r[0].lowerIsNop, c.isNop) << std::hex << c.lower;
		EXPECT_EQ(r[0].lowerSkipsVfWrite, c.skipsVfWrite) << std::hex << c.lower;
		// The ADD writes VF7 in each of the cases, so lane w has its latency of 4 whatever happens
		// to the lower half.
		EXPECT_EQ(pipe().vfLatency[7][3], 4);
	}
}

// Both halves of a pair read the registers as they were before the pair. If the upper ran first,
// the lower would read its new result, so the order is swapped when the lanes overlap.
TEST_F(ZavedErAnalysisTest, LowerFirstWhenTheLowerReadsALaneTheUpperWrites)
{
	struct Case
	{
		uint32_t upper, lower;
		// keepVf covers the case where swapping alone fails: MOVE VF4, VF3 has to run first to see
		// the old VF3, but it then destroys the VF4 that the ADD still needs, so the old VF4 must
		// be kept.
		bool lowerFirst, keepVf;
	};
	const Case cases[] = {
		{add(XYZW, 3, 1, 2), sq(Y, 3, 0), true, false},     // SQ VF3.y sees the old VF3
		{add(X, 3, 1, 2), sq(Y, 3, 0), false, false},       // lanes do not meet
		{add(XYZW, 3, 1, 2), sq(Y, 4, 0), false, false},    // another register
		{add(XYZW, 3, 4, 5), move(XYZW, 4, 3), true, true}, // the lower overwrites VF4 that the upper reads
		{add(XYZW, 3, 4, 5), move(W, 6, 3), true, false},
	};
	for (const Case& c : cases)
	{
		SetUp();
		const auto r = Analyze({{c.upper, c.lower}});
		EXPECT_EQ(r[0].lowerFirst, c.lowerFirst) << std::hex << c.upper << " " << c.lower;
		EXPECT_EQ(r[0].keepVfForUpper, c.keepVf) << std::hex << c.upper << " " << c.lower;
	}
}

TEST_F(ZavedErAnalysisTest, DivSetsTheFlagPairAtFourAndFlipsQAtZero)
{
	// The divide starts with 7 cycles and each NOP pair takes one, so pair i sees 7 - i: pair 3
	// sees 4 and gets the flag mark, pair 7 sees 0 and is the first to read the new Q instance.
	std::vector<std::pair<uint32_t, uint32_t>> pairs = {{UpperNop, fdiv(1, 2)}};
	for (int i = 0; i < 8; ++i)
		pairs.push_back({UpperNop, LowerNop});
	const auto r = Analyze(pairs);
	EXPECT_EQ(r[0].qReadInstance, 0u);
	EXPECT_EQ(r[0].qWriteInstance, 1u);
	for (int i = 0; i < 9; ++i)
	{
		EXPECT_EQ(r[i].divFlagHere, i == 3) << "pair " << i;
		EXPECT_EQ(r[i].qReadInstance, i >= 7 ? 1u : 0u) << "pair " << i;
	}
	EXPECT_EQ(pipe().qLatency, 0);
}

TEST_F(ZavedErAnalysisTest, WaitsStallForThePendingResultMinusTheirRule)
{
	// One of the divide's 7 cycles has passed when WAITQ issues, which leaves a stall of 6.
	auto r = Analyze({{UpperNop, fdiv(1, 2)}, {UpperNop, waitq()}});
	EXPECT_EQ(r[1].stallCycles, 6);
	SetUp();
	r = Analyze({{UpperNop, esum(1)}, {UpperNop, waitp()}});
	EXPECT_EQ(r[1].stallCycles, 10);
	SetUp();
	// With no result pending the wait must come out as 0 and not wrap below it.
	r = Analyze({{UpperNop, waitp()}, {UpperNop, waitq()}});
	EXPECT_EQ(r[0].stallCycles, 0) << "nothing pending";
	EXPECT_EQ(r[1].stallCycles, 0);
}

TEST_F(ZavedErAnalysisTest, PendingKickFiresAtTheNextPairAndASecondKickWaits)
{
	// A kick is not done in its own pair but recorded on the following one. Pair 1 therefore fires
	// the first kick while holding the second, which fires at pair 2. The addresses are the byte
	// addresses of the firing pairs, 8 and 16.
	const auto r = Analyze({{UpperNop, xgkick(1)}, {UpperNop, xgkick(2)}, {UpperNop, LowerNop}});
	EXPECT_EQ(r[0].xgkickHere, 0);
	EXPECT_EQ(r[1].xgkickHere, 1);
	EXPECT_EQ(r[1].kickPairAddress, 8u);
	EXPECT_EQ(r[1].stallCycles, 0);
	EXPECT_EQ(r[2].xgkickHere, 1);
	EXPECT_EQ(r[2].kickPairAddress, 16u);
}

TEST_F(ZavedErAnalysisTest, FlagReadsMarkTheWriterTheySee)
{
	struct Case
	{
		uint32_t reader;
		int distance; // pairs after the ADD
		bool marked;
	};
	// A flag result becomes visible 4 cycles after its writer. At distance 3 the reader still sees
	// the flags from before the ADD, so the ADD stays unmarked. At 5 it is still the latest
	// writer, since the NOPs between write no flags.
	const Case cases[] = {
		{fsand(1), 4, true},
		{fsand(1), 3, false},
		{fsand(1), 5, true},
		{fmand(1, 0), 4, true},
		{fmand(1, 0), 3, false},
	};
	for (const Case& c : cases)
	{
		SetUp();
		std::vector<std::pair<uint32_t, uint32_t>> pairs = {{add(XYZW, 1, 2, 3), LowerNop}};
		// Each filler takes one cycle, so the distance in pairs equals the distance in cycles and
		// the reader lands at index c.distance.
		for (int i = 1; i < c.distance; ++i)
			pairs.push_back({UpperNop, LowerNop});
		pairs.push_back({UpperNop, c.reader});
		// Set beforehand so that the last check can tell the readers apart: a status read has to
		// clear it, a MAC read must leave it alone.
		s.compileState.skipStatusUpdates = 1;
		const auto r = Analyze(pairs);
		// The top seven bits hold the lower opcode, and 0x16 is the one fsand() encodes.
		const bool status = (c.reader >> 25) == 0x16;
		EXPECT_EQ(status ? r[0].statusFlag.nonStickyUsed : r[0].macFlag.used, c.marked) << c.distance;
		EXPECT_TRUE(r[c.distance].flagReader);
		EXPECT_TRUE(r[c.distance].lowerFirst);
		EXPECT_EQ(s.compileState.skipStatusUpdates, status ? 0u : 1u);
	}
}

TEST_F(ZavedErAnalysisTest, RegisterZeroNeverStallsNorCarriesALatency)
{
	// Two one-cycle pairs would only bring 9 down to 7, so the zeros expected at the end show that
	// register 0's latency is cleared and not merely aged.
	pipe().vfLatency[0][3] = 9;
	pipe().viLatency[0] = 9;
	const auto r = Analyze({{add(XYZW, 0, 0, 0), iadd(0, 0, 0)}, {UpperNop, lq(XYZW, 0, 0)}});
	EXPECT_EQ(r[0].stallCycles, 0);
	EXPECT_EQ(r[0].upperWrite.reg, 0);
	EXPECT_EQ(r[0].viWrite.reg, 0);
	EXPECT_EQ(r[0].viRead[0].reg, 0);
	EXPECT_TRUE(r[0].lowerIsNop);
	EXPECT_TRUE(r[1].lowerIsNop);
	EXPECT_EQ(r[1].stallCycles, 0);
	for (int lane = 0; lane < 4; ++lane)
		EXPECT_EQ(pipe().vfLatency[0][lane], 0);
	EXPECT_EQ(pipe().viLatency[0], 0);
}

TEST_F(ZavedErAnalysisTest, ViWritesAndTheIBitAndSettling)
{
	const auto r = Analyze({{UpperNop, iadd(5, 1, 2)}, {UpperNop | (1u << 31), iadd(6, 1, 2)}});
	EXPECT_EQ(r[0].viWrite.reg, 5);
	EXPECT_EQ(r[0].viWrite.latency, 1);
	EXPECT_EQ(r[1].viWrite.reg, 0) << "the I bit makes the lower word an immediate";
	EXPECT_TRUE(r[1].iBit);
	// These are set by hand after Analyze, which would have aged them. Settling drops a latency of
	// 1 to 0 and keeps longer ones unchanged, so VI4 stays at 3 and P at 2. R is cleared even at
	// 5, and a kick is kept even at 1.
	pipe().viLatency[4] = 3;
	pipe().vfLatency[2][1] = 1;
	pipe().qLatency = 1;
	pipe().pLatency = 2;
	pipe().rLatency = 5;
	pipe().xgkickLatency = 1;
	s.qInstance = 0;
	dOV_SettleLatencies(s);
	EXPECT_EQ(pipe().viLatency[5], 0);
	EXPECT_EQ(pipe().viLatency[4], 3);
	EXPECT_EQ(pipe().vfLatency[2][1], 0);
	EXPECT_EQ(pipe().qLatency, 0);
	// A divide that finishes by settling must flip the Q instance just as one that finishes by
	// time does, or later code would read the old Q.
	EXPECT_EQ(s.qInstance, 1u);
	EXPECT_EQ(pipe().pLatency, 2);
	EXPECT_EQ(pipe().rLatency, 0);
	EXPECT_EQ(pipe().xgkickLatency, 1);
}
