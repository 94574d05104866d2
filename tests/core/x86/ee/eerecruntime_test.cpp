// The EE recompiler's run-time side over a whole EE memory map, with a test
// block compiler that emits small recipes: leave Execute, go on at another
// pc, or call a routine (one that throws, one that asks for a reset).

#include "x86/ee/EeRecRuntime.h"

#include "x86/ee/EeRecServices.h"
#include "x86/ee/EeRecBlockCompiler.h"
#include "x86/ee/EeRecCompileState.h"
#include "x86/ee/EeRecTranslations.h"

#include "ee/R5900Exceptions.h"
#include "support/ConsoleCapture.h"
#include "support/EeRecMachine.h"
#include "x86/GeneratedCodeGate.h"
#include "x86/RecompiledCodeReserve.h"

#include "x86emitter/CpuDetect.h"
#include "x86emitter/x86emitter.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

namespace
{
	using KvTest::ConsoleCapture;

	enum class Recipe
	{
		Exit,         // pc := start + 4, leave Execute
		GoOn,         // pc := the recipe's target, dispatch
		CallThrowing, // call a routine that throws
		CallReset,    // call eeResetRec, then as Exit
		Syscall,      // SYSCALL (8 cycles of block so far), then as Exit
		Break,        // BREAK, then as Exit
		RecordFrame,  // store ESP and [EBP+4], then as Exit
	};

	struct Planned
	{
		Recipe recipe;
		uint32_t target;
	};

	std::map<uint32_t, Planned> plan;
	std::map<uint32_t, int> compiles;
	bool resetWasOnlyRequested = false;
	uint32_t frameEsp = 0, frameMarker = 0;

	int32_t Addr(const void* p)
	{
		return static_cast<int32_t>(reinterpret_cast<uintptr_t>(p));
	}

	void EmitJump(uint8_t opcode, const void* target)
	{
		xWrite8(opcode);
		xWrite32(uint32_t(uintptr_t(target) - uintptr_t(xWritePtr + 4)));
	}

	void KV_FASTCALL ThrowingRoutine()
	{
		CallGuarded([] { throw std::runtime_error("thrown inside translated code"); });
	}

	void KV_FASTCALL ResetRoutine()
	{
		CallGuarded([] {
			const int32_t blocks = eeRecBlocks.Count();
			eeResetRec();
			resetWasOnlyRequested = eeRecResetRequest.load() == 1 && eeRecBlocks.Count() == blocks;
		});
	}

	// Four guest instructions per block.
	void TestCompiler(uint32_t pc)
	{
		++compiles[pc];
		const auto it = plan.find(pc);
		const Planned planned = it == plan.end() ? Planned{Recipe::Exit, 0} : it->second;

		xWritePtr = eeRecWritePos;
		uint8_t* const code = xWritePtr;
		switch (planned.recipe)
		{
			case Recipe::Exit:
				xMovIndImm(xMem32(Addr(&cpuRegs.pc)), int32_t(pc + 4));
				EmitJump(0xE9, eeRecStubs.exit);
				break;
			case Recipe::GoOn:
				xMovIndImm(xMem32(Addr(&cpuRegs.pc)), int32_t(planned.target));
				EmitJump(0xE9, eeRecStubs.dispatchReg);
				break;
			case Recipe::CallThrowing:
				EmitJump(0xE8, reinterpret_cast<const void*>(&ThrowingRoutine));
				EmitJump(0xE9, eeRecStubs.exit);
				break;
			case Recipe::CallReset:
				EmitJump(0xE8, reinterpret_cast<const void*>(&ResetRoutine));
				xMovIndImm(xMem32(Addr(&cpuRegs.pc)), int32_t(pc + 4));
				EmitJump(0xE9, eeRecStubs.exit);
				break;
			case Recipe::Syscall:
			case Recipe::Break:
				eeRecPc = pc + 4;
				eeRecPcFlushed = eeRecCodeFlushed = false;
				eeRecBlockCycles = 8 * 8;
				cpuRegs.code = planned.recipe == Recipe::Syscall ? EeAsm::syscall() : EeAsm::brk();
				if (planned.recipe == Recipe::Syscall)
					recSYSCALL();
				else
					recBREAK();
				xMovIndImm(xMem32(Addr(&cpuRegs.pc)), int32_t(pc + 4));
				EmitJump(0xE9, eeRecStubs.exit);
				break;
			case Recipe::RecordFrame:
				xMovRegReg(EAX, ESP);
				xMovIndReg(xMem32(Addr(&frameEsp)), EAX);
				xMovRegInd(EAX, xMem32(EBP + 4));
				xMovIndReg(xMem32(Addr(&frameMarker)), EAX);
				xMovIndImm(xMem32(Addr(&cpuRegs.pc)), int32_t(pc + 4));
				EmitJump(0xE9, eeRecStubs.exit);
				break;
		}
		eeRecWritePos = xWritePtr;

		const uint32_t phys = eeRecPhysOf(pc);
		*eeRecSlotOf(pc) = uint32_t(uintptr_t(code));
		eeRecSetBlockSize(*eeRecBlocks.Add(phys, uintptr_t(code)), 4);
		if (!(phys & 0x10000000) && ((phys + 16) & 0x5FFFFFFF) > eeRecHighWater)
			eeRecHighWater = (phys + 16) & 0x5FFFFFFF;
	}

