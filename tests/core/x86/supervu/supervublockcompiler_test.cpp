// The SuperVU block compiler through the provider and directly: revival of
// a compiled program by content, the D and T bits, the Q countdown states,
// the operand loads before an emitter, the write-back at a block's end, and
// random control flow over all of micro memory for host safety.

#include "x86/supervu/SuperVuBlockCompiler.h"

#include "x86/RegisterAllocator.h"
#include "x86/supervu/SuperVuAnalysis.h"
#include "x86/supervu/SuperVuLiveness.h"
#include "x86/supervu/SuperVuLookup.h"
#include "x86/supervu/SuperVuOpInfo.h"
#include "x86/supervu/SuperVuPipeline.h"

#include "hw/Hw.h"
#include "vu/VUmicro.h"

#include "support/ConsoleCapture.h"
#include "support/EmittedCode.h"
#include "support/SuperVuTestProgram.h"

#include <gtest/gtest.h>

#include <random>

using namespace SvuTest;

namespace
{
	// Compiles and runs small VU programs through the two providers, and calls single compiler
	// steps directly to see what they leave in the register table. RunFrom is the common path: it
	// sets the start pc and the unit's running bit, then calls Execute with a budget. Results are
	// read from global state such as the VU registers, svuCodeWritePtr, svuPendingQ and
	// xmmRegTable, so a later run in the same test builds on what the earlier one left unless it
	// is reset.
	constexpr uint32_t LowerNop = 0x8000033C;

	class SuperVuBlockCompilerTest : public KvTest::EmittedCodeTest
	{
	protected:
		SuperVU0Recompiler vu0;
		SuperVU1Recompiler vu1;

		void SetUp() override
		{
			KvTest::EmittedCodeTest::SetUp();
			FreshMachine();
			vu0.Reserve();
			vu1.Reserve();
			vu0.Reset();
			vu1.Reset();
		}

		// VPU_STAT and FBRST sit in VU0's registers for both units, so a running or enable bit
		// left there would leak into the next test.
		void TearDown() override
		{
			vu0.Shutdown();
			vu1.Shutdown();
			VU0.VI[REG_VPU_STAT].UL = 0;
			VU0.VI[REG_FBRST].UL = 0;
		}

		static SuperVuRecompiler& Provider(SuperVuRecompiler& a, SuperVuRecompiler& b, unsigned unit) { return unit ? b : a; }

		// Runs the unit's program from pc until it ends (or the budget is spent).
		void RunFrom(unsigned unit, uint32_t pc, uint32_t budget = 100000)
		{
			vuUnitRegs(unit).VI[REG_TPC].UL = pc;
			VU0.VI[REG_VPU_STAT].UL |= unit ? 0x100 : 0x1;
			Provider(vu0, vu1, unit).Execute(budget);
		}
	};
} // namespace

TEST_F(SuperVuBlockCompilerTest, AProgramRewrittenWithTheSameBytesRevivesWithoutCompiling)
{
	WriteProgram(1, {{Nop, Iaddiu(1, 1, 1)}, {Nop | Ebit, Nothing}, {Nop, Nothing}});
	RunFrom(1, 0);
	EXPECT_EQ(VU1.VI[1].UL, 1u);
	uint8_t* const after = svuCodeWritePtr[1];
	struct Case
	{
		const char* name;
		uint32_t lower;
		bool compiles;
		uint32_t vi1;
	};
	// VI1 is not reset between cases: 1 + 1 = 2, then 2 + 5 = 7, then 7 + 1 = 8. The third case
	// returns to the first program after another was compiled in its place, so the older code has
	// to be kept and found again by its bytes.
	const Case cases[] = {
		{"the same bytes", Iaddiu(1, 1, 1), false, 2},
		{"another immediate", Iaddiu(1, 1, 5), true, 7},
		{"the first bytes again", Iaddiu(1, 1, 1), false, 8},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		uint8_t* const before = svuCodeWritePtr[1];
		vu1.Clear(0, 8);
		WriteProgram(1, {{Nop, c.lower}});
		RunFrom(1, 0);
		EXPECT_EQ(svuCodeWritePtr[1] != before, c.compiles);
		EXPECT_EQ(VU1.VI[1].UL, c.vi1);
	}
	EXPECT_GT(svuCodeWritePtr[1], after);
}

