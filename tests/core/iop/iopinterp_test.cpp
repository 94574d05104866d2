// The IOP interpreter: R3000 programs assembled with GNU as run through
// ExecuteBlock: the budget arithmetic, links, the unaligned loads and
// stores, divide edge cases, branches in delay slots, exceptions and
// unknown instructions.

#include "support/ConsoleCapture.h"
#include "support/IopTestMachine.h"
#include "support/R3000Assembler.h"

#include "iop/IopHle.h"
#include "iop/IopPluginCallbacks.h"
#include "iop/R3000AInterpreter.h"

#include <string>

namespace
{
	using namespace IopTest;

	constexpr uint32_t ProgramBase = 0x1000;
	int eventTests = 0;

	// Runs once per event test: it schedules itself again at once.
	int32_t KV_PLUGIN_CALL countEventTest()
	{
		++eventTests;
		iopScheduleEvent(IopEvent_Dev9, 0);
		return 0;
	}

	class IopInterpTest : public IopMachine
	{
	protected:
		PluginIrqHandlerFn m_savedDev9 = nullptr;

		void SetUp() override
		{
			if (!HaveR3000Assembler())
				GTEST_SKIP() << MipsAs << " is not installed";
			IopMachine::SetUp();
			counterEventsFarAway();
			status() = 0;
			m_savedDev9 = dev9Handler;
			dev9Handler = countEventTest;
			eventTests = 0;
			iopScheduleEvent(IopEvent_Dev9, 0);
		}

		void TearDown() override
		{
			dev9Handler = m_savedDev9;
			IopMachine::TearDown();
		}

		// Assembles and loads the program at ProgramBase; pc at its start.
		void load(const std::string& source)
		{
			const std::vector<uint32_t> words = AssembleR3000(source, ProgramBase);
			ASSERT_FALSE(words.empty()) << source;
			for (size_t i = 0; i < words.size(); ++i)
				setRam32(ProgramBase + 4 * i, words[i]);
			iopRegs.pc = ProgramBase;
		}

		static int32_t run(int32_t eeCycles) { return iopCpu->ExecuteBlock(eeCycles); }
		static uint32_t& r(unsigned n) { return iopRegs.gpr[n]; }
	};
} // namespace

TEST_F(IopInterpTest, BudgetArithmetic)
{
	load("1: addiu $8, $8, 1\n b 1b\n nop\n");
	EXPECT_EQ(run(0), 0);
	EXPECT_EQ(run(-5), -5);
	EXPECT_EQ(iopRegs.cycle, 0u) << "no budget: nothing runs";
	EXPECT_EQ(eventTests, 0);

	// Three instructions (24 EE cycles) per round: rounds until the budget is spent.
	EXPECT_EQ(run(100), 100 - 5 * 24);
	EXPECT_EQ(r(8), 5u);
	EXPECT_EQ(iopRegs.cycle, 15u);
	EXPECT_EQ(eventTests, 5) << "one event test after each taken branch";
	EXPECT_EQ(iopRegs.pc, ProgramBase);
}

TEST_F(IopInterpTest, FirstInstructionIsATakenBranch)
{
	load(" b 1f\n addiu $8, $8, 1\n addiu $9, $9, 1\n1: b 1b\n nop\n");
	EXPECT_EQ(run(8), -8);
	EXPECT_EQ(iopRegs.cycle, 2u) << "the branch and its delay slot";
	EXPECT_EQ(r(8), 1u);
	EXPECT_EQ(r(9), 0u);
	EXPECT_EQ(eventTests, 1);
	EXPECT_EQ(iopRegs.pc, ProgramBase + 12);
}

TEST_F(IopInterpTest, StraightCodeRunsToTheNextTakenBranch)
{
	// Five straight instructions, then a branch whose condition fails (its
	// delay slot runs as an ordinary instruction), then a taken one.
	load(" addiu $8, $0, 1\n addiu $8, $8, 1\n addiu $8, $8, 1\n addiu $8, $8, 1\n bne $0, $0, 1f\n"
		 " addiu $8, $8, 1\n b 1f\n nop\n1: b 1b\n nop\n");
	EXPECT_EQ(run(4), 4 - 8 * 8);
	EXPECT_EQ(r(8), 5u);
	EXPECT_EQ(eventTests, 1) << "no event test after the branch that was not taken";
}

