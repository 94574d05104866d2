// The interpreter loop: branches and their delay slots, cycle counting in
// eighths, a fetch that misses the TLB, the Execute loop with its exits and
// hooks, and the fast-boot hook.

#include "support/EeInterpFixture.h"

#include "cdvd/CdvdElfInfo.h"
#include "cdvd/CdvdSource.h"
#include "memory/Memory.h"
#include "settings/TraceLog.h"
#include "support/BiosImageFiles.h"
#include "support/ConsoleCapture.h"
#include "support/DiscImageFiles.h"
#include "support/IsoImageBuilder.h"
#include "support/NullVuProvider.h"
#include "ee/R5900Exceptions.h"
#include "ee/R5900OpcodeTables.h"
#include "system/SysCoreThread.h"
#include "vu/VUmicro.h"
#include "memory/vtlb.h"

#include "Utilities/Exceptions.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using namespace EeAsm;

namespace
{
	constexpr uint32_t Branch = EeInterpMachine::ProgramBase;
	constexpr uint32_t DelaySlot = Branch + 4;
	constexpr uint32_t After = Branch + 8;
	constexpr uint32_t BranchTarget = DelaySlot + 0x10 * 4;
	constexpr uint32_t JumpTarget = 0x00002000;
	constexpr uint32_t EventTestNotRun = 0x12345678;
	constexpr uint64_t Marker = 0xAAAAAAAAAAAAAAAAull;

	enum Outcome
	{
		NotTaken,       // falls through to the delay slot, no event test
		NotTakenTested, // falls through, but the event test runs
		LikelySkipped,  // the delay slot is skipped, the event test runs
		Taken,
	};

	struct BranchCase
	{
		const char* name;
		uint32_t word;
		int64_t a0, a1;
		Outcome outcome;
		bool links; // writes ra whatever the outcome
		uint32_t target;
	};

	const int64_t Neg = -1;
	const int64_t High32 = 0x100000000ll; // low word zero, not zero as 64 bits
	const int64_t Bit31 = 0x80000000ll;   // negative only as a 32-bit value
	const int64_t Min64 = int64_t(0x8000000000000000ull);

	const BranchCase branchCases[] = {
		{"J", j(JumpTarget), 0, 0, Taken, false, JumpTarget},
		{"JAL", jal(JumpTarget), 0, 0, Taken, true, JumpTarget},
		{"JR", jr(a0), JumpTarget, 0, Taken, false, JumpTarget},

		{"BEQ equal", beq(a0, a1, 0x10), 7, 7, Taken, false, BranchTarget},
		{"BEQ low words equal", beq(a0, a1, 0x10), High32, 0, NotTakenTested, false, 0},
		{"BNE differ", bne(a0, a1, 0x10), 1, 2, Taken, false, BranchTarget},
		{"BNE equal", bne(a0, a1, 0x10), 3, 3, NotTakenTested, false, 0},
		{"BEQ backwards", beq(a0, a0, -2), 0, 0, Taken, false, DelaySlot - 8},

		{"BLEZ zero", blez(a0, 0x10), 0, 0, Taken, false, BranchTarget},
		{"BLEZ positive", blez(a0, 0x10), 1, 0, NotTaken, false, 0},
		{"BLEZ 64-bit negative", blez(a0, 0x10), Min64, 0, Taken, false, BranchTarget},
		{"BGTZ positive", bgtz(a0, 0x10), Bit31, 0, Taken, false, BranchTarget},
		{"BGTZ zero", bgtz(a0, 0x10), 0, 0, NotTaken, false, 0},
		{"BLTZ negative", bltz(a0, 0x10), Neg, 0, Taken, false, BranchTarget},
		{"BLTZ bit 31 only", bltz(a0, 0x10), Bit31, 0, NotTaken, false, 0},
		{"BGEZ zero", bgez(a0, 0x10), 0, 0, Taken, false, BranchTarget},
		{"BGEZ negative", bgez(a0, 0x10), Neg, 0, NotTaken, false, 0},

		{"BEQL taken", beql(a0, a1, 0x10), 4, 4, Taken, false, BranchTarget},
		{"BEQL skipped", beql(a0, a1, 0x10), 4, 5, LikelySkipped, false, 0},
		{"BNEL skipped", bnel(a0, a1, 0x10), 4, 4, LikelySkipped, false, 0},
		{"BLEZL skipped", blezl(a0, 0x10), 1, 0, LikelySkipped, false, 0},
		{"BGTZL taken", bgtzl(a0, 0x10), 1, 0, Taken, false, BranchTarget},
		{"BLTZL skipped", bltzl(a0, 0x10), 0, 0, LikelySkipped, false, 0},
		{"BGEZL taken", bgezl(a0, 0x10), 0, 0, Taken, false, BranchTarget},

		{"BLTZAL taken", bltzal(a0, 0x10), Neg, 0, Taken, true, BranchTarget},
		{"BLTZAL not taken", bltzal(a0, 0x10), 0, 0, NotTaken, true, 0},
		{"BGEZAL taken", bgezal(a0, 0x10), 0, 0, Taken, true, BranchTarget},
		{"BGEZAL not taken", bgezal(a0, 0x10), Neg, 0, NotTaken, true, 0},
		{"BLTZALL taken", bltzall(a0, 0x10), Neg, 0, Taken, true, BranchTarget},
		{"BLTZALL skipped", bltzall(a0, 0x10), 1, 0, LikelySkipped, true, 0},
		{"BGEZALL skipped", bgezall(a0, 0x10), Neg, 0, LikelySkipped, true, 0},
	};
} // namespace