	class EeRecRuntimeTest : public EeRecMachine
	{
	protected:
		void SetUp() override
		{
			EeRecMachine::SetUp();
			plan.clear();
			compiles.clear();
			resetWasOnlyRequested = false;
			eeRecBlockCompiler = TestCompiler;
		}

		void TearDown() override { eeRecBlockCompiler = recCompileBlock; }

		static uint32_t Slot(uint32_t address) { return *eeRecSlotOf(address); }
		static uint32_t Stub(const uint8_t* stub) { return uint32_t(uintptr_t(stub)); }

		ConsoleCapture m_console;
	};
} // namespace

TEST_F(EeRecRuntimeTest, EveryMappedRangeReachesItsSlotArrayAndPhysicalAddress)
{
	const uint32_t base = eeRecPageTable[0]; // page 0 is slot 0 of the RAM array
	struct Case
	{
		uint32_t guest;
		uint32_t slotOffset; // from the slot reserve's base
		uint32_t phys;
	};
	const Case cases[] = {
		{0x00000000, 0x0000000, 0x00000000},
		{0x00001000, 0x0001000, 0x00001000},
		{0x80001000, 0x0001000, 0x00001000}, // KSEG0 shares the slot and the block of its physical address
		{0x01FFFFFC, 0x1FFFFFC, 0x01FFFFFC},
		{0xA0100000, 0x0100000, 0x00100000},
		{0x1FC00000, 0x2000000, 0x1FC00000},
		{0xBFC00100, 0x2000100, 0x1FC00100},
		{0x9FFFFFFC, 0x23FFFFC, 0x1FFFFFFC},
		{0x1E000000, 0x2400000, 0x1E000000},
		{0xBE03FFFC, 0x243FFFC, 0x1E03FFFC},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(::testing::Message() << std::hex << c.guest);
		EXPECT_TRUE(eeRecIsMapped(c.guest));
		EXPECT_EQ(uint32_t(uintptr_t(eeRecSlotOf(c.guest))), base + c.slotOffset);
		EXPECT_EQ(eeRecPhysOf(c.guest), c.phys);
		EXPECT_EQ(Slot(c.guest), Stub(eeRecStubs.compileStub)) << "an untouched slot is the compile stub";
	}
	// Pages past the ends of the areas and the other segments share the interpreter's slots.
	// So do the names of RAM that only the TLB maps while no TLB entry does
	// (KSEG1's 0xB0000000 reaches the hardware registers).
	for (uint32_t guest : {0x02000000u, 0x10000000u, 0x1F801000u, 0x1FBFFFFCu, 0x1E040000u, 0x70000000u, 0x40000000u,
			 0xE0000000u, 0xFFFFFFFCu, 0x82000000u, 0x20100000u, 0x30100000u, 0xB0100000u, 0xC0100000u, 0xD0100000u})
	{
		SCOPED_TRACE(::testing::Message() << std::hex << guest);
		EXPECT_FALSE(eeRecIsMapped(guest));
		EXPECT_EQ(Slot(guest), Stub(eeRecStubs.interpretStub));
	}
	// A TLB entry that maps such a 64 KB page onto its RAM gives it RAM's slots
	// (the TLB's map and unmap clear each page they change); a page of it
	// mapped elsewhere, and the unmap, take them away again.
	const uint32_t page = 0x20100000, words = 0x400;
	vtlbMapVirtual(page, 0x00100000, 0x10000);
	for (uint32_t a = page; a < page + 0x10000; a += 0x1000)
		eeRecompilerCpu.Clear(a, words);
	EXPECT_TRUE(eeRecIsMapped(page + 0xFFFC));
	EXPECT_EQ(uint32_t(uintptr_t(eeRecSlotOf(page + 8))), base + 0x0100008);
	EXPECT_EQ(eeRecPhysOf(page + 8), 0x00100008u);
	vtlbMapVirtual(page + 0x3000, 0x00200000, 0x1000);
	eeRecompilerCpu.Clear(page + 0x3000, words);
	EXPECT_FALSE(eeRecIsMapped(page)) << "a 4 KB page of it is elsewhere";
	vtlbMapVirtual(page + 0x3000, 0x00103000, 0x1000);
	eeRecompilerCpu.Clear(page + 0x3000, words);
	EXPECT_TRUE(eeRecIsMapped(page));
	vtlbUnmapVirtual(page, 0x10000);
	eeRecompilerCpu.Clear(page, words);
	EXPECT_FALSE(eeRecIsMapped(page));
	EXPECT_EQ(Slot(page), Stub(eeRecStubs.interpretStub));
}