TEST_F(IopInterpTest, SliceBreakIsAddedBack)
{
	load("1: b 1b\n nop\n");
	// A unit that needs the EE soon takes the rest of the slice.
	dev9Handler = [](void) -> int32_t {
		if (iopSliceBudget > 0)
		{
			iopSliceBreak += iopSliceBudget;
			iopSliceBudget = 0;
		}
		return 0;
	};
	EXPECT_EQ(run(1000), 1000 - 16) << "no budget is lost";
	EXPECT_EQ(iopRegs.cycle, 2u);
}

TEST_F(IopInterpTest, Links)
{
	load(" jal 0x1100\n nop\n");
	run(1);
	EXPECT_EQ(r(31), 0x1008u);
	EXPECT_EQ(iopRegs.pc, 0x1100u);

	// JALR with rd = rs jumps to the old rs, as the console does, and links.
	load(" lui $8, 0\n ori $8, $8, 0x1200\n .word 0x01004009 # jalr $8, $8 (GNU as refuses it)\n nop\n1: b 1b\n nop\n");
	run(1);
	EXPECT_EQ(r(8), 0x1010u);
	EXPECT_EQ(iopRegs.pc, 0x1200u);

	// JALR with rd = 0 links nothing.
	load(" ori $8, $0, 0x1300\n jalr $0, $8\n nop\n");
	r(31) = 0x77;
	run(1);
	EXPECT_EQ(r(0), 0u);
	EXPECT_EQ(r(31), 0x77u);
	EXPECT_EQ(iopRegs.pc, 0x1300u);
}

TEST_F(IopInterpTest, BranchAndLinkAlwaysLinks)
{
	struct
	{
		const char* name;
		const char* op;
		unsigned reg;
		uint32_t value;
		bool taken;
	} cases[] = {
		{"BLTZAL positive falls through", "bltzal $4, 2f", 4, 5, false},
		{"BLTZAL negative branches", "bltzal $4, 2f", 4, 0xFFFFFFFF, true},
		{"BGEZAL zero branches", "bgezal $4, 2f", 4, 0, true},
		{"BGEZAL negative falls through", "bgezal $4, 2f", 4, 0x80000000, false},
		// GNU as refuses r31 as the tested register: the words by hand.
		{"BLTZAL r31 tests the old r31", ".word 0x07F00004", 31, 0xFFFFFFFF, true},
		{"BGEZAL r31 tests the old r31", ".word 0x07F10004", 31, 0xFFFFFFFF, false},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.name);
		SetUp();
		load(std::string(" ") + c.op + "\n nop\n ori $9, $0, 1\n1: b 1b\n nop\n2: b 2b\n nop\n");
		r(c.reg) = c.value;
		run(1);
		EXPECT_EQ(r(31), ProgramBase + 8);
		EXPECT_EQ(r(9), c.taken ? 0u : 1u);
		EXPECT_EQ(iopRegs.pc, c.taken ? ProgramBase + 20 : ProgramBase + 12);
	}
}

