// The IOP recompiler's block compiler: block ends (loop heads, entries into
// a block's middle), the cycles an exit charges, the idle loop with WaitLoop,
// code rewritten by an IOP store and by DMA, exceptions in delay slots and
// the block dump.

#include "support/IopDifferential.h"
#include "support/R3000Assembler.h"

#include "iop/IopPluginCallbacks.h"
#include "settings/Config.h"
#include "x86/iop/IopRecCompiler.h"

#include <wx/dir.h>
#include <wx/filename.h>

#include <fstream>
#include <stdexcept>
#include <sstream>

namespace
{
	using namespace IopTest;

	std::vector<uint32_t> eventCycles;
	int32_t KV_PLUGIN_CALL throwingEvent()
	{
		throw std::runtime_error("dev9 went away");
	}
	int32_t KV_PLUGIN_CALL recordEvent()
	{
		eventCycles.push_back(iopRegs.cycle);
		return 0;
	}

	class IopBlockCompilerTest : public IopRecMachine
	{
	protected:
		PluginIrqHandlerFn m_savedDev9 = nullptr;
		bool m_savedWaitLoop = true;

		void SetUp() override
		{
			if (!HaveR3000Assembler())
				GTEST_SKIP() << MipsAs << " is not installed";
			IopRecMachine::SetUp();
			iopCpu = &iopRecompilerCpu;
			m_savedDev9 = dev9Handler;
			dev9Handler = recordEvent;
			eventCycles.clear();
			m_savedWaitLoop = EmuConfig.Speedhacks.WaitLoop;
			iopRegs.cp0[IopCop0_Status] = 0;
		}

		void TearDown() override
		{
			dev9Handler = m_savedDev9;
			EmuConfig.Speedhacks.WaitLoop = m_savedWaitLoop;
			IopRecMachine::TearDown();
		}

		void assemble(const std::string& source, uint32_t base = DiffProgramBase)
		{
			const std::vector<uint32_t> words = AssembleR3000(source, base);
			ASSERT_FALSE(words.empty()) << source;
			loadProgram(words, base);
			iopRegs.pc = base;
		}

		static int32_t findBlock(uint32_t phys)
		{
			for (int32_t i = 0; i < iopRecBlocks.Count(); ++i)
				if (iopRecBlocks[i].startpc == phys)
					return i;
			return -1;
		}
	};
} // namespace

// n straight instructions ending in a taken BEQ: n + 1 IOP cycles (the delay
// slot included) and 8 (n + 1) EE cycles of budget at the exit.
TEST_F(IopBlockCompilerTest, ExitChargesTheBlockWithItsDelaySlot)
{
	assemble(" addiu $8, $8, 1\n addiu $8, $8, 1\n addiu $8, $8, 1\n beq $0, $0, 1f\n nop\n nop\n1: b 1b\n nop\n");
	const uint32_t start = iopRegs.cycle;
	EXPECT_EQ(iopCpu->ExecuteBlock(0), 0);
	EXPECT_EQ(iopCpu->ExecuteBlock(-5), -5);
	EXPECT_EQ(iopRegs.cycle, start) << "no budget: nothing runs";
	EXPECT_EQ(iopCpu->ExecuteBlock(8 * 5), 0) << "the first exit uses up the budget exactly";
	EXPECT_EQ(iopRegs.cycle - start, 5u);
	EXPECT_EQ(iopRegs.pc, 0x1018u);
	// The closing loop is idle: WaitLoop (decided when the block is
	// translated) charges the rest of the slice in whole IOP cycles.
	EmuConfig.Speedhacks.WaitLoop = true;
	EXPECT_EQ(iopCpu->ExecuteBlock(1), -7);
	iopRecReset();
	EmuConfig.Speedhacks.WaitLoop = false;
	EXPECT_EQ(iopCpu->ExecuteBlock(1), -8 * 2 + 1) << "a slice overrun comes back negative";
}

