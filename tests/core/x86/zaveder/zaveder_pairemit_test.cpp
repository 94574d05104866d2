// Emitted code of single pairs, run in a small frame: status instances in
// EBX, EBP, ESI, EDI loaded before and stored after, the allocator written
// back at the end.

#include "x86/zaveder/MicroRegAllocator.h"
#include "x86/zaveder/ZavedErBlockCompiler.h"
#include "x86/zaveder/ZavedErProviders.h"

#include "settings/Config.h"
#include "vu/VUmicro.h"

#include "common/emitter/EmitterFixture.h"
#include "support/VuEncoder.h"
#include "support/ZavedErPrograms.h"
#include "support/VuTestUnit.h"

#include "x86emitter/CpuDetect.h"

#include <gtest/gtest.h>

#include <vector>

using namespace VuEnc;

namespace
{
	constexpr uint32_t EBit = 1u << 30, IBit = 1u << 31, MBit = 1u << 29;
	constexpr uint32_t UpperNop = VuTest::UpperNop;
	constexpr uint32_t LowerNop = 0x8000033C;

	// Static storage gives these a fixed address, which the emitted loads and stores can hold as
	// an absolute operand.
	uint32_t statusInstances[4];

	// Compiles one pair of a small program into a private buffer and runs it at once. The
	// recompiler supplies the analysis state and the emitter, but its own dispatcher isn't used,
	// so RunPair has to provide the register setup that the emitted pair relies on.
	class ZavedErPairEmitTest : public ::testing::Test
	{
	protected:
		ZavedEr1Recompiler provider;
		ZavedErState& s = provider.State();
		KvTest::CodeBuffer buffer;
		bool savedOverflow = false;

		void SetUp() override
		{
			HostCpuCaps.Identify();
			VuTest::ResetMachine();
			// The tests change this global setting, so it is kept here and put back in TearDown.
			savedOverflow = EmuConfig.Cpu.Recompiler.vuOverflow;
			provider.Reserve();
			provider.Reset();
		}
		void TearDown() override
		{
			EmuConfig.Cpu.Recompiler.vuOverflow = savedOverflow;
			provider.Shutdown();
		}

		// Writes the program, analyses the block from pair 0, then emits and
		// runs pair `index` alone.
		void RunPair(const std::vector<std::pair<uint32_t, uint32_t>>& program, uint32_t index)
		{
			KvTest::WriteVuPairs(1, program);
			// Each call starts again at the front of the buffer and overwrites the code of the
			// previous call.
			buffer.Rewind();
			KvTest::AnalyzeZavedErBlock(s, 0, MicroPipelineState{});

			uint8_t* entry = xWritePtr;
			// 0x50 + r is PUSH r32 for EBX, EBP, ESI and EDI. The C++ caller expects these to
			// survive the call, yet the pair uses them for the status instances. The pops at the
			// end (0x58 + r) run in reverse order to match.
			for (int r : {3, 5, 6, 7})
				xWrite8(uint8_t(0x50 + r));
			for (uint32_t i = 0; i < 4; ++i)
				xMovRegInd(dOV_StatusRegister(i), xMem32::FromPointer(&statusInstances[i]));
			// Two words per pair: pair 3 starts at word 6.
			s.compileState.wordIndex = 2 * index;
			// The mark is emitted apart from the pair and ahead of it, so a caller of dOV_EmitPair
			// has to add it.
			if (dOV_BlockPair(s, index).mBit)
				dOV_EmitMBitMark(s);
			dOV_EmitPair(s);
			// Results may still sit in XMM registers at this point. They must be stored before the
			// RET, or the VU registers in memory would miss them.
			s.regAlloc->WriteBackAll();
			for (uint32_t i = 0; i < 4; ++i)
				xMovIndReg(xMem32::FromPointer(&statusInstances[i]), dOV_StatusRegister(i));
			for (int r : {7, 6, 5, 3})
				xWrite8(uint8_t(0x58 + r));
			xWrite8(0xC3);
			reinterpret_cast<void (*)()>(entry)();
		}
	};
} // namespace