TEST_F(IopInterpTest, UnalignedLoadsAndStores)
{
	// One block per case: the instruction, then a branch that ends the slice.
	std::string source;
	const char* ops[] = {"lwl", "lwr", "swl", "swr"};
	for (const char* op : ops)
		for (int b = 0; b < 4; ++b)
			source += std::string(" ") + op + " $9, " + std::to_string(b) + "($8)\n1: b 1b\n nop\n";
	const std::vector<uint32_t> words = AssembleR3000(source, ProgramBase);
	ASSERT_EQ(words.size(), 48u);

	// Memory bytes 11 22 33 44, register AABBCCDD.
	const uint32_t expected[4][4] = {
		{0x11BBCCDD, 0x2211CCDD, 0x332211DD, 0x44332211}, // LWL: register
		{0x44332211, 0xAA443322, 0xAABB4433, 0xAABBCC44}, // LWR: register
		{0x443322AA, 0x4433AABB, 0x44AABBCC, 0xAABBCCDD}, // SWL: memory
		{0xAABBCCDD, 0xBBCCDD11, 0xCCDD2211, 0xDD332211}, // SWR: memory
	};
	for (int op = 0; op < 4; ++op)
	{
		for (int b = 0; b < 4; ++b)
		{
			SCOPED_TRACE(testing::Message() << ops[op] << " at +" << b);
			SetUp();
			for (size_t i = 0; i < words.size(); ++i)
				setRam32(ProgramBase + 4 * i, words[i]);
			iopRegs.pc = ProgramBase + 12 * (op * 4 + b);
			setRam32(0x2000, 0x44332211);
			r(8) = 0x80002000;
			r(9) = 0xAABBCCDD;
			run(1);
			if (op < 2)
			{
				EXPECT_EQ(r(9), expected[op][b]);
				EXPECT_EQ(ram32(0x2000), 0x44332211u);
			}
			else
			{
				EXPECT_EQ(ram32(0x2000), expected[op][b]);
				EXPECT_EQ(r(9), 0xAABBCCDDu);
			}
		}
	}
}

TEST_F(IopInterpTest, DivideEdgeCases)
{
	load(" div $0, $8, $9\n1: b 1b\n nop\n divu $0, $8, $9\n2: b 2b\n nop\n");
	struct
	{
		const char* name;
		bool isUnsigned;
		uint32_t n, d;
		uint32_t lo, hi;
	} cases[] = {
		{"DIV truncates toward zero", false, uint32_t(-7), 2, uint32_t(-3), uint32_t(-1)},
		{"DIV by a negative divisor", false, 7, uint32_t(-2), uint32_t(-3), 1},
		{"DIV of the most negative by -1", false, 0x80000000, 0xFFFFFFFF, 0x80000000, 0},
		{"DIV by 0 keeps HI and LO", false, 1234, 0, 0x11111111, 0x22222222},
		{"DIVU", true, 0xFFFFFFFF, 2, 0x7FFFFFFF, 1},
		{"DIVU by 0 keeps HI and LO", true, 1234, 0, 0x11111111, 0x22222222},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.name);
		iopRegs.pc = ProgramBase + (c.isUnsigned ? 12 : 0);
		r(8) = c.n;
		r(9) = c.d;
		r(IopGpr_Lo) = 0x11111111;
		r(IopGpr_Hi) = 0x22222222;
		run(1);
		EXPECT_EQ(r(IopGpr_Lo), c.lo);
		EXPECT_EQ(r(IopGpr_Hi), c.hi);
	}
}

TEST_F(IopInterpTest, ArithmeticNeverTraps)
{
	load(" lui $8, 0x7FFF\n ori $8, $8, 0xFFFF\n add $10, $8, $8\n addi $11, $8, 1\n sltiu $12, $8, -1\n"
		 " slti $13, $8, -1\n sra $14, $10, 4\n sllv $15, $8, $9\n nor $16, $0, $0\n mult $8, $10\n mfhi $17\n"
		 " mflo $18\n multu $8, $10\n mfhi $19\n addiu $0, $0, 5\n1: b 1b\n nop\n");
	r(9) = 33; // shift amounts use the low 5 bits
	run(1);
	EXPECT_EQ(r(10), 0xFFFFFFFEu);
	EXPECT_EQ(r(11), 0x80000000u);
	EXPECT_EQ(r(12), 1u) << "SLTIU compares 0x7FFFFFFF unsigned against the sign-extended immediate";
	EXPECT_EQ(r(13), 0u);
	EXPECT_EQ(r(14), 0xFFFFFFFFu);
	EXPECT_EQ(r(15), 0xFFFFFFFEu);
	EXPECT_EQ(r(16), 0xFFFFFFFFu);
	EXPECT_EQ(r(17), 0xFFFFFFFFu) << "0x7FFFFFFF x -2, signed";
	EXPECT_EQ(r(18), 0x00000002u);
	EXPECT_EQ(r(19), 0x7FFFFFFEu) << "0x7FFFFFFF x 0xFFFFFFFE, unsigned";
	EXPECT_EQ(r(0), 0u);
	EXPECT_EQ(iopRegs.cp0[IopCop0_Cause], 0u);
}

