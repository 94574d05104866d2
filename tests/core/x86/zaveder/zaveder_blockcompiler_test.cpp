// Whole runs through the block compiler: the E-bit program end, the budget
// exit and resume, and the T-bit stop, on both units.

#include "x86/zaveder/ZavedErProviders.h"

#include "hw/Hw.h"
#include "vu/VUmicro.h"

#include "support/ConsoleCapture.h"
#include "support/VuEncoder.h"
#include "support/VuTestUnit.h"

#include "x86emitter/CpuDetect.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace VuEnc;

namespace
{
	// Runs small VU programs through the recompiler of each unit and checks the state left behind:
	// the running bit, TPC, flags, cycle count and the compiled block's range. Write fills micro
	// memory, Run sets TPC and the running bit and calls Execute, and the test then reads the
	// registers back. SetUp has to come first, because it creates the provider and seeds the
	// registers. VPU_STAT and FBRST are kept in VU0 for both units.
	constexpr uint32_t EBit = 1u << 30, TBit = 1u << 27;
	constexpr uint32_t UpperNop = VuTest::UpperNop;
	constexpr uint32_t LowerNop = 0x8000033C;

	uint32_t& vpuStat() { return VU0.VI[REG_VPU_STAT].UL; }

	class ZavedErBlockCompilerTest : public ::testing::TestWithParam<unsigned>
	{
	protected:
		unsigned unit = GetParam();
		std::unique_ptr<ZavedErRecompiler> provider;
		VuRegisters& vu = vuUnitRegs(GetParam());

		void SetUp() override
		{
			HostCpuCaps.Identify();
			VuTest::ResetMachine();
			if (unit)
				provider.reset(new ZavedEr1Recompiler());
			else
				provider.reset(new ZavedEr0Recompiler());
			provider->Reserve();
			provider->Reset();
			// Non-zero seeds, so that a register the run wrongly zeroes shows up in the checks.
			vu.VI[REG_STATUS_FLAG].UL = 0x41;
			vu.VI[REG_MAC_FLAG].UL = 0x80;
			vu.VI[REG_CLIP_FLAG].UL = 0x3F;
			vu.VI[REG_Q].UL = 0x3F800000;
			vu.VI[REG_P].UL = 0x40000000;
		}
		void TearDown() override
		{
			provider.reset();
			vpuStat() = 0;
			VU0.VI[REG_FBRST].UL = 0;
		}

		uint32_t runningBit() const { return unit ? 0x100u : 0x1u; }

		void Write(const std::vector<std::pair<uint32_t, uint32_t>>& program)
		{
			const uint32_t size = unit ? Vu1MemorySize : Vu0MemorySize;
			// NOPs everywhere first: a program may then leave out its trailing pairs, and nothing
			// of an earlier one remains.
			for (uint32_t at = 0; at < size; at += 8)
				PutPair(vu.microMemory, at, UpperNop, LowerNop);
			for (size_t i = 0; i < program.size(); ++i)
				PutPair(vu.microMemory, uint32_t(8 * i), program[i].first, program[i].second);
		}

		void Run(uint32_t start, uint32_t cycles)
		{
			vu.VI[REG_TPC].UL = start;
			vpuStat() |= runningBit();
			provider->Execute(cycles);
		}
	};
} // namespace

TEST_P(ZavedErBlockCompilerTest, AnEBitProgramWritesTheStateBackAndStops)
{
	// The E bit is at 0x08 and its delay slot at 0x10 still runs, so TPC ends at 3 * 8 = 0x18.
	Write({{UpperNop, LowerNop}, {UpperNop | EBit, LowerNop}, {UpperNop, LowerNop}});
	vu.cycleCount = 0;
	Run(0, 1000);
	EXPECT_EQ(vpuStat() & runningBit(), 0u);
	EXPECT_EQ(vu.VI[REG_TPC].UL, 0x18u) << "the pair after the E-bit delay slot";
	EXPECT_EQ(vu.VI[REG_STATUS_FLAG].UL, 0x41u);
	EXPECT_EQ(vu.VI[REG_MAC_FLAG].UL, 0x80u);
	EXPECT_EQ(vu.VI[REG_CLIP_FLAG].UL, 0x3Fu);
	EXPECT_EQ(vu.VI[REG_Q].UL, 0x3F800000u);
	if (unit)
	{
		EXPECT_EQ(vu.VI[REG_P].UL, 0x40000000u);
	}
	EXPECT_EQ(vu.cycleCount, 3u) << "three pairs";
	const MicroProgram* program = provider->State().currentProgram;
	ASSERT_NE(program, nullptr);
	ASSERT_EQ(program->rangeList.size(), 1u);
	EXPECT_EQ(program->rangeList[0].startByte, 0);
	// endByte is the address of the last pair, not one past it.
	EXPECT_EQ(program->rangeList[0].endByte, 0x10) << "the range includes the delay-slot pair";

	// Run again: found, not compiled again.
	const uint8_t* codeEnd = provider->State().codeWritePtr;
	// Micro memory is unchanged, so an unmoved write pointer shows that no code was emitted.
	Run(0, 1000);
	EXPECT_EQ(provider->State().codeWritePtr, codeEnd);
	EXPECT_EQ(vu.VI[REG_TPC].UL, 0x18u);
}

TEST_P(ZavedErBlockCompilerTest, ASpentBudgetLeavesAtTheBlockAndTheNextRunResumes)
{
	Write({{UpperNop, LowerNop}, {UpperNop | EBit, LowerNop}});
	// With no cycles to spend, not even the first block runs, and TPC stays at its start.
	Run(0, 0);
	EXPECT_EQ(vpuStat() & runningBit(), runningBit()) << "still running";
	EXPECT_EQ(vu.VI[REG_TPC].UL, 0u);
	// Execute is called directly, because Run would set TPC and the running bit again and hide
	// what the exit left.
	provider->Execute(1000);
	EXPECT_EQ(vpuStat() & runningBit(), 0u);
	EXPECT_EQ(vu.VI[REG_TPC].UL, 0x18u);
}

TEST_P(ZavedErBlockCompilerTest, TheTBitStopsOnlyWhenFbrstEnablesIt)
{
	for (bool enabled : {false, true})
	{
		SCOPED_TRACE(enabled);
		// Each pass needs a fresh machine and provider.
		SetUp();
		// A T-bit stop has no delay slot and leaves TPC at 0x10; otherwise the E bit at 0x18 and
		// its slot at 0x20 end at 0x28.
		Write({{UpperNop, LowerNop}, {UpperNop | TBit, LowerNop}, {UpperNop, LowerNop}, {UpperNop | EBit, LowerNop}});
		VU0.VI[REG_FBRST].UL = enabled ? (unit ? 0x800 : 0x8) : 0;
		eeHwReg32(0x1000F000) = 0;
		Run(0, 1000);
		EXPECT_EQ(vpuStat() & runningBit(), 0u);
		const uint32_t tStat = unit ? 0x400 : 0x4;
		EXPECT_EQ(vpuStat() & tStat, enabled ? tStat : 0u);
		EXPECT_EQ(vu.VI[REG_TPC].UL, enabled ? 0x10u : 0x28u);
		EXPECT_EQ(eeHwReg32(0x1000F000), enabled ? 1u << (unit ? 7 : 6) : 0u);
		EXPECT_EQ(vu.runFlags & 4, 0u) << "the request is taken by Execute";
		TearDown();
	}
}

INSTANTIATE_TEST_SUITE_P(BothUnits, ZavedErBlockCompilerTest, ::testing::Values(0u, 1u));