TEST_F(IopBlockCompilerTest, BlockEndsAtTheLoopHead)
{
	// 0x1000 addiu; 0x1004 loop head; 0x100C the branch back to it.
	assemble(" li $8, 3\n1: addiu $9, $9, 1\n addiu $8, $8, -1\n bne $8, $0, 1b\n nop\n2: b 2b\n nop\n");
	iopCpu->ExecuteBlock(8 * 100);
	const int32_t first = findBlock(0x1000), loop = findBlock(0x1004);
	ASSERT_GE(first, 0);
	ASSERT_GE(loop, 0);
	EXPECT_EQ(iopRecBlocks[first].size, 1u) << "the block stops before the loop head";
	EXPECT_EQ(iopRecBlocks[loop].size, 4u) << "the loop head's block holds the branch and its slot";
	EXPECT_EQ(iopRegs.gpr[9], 3u);
}

TEST_F(IopBlockCompilerTest, JumpIntoTheMiddleOfABlock)
{
	assemble(" addiu $8, $8, 1\n addiu $9, $9, 1\n addiu $10, $10, 1\n j 0x1004\n nop\n");
	iopCpu->ExecuteBlock(8 * 40);
	const int32_t whole = findBlock(0x1000), middle = findBlock(0x1004);
	ASSERT_GE(whole, 0);
	ASSERT_GE(middle, 0);
	EXPECT_EQ(iopRecBlocks[whole].size, 5u) << "the old block stays";
	EXPECT_EQ(*iopRecSlot(0x1000), iopRecBlocks[whole].x86ptr);
	EXPECT_EQ(*iopRecSlot(0x1004), iopRecBlocks[middle].x86ptr);
	EXPECT_EQ(iopRegs.gpr[8], 1u);
	EXPECT_GT(iopRegs.gpr[9], 2u);
}

// A NOP, a BNE back to it and a NOP slot: with WaitLoop one exit moves the
// cycle counter to the next event, without it the loop spins up to it.
TEST_F(IopBlockCompilerTest, IdleLoopSkipsToTheNextEvent)
{
	for (bool waitLoop : {true, false})
	{
		SCOPED_TRACE(waitLoop ? "WaitLoop" : "no WaitLoop");
		iopRecReset();
		EmuConfig.Speedhacks.WaitLoop = waitLoop;
		assemble("1: nop\n bne $8, $0, 1b\n nop\n");
		iopRegs.gpr[8] = 1;
		counterEventsFarAway();
		eventCycles.clear();
		const uint32_t start = iopRegs.cycle;
		iopScheduleEvent(IopEvent_Dev9, 10);
		iopCpu->ExecuteBlock(8 * 50);
		ASSERT_EQ(eventCycles.size(), 1u);
		if (waitLoop)
		{
			EXPECT_EQ(eventCycles[0] - start, 10u) << "the exit jumped to the event";
			EXPECT_EQ(iopRegs.cycle - start, 50u) << "and then to the end of the slice";
		}
		else
			EXPECT_EQ(eventCycles[0] - start, 12u) << "four rounds of three cycles";
	}
}

// A block rewritten by an IOP store of the program itself, compared with the
// interpreter: the second call runs the new instruction.
TEST_F(IopBlockCompilerTest, CodeRewrittenByAStore)
{
	const std::string source =
		" li $12, 2\n la $9, 9f\n li $10, 0x25080005\n"
		"1: jal 9f\n nop\n sw $10, 0($9)\n addiu $12, $12, -1\n bne $12, $0, 1b\n nop\n"
		"2: b 2b\n nop\n"
		"9: addiu $8, $8, 1\n jr $31\n nop\n";
	const std::vector<uint32_t> words = AssembleR3000(source, DiffProgramBase);
	ASSERT_FALSE(words.empty());
	loadProgram(words);
	uint32_t regs[34] = {};
	IopCpuState interp, rec;
	EXPECT_EQ(runBoth(regs, words.size() * 4, 8 * 400, &interp, &rec), "");
	EXPECT_EQ(rec.gpr[8], 6u) << "1, then 5 from the rewritten instruction";
}