TEST_F(IopInterpTest, TakenBranchInADelaySlot)
{
	load(" b 1f\n b 2f\n ori $10, $0, 7\n ori $11, $0, 1\n1: ori $12, $0, 1\n2: b 2b\n nop\n");
	run(1);
	EXPECT_EQ(r(10), 7u) << "the second branch's delay slot runs";
	EXPECT_EQ(r(11), 0u);
	EXPECT_EQ(r(12), 0u) << "the first target is never reached";
	EXPECT_EQ(iopRegs.pc, ProgramBase + 20);
	EXPECT_EQ(eventTests, 2) << "one event test for each branch";
	EXPECT_FALSE(iopInDelaySlot);
}

// The delay slot of a branch that itself sits in a delay slot raises an
// exception: execution goes on at the vector, not at either target.
TEST_F(IopInterpTest, ExceptionInTheDelaySlotOfANestedBranch)
{
	load(" b 1f\n b 2f\n syscall\n1: nop\n2: nop\n");
	run(1);
	EXPECT_EQ(iopRegs.pc, 0x80000080u);
	EXPECT_EQ(iopRegs.cp0[IopCop0_Epc], ProgramBase + 4) << "the inner branch's address";
	EXPECT_EQ(cause(), 0x80000020u);
	EXPECT_FALSE(iopInDelaySlot);
}

// A guest chain of taken branches, each in the delay slot of the one before:
// all of RAM through its four mirrors, 2M branches. It runs to its end (the
// unmapped word after the mirrors reads as a nop) without nesting host calls,
// with the innermost target and one event test per branch.
TEST_F(IopInterpTest, LongChainOfBranchesInDelaySlots)
{
	constexpr uint32_t branches = 4 * IopRamSize / 4;
	for (uint32_t a = 0; a < IopRamSize; a += 4)
		setRam32(a, 0x10000000); // b +0: to the word after its slot
	iopRegs.pc = 0;
	EXPECT_EQ(run(1), 1 - 8 * int32_t(branches + 1));
	EXPECT_EQ(iopRegs.pc, 0x00800000u) << "the innermost branch's target";
	EXPECT_EQ(eventTests, int(branches));
	EXPECT_FALSE(iopInDelaySlot);
}

TEST_F(IopInterpTest, SyscallInADelaySlot)
{
	load(" ori $8, $0, 0x1100\n jr $8\n syscall\n");
	run(1);
	EXPECT_EQ(iopRegs.cp0[IopCop0_Epc], ProgramBase + 4) << "the jump's address";
	EXPECT_EQ(cause(), 0x80000020u);
	EXPECT_EQ(iopRegs.pc, 0x80000080u) << "the vector, not the jump's target";
	EXPECT_FALSE(iopInDelaySlot);

	// Outside a delay slot: EPC is the instruction itself; the handler runs on.
	SetUp();
	load(" break\n1: b 1b\n nop\n");
	setRam32(0x80, 0x1000FFFF); // b . at the vector
	run(1);
	EXPECT_EQ(iopRegs.cp0[IopCop0_Epc], ProgramBase);
	EXPECT_EQ(cause(), 0x24u);
	EXPECT_EQ(iopRegs.pc, 0x80000080u);
}

