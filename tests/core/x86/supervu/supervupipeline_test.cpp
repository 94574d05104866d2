// SuperVU's pipeline model: issue cycles, flag, Q and P use, and full queues.

#include "x86/supervu/SuperVuPipeline.h"

#include "support/ConsoleCapture.h"
#include "support/SuperVuTestProgram.h"

#include <gtest/gtest.h>

using namespace SvuTest;

namespace
{
	// Feeds short VU1 programs to the pipeline model one pair at a time and checks the issue
	// cycles, use bits and queue entries it records. The model keeps its clock, program counter,
	// block-end bits and queues in svu globals, so state carries over from pair to pair and from
	// one Simulate call to the next. SetUp clears those globals, and a test that runs several
	// programs calls it again before each one. The last two tests need no fixture: they check how
	// an instruction word is turned into a row of the P and Q latency tables.
	class SuperVuPipelineTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			VuTest::ResetMachine();
			svuCurUnit = 1;
			svuPipes = SuperVuPipeState{};
			svuAnalysisCycle = 0;
			svuCurPc = 0;
			svuBlockEnd = 0;
		}

		// Does not reset the model first, so a test can preload the clock or the queues and then
		// simulate against them.
		std::vector<SuperVuInstr> Simulate(const Pairs& pairs)
		{
			WriteProgram(1, pairs);
			std::vector<SuperVuInstr> timed(pairs.size());
			// Order matters: each call takes the pair at svuCurPc, moves on by 8 bytes and leaves
			// its busy results for the pairs that follow.
			for (SuperVuInstr& pair : timed)
				svuSimulatePair(pair);
			return timed;
		}

		static std::vector<uint32_t> Issues(const std::vector<SuperVuInstr>& timed)
		{
			std::vector<uint32_t> cycles;
			for (const SuperVuInstr& pair : timed)
				cycles.push_back(pair.issueCycle);
			return cycles;
		}
	};
} // namespace

