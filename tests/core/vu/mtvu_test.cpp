// The VU1 thread on small rings, with the VU1 interpreter as its provider:
// every command, the wrap, the reservation waits, WaitForVu, Reset, the
// cycle charge, and many programs checked against the same run inline.

#include "vu/MTVU.h"

#include "vu/VUmicro.h"
#include "vu/VuInstruction.h"

#include "ee/R5900.h"
#include "hw/Hw.h"
#include "hw/Intc.h"
#include "settings/Config.h"

#include "support/VuEncoder.h"
#include "support/VuTestUnit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace VuTest;

namespace
{
	class MtvuTest : public ::testing::Test
	{
	protected:
		EmuCoreSettings savedConfig = EmuConfig;
		void SetUp() override
		{
			ResetMachine();
			EmuConfig.Cpu.Recompiler.UseZavedER1 = false;
			EmuConfig.Speedhacks.vuThread = false;
		}
		void TearDown() override { EmuConfig = savedConfig; }

		// At `at`: pairs - 1 NOPs with the E bit on the one before the last,
		// then ADDx vf<marker> = vf1 + vf1.x. It runs pairs + 5 cycles (the
		// end flush waits for the ADDx's flags: three passes and an empty one).
		static void Ending(uint32_t at, unsigned pairs, uint32_t marker)
		{
			Program p(1, at);
			for (unsigned i = 0; i + 1 < pairs; ++i)
				p.Pair(UpperNop | (i + 2 == pairs ? VuField::EBit : 0), LowerNothing);
			p.Pair(VuEnc::Upper(0, 15, 1, 1, marker), LowerNothing);
		}

		static void Endless() { WriteProgramWithoutEnd(1); }
	};
} // namespace

TEST_F(MtvuTest, ExecuteRunsTheProgramOnTheThread)
{
	MtvuThread t(256);
	SetVec(VU1.VF[1], Bits(2.0f), 0, 0, 0);
	Ending(0x100, 4, 5);
	t.ExecuteVu(0x100, 0x1234, 0x56);
	t.WaitForVu();
	EXPECT_EQ(VU1.VF[5].UL[0], Bits(4.0f));
	EXPECT_EQ(VU1.VI[REG_TPC].UL, 0x120u);
	EXPECT_EQ(VU1.cycleCount, 9u);
	EXPECT_EQ(t.RecentCycles(0), 9u);
	EXPECT_EQ(t.vifRegsCopy.top, 0x1234u);
	EXPECT_EQ(t.vifRegsCopy.itop, 0x56u);
	t.programDoneSemaphore.WaitWithoutYield(); // posted once for the program
	EXPECT_EQ(t.programDoneSemaphore.Count(), 0);
	EXPECT_EQ(VU0.VI[REG_VPU_STAT].UL, 0u) << "the EE side never sees VU1 running";

	// -1: on at TPC.
	VU1.VF[5].UL[0] = 0;
	Ending(0x120, 3, 6);
	t.ExecuteVu(0xFFFFFFFF, 0, 0);
	t.WaitForVu();
	EXPECT_EQ(VU1.VF[6].UL[0], Bits(4.0f));
	EXPECT_EQ(t.ReadPos(), 8u);
}

TEST_F(MtvuTest, MemoryAndVifWritesWaitForTheNextKick)
{
	MtvuThread t(256);
	const uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
	t.WriteMicroMem(0x40, bytes, 6);
	EXPECT_EQ(t.WritePos(), 5u) << "3 words and 2 of data";
	const uint32_t row[4] = {11, 12, 13, 14}, col[4] = {21, 22, 23, 24};
	t.WriteRow(row);
	t.WriteCol(col);
	EXPECT_EQ(t.WritePos(), 15u);
	EXPECT_EQ(t.ReadPos(), 0u) << "writes do not wake the thread";
	EXPECT_EQ(VU1.microMemory[0x40], 0u);

	const uint32_t data[2] = {0xAABBCCDD, 0x11223344};
	t.WriteDataMem(Vu1MemorySize - 4, data, 8); // wraps at 16 KB
	Ending(0, 2, 7);
	t.ExecuteVu(0, 0, 0);
	t.WaitForVu();
	EXPECT_EQ(0, std::memcmp(VU1.microMemory + 0x40, bytes, 6));
	EXPECT_EQ(VU1.microMemory[0x46], 0u) << "exactly the bytes written";
	EXPECT_EQ(0, std::memcmp(t.vifCopy, row, 16));
	EXPECT_EQ(0, std::memcmp(t.vifCopy + 16, col, 16));
	EXPECT_EQ(0, std::memcmp(VU1.dataMemory + Vu1MemorySize - 4, &data[0], 4));
	EXPECT_EQ(0, std::memcmp(VU1.dataMemory, &data[1], 4));
}