// IOP DMA writes memory and calls Clear: the new code runs after it.
TEST_F(IopBlockCompilerTest, CodeReplacedByDma)
{
	assemble("1: addiu $8, $8, 1\n b 1b\n nop\n");
	iopCpu->ExecuteBlock(8 * 30);
	const uint32_t before = iopRegs.gpr[8];
	EXPECT_GT(before, 0u);
	setRam32(DiffProgramBase, 0x25290001); // addiu $9, $9, 1, written behind the CPU's back
	iopCpu->Clear(DiffProgramBase, 1);     // as the DMA channels do
	iopCpu->ExecuteBlock(8 * 30);
	EXPECT_EQ(iopRegs.gpr[8], before) << "the old block is gone";
	EXPECT_GT(iopRegs.gpr[9], 0u);
}

// SYSCALL and BREAK inside and outside delay slots, compared with the
// interpreter (EPC, Cause's branch-delay bit, Status): the handler at
// 0x80000080 spins.
TEST_F(IopBlockCompilerTest, ExceptionsInAndOutOfDelaySlots)
{
	struct Case
	{
		const char* name;
		const char* source;
	} cases[] = {
		{"syscall", " addiu $8, $8, 1\n syscall\n addiu $9, $9, 1\n"},
		{"break", " li $8, 5\n break\n"},
		{"syscall in a taken branch's slot", " beq $0, $0, 1f\n syscall\n nop\n1: nop\n"},
		{"syscall in a branch slot decided at run time", " bne $8, $0, 1f\n syscall\n nop\n1: nop\n"},
		{"break in a jump's slot", " j 1f\n break\n nop\n1: nop\n"},
		{"syscall in a register jump's slot", " la $8, 1f\n jr $8\n syscall\n1: nop\n"},
	};
	const std::vector<uint32_t> handler = AssembleR3000("1: b 1b\n nop\n", 0x80);
	for (const Case& t : cases)
	{
		const std::vector<uint32_t> words = AssembleR3000(std::string(t.source) + "2: b 2b\n nop\n", DiffProgramBase);
		ASSERT_FALSE(words.empty()) << t.name;
		loadProgram(words);
		loadProgram(handler, 0x80);
		for (uint32_t r : {IopCop0_Cause, IopCop0_Epc})
			iopRegs.cp0[r] = 0;
		uint32_t regs[34] = {};
		regs[8] = 1;
		IopCpuState interp, rec;
		EXPECT_EQ(runBoth(regs, words.size() * 4, 8 * 200, &interp, &rec), "") << t.name;
		EXPECT_EQ(rec.pc, 0x80000080u) << t.name;
	}
}

// A handler that raises its exception again at once has no branch: the
// slice still ends.
TEST_F(IopBlockCompilerTest, ExceptionLoopEndsTheSlice)
{
	assemble(" syscall\n", 0x80);
	iopRegs.pc = 0x80000080;
	EXPECT_LE(iopCpu->ExecuteBlock(8 * 1000), 0);
	// The recompiler goes on past an exception that leaves the pc where it
	// was, through the zeros after it, to the next mirror's start, where code
	// run on from a mirror's end tests the slice.
	EXPECT_TRUE((iopRegs.pc & IopRamMask) == 0x80u || (iopRegs.pc & IopRamMask) == 0)
		<< std::hex << iopRegs.pc << ": at the vector or at a RAM mirror's start";
}