TEST_F(SuperVuPipelineTest, IssueCyclesStallOnDependenciesAndBusyUnits)
{
	struct Case
	{
		const char* name;
		Pairs pairs;
		std::vector<uint32_t> issues;
	};
	// An FMAC result can be read 4 cycles after issue, wherever the reader stands: right behind
	// the ADD it waits from 1 to 4, one pair later from 2 to 4, four pairs later not at all. The
	// units differ: a second DIV issues at 7 though the stored latency is 6, while a second ESADD
	// issues at 10 with a stored latency of 10.
	const Case cases[] = {
		{"back-to-back FMAC reading the result", {{Add(1, 2, 3), Nothing}, {Add(4, 1, 1), Nothing}}, {0, 4}},
		{"FMAC reader one pair later", {{Add(1, 2, 3), Nothing}, {Nop, Nothing}, {Add(4, 1, 2), Nothing}}, {0, 1, 4}},
		{"FMAC reader four cycles later", {{Add(1, 2, 3), Nothing}, {Nop, Nothing}, {Nop, Nothing}, {Nop, Nothing}, {Add(4, 1, 2), Nothing}},
			{0, 1, 2, 3, 4}},
		{"FMAC fields that do not meet", {{Add(1, 2, 3, VuField::DestX), Nothing}, {Add(4, 1, 2, VuField::DestY), Nothing}}, {0, 1}},
		{"lower MOVE reads the upper result", {{Add(1, 2, 3), Nothing}, {Nop, Move(4, 1)}}, {0, 4}},
		{"IALU result waits latency + 1", {{Nop, Ilw(1, 0)}, {Nop, Iaddiu(2, 1, 1)}}, {0, 4}},
		{"IALU op without latency", {{Nop, Iaddiu(1, 0, 1)}, {Nop, Iaddiu(2, 1, 1)}}, {0, 1}},
		{"branch reads an IALU result", {{Nop, Ilw(1, 0)}, {Nop, Ibne(1, 0, 0)}}, {0, 4}},
		{"second DIV waits for the divider", {{Nop, Div(1, 2)}, {Nop, Div(3, 4)}}, {0, 7}},
		{"WAITQ waits for the divider", {{Nop, Div(1, 2)}, {Nop, WaitQ()}}, {0, 7}},
		{"second EFU op waits for the EFU", {{Nop, Esadd(1)}, {Nop, Esadd(2)}}, {0, 10}},
		{"I bit: the lower word is no instruction", {{Nop, Ilw(1, 0)}, {Nop | Ibit, Iaddiu(2, 1, 1)}}, {0, 1}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		// The framework runs SetUp once per test, not per table row; without this call a row would
		// start on the previous row's clock and busy units.
		SetUp();
		EXPECT_EQ(Issues(Simulate(c.pairs)), c.issues);
	}
}

TEST_F(SuperVuPipelineTest, AnIBitPairHasNoLowerUsageAndTheLiveCodeWordStays)
{
	// A marker value: decoding the pairs must not leave an instruction word behind in the unit
	// itself.
	VU1.code = 0x12345678;
	const auto timed = Simulate({{Nop | Ibit, Iaddiu(2, 1, 1)}, {Add(1, 2, 3), Ilw(1, 0)}});
	EXPECT_EQ(timed[0].lowerUsage.pipeKind, VuPipeNone);
	EXPECT_EQ(timed[0].lowerUsage.viReadMask, 0u);
	EXPECT_EQ(timed[1].lowerUsage.pipeKind, VuPipeIalu);
	EXPECT_EQ(VU1.code, 0x12345678u) << "a compile leaves the unit's registers as they were";
	// The simulated ADD is queued in svuPipes, not in VU1's own pipe, which the interpreter uses.
	EXPECT_EQ(VU1.fmacPipe[0].busy, 0u);
}

TEST_F(SuperVuPipelineTest, WhichUpperOpsWriteMacAndStatus)
{
	struct Case
	{
		const char* name;
		uint32_t upper;
		bool writes;
	};
	const Case cases[] = {
		{"ADD", Add(1, 2, 3), true},
		{"MADD", Upper(41, 0xF, 3, 2, 1), true},
		{"MUL", Upper(42, 0xF, 3, 2, 1), true},
		{"MULi", Upper(30, 0xF, 0, 2, 1), true},
		{"ADDA", UpperExt(60, 10, 0xF, 3, 2), true},
		{"OPMSUB", Upper(46, 0xF, 3, 2, 1), true},
		{"MAX", Max(1, 2, 3), false},
		{"MAXx", Upper(16, 0xF, 3, 2, 1), false},
		{"MINIw", Upper(23, 0xF, 3, 2, 1), false},
		{"MAXi", Upper(29, 0xF, 0, 2, 1), false},
		{"MINIi", Upper(31, 0xF, 0, 2, 1), false},
		{"MINI", Upper(47, 0xF, 3, 2, 1), false},
		{"ITOF0", UpperExt(60, 4, 0xF, 1, 2), false},
		{"FTOI15", UpperExt(63, 5, 0xF, 1, 2), false},
		{"ABS", UpperExt(61, 7, 0xF, 1, 2), false},
		{"CLIP", UpperExt(63, 7, 0xE, 1, 2), false},
		{"NOP", Nop, false},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		// Checked twice: once by the predicate on the bare word, once through the use bits of a
		// simulated pair, where 4 marks a write. The two must agree for each op.
		EXPECT_EQ(svuUpperWritesFlags(c.upper), c.writes);
		SetUp();
		const auto timed = Simulate({{c.upper, Nothing}});
		EXPECT_EQ(timed[0].statusUse, c.writes ? 4 : 0);
		EXPECT_EQ(timed[0].macUse, c.writes ? 4 : 0);
	}
}

TEST_F(SuperVuPipelineTest, QAndPOperationsTheirTableIndexAndLatency)
{
	struct Case
	{
		const char* name;
		uint32_t lower;
		bool q;
		uint16_t index;
		uint32_t latency;
	};
	// Operations of equal latency share a row, so ESUM, ESQRT and ERCPR all give row 5 with
	// latency 11. Rows of the P table run from the longest latency (0, 53 cycles) to the shortest
	// (6, 10 cycles).
	const Case cases[] = {
		{"DIV", Div(1, 2), true, 0, 6},
		{"SQRT", LowerExt(61, 14, 0, 2, 0), true, 0, 6},
		{"RSQRT", LowerExt(62, 14, 0, 2, 1), true, 1, 12},
		{"ESADD", Esadd(1), false, 6, 10},
		{"ERSADD", LowerExt(61, 28, 0xF, 0, 1), false, 4, 17},
		{"ELENG", LowerExt(62, 28, 0xF, 0, 1), false, 4, 17},
		{"ERLENG", LowerExt(63, 28, 0xF, 0, 1), false, 3, 23},
		{"EATANxy", LowerExt(60, 29, 0xF, 0, 1), false, 0, 53},
		{"EATANxz", LowerExt(61, 29, 0xF, 0, 1), false, 0, 53},
		{"ESUM", LowerExt(62, 29, 0xF, 0, 1), false, 5, 11},
		{"ESQRT", LowerExt(60, 30, 0, 0, 1), false, 5, 11},
		{"ERSQRT", LowerExt(61, 30, 0, 0, 1), false, 4, 17},
		{"ERCPR", LowerExt(62, 30, 0, 0, 1), false, 5, 11},
		{"ESIN", LowerExt(60, 31, 0, 0, 1), false, 2, 28},
		{"EATAN", LowerExt(61, 31, 0, 0, 1), false, 0, 53},
		{"EEXP", LowerExt(62, 31, 0, 0, 1), false, 1, 43},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		SetUp();
		const SuperVuInstr pair = Simulate({{Nop, c.lower}})[0];
		EXPECT_EQ(pair.qUse, c.q ? 4 : 0);
		EXPECT_EQ(pair.pUse, c.q ? 0 : 4);
		EXPECT_EQ(pair.pqTableIndex, c.index);
		EXPECT_EQ(pair.pqLatency, c.latency);
		// The row and the latency are recorded separately in the pair; this ties them together, so
		// a changed table entry must match pqLatency too.
		EXPECT_EQ(c.q ? svuQLatencyTable[c.index] : svuPLatencyTable[c.index], c.latency) << "latency - 1 stored";
	}

	SetUp();
	const auto waits = Simulate({{Nop, WaitQ()}, {Nop, LowerExt(63, 30, 0, 0, 0)}, {Upper(28, 0xF, 0, 2, 1), Nothing}});
	// A wait sets 1 and 8 together and not the plain read bit 2, which MULq sets below.
	EXPECT_EQ(waits[0].qUse, 1 | 8) << "WAITQ";
	EXPECT_EQ(waits[1].pUse, 1 | 8) << "WAITP";
	EXPECT_EQ(waits[2].qUse, 2) << "MULq reads Q";
}

TEST_F(SuperVuPipelineTest, LowerFlagAccessAndTheBlockEndBits)
{
	const auto timed = Simulate({{Nop, Fmand(1, 2)}, {Nop, Fsand(1, 0x40)}, {Nop, LowerFields(21, 0, 0, 0, 1)},
		{Nop, Ibne(1, 0, 0)}, {Nop | Ebit, Nothing}});
	EXPECT_EQ(timed[0].macUse, 2) << "FMAND reads MAC";
	EXPECT_EQ(timed[1].statusUse, 2) << "FSAND reads status";
	// 6 is read (2) plus write (4): the op replaces only part of the register, so the earlier
	// status is still needed.
	EXPECT_EQ(timed[2].statusUse, 6) << "FSSET reads the status whose bits 0-5 it keeps, and writes it";
	// The bits accumulate: the one set by IBNE is still there after the E-bit pair behind it.
	EXPECT_EQ(svuBlockEnd, SvuEndBranch | SvuEndProgram);
	EXPECT_EQ(svuCurPc, 5u * 8);
}

TEST_F(SuperVuPipelineTest, FullQueuesLogAndReuseTheOldestEntry)
{
	KvTest::ConsoleCapture console;
	// With the clock at 10, entries started at 9 or 10 with latency 3 are all still in flight, so
	// no slot is free. The single older entry sits at 5 in one queue and 3 in the other, so
	// reusing slot 0, or the same slot in both, would fail.
	svuAnalysisCycle = 10;
	for (unsigned i = 0; i < SvuPipeEntries; ++i)
	{
		// Registers from 20 up are not touched by the ADD below, so it issues at once, at cycle
		// 10, instead of stalling until a slot drains.
		svuPipes.fmac[i] = FmacPipeEntry{1, (int32_t)(20 + i), 0xF, i == 5 ? 9u : 10u, 3, 0, 0, 0};
		svuPipes.ialu[i] = IaluPipeEntry{1, (int32_t)(2 + i), i == 3 ? 9u : 10u, 3};
	}
	Simulate({{Add(1, 2, 3), Ilw(1, 0)}});
	EXPECT_EQ(console.count(L"*KOLVO*: error , out of fmacs"), 1);
	EXPECT_EQ(console.count(L"*KOLVO*: error , out of ialus"), 1);
	EXPECT_EQ(svuPipes.fmac[5].reg, 1);
	EXPECT_EQ(svuPipes.fmac[5].startCycle, 10u);
	EXPECT_EQ(svuPipes.ialu[3].reg, 1);
	// Only the oldest entry may be overwritten; the other results in flight must keep their
	// hazards.
	for (unsigned i = 0; i < SvuPipeEntries; ++i)
		if (i != 5)
			EXPECT_EQ(svuPipes.fmac[i].reg, (int32_t)(20 + i));
}

// The P latency row of each EFU operation: a word with every other field set
// still finds its row.
TEST(SuperVuPipelineTables, PLatencyRowOfEachEfuOperation)
{
	struct Case
	{
		const char* name;
		uint32_t table, ext;
		uint16_t row;
	};
	const Case cases[] = {
		{"ESADD", 60, 28, 6},
		{"ERSADD", 61, 28, 4},
		{"ELENG", 62, 28, 4},
		{"ERLENG", 63, 28, 3},
		{"EATANxy", 60, 29, 0},
		{"EATANxz", 61, 29, 0},
		{"ESUM", 62, 29, 5},
		{"ESQRT", 60, 30, 5},
		{"ERSQRT", 61, 30, 4},
		{"ERCPR", 62, 30, 5},
		{"ESIN", 60, 31, 2},
		{"EATAN", 61, 31, 0},
		{"EEXP", 62, 31, 1},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		// The operation is picked by the low six bits and bits 6-10. ESADD is 0x8000073C, and with
		// the three register and mask fields filled in below it becomes 0x81E74F3C, which must
		// still give row 6.
		const uint32_t plain = (0x40u << 25) | (c.ext << 6) | c.table;
		EXPECT_EQ(svuPTableIndex(plain), c.row);
		EXPECT_EQ(svuPTableIndex(plain | (0xFu << 21) | (7u << 16) | (9u << 11)), c.row);
	}
	// Row 0 is also the EATAN row, so the index alone does not show that a word writes P.
	EXPECT_EQ(svuPTableIndex((0x40u << 25) | 48), 0); // IADD writes no P
}

// The Q latency row: RSQRT has the long one.
TEST(SuperVuPipelineTables, QLatencyRowOfEachDivision)
{
	// The low six bits tell the three divisions apart; the field bits set in the SQRT and RSQRT
	// words must not change the row.
	const uint32_t special = 0x40u << 25;
	EXPECT_EQ(svuQTableIndex(special | (14u << 6) | 60), 0);                           // DIV
	EXPECT_EQ(svuQTableIndex(special | (14u << 6) | 61 | (3u << 21) | (5u << 16)), 0); // SQRT
	EXPECT_EQ(svuQTableIndex(special | (14u << 6) | 62 | (1u << 23) | (2u << 11)), 1); // RSQRT
}
