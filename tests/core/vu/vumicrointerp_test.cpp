// The micro interpreter's step on scripted programs: the timing of the FMAC,
// FDIV and EFU pipelines, the upper/lower conflicts, the control bits, the
// branch countdown, the end of a program. Each runs on both units.

#include "vu/VuMicroInterp.h"

#include "vu/VuFloat.h"
#include "vu/VuInstruction.h"

#include "support/ConsoleCapture.h"
#include "support/VuEncoder.h"
#include "support/VuTestUnit.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace VuTest;
using VuEnc::Lower;
using VuEnc::LowerExt;
using VuEnc::Upper;
using VuEnc::UpperExt;

namespace
{
	constexpr uint32_t E = VuField::EBit, I = VuField::IBit, M = VuField::MBit, D = VuField::DBit, T = VuField::TBit;

	// Mask 15 selects all four fields: fd.xyzw = fs.xyzw + ft.x. In these masks x is 8, y 4, z 2
	// and w 1.
	uint32_t AddX(uint32_t fd, uint32_t fs, uint32_t ft) { return Upper(0, 15, ft, fs, fd); }
	uint32_t Add(uint32_t fd, uint32_t fs, uint32_t ft) { return Upper(40, 15, ft, fs, fd); }
	uint32_t Div(uint32_t fs, uint32_t ft) { return LowerExt(60, 14, 0, ft, fs); } // fs.x / ft.x
	uint32_t Sqrt(uint32_t ft) { return LowerExt(61, 14, 0, ft, 0); }
	uint32_t Esin(uint32_t fs) { return LowerExt(60, 31, 0, 0, fs); }
	uint32_t Waitp() { return LowerExt(63, 30, 0, 0, 0); }
	// Copies P into all four fields of ft, so a test may look at whichever field it likes.
	uint32_t Mfp(uint32_t ft) { return LowerExt(60, 25, 15, ft, 0); }

	// The parameter is the unit number, 0 or 1. A test loads registers, writes pairs into micro
	// memory and calls Step, which stands in for the provider loop. Expected values that differ
	// between the units are picked with unit().
	class VuStepTest : public ::testing::TestWithParam<unsigned>
	{
	protected:
		void SetUp() override
		{
			ResetMachine();
			// A program's end shows as this bit going away, so it has to be set before the first
			// step.
			vpuStat() |= runningBit();
		}
		unsigned unit() const { return GetParam(); }
		VuRegisters& vu() const { return vuUnitRegs(GetParam()); }
		uint32_t runningBit() const { return unit() ? 0x100 : 0x1; }
		// VPU_STAT is kept in VU0's VI registers for both units: VU0's bits in the low byte, VU1's
		// in the next. Tests on VU1 must read it here too.
		static uint32_t& vpuStat() { return VU0.VI[REG_VPU_STAT].UL; }

		// One pair as the providers run it: TPC masked, the step, one cycle.
		void Step()
		{
			// The memory sizes are powers of two, so the mask wraps TPC. The step leaves TPC
			// unwrapped, as FetchStaysInsideMicroMemory shows, so this has to come before each
			// step.
			vu().VI[REG_TPC].UL &= (unit() ? Vu1MemorySize : Vu0MemorySize) - 1;
			if (unit())
				vu1StepPair();
			else
				vu0StepPair();
			// The step itself adds stall and flush cycles; the pair's own cycle is added here.
			// Expected counts below are therefore the cycle a pair ran at, plus one.
			vu().cycleCount += 1;
		}
		void Steps(unsigned n)
		{
			for (unsigned i = 0; i < n; ++i)
				Step();
		}
	};
} // namespace