class EeInterpLoop : public EeInterpMachine
{
};

TEST_F(EeInterpLoop, BranchesAndTheirDelaySlots)
{
	for (const BranchCase& c : branchCases)
	{
		SCOPED_TRACE(c.name);
		SetUp();
		program(Branch, {c.word, addiu(t0, t0, 1), addiu(t1, t1, 1)});
		gpr(a0).SD[0] = c.a0;
		gpr(a1).SD[0] = c.a1;
		gpr(ra).UD[0] = gpr(ra).UD[1] = Marker;
		eeNextEventCycle = EventTestNotRun;

		runFrom(Branch, 1);

		const bool taken = c.outcome == Taken;
		const uint32_t expectedPc = taken ? c.target : c.outcome == LikelySkipped ? After
																				  : DelaySlot;
		EXPECT_EQ(cpuRegs.pc, expectedPc);
		EXPECT_EQ(gpr(t0).UD[0], taken ? 1u : 0u) << "delay slot run by the branch";
		EXPECT_EQ(gpr(t1).UD[0], 0u) << "the instruction after the delay slot never runs here";
		EXPECT_EQ(eeNextEventCycle != EventTestNotRun, c.outcome != NotTaken) << "event test run";
		EXPECT_EQ(cpuRegs.inDelaySlot, 0);
		EXPECT_EQ(gpr(ra).UD[0], c.links ? uint64_t(After) : Marker);
		EXPECT_EQ(gpr(ra).UD[1], Marker) << "the link keeps the upper doubleword";
	}
}

namespace
{
	// Counts event tests: each ends with one VU0 catch-up.
	struct CountingVu0 : KvTest::NullVuProvider
	{
		int runs = 0;
		const char* GetShortName() const override { return "counting VU0"; }
		void ExecuteBlock(bool) override { ++runs; }
	};
} // namespace

// A taken branch in a delay slot takes over: its own slot runs, its target
// wins, and every branch of the chain ends with its own event test; a branch
// not taken there leaves the outer one to jump.
TEST_F(EeInterpLoop, BranchesInDelaySlotsEndAtTheInnermostTarget)
{
	struct
	{
		const char* name;
		std::vector<uint32_t> words; // from Branch
		uint32_t expectedPc;
		uint64_t t0;
		int eventTests;
	} cases[] = {
		{"J then BEQ", {j(JumpTarget), beq(zero, zero, 0x10), addiu(t0, t0, 1)}, After + 0x40, 1, 2},
		{"three deep", {beq(zero, zero, 0x20), beq(zero, zero, 0x20), j(JumpTarget), addiu(t0, t0, 1)}, JumpTarget, 1, 3},
		{"inner not taken", {j(JumpTarget), bne(zero, zero, 0x10), addiu(t0, t0, 1)}, JumpTarget, 0, 2},
		{"inner likely skipped", {j(JumpTarget), bnel(zero, zero, 0x10), addiu(t0, t0, 1)}, JumpTarget, 0, 2},
	};
	CountingVu0 vu0;
	BaseVuCpuProvider* const saved = vu0Provider;
	vu0Provider = &vu0;
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.name);
		SetUp();
		vu0.runs = 0;
		uint32_t at = Branch;
		for (uint32_t word : c.words)
			program(at, {word}), at += 4;
		runFrom(Branch, 1);
		EXPECT_EQ(cpuRegs.pc, c.expectedPc);
		EXPECT_EQ(gpr(t0).UD[0], c.t0);
		EXPECT_EQ(vu0.runs, c.eventTests);
		EXPECT_EQ(cpuRegs.inDelaySlot, 0);
	}
	vu0Provider = saved;
}