// A micro-memory write that runs past 16 KB goes on at the start; VU1's
// data memory, right after the micro memory, is never touched.
TEST_F(MtvuTest, MicroMemoryWritesWrapAndStayInsideTheMicroMemory)
{
	ASSERT_EQ(VU1.microMemory + Vu1MemorySize, VU1.dataMemory) << "the data memory is the guard";
	constexpr uint32_t GuardBytes = 64;
	const struct
	{
		uint32_t offset, size, wrapped;
	} cases[] = {
		{Vu1MemorySize - 8, 16, 8},
		{Vu1MemorySize - 3, 7, 4},   // bytes, not words
		{Vu1MemorySize - 16, 16, 0}, // ends at the end: nothing wrapped
	};
	MtvuThread t(256);
	SetVec(VU1.VF[1], Bits(1.0f), 0, 0, 0);
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.offset);
		std::memset(VU1.microMemory, 0, 64);
		std::memset(VU1.microMemory + Vu1MemorySize - 64, 0, 64);
		std::memset(VU1.dataMemory, 0xEE, GuardBytes);
		uint8_t bytes[16];
		for (uint32_t i = 0; i < sizeof(bytes); ++i)
			bytes[i] = uint8_t(0xA0 + i);
		t.WriteMicroMem(c.offset, bytes, c.size);
		Ending(0x200, 2, 3); // the writes are done before the program runs
		t.ExecuteVu(0x200, 0, 0);
		t.WaitForVu();
		const uint32_t atEnd = c.size - c.wrapped;
		EXPECT_EQ(0, std::memcmp(VU1.microMemory + c.offset, bytes, atEnd));
		EXPECT_EQ(0, std::memcmp(VU1.microMemory, bytes + atEnd, c.wrapped));
		EXPECT_EQ(0u, VU1.microMemory[c.wrapped]) << "exactly the bytes written";
		EXPECT_EQ(GuardBytes, std::count(VU1.dataMemory, VU1.dataMemory + GuardBytes, 0xEE))
			<< "bytes past the micro memory written";
	}
}

TEST_F(MtvuTest, ACommandThatDoesNotFitWrapsToTheStart)
{
	MtvuThread t(64);
	std::vector<uint8_t> fill(59 * 4, 0x33);
	t.WriteDataMem(0x200, fill.data(), (uint32_t)fill.size()); // 62 words
	t.WaitForVu();
	ASSERT_EQ(t.WritePos(), 62u);
	SetVec(VU1.VF[1], Bits(1.0f), 0, 0, 0);
	Ending(0, 2, 3);
	t.ExecuteVu(0, 0, 0);
	EXPECT_EQ(t.WritePos(), 4u) << "the Wrap at 62, the command at 0-3";
	t.WaitForVu();
	EXPECT_EQ(t.ReadPos(), 4u);
	EXPECT_EQ(VU1.VF[3].UL[0], Bits(2.0f));
}

// Many queued writes and no kicks: the ring laps several times and the
// reservations wait for the reader, so nothing queued is lost.
TEST_F(MtvuTest, LappingTheReaderLosesNoCommand)
{
	MtvuThread t(64);
	for (uint32_t i = 0; i < 200; ++i)
	{
		const uint32_t value[2] = {0xC0DE0000 + i, ~i};
		t.WriteDataMem(i * 8, value, 8); // 5 words each
	}
	t.WaitForVu();
	for (uint32_t i = 0; i < 200; ++i)
	{
		uint32_t got[2];
		std::memcpy(got, VU1.dataMemory + i * 8, 8);
		ASSERT_EQ(got[0], 0xC0DE0000 + i) << i;
		ASSERT_EQ(got[1], ~i) << i;
	}
}

