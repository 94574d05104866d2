// Translated IOP code never outlives the bytes it was made from, whoever
// rewrites them (an EE store through its IOP RAM window, an IOP store
// through a RAM mirror), code run on across RAM's end included, and JALR
// with rd = rs jumps alike on both engines.

#include "support/IopDifferential.h"
#include "support/R3000Assembler.h"

#include "memory/vtlb.h"

#include <string>
#include <vector>

namespace
{
	using namespace IopTest;

	constexpr uint32_t FunctionBase = 0x30000; // the function the programs rewrite
	constexpr uint32_t Flag = 0x100;           // data-area word the EE sets between the two calls
	constexpr uint32_t LiV0Seven = 0x24020007; // addiu $2, $0, 7
	const char* const ReturnsOne = " jr $31\n addiu $2, $0, 1\n";
	const std::string StoreSeven = " li $9, " + std::to_string(LiV0Seven) + "\n sw $9, 4($8)\n"; // over the function's slot

	class IopStaleCodeTest : public IopRecMachine
	{
	protected:
		void SetUp() override
		{
			if (!HaveR3000Assembler())
				GTEST_SKIP() << MipsAs << " is not installed";
			IopRecMachine::SetUp();
		}

		static bool load(const std::string& source, uint32_t base)
		{
			const std::vector<uint32_t> words = AssembleR3000(source, base);
			loadProgram(words, base);
			return !words.empty();
		}

		// The program and the function from their sources, the registers
		// cleared, r28 at the data area; the data area zeroed.
		static void start(R3000CpuTable& cpu)
		{
			std::memset(iopRegs.gpr, 0, sizeof(iopRegs.gpr));
			iopRegs.gpr[28] = 0x80000000 | DiffDataBase;
			iopRegs.pc = DiffProgramBase;
			std::memset(iopMem->Main + DiffDataBase, 0, DiffDataSize);
			counterEventsFarAway();
			iopRecReset();
			iopCpu = &cpu;
		}

		static uint32_t data(uint32_t offset) { return ram32(DiffDataBase + offset); }

		// A program that calls the function returning 1, rewrites it to
		// return 7 and calls it again: it must see 1, then 7.
		static void expectOneThenSeven(R3000CpuTable& cpu, const std::string& program)
		{
			ASSERT_TRUE(load(program, DiffProgramBase));
			ASSERT_TRUE(load(ReturnsOne, FunctionBase));
			start(cpu);
			iopCpu->ExecuteBlock(8 * 4000);
			iopCpu = &iopInterpreterCpu;
			EXPECT_EQ(data(0), 1u);
			EXPECT_EQ(data(4), 7u) << "the store reached the translated code";
		}
	};

	R3000CpuTable* const engines[] = {&iopInterpreterCpu, &iopRecompilerCpu};
	const char* engineName(const R3000CpuTable* cpu) { return cpu == &iopInterpreterCpu ? "interp" : "rec"; }
} // namespace

// The EE patches an IOP function between two calls: the second call runs the
// new code on both engines (1, then 7).
TEST_F(IopStaleCodeTest, EeStoreIntoIopRamDropsTheTranslation)
{
	for (R3000CpuTable* cpu : engines)
	{
		SCOPED_TRACE(engineName(cpu));
		ASSERT_TRUE(load(" jal 0x30000\n nop\n sw $2, 0($28)\n"
						 "1: lw $3, 0x100($28)\n beq $3, $0, 1b\n nop\n"
						 " jal 0x30000\n nop\n sw $2, 4($28)\n2: b 2b\n nop\n",
			DiffProgramBase));
		ASSERT_TRUE(load(ReturnsOne, FunctionBase));
		start(*cpu);
		iopCpu->ExecuteBlock(8 * 2000);
		ASSERT_EQ(data(0), 1u);

		vtlbWrite32(0xBC000000 | (FunctionBase + 4), LiV0Seven); // through the EE's window, uncached
		vtlbWrite32(0xBC000000 | (DiffDataBase + Flag), 1);
		iopCpu->ExecuteBlock(8 * 2000);
		EXPECT_EQ(data(4), 7u) << "the EE's store reached the translated code";
		iopCpu = &iopInterpreterCpu;
	}
}