TEST_F(EeRecRuntimeTest, SlotsCommitOnFirstTouchAndAResetMakesEveryOneTheCompileStubAgain)
{
	uint32_t* const slot = eeRecSlotOf(0x00123450);
	EXPECT_EQ(*slot, Stub(eeRecStubs.compileStub));
	*slot = 0x12345678;
	eeRecSlotOf(0x00123454)[0] = 0x9ABCDEF0;
	EXPECT_EQ(*eeRecSlotOf(0x80123450), 0x12345678u);

	eeRecExitRequest = 0; // as after an Execute: the reset goes through
	eeRecResetNow();
	EXPECT_EQ(*slot, Stub(eeRecStubs.compileStub));
	EXPECT_EQ(Slot(0x00123454), Stub(eeRecStubs.compileStub));
	EXPECT_EQ(eeRecBlocks.Count(), 0);
	EXPECT_EQ(eeRecHighWater, 0u);
}

TEST_F(EeRecRuntimeTest, ASecondResetWithNothingTranslatedInBetweenDoesNothing)
{
	m_console.clear();
	eeRecExitRequest = 0;
	eeRecResetNow();
	eeRecResetNow();
	eeResetRec();
	EXPECT_EQ(m_console.count(L"EE/iR5900-32 Recompiler Reset", ConsoleColor::BoldBlack), 1);

	// Within one Execute the exit request stays set: a block translated since
	// the last reset makes the next one go through.
	TestCompiler(0x00001000);
	eeRecResetNow();
	EXPECT_EQ(m_console.count(L"EE/iR5900-32 Recompiler Reset", ConsoleColor::BoldBlack), 2);
	EXPECT_EQ(eeRecBlocks.Count(), 0);
	EXPECT_EQ(eeRecWritePos, static_cast<uint8_t*>(eeRecCodeReserve->GetPtr()));
}