// A program without an end: after its start budget the thread carries it
// on only as it is handed cycles, and is idle in between.
TEST_F(MtvuTest, WaitForVuWhileBusyAndResetWhileRunning)
{
	MtvuThread t(256);
	Endless();
	t.ExecuteVu(0, 0, 0);
	t.WaitForVu();
	EXPECT_FALSE(t.IsBusy());
	EXPECT_EQ(t.ReadPos(), t.WritePos());
	EXPECT_EQ(VU1.cycleCount, 3000000u) << "the start's budget";
	EXPECT_TRUE(t.CarriesProgram());
	t.RunOn(4096);
	t.WaitForVu();
	EXPECT_EQ(VU1.cycleCount, 3000000u + 4096) << "the cycles handed, and no more";

	// A new start waits one budget for the carried program, then starts.
	t.ExecuteVu(0, 7, 8);
	t.Reset(); // waits for the program, then empties everything
	EXPECT_EQ(t.ReadPos(), 0u);
	EXPECT_EQ(t.WritePos(), 0u);
	EXPECT_EQ(t.vifRegsCopy.top, 0u);
	EXPECT_EQ(t.RecentCycles(0) + t.RecentCycles(1), 0u);
	EXPECT_EQ(VU1.cycleCount, 3000000u);
	EXPECT_FALSE(t.CarriesProgram()) << "the reset ends it";
	t.RunOn(4096);
	t.WaitForVu();
	EXPECT_EQ(VU1.cycleCount, 3000000u) << "nothing carried on";

	// The thread goes on working after the reset.
	SetVec(VU1.VF[1], Bits(3.0f), 0, 0, 0);
	Ending(0, 2, 4);
	t.ExecuteVu(0, 0, 0);
	t.WaitForVu();
	EXPECT_EQ(VU1.VF[4].UL[0], Bits(6.0f));
}

// A program longer than its start budget (eight loops of about 524,000
// cycles) runs to its E bit as the thread is handed cycles, budget by budget;
// then nothing more runs, and EndCarriedProgram ends one at once.
TEST_F(MtvuTest, ALongProgramRunsOnAsItIsHandedCycles)
{
	MtvuThread t(256);
	WriteLongVu1Loop(8);
	t.ExecuteVu(0, 0, 0);
	t.WaitForVu();
	EXPECT_TRUE(t.CarriesProgram());
	EXPECT_EQ(t.RecentCycles(0), 3000000u) << "the start's length, for the EE's charge";
	int steps = 0;
	while (t.CarriesProgram() && steps < 10)
	{
		t.RunOn(0x7FFFFFFF); // the thread still runs one budget at a time
		t.WaitForVu();
		++steps;
	}
	EXPECT_FALSE(t.CarriesProgram());
	EXPECT_EQ(steps, 1);
	uint32_t loops = 0;
	std::memcpy(&loops, VU1.dataMemory, 4);
	EXPECT_EQ(loops, 8u);
	const uint32_t cycles = VU1.cycleCount;
	EXPECT_GT(cycles, 4000000u);
	t.RunOn(4096);
	t.WaitForVu();
	EXPECT_EQ(VU1.cycleCount, cycles) << "an ended program takes no more cycles";

	Endless();
	t.ExecuteVu(0, 0, 0);
	t.EndCarriedProgram();
	EXPECT_FALSE(t.CarriesProgram());
	t.RunOn(4096);
	t.WaitForVu();
	EXPECT_EQ(VU1.cycleCount, 3000000u);
}

TEST_F(MtvuTest, TheEePaysTheAverageOfRecentProgramsCapped)
{
	MtvuThread t(256);
	EmuConfig.Speedhacks.VUCycleSteal = 2;
	for (unsigned pairs : {995u, 1995u, 1495u, 1895u}) // 1000, 2000, 1500, 1900 cycles
	{
		Ending(0, pairs, 2);
		t.ExecuteVu(0, 0, 0);
		t.WaitForVu();
	}
	for (unsigned i = 0; i < 4; ++i)
		EXPECT_EQ(t.RecentCycles(i), i == 0 ? 1000u : i == 1 ? 2000u
				: i == 2                                     ? 1500u
															 : 1900u)
			<< i;
	// The thread may finish the new program before the charge is read: it
	// replaces the oldest length with the same length, so the charge holds.
	cpuRegs.cycle = 0;
	Ending(0, 995, 2);
	t.ExecuteVu(0, 0, 0);
	EXPECT_EQ(cpuRegs.cycle, 2u * 1600);
	t.WaitForVu();

	Endless();
	t.ExecuteVu(0, 0, 0); // 3000000 cycles
	t.WaitForVu();
	cpuRegs.cycle = 0;
	t.ExecuteVu(0, 0, 0);
	EXPECT_EQ(cpuRegs.cycle, 2u * 3000) << "capped at 3000";
	t.WaitForVu();
}