// The link is written after the condition is read, and zero-extended.
TEST_F(EeInterpLoop, LinkRegisterEdgeCases)
{
	struct
	{
		const char* name;
		uint32_t word;
		uint32_t linkReg;
		int64_t before;
		uint32_t expectedPc;
	} cases[] = {
		// JALR with rs == rd jumps to the old value.
		{"JALR rs==rd", jalr(t2, t2), t2, JumpTarget, JumpTarget},
		// BLTZAL on ra: the old (negative) value decides, then ra becomes the link.
		{"BLTZAL on ra", bltzal(ra, 0x10), ra, Neg, BranchTarget},
		{"BGEZAL on ra", bgezal(ra, 0x10), ra, Neg, DelaySlot},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.name);
		SetUp();
		program(Branch, {c.word, nop()});
		gpr(c.linkReg).SD[0] = c.before;
		runFrom(Branch, 1);
		EXPECT_EQ(cpuRegs.pc, c.expectedPc);
		EXPECT_EQ(gpr(c.linkReg).UD[0], uint64_t(After));
	}

	// JALR with rd = 0 links nowhere; a link above 2 GB is zero-extended.
	SetUp();
	program(Branch, {jalr(zero, a0), nop()});
	gpr(a0).UD[0] = JumpTarget;
	runFrom(Branch, 1);
	EXPECT_EQ(cpuRegs.pc, JumpTarget);
	EXPECT_EQ(gpr(zero).UD[0], 0u);

	SetUp();
	program(0x80001000, {jal(0x80002000), nop()});
	runFrom(0x80001000, 1);
	EXPECT_EQ(cpuRegs.pc, 0x80002000u);
	EXPECT_EQ(gpr(ra).UD[0], 0x0000000080001008ull);
}

// Costs add up in eighths and reach the cycle counter only at taken branches.
TEST_F(EeInterpLoop, CyclesAreFoldedInEighthsAtTakenBranches)
{
	struct
	{
		const char* name;
		unsigned addius; // 9 eighths each
		uint32_t branch; // 11 eighths, plus 9 for the delay slot when taken
		uint32_t expectedCycle;
		uint32_t expectedEighths;
	} cases[] = {
		{"one instruction: 1.125 cycles stay pending", 1, 0, 0, 9},
		{"8 instructions and a taken branch", 8, beq(zero, zero, 0x10), (8 * 9 + 11 + 9) / 8, (8 * 9 + 11 + 9) % 8},
		{"taken branch alone", 0, beq(zero, zero, 0x10), 20 / 8, 20 % 8},
		{"jump: 9 + 9 eighths", 0, j(JumpTarget), 18 / 8, 18 % 8},
		{"not-taken BEQ tests but does not fold", 3, bne(zero, zero, 0x10), 0, 3 * 9 + 11},
		{"not-taken BLTZ", 2, bltz(zero, 0x10), 0, 2 * 9 + 11},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.name);
		SetUp();
		std::vector<uint32_t> words(c.addius, addiu(t0, t0, 1));
		uint32_t addr = Branch;
		for (uint32_t w : words)
		{
			poke32(addr, w);
			addr += 4;
		}
		unsigned count = c.addius;
		if (c.branch)
		{
			program(addr, {c.branch, addiu(t1, t1, 1)});
			++count;
		}
		runFrom(Branch, count);
		EXPECT_EQ(cpuRegs.cycle, c.expectedCycle);
		EXPECT_EQ(interpCycleEighths, c.expectedEighths);
	}

	// The remainder carries into the next fold: two taken branches of 20 eighths make 5 cycles.
	SetUp();
	program(Branch, {beq(zero, zero, 1), nop(), beq(zero, zero, 1), nop()});
	runFrom(Branch, 2);
	EXPECT_EQ(cpuRegs.cycle, 5u);
	EXPECT_EQ(interpCycleEighths, 0u);
}

// A delay slot that raises an exception leaves pc at the vector.
TEST_F(EeInterpLoop, DelaySlotExceptionWinsOverTheBranchTarget)
{
	program(Branch, {j(JumpTarget), teq(zero, zero)});
	runFrom(Branch, 1);
	EXPECT_EQ(cpuRegs.pc, 0x80000180u);
	EXPECT_EQ(cpuRegs.inDelaySlot, 0);
	EXPECT_EQ(cpuRegs.CP0.Cause & 0x7C, 0x34u);
	EXPECT_EQ(cpuRegs.CP0.EPC, Branch) << "EPC names the branch";
	EXPECT_TRUE(cpuRegs.CP0.Cause & EeCause_BD);
}