TEST_F(EeRecRuntimeTest, TheConstantBufferSharesEqualConstantsAndRefusesThe16385thEntry)
{
	const void* first = eeRecConst64(0x11111111, 0x22222222);
	EXPECT_EQ(eeRecConst64(0x11111111, 0x22222222), first);
	uint32_t words[2];
	std::memcpy(words, first, 8);
	EXPECT_EQ(words[0], 0x22222222u);
	EXPECT_EQ(words[1], 0x11111111u);

	// Same bucket, other value: a new entry, the old one stays where it is.
	const void* other = eeRecConst64(0x33333333, 0x22222222 + EeRecConstBuckets);
	EXPECT_NE(other, first);
	std::memcpy(words, first, 8);
	EXPECT_EQ(words[0], 0x22222222u);

	for (uint32_t i = 2; i < EeRecConstBufferBytes / 8; ++i)
		eeRecConst64(i, i * EeRecConstBuckets); // one bucket: every one is new
	EXPECT_EQ(eeRecConstWritePos, eeRecConstBuffer + EeRecConstBufferBytes);
	EXPECT_THROW(eeRecConst64(0xFFFF, 0xFFFF), Exception::ExitCpuExecute);
	EXPECT_EQ(m_console.count(L"EErec const buffer filled; Resetting..."), 1);

	eeRecExitRequest = 0;
	eeRecResetNow();
	EXPECT_EQ(eeRecConstWritePos, eeRecConstBuffer);
	EXPECT_EQ(eeRecConst64(0x11111111, 0x22222222), eeRecConstBuffer) << "the lookup forgot every entry";
}

TEST_F(EeRecRuntimeTest, ExecuteCompilesEachBlockOnceAndRunsLinkedBlocks)
{
	plan[0x00001000] = {Recipe::GoOn, 0x80002000};
	cpuRegs.pc = 0x00001000;
	eeRecompilerCpu.Execute();
	EXPECT_EQ(cpuRegs.pc, 0x80002004u);
	EXPECT_EQ(compiles[0x00001000], 1);
	EXPECT_EQ(compiles[0x80002000], 1);
	EXPECT_FALSE(eeRecExecutingFlag);

	cpuRegs.pc = 0x80001000; // the KSEG0 name of the same block
	eeRecompilerCpu.Execute();
	EXPECT_EQ(cpuRegs.pc, 0x80002004u);
	EXPECT_EQ(compiles.size(), 2u) << "nothing compiled again";
}

