// SuperVU entry and exit: a function found by pc runs between the entry and
// exit routines, which settle its cycles and pending results; a pc with
// nothing to run leaves through the exit with TPC kept.

#include "x86/supervu/SuperVuExecute.h"

#include "x86/supervu/SuperVuLookup.h"
#include "x86/ZavedErLaneHelpers.h"

#include "ee/R5900.h"
#include "settings/Config.h"
#include "vu/VUmicro.h"

#include "support/SuperVuTestProgram.h"

#include "x86/DispatcherPage.h"
#include "x86emitter/IntegerForms.h"
#include "x86emitter/Jumps.h"
#include "x86emitter/xWriter.h"

#include <gtest/gtest.h>

using namespace SvuTest;

namespace
{
	class SuperVuExecuteTest : public ::testing::Test
	{
	protected:
		DispatcherPage code;

		void SetUp() override
		{
			FreshMachine();
			svuResetLists(1);
			ASSERT_TRUE(svuEnsureDispatchers());
		}

		void TearDown() override
		{
			svuShutdown(1);
			EmuConfig.Speedhacks.VUCycleSteal = 0;
		}

		// A function at pc 0 of VU1 whose code runs `cycles` cycles, leaves a Q
		// pending and exits.
		void LiveFunction(uint32_t cycles)
		{
			LiveFunctionOf([=] {
				xAluIndImm(0, xMem32::FromPointer(&svuCyclesRun), (int32_t)cycles);
				xMovIndImm(xMem32::FromPointer(&svuPendingQ), 5);
				emitJumpTo(svuExitCode);
			});
		}

		template <typename Emit>
		void LiveFunctionOf(Emit emit)
		{
			ASSERT_TRUE(code.Unseal());
			uint8_t* const saved = xWritePtr;
			xWritePtr = code.GetPtr();
			emit();
			xWritePtr = saved;
			ASSERT_TRUE(code.Seal());
			auto* f = new SuperVuFunction;
			f->entryPc = 0;
			f->codeEntry = code.GetPtr();
			f->AddSpan(VU1.microMemory, 0, 16);
			svuAddLiveFunction(f, 1);
		}
	};
} // namespace

TEST_F(SuperVuExecuteTest, ARunSettlesCappedCyclesAndThePendingQ)
{
	LiveFunction(5000);
	EmuConfig.Speedhacks.VUCycleSteal = 1;
	VU1.cycleCount = 0;
	cpuRegs.cycle = 0;
	VU1.pendingQ.UL = 0x40400000;
	VU1.VI[REG_Q].UL = 0;
	svuExecute(0, 1);
	EXPECT_EQ(VU1.cycleCount, 5000u);
	EXPECT_EQ(cpuRegs.cycle, 3000u);
	EXPECT_EQ(VU1.VI[REG_Q].UL, 0x40400000u) << "the pending Q landed in VI[22]";

	svuExecute(0, 1);
	EXPECT_EQ(VU1.cycleCount, 10000u) << "each entry counts from 0";
}

TEST_F(SuperVuExecuteTest, NothingToRunLeavesThroughTheExitWithTpcKept)
{
	VU1.VI[REG_TPC].UL = 0;
	VU1.cycleCount = 11;
	svuExecute(0x88, 1);
	EXPECT_EQ(VU1.VI[REG_TPC].UL, 0x88u);
	EXPECT_EQ(VU1.cycleCount, 11u);
}

TEST_F(SuperVuExecuteTest, AnEndlessLoopLeavesOnceTheBudgetIsSpent)
{
	for (uint32_t pop : {0u, 8u})
	{
		SCOPED_TRACE(pop);
		svuResetLists(1);
		// loop: (PUSH EAX x pop/4) ADD [svuCyclesRun], 100; check; (POP EAX x pop/4) JMP loop
		LiveFunctionOf([=] {
			uint8_t* const loop = xWritePtr;
			for (uint32_t i = 0; i < pop / 4; ++i)
				xWrite8(0x50);
			xAluIndImm(0, xMem32::FromPointer(&svuCyclesRun), 100);
			svuVu0CycleCheck(pop);
			for (uint32_t i = 0; i < pop / 4; ++i)
				xWrite8(0x58);
			emitJumpTo(loop);
		});
		svuVu0CycleBudget = 1000;
		VU1.cycleCount = 0;
		svuExecute(0, 1);
		EXPECT_EQ(VU1.cycleCount, 1000u) << "VU1 is bounded like VU0";
	}
}