TEST_P(VuStepTest, FmacResultReadTooEarlyStallsToStartPlusLatencyPlusOne)
{
	// ADDx adds VF3.x = -1 to VF2 = (1, 0, 0, 0), giving (0, -1, -1, -1), so both the zero and the
	// sign flags have something to show.
	SetVec(vu().VF[2], Bits(1.0f), 0, 0, 0);
	SetVec(vu().VF[3], Bits(-1.0f), 0, 0, 0);
	Program(unit()).Pair(AddX(1, 2, 3), LowerNothing).Pair(Add(4, 1, 5), LowerNothing).Pair(UpperNop, LowerNothing);
	Step(); // pair at cycle 0: VF1 = 0 (zero flag), its entry starts at 0
	EXPECT_EQ(vu().cycleCount, 1u);
	EXPECT_EQ(vu().VI[REG_MAC_FLAG].UL, 0u) << "flags not yet landed";
	Step(); // reads VF1 at cycle 1: stalls to 0 + 3 + 1
	// The stall moves the count from 1 to 4 and the pair's own cycle makes it 5.
	EXPECT_EQ(vu().cycleCount, 5u);
	// Zero flags fill the low nibble and sign flags the next, x highest in each: zero x is 0x08,
	// negative y, z and w are 0x40 + 0x20 + 0x10, together 0x78.
	EXPECT_EQ(vu().VI[REG_MAC_FLAG].UL, 0x0078u) << "the ADDx flags (x zero, y z w negative) landed during the stall";
}

TEST_P(VuStepTest, FlagsLandAtTheEndOfThePairThreeCyclesOn)
{
	// All four sums are 1 - 1 = 0, so MAC gets four zero flags (0xf) and STATUS its zero bit.
	SetVec(vu().VF[2], Bits(1.0f), Bits(1.0f), Bits(1.0f), Bits(1.0f));
	SetVec(vu().VF[3], Bits(-1.0f), 0, 0, 0);
	Program p(unit());
	p.Pair(AddX(1, 2, 3), LowerNothing);
	for (int i = 0; i < 4; ++i)
		p.Pair(UpperNop, LowerNothing);
	// These three steps run at cycles 0, 1 and 2. The count then reads 3, but the pipes were last
	// tested at cycle 2, when the entry's age was still one short of its latency of 3.
	Step();
	Step();
	Step();
	EXPECT_EQ(vu().VI[REG_MAC_FLAG].UL, 0u) << "after the pair at cycle 2";
	EXPECT_EQ(vu().VI[REG_STATUS_FLAG].UL, 0u);
	Step(); // the pair at cycle 3 retires it
	EXPECT_EQ(vu().VI[REG_MAC_FLAG].UL, 0xfu);
	EXPECT_EQ(vu().VI[REG_STATUS_FLAG].UL, 0x1u);
}

TEST_P(VuStepTest, DivideWaitsWithoutTheExtraCycle)
{
	SetVec(vu().VF[2], Bits(1.0f), 0, 0, 0);
	SetVec(vu().VF[3], Bits(4.0f), 0, 0, 0);
	// A recognisable old value: Q must keep it until the divide is due, whatever has already been
	// computed.
	vu().VI[REG_Q].UL = 0x12345678;
	Program(unit()).Pair(UpperNop, Div(2, 3)).Pair(UpperNop, Sqrt(3)).Pair(UpperNop, LowerNothing);
	Step(); // DIV at cycle 0, latency 6
	EXPECT_EQ(vu().VI[REG_Q].UL, 0x12345678u);
	Step(); // SQRT waits: cycleCount = 0 + 6, Q = 0.25
	// A wait for the divider ends on start + latency, without the extra cycle of an FMAC stall: 0
	// + 6, then 1 for the pair.
	EXPECT_EQ(vu().cycleCount, 7u);
	EXPECT_EQ(vu().VI[REG_Q].UL, Bits(0.25f));
	EXPECT_EQ(vu().fdivPipe.busy, 1u);
	// The SQRT starts after its wait, at cycle 6 rather than 1. Its result, 2.0, stays in the pipe
	// entry while Q still shows the quotient 1 / 4.
	EXPECT_EQ(vu().fdivPipe.startCycle, 6u);
	EXPECT_EQ(vu().fdivPipe.result, Bits(2.0f));
}

