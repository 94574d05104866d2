// Starting, waiting for, interlocking with and resetting micro programs.

#include "vu/VUmicro.h"
#include "vu/MTVU.h"

#include "vu/VuInstruction.h"

#include "ee/R5900.h"
#include "scheduler/EeEventScheduler.h"
#include "settings/Config.h"

#include "support/VuEncoder.h"
#include "support/VuTestUnit.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace VuTest;

namespace
{
	uint32_t& vpuStat() { return VU0.VI[REG_VPU_STAT].UL; }
	uint32_t& fbrst() { return VU0.VI[REG_FBRST].UL; }

	class VuMicroControlTest : public ::testing::Test
	{
	protected:
		EmuCoreSettings savedConfig = EmuConfig;
		void SetUp() override
		{
			ResetMachine();
			cpuRegs.cycle = 5000;
			eeNextEventCycle = cpuRegs.cycle + 0x100000;
			EmuConfig.Cpu.Recompiler.UseZavedER1 = false;
		}
		void TearDown() override { EmuConfig = savedConfig; }

		// `pairs` NOP pairs from `start` with the E bit on the one before the last; a
		// marker ADDx vf<marker> = vf1 + vf1.x in the last.
		void Ending(unsigned unit, uint32_t start, unsigned pairs, uint32_t marker, uint32_t extraBits = 0, unsigned extraAt = ~0u)
		{
			Program p(unit, start);
			for (unsigned i = 0; i + 1 < pairs; ++i)
				p.Pair(UpperNop | (i + 2 == pairs ? VuField::EBit : 0) | (i == extraAt ? extraBits : 0), LowerNothing);
			p.Pair(VuEnc::Upper(0, 15, 1, 1, marker), LowerNothing);
		}
	};
} // namespace

TEST_F(VuMicroControlTest, Vu0StartRunsTheFirstBlockAndWaitsForAnOldProgram)
{
	SetVec(VU0.VF[1], Bits(1.0f), 0, 0, 0);
	Ending(0, 0x100, 20, 5);
	Ending(0, 0x400, 4, 6);
	vu0ExecMicro(0x100);
	EXPECT_EQ(vpuStat() & 1, 0u) << "ended within its head start";
	EXPECT_EQ(VU0.VF[5].UL[0], Bits(2.0f));
	EXPECT_EQ(cpuRegs.cycle, 5000u) << "the EE is not charged";

	// A running program is finished before the next one starts.
	VU0.VF[5].UL[0] = 0;
	VU0.VI[REG_TPC].UL = 0x100;
	vpuStat() = 1;
	vu0ExecMicro(0x400);
	EXPECT_EQ(VU0.VF[5].UL[0], Bits(2.0f));
	EXPECT_EQ(VU0.VF[6].UL[0], Bits(2.0f));
}

TEST_F(VuMicroControlTest, ContinueAfterABreakClearsTheBreakBits)
{
	SetVec(VU0.VF[1], Bits(1.0f), 0, 0, 0);
	Ending(0, 0, 6, 7, VuField::DBit, 1); // D bit on the second pair
	fbrst() = 0x4;
	vu0ExecMicro(0);
	EXPECT_EQ(vpuStat(), 0x2u) << "stopped at the D bit";
	EXPECT_EQ(VU0.VI[REG_TPC].UL, 16u);
	vu0ExecMicro(VuKeepTpc);
	EXPECT_EQ(vpuStat(), 0u);
	EXPECT_EQ(VU0.VF[7].UL[0], Bits(2.0f));
}

TEST_F(VuMicroControlTest, SyncInterlockStopsAfterTheSliceWithTheMBitAndChargesTheEe)
{
	vu0SyncInterlock(); // idle: nothing
	EXPECT_EQ(cpuRegs.cycle, 5000u);

	Program p(0);
	while (p.Next() < Vu0MemorySize)
		p.Pair(UpperNop | (p.Next() == 8 * 100 ? VuField::MBit : 0), LowerNothing);
	vpuStat() = 1;
	VU0.runFlags = 2; // a stale marker is cleared first
	vu0SyncInterlock();
	EXPECT_EQ(VU0.cycleCount, 6144u) << "one slice, the M bit inside it";
	EXPECT_EQ(cpuRegs.cycle, 5000u + 2 * 6144);
	EXPECT_TRUE(vpuStat() & 1);

	// The interlock that waits for the end.
	Ending(0, 0, 50, 2);
	VU0.VI[REG_TPC].UL = 0;
	VU0.cycleCount = 0;
	cpuRegs.cycle = 5000;
	vu0FinishInterlock();
	EXPECT_EQ(vpuStat() & 1, 0u);
	EXPECT_EQ(cpuRegs.cycle, 5000u + 2 * VU0.cycleCount);
}

TEST_F(VuMicroControlTest, WaitIdleRunsToTheEnd)
{
	Ending(0, 0, 30000 % 512, 3);
	vpuStat() = 1;
	VU0.cycleCount = 0;
	vu0WaitIdle();
	EXPECT_EQ(vpuStat() & 1, 0u);
	EXPECT_GT(VU0.cycleCount, 0u);
	EXPECT_EQ(cpuRegs.cycle, 5000u + 2 * VU0.cycleCount) << "the EE pays for the wait as in an interlock";
}