// A fetch that misses runs nothing and reports the fetch address.
TEST_F(EeInterpLoop, FetchMissTakesTheRefillWithoutRunningTheWord)
{
	KvTest::ConsoleCapture console;
	cpuRegs.GPR[t0].UD[0] = 5;
	const uint32_t entries = cpuExceptionEntries;

	runFrom(UnmappedAddress, 1);

	EXPECT_EQ(cpuExceptionEntries, entries + 1);
	EXPECT_EQ(cpuRegs.pc, 0x80000000u);
	EXPECT_EQ(cpuRegs.CP0.EPC, UnmappedAddress);
	EXPECT_EQ(cpuRegs.CP0.BadVaddr, UnmappedAddress);
	EXPECT_EQ(cpuRegs.CP0.Cause, 0x8u);
	EXPECT_EQ(interpCycleEighths, 0u) << "no cost for an instruction that never ran";

	// The next step runs the handler at the vector.
	program(0x80000000, {addiu(t0, t0, 1)});
	eeExecOne();
	EXPECT_EQ(gpr(t0).UD[0], 6u);
	EXPECT_EQ(cpuRegs.pc, 0x80000004u);
}

// A pc off a word boundary (after a jump to any register value) is never
// fetched: the address error leaves the loop before memory is touched.
TEST_F(EeInterpLoop, MisalignedFetchRaisesTheAddressError)
{
	for (uint32_t pc : {0xB1004FFEu, ProgramBase + 1, 0xFFFFFFFFu})
	{
		SCOPED_TRACE(pc);
		cpuRegs.pc = pc;
		try
		{
			eeExecOne();
			ADD_FAILURE() << "no address error";
		}
		catch (const R5900Exception::AddressError& e)
		{
			EXPECT_EQ(e.faultAddress, pc);
			EXPECT_FALSE(e.isStore);
		}
		EXPECT_EQ(cpuRegs.pc, pc);
		EXPECT_EQ(interpCycleEighths, 0u);
	}
}

namespace
{
	uint32_t g_handlerWord = 0;
	std::vector<uint32_t> g_handlerFetches;
	uint32_t KV_FASTCALL fetchHandlerRead32(uint32_t addr)
	{
		g_handlerFetches.push_back(addr);
		return g_handlerWord;
	}
} // namespace

// An instruction on a handler page is read through its handler, with the
// physical address, and runs like any other.
TEST_F(EeInterpLoop, FetchFromAHandlerPageGoesThroughTheHandler)
{
	constexpr uint32_t Physical = 0x1D000000, Virtual = 0x30000000;
	const vtlbHandler h = vtlbRegisterHandler(nullptr, nullptr, fetchHandlerRead32, nullptr, nullptr, nullptr,
		nullptr, nullptr, nullptr, nullptr);
	const int32_t savedPhysical = vtlbRecord.vtlbPhysicalSpaceMap[Physical >> 12];
	vtlbMapHandler(h, Physical, 0x1000);
	vtlbMapVirtual(Virtual, Physical, 0x1000);
	g_handlerWord = addiu(t0, t0, 7);
	g_handlerFetches.clear();

	runFrom(Virtual + 0x10, 1);

	vtlbUnmapVirtual(Virtual, 0x1000);
	vtlbRecord.vtlbPhysicalSpaceMap[Physical >> 12] = savedPhysical;
	EXPECT_EQ(g_handlerFetches, std::vector<uint32_t>{Physical + 0x10});
	EXPECT_EQ(gpr(t0).UD[0], 7u);
	EXPECT_EQ(cpuRegs.pc, Virtual + 0x14);
	EXPECT_EQ(interpCycleEighths, 9u);
}

// The last word of a direct page runs; the fetch after it, in the unmapped
// page that follows, takes the refill with that page's address in EPC.
TEST_F(EeInterpLoop, FetchAcrossAPageEndIntoAnUnmappedPage)
{
	KvTest::ConsoleCapture console;
	const uint32_t word = addiu(t0, t0, 1);
	std::memcpy(&eeMemBase->ROM[sizeof(eeMemBase->ROM) - 4], &word, 4); // virtual 0x1FFFFFFC
	const uint32_t entries = cpuExceptionEntries;

	runFrom(0x1FFFFFFC, 2);

	std::memset(&eeMemBase->ROM[sizeof(eeMemBase->ROM) - 4], 0, 4);
	EXPECT_EQ(gpr(t0).UD[0], 1u);
	EXPECT_EQ(cpuExceptionEntries, entries + 1);
	EXPECT_EQ(cpuRegs.CP0.EPC, 0x20000000u);
	EXPECT_EQ(cpuRegs.CP0.BadVaddr, 0x20000000u);
	EXPECT_EQ(cpuRegs.pc, 0x80000000u);
}