TEST_F(EeRecRuntimeTest, PcsWithoutSlotsOfTheirOwnEndAsTheInterpreterWould)
{
	eeNextEventCycle = FarAway; // no event test in between
	// A misaligned pc: the interpreter's address error reaches Execute's caller.
	plan[0x00001000] = {Recipe::GoOn, 0x00001002};
	cpuRegs.pc = 0x00001000;
	EXPECT_THROW(eeRecompilerCpu.Execute(), R5900Exception::AddressError);
	EXPECT_FALSE(eeRecExecutingFlag);
	EXPECT_EQ(cpuRegs.pc, 0x00001002u);

	// A kuseg address no TLB entry maps: the refill exception, then the vector is compiled.
	cpuRegs.pc = 0x40000000;
	eeRecompilerCpu.Execute();
	EXPECT_EQ(cpuRegs.CP0.EPC, 0x40000000u);
	EXPECT_EQ((cpuRegs.CP0.Cause >> 2) & 0x1F, 2u) << "TLB refill on a fetch";
	EXPECT_EQ(compiles[0x80000000], 1);
	EXPECT_EQ(cpuRegs.pc, 0x80000004u);

	// A pc in a page without slots (the scratchpad's segment) takes the interpreter's step.
	const uint32_t code[] = {EeAsm::addiu(EeAsm::t0, EeAsm::zero, 7), EeAsm::j(0x00003000), EeAsm::nop()};
	std::memcpy(eeMemBase->Scratch, code, sizeof(code));
	cpuRegs.pc = 0x70000000;
	cpuRegs.CP0.Status = 0;
	eeExecOneFullPath();
	const uint32_t interpretedPc = cpuRegs.pc;
	const uint32_t interpretedCause = cpuRegs.CP0.Cause;
	cpuRegs.pc = 0x70000000;
	cpuRegs.CP0.Cause = 0;
	cpuRegs.CP0.Status = 0;
	eeRecompilerCpu.Execute();
	EXPECT_EQ(cpuRegs.CP0.Cause, interpretedCause);
	EXPECT_EQ(cpuRegs.pc, interpretedPc + 4) << "the recompiler goes on where the interpreter's step ended";
	EXPECT_EQ(compiles[interpretedPc], 1);
	EXPECT_EQ(compiles.count(0x70000000), 0u);

	// Pages with slots of RAM that only the TLB maps, and no TLB entry does:
	// the interpreter's refill exception, nothing translated at the pc.
	for (const uint32_t pc : {0xC0000100u, 0x20002000u})
	{
		SCOPED_TRACE(::testing::Message() << std::hex << pc);
		cpuRegs.pc = pc;
		cpuRegs.CP0.Status = 0;
		eeExecOneFullPath();
		const uint32_t interpretedPc = cpuRegs.pc, interpretedCause = cpuRegs.CP0.Cause;
		compiles.clear();
		cpuRegs.pc = pc;
		cpuRegs.CP0.Status = 0;
		cpuRegs.CP0.Cause = 0;
		eeRecompilerCpu.Execute();
		EXPECT_EQ(cpuRegs.CP0.Cause, interpretedCause);
		EXPECT_EQ(cpuRegs.CP0.EPC, pc);
		EXPECT_EQ(compiles.count(pc), 0u) << "nothing translated at the pc";
		EXPECT_EQ(cpuRegs.pc, interpretedPc + 4) << "the vector's block ran next";
	}
}

TEST_F(EeRecRuntimeTest, AnExceptionOfACalledRoutineReachesExecutesCaller)
{
	plan[0x00001000] = {Recipe::CallThrowing, 0};
	cpuRegs.pc = 0x00001000;
	try
	{
		eeRecompilerCpu.Execute();
		ADD_FAILURE() << "Execute ended normally";
	}
	catch (const std::runtime_error& e)
	{
		EXPECT_STREQ(e.what(), "thrown inside translated code");
	}
	EXPECT_FALSE(eeRecExecutingFlag);

	// Execute runs again afterwards.
	plan[0x00001000] = {Recipe::Exit, 0};
	eeRecClear(0x00001000, 4);
	eeRecompilerCpu.Execute();
	EXPECT_EQ(cpuRegs.pc, 0x00001004u);
}

TEST_F(EeRecRuntimeTest, AResetDuringExecuteIsOnlyRequested)
{
	plan[0x00001000] = {Recipe::CallReset, 0};
	cpuRegs.pc = 0x00001000;
	eeRecompilerCpu.Execute();
	EXPECT_TRUE(resetWasOnlyRequested);
	EXPECT_EQ(eeRecResetRequest.load(), 1u);
	EXPECT_EQ(eeRecBlocks.Count(), 1) << "the blocks stay until the reset is carried out";

	// Outside Execute the reset is carried out at once.
	eeResetRec();
	EXPECT_EQ(eeRecResetRequest.load(), 0u);
	EXPECT_EQ(eeRecBlocks.Count(), 0);
}