TEST_F(VuMicroControlTest, Vu1StartRunsToTheEnd)
{
	SetVec(VU1.VF[1], Bits(3.0f), 0, 0, 0);
	Ending(1, 0x2000, 1000, 4);
	vpuStat() = 0x0600; // old break bits go
	vu1ExecMicro(0x2000);
	EXPECT_EQ(vpuStat(), 0u);
	EXPECT_EQ(VU1.VF[4].UL[0], Bits(6.0f));
}

TEST_F(VuMicroControlTest, Vu1ThreadModeLeavesVu1LookingIdle)
{
	EmuConfig.Cpu.Recompiler.UseZavedER1 = true;
	EmuConfig.Speedhacks.vuThread = true;
	SetVec(VU1.VF[1], Bits(3.0f), 0, 0, 0);
	Ending(1, 0, 10, 4);
	vu1ExecMicro(0);
	EXPECT_EQ(vpuStat() & 0xff00, 0u);
	vu1WaitIdle();
	mtvuThread.WaitForVu(); // the program ran on the VU1 thread
	EXPECT_EQ(VU1.VF[4].UL[0], Bits(6.0f));
}

// A program that outlives its start on the VU1 thread: the first VPU-STAT
// read waits for the start and shows VU1 running; the event test's steps
// carry it on at half the EE's pace; a wait runs it one budget; its end
// clears the bit and VIF1's wait. A VU1 reset ends another at once.
TEST_F(VuMicroControlTest, Vu1ThreadCarriesALongProgramInStepWithTheEe)
{
	EmuConfig.Cpu.Recompiler.UseZavedER1 = true;
	EmuConfig.Speedhacks.vuThread = true;
	mtvuThread.Reset();
	WriteLongVu1Loop(12); // about 6.3 million cycles
	vu1ExecMicro(0);
	EXPECT_EQ(vpuStat() & 0x100, 0u) << "handed over";
	vu1SyncThreadRunning();
	EXPECT_EQ(vpuStat() & 0x100, 0x100u) << "outlived its start";
	EXPECT_EQ(VU1.cycleCount, 3000000u);

	cpuRegs.cycle += 0x1000;
	vu1RunInStep();
	mtvuThread.WaitForVu();
	EXPECT_EQ(VU1.cycleCount, 3000000u + 0x800) << "half the EE cycles passed";
	EXPECT_LE((int32_t)(eeNextEventCycle - cpuRegs.cycle), 0x800) << "the event test comes back soon";

	vif1Regs.stat = 4; // VIF1 waits for it
	vu1WaitIdle();
	EXPECT_EQ(VU1.cycleCount, 6000000u + 0x800) << "a wait's budget";
	EXPECT_EQ(vpuStat() & 0x100, 0x100u);
	EXPECT_EQ(vif1Regs.stat, 4u);
	vu1WaitIdle();
	EXPECT_EQ(vpuStat() & 0x100, 0u) << "ended";
	EXPECT_EQ(vif1Regs.stat, 0u) << "VIF1's wait released";
	uint32_t loops = 0;
	std::memcpy(&loops, VU1.dataMemory, 4);
	EXPECT_EQ(loops, 12u);

	WriteProgramWithoutEnd(1);
	vu1ExecMicro(0);
	vu1SyncThreadRunning();
	EXPECT_EQ(vpuStat() & 0x100, 0x100u);
	vu1ResetRegs();
	EXPECT_EQ(vpuStat() & 0x100, 0u);
	EXPECT_FALSE(mtvuThread.CarriesProgram());
	cpuRegs.cycle += 0x1000;
	vu1RunInStep();
	mtvuThread.WaitForVu();
	EXPECT_EQ(VU1.cycleCount, 3000000u) << "nothing runs on after the reset";
}

TEST_F(VuMicroControlTest, ResetsClearOnlyTheirUnitsBytes)
{
	vpuStat() = 0x0707;
	fbrst() = 0x0f0f;
	vif0Regs.stat = vif1Regs.stat = 0x1f000004;
	vu0ResetRegs();
	EXPECT_EQ(vpuStat(), 0x0700u);
	EXPECT_EQ(fbrst(), 0x0f00u);
	EXPECT_EQ(vif0Regs.stat, 0x1f000000u);
	EXPECT_EQ(vif1Regs.stat, 0x1f000004u);
	vu1ResetRegs();
	EXPECT_EQ(vpuStat(), 0u);
	EXPECT_EQ(fbrst(), 0u);
	EXPECT_EQ(vif1Regs.stat, 0x1f000000u);
}

// A program without an end cannot hold the EE thread: each wait gives up.
TEST_F(VuMicroControlTest, WaitsGiveUpOnAProgramThatNeverEnds)
{
	Program p(0);
	while (p.Next() < Vu0MemorySize)
		p.Pair(UpperNop, LowerNothing);
	vpuStat() = 1;
	vu0WaitIdle();
	EXPECT_TRUE(vpuStat() & 1) << "still running";
	EXPECT_EQ(VU0.cycleCount, 3000000u);
	cpuRegs.cycle = 0;
	vu0SyncInterlock();
	EXPECT_EQ(cpuRegs.cycle, 2u * 3000000) << "the EE pays for what ran";
	VU0.cycleCount = 0;
	vu0FinishInterlock();
	EXPECT_EQ(VU0.cycleCount, 3000000u);
}