TEST_F(EeInterpLoop, CpuTableSlotsOfTheInterpreter)
{
	EXPECT_EQ(eeCpu, &eeInterpreterCpu);
	cpuRegs.inDelaySlot = 1;
	eeInterpreterCpu.Reset();
	EXPECT_EQ(cpuRegs.inDelaySlot, 0);
	EXPECT_EQ(eeInterpreterCpu.GetCacheReserve(), 0u);
	EXPECT_EQ(eeInterpreterCpu.Execute, &eeExecInterp);
	EXPECT_EQ(eeInterpreterCpu.ExitIfRequested, &eeExitIfRequestedInterp);

	program(Branch, {addiu(t0, zero, 3)});
	cpuRegs.pc = Branch;
	eeInterpreterCpu.Step();
	EXPECT_EQ(gpr(t0).UD[0], 3u);
	EXPECT_EQ(cpuRegs.pc, Branch + 4);

	EXPECT_THROW(eeInterpreterCpu.RaiseException(Exception::RuntimeError()), Exception::RuntimeError);
}

// --------------------------------------------------------------------------------------
//  Execute and its exits
// --------------------------------------------------------------------------------------
class EeInterpExecute : public EeInterpMachine
{
protected:
	static inline int s_gameStarts = 0;
	static void countStart() { ++s_gameStarts; }
	static void countStartAndStop()
	{
		++s_gameStarts;
		GetCoreThread().RequestStop();
	}

	void SetUp() override
	{
		EeInterpMachine::SetUp();
		s_gameStarts = 0;
		eeGameStarted = 0;
		ElfEntry = 0xFFFFFFFF;
		GetCoreThread().gameStartingListener = countStart;
		GetCoreThread().vsyncListener = nullptr;
	}

	void TearDown() override
	{
		GetCoreThread().gameStartingListener = nullptr;
		ElfEntry = 0xFFFFFFFF;
	}
};

TEST_F(EeInterpExecute, ExitCheckFollowsTheCoreThreadState)
{
	SysCoreThread& core = GetCoreThread();
	ElfEntry = ProgramBase + 4;
	program(ProgramBase, {nop()});
	cpuRegs.pc = ProgramBase;
	core.DoCpuExecute(); // active machine, running: the entry hook's exit check passes
	EXPECT_EQ(s_gameStarts, 1);
	EXPECT_NO_THROW(eeExitIfRequestedInterp());

	core.RequestStop();
	EXPECT_THROW(eeExitIfRequestedInterp(), Exception::ExitCpuExecute);
}

// Execute returns normally at the entry point; the next Execute only reports a re-entry.
TEST_F(EeInterpExecute, EntryHookRunsOncePerReset)
{
	// 0x1000: addiu t0,1 ; j 0x1000 ; nop -- the entry point is the loop's head.
	program(ProgramBase, {addiu(t0, t0, 1), j(ProgramBase), nop()});
	ElfEntry = ProgramBase + 4;
	cpuRegs.pc = ProgramBase;

	GetCoreThread().DoCpuExecute();
	EXPECT_EQ(s_gameStarts, 1);
	EXPECT_EQ(cpuRegs.pc, ProgramBase + 4);
	EXPECT_EQ(eeGameStarted, 1);

	KvTest::ConsoleCapture console;
	eeElfEntryHook();
	EXPECT_EQ(s_gameStarts, 1);
	EXPECT_TRUE(console.saw(L"(R5900) Re-executed ELF Entry point (ignored) [addr=0x00001004]"));
}

// The IOP's slice runs inside every event test; here it asks the core to
// stop once the EE has run a given number of cycles, as a host with a cycle
// limit would.
namespace
{
	uint32_t stopAtCycle = 0;
	int32_t stopAfterCycles(int32_t eeCycles)
	{
		if (int32_t(cpuRegs.cycle - stopAtCycle) >= 0)
		{
			GetCoreThread().RequestStop();
			eeCpu->ExitIfRequested();
		}
		return 0;
	}
	R3000CpuTable stoppingIop = {nullptr, nullptr, nullptr, stopAfterCycles, nullptr, nullptr, nullptr, nullptr};
} // namespace