TEST_P(VuStepTest, DivideResultIsNewFromSevenCyclesOn)
{
	SetVec(vu().VF[2], Bits(1.0f), 0, 0, 0);
	SetVec(vu().VF[3], Bits(2.0f), 0, 0, 0);
	Program p(unit());
	p.Pair(UpperNop, Div(2, 3));
	for (int i = 0; i < 8; ++i)
		p.Pair(UpperNop, LowerNothing);
	// None of the following pairs uses the divider, so nothing waits and Q changes purely by age.
	// Six steps cover cycles 0 to 5; the seventh tests the pipes at cycle 6, which is 0 + latency
	// 6.
	Steps(6);
	EXPECT_EQ(vu().VI[REG_Q].UL, 0u) << "through the pair at cycle 5";
	Step();
	EXPECT_EQ(vu().VI[REG_Q].UL, Bits(0.5f)) << "retired after the pair at cycle 6";
}

TEST_P(VuStepTest, EfuResultAndWaitp)
{
	SetVec(vu().VF[2], Bits(0.5f), 0, 0, 0);
	Program(unit()).Pair(UpperNop, Esin(2)).Pair(UpperNop, Waitp()).Pair(UpperNop, Mfp(7));
	Step();
	Step(); // WAITP: cycleCount = 0 + 28
	// ESIN starts at cycle 0 with latency 28. WAITP runs on to cycle 28 exactly, and its own cycle
	// makes 29.
	EXPECT_EQ(vu().cycleCount, 29u);
	EXPECT_EQ(vu().VI[REG_P].UL, Bits((float)std::sin(0.5)));
	EXPECT_EQ(vu().efuPipe.busy, 0u) << "WAITP queues nothing";
	Step();
	EXPECT_EQ(vu().VF[7].UL[2], Bits((float)std::sin(0.5)));
}

TEST_P(VuStepTest, EndFlushesAddingOneOnTheEmptyPass)
{
	// Both VIFs are made to wait, so the test can tell that the end releases the one belonging to
	// this unit and leaves the other alone.
	vif0Regs.stat = vif1Regs.stat = 4;
	Program(unit()).Pair(UpperNop | E, LowerNothing).Pair(UpperNop, LowerNothing).Pair(AddX(9, 0, 0), LowerNothing);
	Step();
	// The E bit lets one more pair run: the count left at 1 makes the next step the last.
	EXPECT_EQ(vu().endCountdown, 1u);
	EXPECT_TRUE(vpuStat() & runningBit());
	Step(); // the delay slot, then the end: an empty flush adds 1
	// 1 for the first pair, 1 for the empty flush pass, 1 for the delay slot.
	EXPECT_EQ(vu().cycleCount, 3u);
	EXPECT_FALSE(vpuStat() & runningBit());
	EXPECT_EQ(vifRegsOf(unit()).stat, 0u) << "this unit's VIF stops waiting";
	EXPECT_EQ(vifRegsOf(1 - unit()).stat, 4u);
}

TEST_P(VuStepTest, EndLandsEveryPendingResult)
{
	SetVec(vu().VF[2], Bits(1.0f), Bits(2.0f), 0, 0);
	SetVec(vu().VF[3], Bits(4.0f), 0, 0, 0);
	// Three pipes are in flight at the end: ADDx and DIV from cycle 0, ESIN from cycle 1. The last
	// to finish decides how long the flush takes.
	Program(unit()).Pair(AddX(1, 2, 2) | E, Div(2, 3)).Pair(UpperNop, Esin(2));
	Step();
	Step();
	EXPECT_FALSE(vpuStat() & runningBit());
	EXPECT_EQ(vu().VI[REG_Q].UL, Bits(0.25f));
	EXPECT_EQ(vu().VI[REG_P].UL, Bits((float)std::sin(1.0)));
	// The sums are 2, 3, 1 and 1, so no zero or sign flag is set.
	EXPECT_EQ(vu().VI[REG_MAC_FLAG].UL, 0u);
	EXPECT_EQ(vu().fmacPipe[0].busy + vu().fdivPipe.busy + vu().efuPipe.busy, 0u);
	EXPECT_EQ(vu().cycleCount, 1u + 28 + 2 + 1) << "ESIN at 1 retires at 29, one empty pass, the pair's cycle";
}