// A SYSCALL or BREAK in the slot of a branch that is not taken: BD set and
// EPC at the branch, as in the slot of a taken one (the recompiler's rule).
TEST_F(IopInterpTest, ExceptionInTheSlotOfANotTakenBranch)
{
	struct
	{
		const char* branch;
		const char* slot;
		uint32_t code;
	} cases[] = {
		{"bne $0, $0, 1f", "syscall", IopExc_Syscall},
		{"beq $8, $0, 1f", "break", IopExc_Break},
		{"bltz $0, 1f", "break", IopExc_Break},
		{"bltzal $8, 1f", "syscall", IopExc_Syscall},
		{"bgez $9, 1f", "syscall", IopExc_Syscall},
		{"bgezal $9, 1f", "break", IopExc_Break},
		{"blez $8, 1f", "syscall", IopExc_Syscall},
		{"bgtz $9, 1f", "break", IopExc_Break},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.branch);
		SetUp();
		load(std::string(" ") + c.branch + "\n " + c.slot + "\n ori $10, $0, 1\n1: b 1b\n nop\n");
		setRam32(0x80, 0x1000FFFF); // b . at the vector
		r(8) = 1;
		r(9) = 0xFFFFFFFF;
		run(1);
		EXPECT_EQ(iopRegs.cp0[IopCop0_Epc], ProgramBase) << "the branch's address";
		EXPECT_EQ(cause(), 0x80000000u | c.code);
		EXPECT_EQ(iopRegs.pc & IopRamMask, 0x80u);
		EXPECT_EQ(r(10), 0u) << "the instruction after the slot did not run";
		EXPECT_FALSE(iopInDelaySlot);
	}
}

TEST_F(IopInterpTest, UnknownInstructionIsReportedAndSkipped)
{
	load(" .word 0x4C000000\n ori $8, $0, 3\n1: b 1b\n nop\n");
	KvTest::ConsoleCapture console;
	run(1);
	EXPECT_EQ(console.count(L"psx: Unimplemented op 4c000000"), 1);
	EXPECT_EQ(r(8), 3u);
	EXPECT_EQ(iopRegs.cycle, 4u);
}

TEST_F(IopInterpTest, LoadIntoR0StillReads)
{
	load(" lui $8, 0x1F80\n lw $0, 0x1078($8)\n1: b 1b\n nop\n");
	ictrl() = 5;
	run(1);
	EXPECT_EQ(ictrl(), 0u) << "the read of I_CTRL happened and cleared it";
	EXPECT_EQ(r(0), 0u);
}

TEST_F(IopInterpTest, Cop0MovesAndReturnFromException)
{
	load(" mfc0 $8, $15\n ori $9, $0, 0x3C\n mtc0 $9, $12\n rfe\n mfc0 $10, $12\n1: b 1b\n nop\n");
	run(1);
	EXPECT_EQ(r(8), 0x1Fu);
	EXPECT_EQ(r(10), 0x3Fu) << "the KU/IE stack pops";
}

// A J whose delay slot is an import index: the stub's library is found by
// the backward search; an export that is not served jumps on as usual.
TEST_F(IopInterpTest, ImportStubJump)
{
	setRam32(0x2000, 0x41E00000);
	std::memcpy(iopMem->Main + 0x200C, "sysmem\0\0", 8);
	setRam32(0x2020, 0x08000400 | (0x3000 >> 2)); // j 0x3000
	setRam32(0x2024, 0x2400000D);                 // addiu $0, $0, 13: export 13, not served
	setRam32(0x3000, 0x1000FFFF);                 // b .
	const char* lib = iopImportLibName(0x80002024);
	ASSERT_NE(lib, nullptr);
	EXPECT_EQ(std::string(lib, 6), "sysmem");
	EXPECT_EQ(iopImportLibName(0x80001000), nullptr) << "no import table before it: the search ends at the start of RAM";

	iopRegs.pc = 0x80002020;
	run(1);
	EXPECT_EQ(iopRegs.pc, 0x80003000u);
	EXPECT_EQ(iopRegs.cycle, 2u) << "the J and its delay slot";
}

// Memory that never branches (here: zeros, all NOPs) cannot hold the host in
// one slice: once the budget is spent the slice ends after 65536 straight
// instructions, and the next slice goes on from there.
TEST_F(IopInterpTest, StraightCodeWithoutBranchesEndsItsSlice)
{
	iopRegs.pc = 0x80010000;
	EXPECT_EQ(run(8), 8 - 8 * 0x10000);
	EXPECT_EQ(iopRegs.cycle, 0x10000u);
	EXPECT_EQ(iopRegs.pc, 0x80010000u + 4 * 0x10000);
	EXPECT_EQ(eventTests, 0);
}