// The clear walks down from its range to the first block that ends below
// it; a block it so leaves behind that still overlaps the range is reported,
// however far below the range it starts: a long block under short ones, and
// a block that kept no size (it covers everything from its start).
TEST_F(EeRecRuntimeTest, AClearReportsEveryBlockItLeavesOverTheRange)
{
	const uintptr_t code = uintptr_t(eeRecWritePos);
	auto add = [code](uint32_t start, uint32_t count) { eeRecSetBlockSize(*eeRecBlocks.Add(start, code), count); };
	eeRecHighWater = 0x00010000;
	const wchar_t* const failure = L"Impossible block clearing failure";

	add(0x00002000, 16); // [0x2000, 0x2040)
	add(0x00002008, 1);  // [0x2008, 0x200C): the walk from 0x2020 stops here
	add(0x0000200C, 13); // [0x200C, 0x2040)
	eeRecClear(0x00002020, 1);
	EXPECT_EQ(m_console.count(failure), 1) << "the long block under the short one";
	EXPECT_EQ(eeRecBlocks.Count(), 2);

	eeRecResetNow();
	eeRecHighWater = 0x00010000;
	m_console.clear();
	add(0x00001000, 0x409); // [0x1000, 0x2024)
	add(0x00002010, 1);     // [0x2010, 0x2014)
	eeRecClear(0x00002020, 1);
	EXPECT_EQ(m_console.count(failure), 1) << "a block starting 4 KB below the range";
	eeRecClear(0x00002030, 1);
	EXPECT_EQ(m_console.count(failure), 1) << "no block reaches 0x2030";

	eeRecResetNow();
	eeRecHighWater = 0x00010000;
	m_console.clear();
	add(0x00000100, 0);
	add(0x00002010, 1);
	eeRecClear(0x00008000, 1);
	EXPECT_EQ(m_console.count(failure), 1) << "the block without a size";
	eeRecClear(0x00000100, 1);
	EXPECT_EQ(eeRecBlocks.Count(), 1) << "cleared at its start, it goes";
	eeRecClear(0x00008000, 1);
	EXPECT_EQ(m_console.count(failure), 1) << "and is no longer reported";
}

TEST_F(EeRecRuntimeTest, ExitRequestLeavesAtTheExitCheck)
{
	eeRecExitRequest = 1;
	EXPECT_THROW(eeRecompilerCpu.ExitIfRequested(), Exception::ExitCpuExecute);
}

TEST_F(EeRecRuntimeTest, ClearRemovesOverlappingBlocksAndRepointsTheirSlotsAndJumps)
{
	for (uint32_t pc : {0x00001000u, 0x00001010u, 0x00001020u})
		TestCompiler(pc);
	ASSERT_EQ(eeRecBlocks.Count(), 3);

	// A jump site in generated code linked to the middle block.
	xWritePtr = eeRecWritePos;
	xWrite8(0xE9);
	uint8_t* const site = xWritePtr;
	xWrite32(0);
	eeRecWritePos = xWritePtr;
	eeRecBlocks.LinkJump(0x00001010, site);
	const uint32_t middleCode = Slot(0x00001010);
	auto jumpTarget = [site] {
		uint32_t rel;
		std::memcpy(&rel, site, 4); // a rel32 field need not be aligned
		return uint32_t(uintptr_t(site + 4) + rel);
	};
	EXPECT_EQ(jumpTarget(), middleCode);

	eeRecClear(0x80001014, 1); // inside the middle block, by its KSEG0 name
	ASSERT_EQ(eeRecBlocks.Count(), 2);
	EXPECT_EQ(eeRecBlocks[0].startpc, 0x00001000u);
	EXPECT_EQ(eeRecBlocks[1].startpc, 0x00001020u);
	EXPECT_EQ(Slot(0x00001010), Stub(eeRecStubs.compileStub));
	EXPECT_NE(Slot(0x00001000), Stub(eeRecStubs.compileStub));
	EXPECT_NE(Slot(0x00001020), Stub(eeRecStubs.compileStub));
	EXPECT_EQ(jumpTarget(), Stub(eeRecStubs.compileStub))
		<< "the linked jump goes to the compile stub";
	EXPECT_EQ(m_console.count(L"Impossible block clearing failure"), 0);

	// A range over two blocks.
	eeRecClear(0x00001008, 8);
	EXPECT_EQ(eeRecBlocks.Count(), 0);
	EXPECT_EQ(Slot(0x00001000), Stub(eeRecStubs.compileStub));
	EXPECT_EQ(Slot(0x00001024), Stub(eeRecStubs.compileStub));
}