TEST_F(EeInterpExecute, WithoutEntryPointExecuteEndsOnlyOnAnExitRequest)
{
	program(ProgramBase, {addiu(t0, t0, 1), j(ProgramBase), nop()});
	cpuRegs.pc = ProgramBase;
	stopAtCycle = 10000;
	iopCpu = &stoppingIop;

	GetCoreThread().DoCpuExecute();

	EXPECT_GE(cpuRegs.cycle, stopAtCycle);
	// Each loop turn is three instructions of 9 eighths: about 3.4 cycles.
	EXPECT_GT(gpr(t0).UD[0], 2000u);
	EXPECT_EQ(s_gameStarts, 0);
	iopCpu = &iopInterpreterCpu;
}

TEST_F(EeInterpExecute, BootHookIsReachedBeforeTheEntryPoint)
{
	// 0x82000 is reached by a jump; the hook then finds no ELF and reports the start.
	program(ProgramBase, {j(EeBootHookAddress), nop()});
	program(EeBootHookAddress, {nop()});
	eeBootHookPending = 1;
	cpuRegs.pc = ProgramBase;
	GetCoreThread().SetElfOverride(wxString());
	GetCoreThread().gameStartingListener = countStartAndStop;

	GetCoreThread().DoCpuExecute();
	EXPECT_EQ(eeBootHookPending, 0);
	EXPECT_EQ(cpuRegs.pc, EeBootHookAddress);
	EXPECT_EQ(s_gameStarts, 1) << "no ELF recognised: the entry hook runs at once";
}

// A machine reset runs a ROM from the reset vector; a host stops it with an exit request.
TEST_F(EeInterpExecute, ResetRunsTheRomFromTheResetVector)
{
	const auto sb = [](uint32_t rt, uint32_t base, int32_t off) { return I(40, base, rt, uint32_t(off)); };
	const uint32_t rom[] = {
		lui(t0, 0xB000),
		ori(t0, t0, 0xF180), // the debug-output register through kseg1
		addiu(t1, zero, 'O'),
		sb(t1, t0, 0),
		addiu(t1, zero, 'K'),
		sb(t1, t0, 0),
		addiu(t1, zero, '\n'),
		sb(t1, t0, 0),
		beq(zero, zero, -1),
		nop(),
	};
	char path[] = "/tmp/eerom-XXXXXX";
	const int fd = mkstemp(path);
	ASSERT_GE(fd, 0);
	const std::vector<uint8_t> image = KvTest::StandardBiosImage(
		std::vector<uint8_t>((const uint8_t*)rom, (const uint8_t*)rom + sizeof(rom)));
	ASSERT_EQ(write(fd, image.data(), image.size()), ssize_t(image.size()));
	close(fd);

	eeBiosPathOverride = wxFileName(wxString::FromUTF8(path));
	s_reserve->Reset(); // the EE memory reset loads the ROM
	eeBiosPathOverride = wxFileName();
	std::remove(path);

	KvTest::ConsoleCapture console;
	const bool eeOut = ConsoleLogs.EEout.Enabled;
	ConsoleLogs.EEout.Enabled = true;
	eeCpuReset();
	EXPECT_EQ(cpuRegs.pc, 0xBFC00000u);
	eeInterpreterCpu.Reset();
	stopAtCycle = 5000;
	iopCpu = &stoppingIop;

	GetCoreThread().DoCpuExecute();

	iopCpu = &iopInterpreterCpu;
	ConsoleLogs.EEout.Enabled = eeOut;
	EXPECT_GE(cpuRegs.cycle, stopAtCycle);
	EXPECT_EQ(cpuRegs.pc, 0xBFC00020u) << "parked in its final loop";
	EXPECT_TRUE(console.saw(L"OK"));
}

// --------------------------------------------------------------------------------------
//  Fast boot
// --------------------------------------------------------------------------------------
class EeBootHook : public EeInterpExecute
{
protected:
	std::string m_elfPath;

	void SetUp() override
	{
		EeInterpExecute::SetUp();
		char path[] = "/tmp/eeboothook-XXXXXX";
		const int fd = mkstemp(path);
		ASSERT_GE(fd, 0);
		m_elfPath = path;
		// A 32-bit little-endian ELF header with entry 0x00100008.
		unsigned char header[0x34] = {0x7F, 'E', 'L', 'F', 1, 1, 1};
		const uint32_t entry = 0x00100008;
		std::memcpy(header + 0x18, &entry, 4);
		ASSERT_EQ(write(fd, header, sizeof(header)), ssize_t(sizeof(header)));
		close(fd);
		GetCoreThread().SetElfOverride(wxString::FromUTF8(m_elfPath.c_str()));
	}