TEST_F(MtvuTest, ManyProgramsMatchTheInlineRun)
{
	// Each program adds vf2 to vf1 and scales vf3; data writes in between.
	Program(1, 0)
		.Pair(VuEnc::Upper(40, 15, 2, 1, 1), LowerNothing)
		.Pair(VuEnc::Upper(42, 15, 4, 3, 3) | VuField::EBit, LowerNothing)
		.Pair(UpperNop, LowerNothing);
	auto seed = [] {
		SetVec(VU1.VF[1], Bits(0.5f), Bits(-1.0f), Bits(3.0f), 0);
		SetVec(VU1.VF[2], Bits(0.25f), Bits(0.125f), Bits(-0.75f), Bits(1.0f));
		SetVec(VU1.VF[3], Bits(1.0f), Bits(1.0f), Bits(1.0f), Bits(1.0f));
		SetVec(VU1.VF[4], Bits(1.01f), Bits(0.99f), Bits(1.001f), Bits(-1.0f));
	};
	constexpr unsigned Programs = 300;

	seed();
	for (unsigned i = 0; i < Programs; ++i)
	{
		VU0.VI[REG_VPU_STAT].UL |= 0x100;
		VU1.VI[REG_TPC].UL = 0;
		vu1Provider->Execute(3000000);
		std::memcpy(VU1.dataMemory + 0x1000 + (i % 64) * 4, &i, 4);
	}
	const VuRegisters inline1 = VU1;
	std::vector<uint8_t> inlineData(VU1.dataMemory, VU1.dataMemory + Vu1MemorySize);

	ResetMachine();
	Program(1, 0)
		.Pair(VuEnc::Upper(40, 15, 2, 1, 1), LowerNothing)
		.Pair(VuEnc::Upper(42, 15, 4, 3, 3) | VuField::EBit, LowerNothing)
		.Pair(UpperNop, LowerNothing);
	seed();
	{
		MtvuThread t(128);
		for (unsigned i = 0; i < Programs; ++i)
		{
			t.ExecuteVu(0, 0, 0);
			t.WriteDataMem(0x1000 + (i % 64) * 4, &i, 4);
		}
		t.WaitForVu();
	}
	for (int r = 1; r < 5; ++r)
		for (int f = 0; f < 4; ++f)
			EXPECT_EQ(VU1.VF[r].UL[f], inline1.VF[r].UL[f]) << r << " " << f;
	EXPECT_EQ(VU1.VI[REG_MAC_FLAG].UL, inline1.VI[REG_MAC_FLAG].UL);
	EXPECT_EQ(VU1.VI[REG_STATUS_FLAG].UL, inline1.VI[REG_STATUS_FLAG].UL);
	EXPECT_EQ(0, std::memcmp(VU1.dataMemory, inlineData.data(), Vu1MemorySize));
}

// A T break the guest enabled in FBRST, on the VU1 thread: the thread writes
// no EE hardware state; the line waits for the EE's event test, which raises
// it in INTC_STAT.
TEST_F(MtvuTest, BreakInterruptIsHandedToTheEeThread)
{
	MtvuThread t(256);
	eeHwReg32(INTC_STAT) = 0;
	eeHwReg32(INTC_MASK) = 0;
	VU0.VI[REG_FBRST].UL = 0x800; // T enabled for VU1
	Program p(1, 0x100);
	p.Pair(UpperNop | VuField::TBit, LowerNothing);
	p.Pair(UpperNop, LowerNothing);
	t.ExecuteVu(0x100, 0, 0);
	t.WaitForVu();
	EXPECT_EQ(eeHwReg32(INTC_STAT), 0u) << "not written from the VU1 thread";

	intcTakePostedInterrupts();
	EXPECT_EQ(eeHwReg32(INTC_STAT), 1u << INTC_VU1);
	eeHwReg32(INTC_STAT) = 0;
	intcTakePostedInterrupts();
	EXPECT_EQ(eeHwReg32(INTC_STAT), 0u) << "taken once";
	VU0.VI[REG_FBRST].UL = 0;
}