TEST_F(EeRecRuntimeTest, ClearIgnoresUnmappedPagesAndAddressesAboveTheHighWater)
{
	TestCompiler(0x00001000);
	const uint32_t code = Slot(0x00001000);
	eeRecClear(0x10000000, 0x400); // I/O area
	eeRecClear(0x00001010, 0x400); // at the high water
	eeRecClear(0x80001010, 0x400); // the same by its KSEG0 name
	eeRecClear(0xFFFFF000, 0x400);
	EXPECT_EQ(eeRecBlocks.Count(), 1);
	EXPECT_EQ(Slot(0x00001000), code);
	eeRecClear(0x00000000, 0x400);
	EXPECT_EQ(eeRecBlocks.Count(), 0);
}

TEST_F(EeRecRuntimeTest, ReserveRefusesAHostWithoutTheNeededExtensions)
{
	const uint32_t saved = HostCpuCaps.Features;
	HostCpuCaps.Features &= ~uint32_t(CpuFeature_SSE2);
	try
	{
		eeRecReserve();
		ADD_FAILURE() << "no exception";
	}
	catch (const Exception::HardwareDeficiency& ex)
	{
		EXPECT_EQ(ex.DiagnosticMessage(), L"R5900-32 recompiler init failed: SSE2 is not available.");
		EXPECT_EQ(ex.UserMessage(), L"SSE2 Extensions not found.  The R5900-32 recompiler requires a host CPU with MMX, "
									L"SSE, and SSE2 extensions.");
	}
	HostCpuCaps.Features = saved;
	EXPECT_EQ(eeRecGetCacheReserve(), 64u);
	EXPECT_EQ(eeRecCodeReserve->GetReserveSizeInBytes(), 64u << 20);
}

TEST_F(EeRecRuntimeTest, TranslatedCodeRunsInAnAlignedFrameWithItsMarker)
{
	plan[0x00001000] = {Recipe::RecordFrame, 0};
	cpuRegs.pc = 0x00001000;
	eeRecompilerCpu.Execute();
	EXPECT_EQ(frameEsp % 16, 0u);
	EXPECT_EQ(frameMarker, 0xDEADBEEFu);
}

TEST_F(EeRecRuntimeTest, SyscallAndBreakEndTheBlockAtTheVectorWithTheCyclesCharged)
{
	struct Case
	{
		Recipe recipe;
		uint32_t cause;
	};
	for (const Case& c : {Case{Recipe::Syscall, 8}, Case{Recipe::Break, 9}})
	{
		SCOPED_TRACE(c.cause);
		eeRecExitRequest = 0;
		eeRecResetNow();
		compiles.clear();
		plan.clear();
		plan[0x00001000] = {c.recipe, 0};
		eeNextEventCycle = FarAway;
		cpuRegs.CP0.Status = 0;
		cpuRegs.cycle = 1000;
		cpuRegs.pc = 0x00001000;
		eeRecompilerCpu.Execute();
		EXPECT_EQ(cpuRegs.CP0.EPC, 0x00001000u);
		EXPECT_EQ((cpuRegs.CP0.Cause >> 2) & 0x1F, c.cause);
		EXPECT_EQ(cpuRegs.cycle, 1008u) << "the block's 64 eighths";
		EXPECT_EQ(compiles[0x80000180], 1) << "execution goes on at the vector";
		EXPECT_EQ(cpuRegs.pc, 0x80000184u);
	}
}

TEST_F(EeRecRuntimeTest, ReservingInstallsTheTranslationsIntoTheRecompileSlots)
{
	const R5900OpcodeRecord& syscall = r5900OpcodeWalk(0x0000000C);
	eeRecReserve();
	EXPECT_EQ(syscall.recompile, &recSYSCALL);
	recRemoveTranslations();
	EXPECT_EQ(syscall.recompile, nullptr) << "an empty slot compiles as a call of the interpreter";
	recInstallTranslations();
	EXPECT_EQ(syscall.recompile, &recSYSCALL);
}