	void TearDown() override
	{
		std::remove(m_elfPath.c_str());
		GetCoreThread().SetElfOverride(wxString());
		EeInterpExecute::TearDown();
	}

	static void putText(uint32_t addr, const char* text)
	{
		std::memcpy(&eeMemBase->Main[addr], text, std::strlen(text) + 1);
	}
};

TEST_F(EeBootHook, PatchesOnlyWhenBothSearchesSucceed)
{
	constexpr uint32_t StringAt = 0x00090000;
	constexpr uint32_t PointerAt = 0x00088000;
	constexpr uint32_t Untouched = 0xDEADBEEF;
	struct
	{
		const char* name;
		bool withString;
		bool withPointer;
		bool patched;
	} cases[] = {
		{"name and pointer", true, true, true},
		{"no name", false, true, false},
		{"name without a pointer", true, false, false},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.name);
		EeInterpMachine::SetUp();
		KvTest::ConsoleCapture console;
		if (c.withString)
			putText(StringAt, "rom0:OSDSYS");
		poke32(PointerAt, c.withPointer ? StringAt : Untouched);
		poke32(PointerAt - 4, StringAt + 8); // a near miss: not the name's address

		eeBootHook();

		EXPECT_EQ(ElfEntry, 0x00100008u);
		const std::string expected = "host:" + m_elfPath;
		if (c.patched)
		{
			EXPECT_EQ(peek32(PointerAt), EeBootNameAddress);
			EXPECT_STREQ(reinterpret_cast<const char*>(&eeMemBase->Main[EeBootNameAddress]), expected.c_str());
		}
		else
		{
			EXPECT_EQ(peek32(PointerAt), c.withPointer ? StringAt : Untouched);
			EXPECT_EQ(eeMemBase->Main[EeBootNameAddress], 0);
			EXPECT_TRUE(console.saw(L"Fast boot")) << "the skipped patch is logged";
		}
		EXPECT_EQ(eeBootHookPending, 0);
	}
}

// Without an override the disc names the boot file. One the hook cannot read
// is left to the BIOS (it reads the disc itself and can say what is wrong):
// the hook warns and leaves the menu's name, rather than stopping the machine.
TEST_F(EeBootHook, ADiscBootFileTheHookCannotReadIsLeftToTheBios)
{
	constexpr uint32_t StringAt = 0x00090000;
	constexpr uint32_t PointerAt = 0x00088000;
	GetCoreThread().SetElfOverride(wxString());
	const std::vector<uint8_t> elf = KvTest::ReadWholeFile(m_elfPath);
	KvTest::TempFolder folder;
	struct
	{
		const char* name;
		bool withElf;
	} cases[] = {
		{"the ELF on the disc", true},
		{"the ELF missing", false},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.name);
		EeInterpMachine::SetUp();
		LastELF.clear();
		ElfEntry = 0xFFFFFFFF;
		KvTest::IsoImageBuilder builder;
		builder.AddFile("SYSTEM.CNF;1", "BOOT2 = cdrom0:\\GAME.ELF;1\n");
		if (c.withElf)
			builder.AddFile("GAME.ELF;1", std::string(elf.begin(), elf.end()));
		cdvdSelectSource(CDVDsrc_Iso);
		cdvdSetIsoFile(wxString::FromUTF8(folder.Write("disc.iso", builder.Build(40))));
		ASSERT_TRUE(cdvdSourceOpen());
		KvTest::ConsoleCapture console;
		putText(StringAt, "rom0:OSDSYS");
		poke32(PointerAt, StringAt);

		// Nothing but the CPU's exit request that the game-start hook may make.
		try
		{
			eeBootHook();
		}
		catch (const Exception::ExitCpuExecute&)
		{
		}

		cdvdSourceClose();
		cdvdSelectSource(CDVDsrc_NoDisc);
		cdvdSetIsoFile(wxEmptyString);
		if (c.withElf)
		{
			EXPECT_EQ(ElfEntry, 0x00100008u);
			EXPECT_EQ(peek32(PointerAt), EeBootNameAddress);
			EXPECT_STREQ(reinterpret_cast<const char*>(&eeMemBase->Main[EeBootNameAddress]), "cdrom0:\\GAME.ELF;1");
		}
		else
		{
			EXPECT_EQ(ElfEntry, 0xFFFFFFFFu);
			EXPECT_EQ(peek32(PointerAt), StringAt);
			EXPECT_TRUE(console.saw(L"Fast boot: the disc's boot file could not be read")) << "the skipped boot is logged";
		}
	}
	LastELF.clear();
	ElfEntry = 0xFFFFFFFF;
}