TEST_F(ZavedErPairEmitTest, TheIBitStoresTheImmediateClampedUnderVuOverflow)
{
	struct Case
	{
		uint32_t immediate;
		bool overflow;
		uint32_t stored;
	};
	// With the setting on, infinities and NaNs become the largest finite value of the same sign:
	// 0xFFC00000 is stored as 0xFF7FFFFF. Finite values pass unchanged, and with the setting off
	// infinity does too.
	const Case cases[] = {
		{0x7F800000, false, 0x7F800000},
		{0x7F800000, true, 0x7F7FFFFF},
		{0xFFC00000, true, 0xFF7FFFFF},
		{0x7FFFFFFF, true, 0x7F7FFFFF},
		{0x3F800000, true, 0x3F800000},
		{0x7F7FFFFF, true, 0x7F7FFFFF},
	};
	for (const Case& c : cases)
	{
		EmuConfig.Cpu.Recompiler.vuOverflow = c.overflow;
		VU1.VI[REG_I].UL = 0;
		RunPair({{UpperNop | IBit, c.immediate}, {UpperNop | EBit, LowerNop}}, 0);
		EXPECT_EQ(VU1.VI[REG_I].UL, c.stored) << std::hex << c.immediate << " overflow " << c.overflow;
	}
}

TEST_F(ZavedErPairEmitTest, TheMBitMarksTheFlagsWordEachTimeThePairRuns)
{
	VU1.runFlags = 0;
	RunPair({{UpperNop | MBit, LowerNop}, {UpperNop | EBit, LowerNop}}, 0);
	EXPECT_EQ(VU1.runFlags, 2u);
	// Starting from 4 shows that the mark is ORed in: the result is 6, so the other bit survives.
	VU1.runFlags = 4;
	RunPair({{UpperNop | MBit, LowerNop}, {UpperNop | EBit, LowerNop}}, 0);
	EXPECT_EQ(VU1.runFlags, 6u);
	VU1.runFlags = 0;
	RunPair({{UpperNop, LowerNop}, {UpperNop | EBit, LowerNop}}, 0);
	EXPECT_EQ(VU1.runFlags, 0u);
}

TEST_F(ZavedErPairEmitTest, TheDivisionFlagsMergeIntoACopyOfThePreviousInstance)
{
	// DIV at pair 0; its flags reach the status at pair 3, whose upper op
	// computes no status: instance 0 becomes a copy of instance 3 first.
	const uint32_t div = LowerExt(60, 0x0E, 0, 2, 1);
	std::vector<std::pair<uint32_t, uint32_t>> program = {{UpperNop, div}};
	// With the DIV in front and the E-bit pair behind, these fillers make ten pairs, enough for
	// the division's flags to arrive inside the block.
	for (int i = 0; i < 8; ++i)
		program.push_back({UpperNop, LowerNop});
	program.push_back({UpperNop | EBit, LowerNop});
	statusInstances[0] = 0x12345678;
	statusInstances[1] = 0x11111111;
	statusInstances[2] = 0x22222222;
	// The numbers tell the steps apart. Copying instance 3 gives 0x000C00F1, and ORing in
	// 0x00040000 would leave that unchanged. The expected 0x000400F1 needs the old division bits
	// cleared from the copy first.
	statusInstances[3] = 0x000C00F1;
	s.divStatusBits = 0x00040000;
	RunPair(program, 3);
	// The values checked below mean nothing unless the flags arrive at this very pair, so the test
	// stops here if they don't.
	ASSERT_TRUE(dOV_BlockPair(s, 3).divFlagHere);
	EXPECT_EQ(dOV_BlockPair(s, 3).statusFlag.writeInstance, 0);
	EXPECT_EQ(dOV_BlockPair(s, 3).statusFlag.lastWriteInstance, 3);
	EXPECT_EQ(statusInstances[0], 0x000400F1u);
	EXPECT_EQ(statusInstances[1], 0x11111111u);
	EXPECT_EQ(statusInstances[3], 0x000C00F1u);
}