TEST_P(VuStepTest, LowerSeesTheRegisterBeforeTheUpperWroteIt)
{
	// Both halves must see the registers as they stood before the pair. VF5.x is 6 going in and 12
	// coming out, so the quotient tells which one the DIV read: 2 or 4.
	SetVec(vu().VF[5], Bits(6.0f), 0, 0, 0);
	SetVec(vu().VF[6], Bits(3.0f), 0, 0, 0);
	// ADDx vf5 = vf5 + vf5.x (12) in the upper; DIV vf5.x / vf6.x in the lower.
	Program(unit()).Pair(AddX(5, 5, 5), Div(5, 6));
	Step();
	EXPECT_EQ(vu().VF[5].UL[0], Bits(12.0f));
	EXPECT_EQ(vu().fdivPipe.result, Bits(2.0f)) << "6 / 3, not 12 / 3";
}

TEST_P(VuStepTest, SameRegisterInBothHalvesKeepsTheUpperResult)
{
	SetVec(vu().VF[5], Bits(1.0f), Bits(1.0f), Bits(1.0f), Bits(1.0f));
	// If the lower half's write won, VF5 would hold 99 instead of 1 + 1 = 2.
	vu().VI[REG_P].UL = Bits(99.0f);
	Program(unit()).Pair(AddX(5, 5, 5), Mfp(5));
	Step();
	EXPECT_EQ(vu().VF[5].UL[0], Bits(2.0f));
	EXPECT_EQ(vu().VF[5].UL[3], Bits(2.0f));
	EXPECT_EQ(vu().fmacPipe[0].busy + vu().fmacPipe[1].busy, 2u) << "the skipped lower still gets its entry";
}

TEST_P(VuStepTest, ClipWithALowerClipWriterWarnsAndSkipsTheLower)
{
	KvTest::ConsoleCapture capture;
	const uint32_t fcset = Lower(17, 0x123456);
	// CLIP in the upper half and FCSET in the lower both write the clip flag within one pair.
	Program(unit()).Pair(UpperExt(63, 7, 14, 2, 1), fcset);
	Step();
	unsigned warnings = 0;
	for (const auto& line : capture.lines())
		warnings += line.text.Contains(L"VI write to the same reg in both lower/upper cycle");
	EXPECT_EQ(warnings, 1u);
}

TEST_P(VuStepTest, IBitLoadsIAfterTheUpperAndMakesNoLowerEntry)
{
	SetVec(vu().VF[2], Bits(1.0f), 0, 0, 0);
	vu().VI[REG_I].UL = Bits(10.0f);
	const uint32_t addi = Upper(34, 8, 0, 2, 3);
	// The lower word, read as an instruction, would be an ESIN.
	Program(unit()).Pair(addi | I, Esin(2)).Pair(addi, LowerNothing);
	Step();
	EXPECT_EQ(vu().VF[3].UL[0], Bits(11.0f)) << "the old I";
	EXPECT_EQ(vu().VI[REG_I].UL, Esin(2));
	EXPECT_EQ(vu().efuPipe.busy, 0u);
	EXPECT_EQ(vu().pendingP.UL, 0u);
	// The one entry belongs to the ADDi.
	EXPECT_EQ(vu().fmacPipe[0].busy + vu().fmacPipe[1].busy, 1u);
}

TEST_P(VuStepTest, MBitMarksOnlyVu0)
{
	Program(unit()).Pair(UpperNop | M, LowerNothing);
	Step();
	// Bit 2 is the marker that vu0SyncInterlock looks for; VU1 has no such interlock with the EE.
	EXPECT_EQ(vu().runFlags, unit() ? 0u : 2u);
}