// Code run on from RAM's last words into its first through the next mirror,
// and a jump in RAM's last word with its delay slot in RAM's first, each
// rewritten by the EE between two calls: the second calls run the new words.
TEST_F(IopStaleCodeTest, CodeAcrossRamsEndRewrittenByTheEe)
{
	for (R3000CpuTable* cpu : engines)
	{
		SCOPED_TRACE(engineName(cpu));
		ASSERT_TRUE(load(" li $4, 0x801FFFF8\n li $5, 0x801FFFFC\n"
						 " jalr $4\n nop\n sw $2, 0($28)\n li $2, 0\n jalr $5\n nop\n sw $2, 4($28)\n"
						 "1: lw $3, 0x100($28)\n beq $3, $0, 1b\n nop\n"
						 " li $2, 0\n jalr $4\n nop\n sw $2, 8($28)\n li $2, 0\n jalr $5\n nop\n sw $2, 12($28)\n"
						 "2: b 2b\n nop\n",
			DiffProgramBase));
		// Through 0x1FFFF8 the words add 0x11; through 0x1FFFFC 0x10 (the jump's slot).
		setRam32(0x1FFFF8, 0x24420001); // addiu $2, $2, 1
		setRam32(0x1FFFFC, 0x03E00008); // jr $31
		setRam32(0, 0x24420010);        // addiu $2, $2, 0x10
		start(*cpu);
		iopCpu->ExecuteBlock(8 * 2000);
		ASSERT_EQ(data(0), 0x11u);
		ASSERT_EQ(data(4), 0x10u);

		vtlbWrite32(0xBC000000 | 0x1FFFF8, 0x24420002); // addiu $2, $2, 2
		vtlbWrite32(0xBC000000, 0x24420030);            // addiu $2, $2, 0x30
		vtlbWrite32(0xBC000000 | (DiffDataBase + Flag), 1);
		iopCpu->ExecuteBlock(8 * 2000);
		EXPECT_EQ(data(8), 0x32u) << "both rewritten words ran";
		EXPECT_EQ(data(12), 0x30u) << "the rewritten delay slot ran";
		iopCpu = &iopInterpreterCpu;
	}
}

// IOP stores through the RAM mirrors, in two segments, rewrite a function
// already translated at its RAM address.
TEST_F(IopStaleCodeTest, StoresThroughRamMirrorsDropTheTranslation)
{
	for (uint32_t mirror : {0xA0230000u, 0x00630000u})
		for (R3000CpuTable* cpu : engines)
		{
			SCOPED_TRACE(std::string(engineName(cpu)) + " " + std::to_string(mirror));
			expectOneThenSeven(*cpu, " jal 0x30000\n nop\n sw $2, 0($28)\n lui $8, " + std::to_string(mirror >> 16) + "\n" + StoreSeven + " jal 0x30000\n nop\n sw $2, 4($28)\n2: b 2b\n nop\n");
		}
}

// A block translated from a mirror is the block of its RAM address: a store
// to the RAM address drops it.
TEST_F(IopStaleCodeTest, CodeRunFromAMirrorIsDroppedByAStoreToRam)
{
	expectOneThenSeven(iopRecompilerCpu, " jal 0x00230000\n nop\n sw $2, 0($28)\n lui $8, 0x8003\n" + StoreSeven + " jal 0x00230000\n nop\n sw $2, 4($28)\n2: b 2b\n nop\n");
}

// JALR with rd = rs: the jump goes to rs as it was, the link lands in rd.
TEST_F(IopStaleCodeTest, JalrWithRdEqualToRsJumpsToTheOldValue)
{
	for (R3000CpuTable* cpu : engines)
	{
		SCOPED_TRACE(engineName(cpu));
		ASSERT_TRUE(load(" la $8, 1f\n .word 0x01004009 # jalr $8, $8 (GNU as refuses it)\n nop\n"
						 " addiu $10, $0, 2\n b 2f\n nop\n"
						 "1: addiu $10, $0, 1\n2: b 2b\n nop\n",
			DiffProgramBase));
		start(*cpu);
		iopCpu->ExecuteBlock(8 * 2000);
		EXPECT_EQ(iopRegs.gpr[10], 1u) << "jumped to the old rs";
		EXPECT_EQ(iopRegs.gpr[8], DiffProgramBase + 16) << "linked past the delay slot";
		iopCpu = &iopInterpreterCpu;
	}
}