TEST_F(SuperVuBlockCompilerTest, BreakBitsStopNothingUnlessEnabledAndThenRaiseTheUnitsLine)
{
	struct Case
	{
		const char* name;
		unsigned unit;
		uint32_t bit, fbrst, stat, intcLine;
	};
	// VU0's D and T enables are 0x4 and 0x8 in FBRST, and their stop bits are 0x2 and 0x4 in
	// VPU_STAT; VU1's are the same shifted left by 8. An intcLine of 0 means no interrupt is
	// expected, while 6 and 7 become the bits 0x40 and 0x80.
	const Case cases[] = {
		{"VU0 D bit, disabled", 0, VuField::DBit, 0x0, 0, 0},
		{"VU0 D bit, enabled", 0, VuField::DBit, 0x4, 0x2, 6},
		{"VU0 T bit, enabled", 0, VuField::TBit, 0x8, 0x4, 6},
		{"VU1 T bit, only VU0's enabled", 1, VuField::TBit, 0x8, 0, 0},
		{"VU1 D bit, enabled", 1, VuField::DBit, 0x400, 0x200, 7},
		{"VU1 T bit, enabled", 1, VuField::TBit, 0x800, 0x400, 7},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		FreshMachine();
		Provider(vu0, vu1, c.unit).Reset();
		WriteProgram(c.unit, {{Nop | c.bit, Nothing}, {Nop | Ebit, Nothing}, {Nop, Nothing}});
		VU0.VI[REG_FBRST].UL = c.fbrst;
		VU0.VI[REG_VPU_STAT].UL = 0;
		RunFrom(c.unit, 0);
		EXPECT_EQ(VU0.VI[REG_VPU_STAT].UL, c.stat) << "the break's bit, and the unit stopped";
		EXPECT_EQ(eeHwReg32(0x1000F000), c.intcLine ? 1u << c.intcLine : 0u);
	}
}

TEST_F(SuperVuBlockCompilerTest, AQNobodyReadsEarlyIsWrittenDirectlyAndOneStillPendingLandsAtTheExit)
{
	VU1.VF[1].F[0] = 6.0f;
	VU1.VF[2].F[1] = 4.0f;
	const uint32_t divide = Div(1, 2) | (1u << 23); // DIV Q, VF1x, VF2y
	// Nothing reads Q before the DIV's result is visible: VI[22] directly.
	WriteProgram(1, {{Nop, divide}, {Nop, Nothing}, {Nop, Nothing}, {Nop, Nothing}, {Nop, Nothing}, {Nop, Nothing}, {Nop, Nothing}, {Nop, Nothing}, {Nop | Ebit, Nothing}, {Nop, Nothing}});
	RunFrom(1, 0);
	EXPECT_EQ(svuPendingQ, (int32_t)0x80000001);
	EXPECT_EQ(VU1.VI[REG_Q].F, 1.5f);
	// The program ends before the result is visible: the exit lands it.
	vu1.Reset();
	VU1.VI[REG_Q].UL = 0;
	VU1.VF[1].F[0] = 3.0f;
	// The last pair issues at cycle 2, well before the DIV result is due at 7, so the exit has to
	// store Q. VF2.y is still 4, giving 3 / 4 = 0.75.
	WriteProgram(1, {{Nop, divide}, {Nop | Ebit, Nothing}, {Nop, Nothing}});
	RunFrom(1, 0);
	EXPECT_GT(svuPendingQ, 0);
	EXPECT_EQ(VU1.VI[REG_Q].F, 0.75f);
}

TEST_F(SuperVuBlockCompilerTest, TheInformationWordComesWithItsOperandsLoaded)
{
	// ADD VF3, VF1, VF2 (xyz only, so VF3 is also read) in a one-block program.
	WriteProgram(1, {{Add(3, 1, 2, 0xE), Nothing}, {Nop | Ebit, Nothing}, {Nop, Nothing}});
	// The steps below are called by hand, so the unit is set first. Their order matters:
	// svuBuildOpInfo loads operands into the registers that svuAssignRegisters has chosen from the
	// analysed block.
	svuCurUnit = 1;
	SuperVuBlock* entry = svuAnalyzeProgram(0, 1);
	ASSERT_NE(entry, nullptr);
	svuComputePairSets(*entry);
	svuComputeLiveness();
	svuPruneFlagWrites();
	svuAssignRegisters(*entry);
	// The ADD's flags land at the end of this short block, so the front element is the ADD itself
	// and not a marker.
	SuperVuInstr& pair = entry->pairs.front();
	initXMMregs();
	const uint32_t word = Add(3, 1, 2, 0xE);
	const uint32_t info = svuBuildOpInfo(pair, SvuUpperHalf, word);
	EXPECT_EQ(info, svuPackOpInfo(pair, SvuUpperHalf, word));
	struct Operand
	{
		const char* name;
		int8_t xmm;
		unsigned vf;
		int mode;
	};
	const Operand operands[] = {
		{"S", pair.xmmSrcS[SvuUpperHalf], 1, MODE_READ},
		{"T", pair.xmmSrcT[SvuUpperHalf], 2, MODE_READ},
		{"the destination", pair.xmmDest[SvuUpperHalf], 3, MODE_READ | MODE_WRITE},
	};
	for (const Operand& o : operands)
	{
		SCOPED_TRACE(o.name);
		ASSERT_GE(o.xmm, 0);
		const XMMRegInfo& reg = xmmRegTable[o.xmm];
		EXPECT_TRUE(reg.inuse);
		EXPECT_EQ(reg.type, XMMTYPE_VFREG);
		EXPECT_EQ(reg.reg, o.vf);
		EXPECT_EQ(reg.VU, 1);
		EXPECT_EQ(reg.mode & (MODE_READ | MODE_WRITE), o.mode);
		EXPECT_TRUE(reg.needed);
	}
	const unsigned temp = svuInfoTemp(info);
	ASSERT_LT(temp, 8u);
	EXPECT_FALSE(xmmRegTable[temp].inuse) << "the temporary is claimed and given back";
	initXMMregs();
	svuFreeBlocks();
}