// A name found outside the search window is not used; one just inside is.
TEST_F(EeBootHook, SearchStaysInsideItsWindow)
{
	struct
	{
		uint32_t stringAt;
		bool found;
	} cases[] = {
		{EeBootHookAddress, false}, // no room below it for a pointer
		{EeBootHookSearchEnd - 8, true},
		{EeBootHookSearchEnd, false},
		{0x00090004, false}, // not 8-aligned: never looked at
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.stringAt);
		EeInterpMachine::SetUp();
		putText(c.stringAt, "rom0:OSDSYS");
		poke32(EeBootHookAddress + 0x100, c.stringAt);
		eeBootHook();
		EXPECT_EQ(peek32(EeBootHookAddress + 0x100), c.found ? EeBootNameAddress : c.stringAt);
	}
}

// --------------------------------------------------------------------------------------
//  Encoder check against GNU as
// --------------------------------------------------------------------------------------
TEST(EeInterpEncoder, WordsMatchTheAssembler)
{
	const char* as = "mips64el-linux-gnuabi64-as";
	const char* objcopy = "mips64el-linux-gnuabi64-objcopy";
	if (std::system((std::string("command -v ") + as + " >/dev/null 2>&1").c_str()) != 0)
		GTEST_SKIP() << as << " is not installed";

	const std::pair<const char*, uint32_t> words[] = {
		{"j 0x2000", j(0x2000)},
		{"jal 0x2000", jal(0x2000)},
		{"jr $4", jr(a0)},
		{"jalr $31, $4", jalr(ra, a0)},
		{"beq $4, $5, .+0x44", beq(a0, a1, 0x10)},
		{"bne $4, $5, .-4", bne(a0, a1, -2)},
		{"blez $4, .+0x44", blez(a0, 0x10)},
		{"bgtz $4, .+0x44", bgtz(a0, 0x10)},
		{"beql $4, $5, .+0x44", beql(a0, a1, 0x10)},
		{"bnel $4, $5, .+0x44", bnel(a0, a1, 0x10)},
		{"blezl $4, .+0x44", blezl(a0, 0x10)},
		{"bgtzl $4, .+0x44", bgtzl(a0, 0x10)},
		{"bltz $4, .+0x44", bltz(a0, 0x10)},
		{"bgez $4, .+0x44", bgez(a0, 0x10)},
		{"bltzl $4, .+0x44", bltzl(a0, 0x10)},
		{"bgezl $4, .+0x44", bgezl(a0, 0x10)},
		{"bltzal $4, .+0x44", bltzal(a0, 0x10)},
		{"bgezal $4, .+0x44", bgezal(a0, 0x10)},
		{"bltzall $4, .+0x44", bltzall(a0, 0x10)},
		{"bgezall $4, .+0x44", bgezall(a0, 0x10)},
		{"addiu $8, $8, 1", addiu(t0, t0, 1)},
		{"lui $8, 0x1234", lui(t0, 0x1234)},
		{"ori $8, $9, 0xbeef", ori(t0, t1, 0xBEEF)},
		{"lw $8, 4($9)", lw(t0, t1, 4)},
		{"sw $8, -4($9)", sw(t0, t1, -4)},
		{"teq $0, $0", teq(zero, zero)},
		{"syscall", syscall()},
	};

	char dir[] = "/tmp/eeasm-XXXXXX";
	ASSERT_NE(mkdtemp(dir), nullptr);
	const std::string base = dir;
	{
		std::ofstream src(base + "/t.s");
		src << ".set noreorder\n.text\n";
		for (const auto& w : words)
			src << "\t" << w.first << "\n";
	}
	const std::string cmd = std::string(as) + " -march=r5900 -mabi=32 -EL -o " + base + "/t.o " + base + "/t.s && " + objcopy + " -O binary -j .text " + base + "/t.o " + base + "/t.bin";
	ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;

	std::ifstream bin(base + "/t.bin", std::ios::binary);
	std::vector<char> bytes((std::istreambuf_iterator<char>(bin)), std::istreambuf_iterator<char>());
	ASSERT_GE(bytes.size(), std::size(words) * 4) << "the section may be padded, never short";
	for (size_t i = 0; i < std::size(words); ++i)
	{
		uint32_t got;
		std::memcpy(&got, &bytes[i * 4], 4);
		EXPECT_EQ(got, words[i].second) << words[i].first;
	}
	std::system(("rm -rf " + base).c_str());
}