// Code that runs to the end of the 8 MB RAM window, and a block longer than
// one translation holds.
TEST_F(IopBlockCompilerTest, CodeRunningPastItsPageAndLongBlocks)
{
	setRam32(0x1FFFF8, 0x25080001); // addiu $8, $8, 1 at 0x007FFFF8 (RAM's last mirror)
	setRam32(0x1FFFFC, 0x25080001);
	iopRegs.gpr[8] = 0;
	iopRegs.pc = 0x007FFFF8;
	EXPECT_LE(iopCpu->ExecuteBlock(8 * 3000), 0);
	EXPECT_EQ(iopRegs.gpr[8], 2u) << "then the reads of 0 past the window";
	ASSERT_GE(findBlock(0x001FFFF8), 0) << "keyed by its RAM address";
	EXPECT_EQ(iopRecBlocks[findBlock(0x001FFFF8)].size, 2u);

	iopRecReset();
	std::vector<uint32_t> words(1500, 0x25290001); // addiu $9, $9, 1
	words.push_back(0x1000FFFF);                   // b .
	words.push_back(0);
	loadProgram(words);
	uint32_t regs[34] = {};
	IopCpuState interp, rec;
	EXPECT_EQ(runBoth(regs, words.size() * 4, 8 * 4000, &interp, &rec), "");
	EXPECT_EQ(rec.gpr[9], 1500u);
	EXPECT_GE(iopRecBlocks.Count(), 4) << "the straight run is cut into blocks";
}

// Fewer than 64 KB left in the reserve: the compiler resets the recompiler
// from inside the compile stub and goes on in the emptied reserve.
TEST_F(IopBlockCompilerTest, FullReserveResetsFromInsideASlice)
{
	assemble(" addiu $8, $8, 1\n j 0x1100\n nop\n .org 0x100\n addiu $9, $9, 1\n j 0x1000\n nop\n");
	iopCpu->ExecuteBlock(8 * 3); // translates the first block only
	ASSERT_EQ(iopRecBlocks.Count(), 1);
	iopRecWritePos = static_cast<uint8_t*>(iopRecCodeReserve->GetPtrEnd()) - 0x10000;
	iopCpu->ExecuteBlock(8 * 60);
	EXPECT_GT(iopRegs.gpr[9], 3u) << "both blocks ran on after the reset";
	EXPECT_EQ(iopRecBlocks.Count(), 2);
	EXPECT_LT(iopRecWritePos, static_cast<uint8_t*>(iopRecCodeReserve->GetPtr()) + 0x10000);
}

// A host exception in a routine that translated code called reaches the
// caller of ExecuteBlock; the next slice runs normally.
TEST_F(IopBlockCompilerTest, HostExceptionLeavesTheSlice)
{
	assemble("1: addiu $8, $8, 1\n b 1b\n nop\n");
	dev9Handler = throwingEvent;
	iopScheduleEvent(IopEvent_Dev9, 5);
	EXPECT_THROW(iopCpu->ExecuteBlock(8 * 100), std::runtime_error);
	dev9Handler = recordEvent;
	const uint32_t before = iopRegs.gpr[8];
	iopCpu->ExecuteBlock(8 * 100);
	EXPECT_GT(iopRegs.gpr[8], before);
}

TEST_F(IopBlockCompilerTest, BlockDumpFile)
{
	const wxString folder = wxFileName::CreateTempFileName(L"kv-psxdump");
	wxRemoveFile(folder);
	const wxString saved = iopRecDumpFolder;
	iopRecDumpFolder = folder;
	assemble(" addu $8, $9, $10\n jr $31\n nop\n");
	iopRecCompileBlock(DiffProgramBase);
	iopRecDumpBlock(DiffProgramBase);
	iopRecDumpFolder = saved;

	std::ifstream in(wxFileName(folder, L"psxdump00001000.txt").GetFullPath().utf8_str());
	ASSERT_TRUE(in.good()) << "the folder is created and the dump written";
	std::stringstream text;
	text << in.rdbuf();
	const std::string dump = text.str();
	EXPECT_EQ(dump.rfind("\n\nlive0 - 1, lastuse - 8 used - 40\n", 0), 0u) << dump;
	EXPECT_NE(dump.find(" t0 t1 t2 ra "), std::string::npos) << dump;
	EXPECT_NE(dump.find("\n 1: 00 "), std::string::npos) << dump;
	EXPECT_NE(dump.find("\n 3: 00 "), std::string::npos) << dump;
	wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
}