TEST_F(SuperVuBlockCompilerTest, TheBlocksEndWritesDirtyRegistersBackAndFreesThem)
{
	VU1.VF[5].F[0] = 1.0f;
	VU1.VF[6].F[0] = 2.0f;
	svuCurUnit = 1;
	initXMMregs();
	// Nothing executes before Run: the loads, the add and the write-back are only emitted. The
	// table checks see the allocator's state at emit time, while the sum 1 + 2 = 3 reaches VF5 in
	// memory when the code runs.
	allocVFtoXMMreg(0, 5, MODE_READ | MODE_WRITE, 1);
	allocVFtoXMMreg(1, 6, MODE_READ, 1);
	// The block changed VF5 in its register: VF5.x = VF5.x + VF6.x.
	xADDPS.RegReg(xRegXmm(0), xRegXmm(1));
	svuWriteBackAtBlockEnd();
	EXPECT_FALSE(xmmRegTable[0].inuse);
	EXPECT_TRUE(xmmRegTable[1].inuse) << "a clean register stays";
	Run();
	EXPECT_EQ(VU1.VF[5].F[0], 3.0f);
	EXPECT_EQ(VU1.VF[6].F[0], 2.0f);
	initXMMregs();
}

TEST_F(SuperVuBlockCompilerTest, RandomControlFlowOverAllOfMicroMemoryStaysBounded)
{
	KvTest::ConsoleCapture console; // the analysis reports the branches it cannot follow
	std::mt19937 random(2468);
	for (unsigned unit = 0; unit < 2; ++unit)
	{
		const uint32_t size = unit ? Vu1MemorySize : Vu0MemorySize;
		VuRegisters& vu = vuUnitRegs(unit);
		for (int round = 0; round < 12; ++round)
		{
			SCOPED_TRACE(round);
			Pairs pairs;
			for (uint32_t at = 0; at < size; at += 8)
			{
				// Offsets 0 to 2047 fill the 11-bit branch field, so the upper half of them jump
				// backwards. Of the 12 draws below, 9 pick an instruction and 3 leave the NOP.
				const uint32_t offset = random() % 2048, r1 = random() % 16, r2 = random() % 16;
				uint32_t lower = LowerNop;
				switch (random() % 12)
				{
					case 0: lower = B(offset); break;
					case 1: lower = Bal(r1, offset); break;
					case 2: lower = Jr(r1); break;
					case 3: lower = Jalr(r1, r2); break;
					case 4: lower = Ibne(r1, r2, offset); break;
					case 5: lower = Ibeq(r1, r2, offset); break;
					case 6: lower = Ibgtz(r1, offset); break;
					case 7: lower = Iaddiu(r1, r2, offset); break;
					case 8: lower = Fsand(r1, offset); break;
					default: break;
				}
				const uint32_t upper = random() % 6 == 0 ? Add(random() % 32, random() % 32, random() % 32) : Nop;
				pairs.push_back({upper | (random() % 64 == 0 ? Ebit : 0), lower});
			}
			WriteProgram(unit, pairs);
			// JR and JALR take their targets from these registers, so random values can point far
			// outside micro memory. VI0 is constant zero and is left out.
			for (int r = 1; r < 16; ++r)
				vu.VI[r].UL = random() & 0xFFFF;
			Provider(vu0, vu1, unit).Clear(0, size);
			const uint32_t start = (random() % (size / 8)) * 8;
			for (int i = 0; i < 4; ++i)
			{
				// A random program may loop forever, so the budget bounds each run; the next three
				// carry on at the TPC the last one left.
				RunFrom(unit, i ? vu.VI[REG_TPC].UL : start, 2000);
				// The bound is size + 8 and not size, so a TPC just past the last pair still
				// passes.
				EXPECT_LT(vu.VI[REG_TPC].UL, size + 8);
			}
			VU0.VI[REG_VPU_STAT].UL = 0;
		}
	}
}