TEST_P(VuStepTest, BreakBitsNeedTheirEnable)
{
	// VU1's enable and status bits are VU0's shifted left by 8: D enable 0x4 becomes 0x400, D
	// status 0x2 becomes 0x200.
	const uint32_t dEnable = unit() ? 0x400 : 0x4, tEnable = unit() ? 0x800 : 0x8;
	const uint32_t dStat = unit() ? 0x200 : 0x2, tStat = unit() ? 0x400 : 0x4;
	// INTC_STAT, read below at 0x1000F000, has VU0's interrupt at bit 6 and VU1's at bit 7.
	const uint32_t intcBit = 1u << (6 + unit());
	Program(unit()).Pair(UpperNop | D | T, LowerNothing).Pair(UpperNop | D, LowerNothing).Pair(UpperNop | E | T, LowerNothing);
	VU0.VI[REG_FBRST].UL = 0; // the break bits do nothing
	Step();
	EXPECT_EQ(vpuStat(), runningBit());
	EXPECT_EQ(eeHwReg32(0x1000F000), 0u);

	VU0.VI[REG_FBRST].UL = dEnable; // D enabled: the program ends after this pair
	Step();
	// The exact comparison also proves that the running bit went, with no delay slot run.
	EXPECT_EQ(vpuStat(), dStat);
	EXPECT_EQ(eeHwReg32(0x1000F000), intcBit);

	// The stop left TPC at the third pair. Clearing the interrupt and setting the running bit
	// again lets the next step go on from there.
	eeHwReg32(0x1000F000) = 0;
	vpuStat() = runningBit();
	VU0.VI[REG_FBRST].UL = tEnable; // E and T in one pair: ends after this pair, T set
	Step();
	EXPECT_EQ(vpuStat(), tStat);
	EXPECT_EQ(eeHwReg32(0x1000F000), intcBit);
}

TEST_P(VuStepTest, BranchInTheDelaySlot)
{
	KvTest::ConsoleCapture capture(true);
	Program p(unit());
	for (int i = 0; i < 16; ++i)
		p.Pair(UpperNop, LowerNothing);
	// As a taken branch at 0 whose delay slot holds another taken branch leaves it.
	Step();
	// A countdown of 1 means the pair about to run is the delay slot. The program is all NOPs, so
	// the branch state is planted by hand after the pair at 0 has run.
	vu().branchCountdown = 1;
	vu().branchTarget = 0x40;
	vu().delaySlotBranchPending = 1;
	vu().delaySlotBranchTarget = 0x60;
	Step(); // the delay slot at 8: then TPC = 0x40, the second branch armed
	EXPECT_EQ(vu().VI[REG_TPC].UL, 0x40u);
	// The pending branch moves into the main slot with a countdown of 2, so the pairs at 0x40 and
	// 0x48 run before TPC becomes 0x60.
	EXPECT_EQ(vu().branchCountdown, 2);
	EXPECT_EQ(vu().branchTarget, 0x60u);
	EXPECT_EQ(vu().delaySlotBranchPending, 0u);
	Step(); // 0x40
	EXPECT_EQ(vu().VI[REG_TPC].UL, 0x48u);
	Step(); // 0x48, then the second target
	EXPECT_EQ(vu().VI[REG_TPC].UL, 0x60u);
	unsigned warnings = 0;
	for (const auto& line : capture.lines())
		warnings += line.text.Contains(L"VU0 - Branch/Jump in Delay Slot");
	EXPECT_EQ(warnings, unit() ? 0u : 1u);
}

TEST_P(VuStepTest, ViBackupCountsDownAndIsClearedAtTheEnd)
{
	Program(unit()).Pair(UpperNop | E, LowerNothing).Pair(UpperNop, LowerNothing);
	vu().viBackupCount = 2;
	Step();
	EXPECT_EQ(vu().viBackupCount, 1u);
	// Counting down would leave 4, so a 0 after the last pair can come only from the end of the
	// program.
	vu().viBackupCount = 5;
	Step();
	EXPECT_EQ(vu().viBackupCount, 0u);
}

TEST_P(VuStepTest, FetchStaysInsideMicroMemory)
{
	const uint32_t size = unit() ? Vu1MemorySize : Vu0MemorySize;
	SetVec(vu().VF[2], Bits(1.0f), 0, 0, 0);
	Program(unit(), size - 8).Pair(AddX(3, 2, 2), LowerNothing);
	vu().VI[REG_TPC].UL = size - 4; // misaligned, near the end
	Step();
	EXPECT_EQ(vu().VF[3].UL[0], Bits(2.0f)) << "the pair at the end ran";
	// The pair was fetched from size - 8, yet TPC moves on from its unaligned value: size - 4 + 8.
	// The next Step masks that to 4 and leaves 12.
	EXPECT_EQ(vu().VI[REG_TPC].UL, size + 4);
	Step(); // wraps
	EXPECT_EQ(vu().VI[REG_TPC].UL, 12u);
}

INSTANTIATE_TEST_SUITE_P(BothUnits, VuStepTest, ::testing::Values(0u, 1u));
