// The program cache and the dispatchers, with stub blocks in place of the
// compiler: programs found by content, ranges, the cache and program limits,
// cycle accounting, the jump table, and the run contract of the entry and
// exit routines.

#include "x86/zaveder/ZavedErProgramCache.h"
#include "x86/zaveder/ZavedErProviders.h"
#include "x86/zaveder/ZavedErUnit.h"

#include "ee/R5900.h"
#include "settings/Config.h"
#include "vu/VUmicro.h"

#include "common/emitter/EmitterFixture.h"
#include "support/ConsoleCapture.h"
#include "support/VuTestUnit.h"
#include "support/ZavedErStubBlocks.h"

#include "x86emitter/CpuDetect.h"
#include "x86emitter/xWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <xmmintrin.h>

using KvTest::zavedErStub;

namespace
{
	// VU0's register carries the running bits of both units: Run sets 0x1 for unit 0 and 0x100 for
	// unit 1.
	uint32_t& vpuStat() { return VU0.VI[REG_VPU_STAT].UL; }

	// A recognisable program: every word from a seed.
	void upload(unsigned unit, uint32_t seed)
	{
		VuRegisters& vu = vuUnitRegs(unit);
		const uint32_t words = (unit ? Vu1MemorySize : Vu0MemorySize) / 4;
		for (uint32_t i = 0; i < words; ++i)
		{
			// The seed's multiplier is odd, so two different seeds give a different word at every
			// index. Any compared range therefore tells two uploads apart.
			const uint32_t word = seed * 0x9E3779B1u + i * 0x85EBCA77u;
			std::memcpy(vu.microMemory + 4 * i, &word, 4);
		}
	}

	// Runs a real provider and its dispatchers, with a stub as the block builder. The stub's
	// record counts the builds, which is how the tests tell a program that was found from one that
	// was compiled again.
	class ZavedErCacheTest : public ::testing::Test
	{
	protected:
		std::unique_ptr<ZavedErRecompiler> provider;
		unsigned unit = 1;

		void SetUp() override { Start(1); }
		void TearDown() override
		{
			provider.reset();
			vpuStat() = 0;
		}

		void Start(unsigned u)
		{
			// The old provider is destroyed before anything else is reset, so two never exist
			// together and a test may call Start repeatedly.
			provider.reset();
			HostCpuCaps.Identify();
			VuTest::ResetMachine();
			zavedErStub() = KvTest::ZavedErStubRecord{};
			unit = u;
			if (u)
				provider.reset(new ZavedEr1Recompiler());
			else
				provider.reset(new ZavedEr0Recompiler());
			provider->Reserve();
			provider->Reset();
			// Set after Reserve and Reset, so neither of them can replace the stub.
			State().blockBuilder = &KvTest::ZavedErStubBuilder;
		}

		ZavedErState& State() { return provider->State(); }

		// One run from `start`.
		void Run(uint32_t start, uint32_t cycles = 1000)
		{
			// The start address is in bytes. The running bit is set anew for each run, whatever
			// the previous run left there.
			vuUnitRegs(unit).VI[REG_TPC].UL = start;
			vpuStat() = unit ? 0x100 : 0x1;
			provider->Execute(cycles);
		}

		// One list per pair address: 0x40 / 8 is list 8. The list must exist, since the pointer is
		// followed without a check.
		MicroProgramList& List(uint32_t start) { return *State().programLists[start / 8]; }
	};
} // namespace

TEST_F(ZavedErCacheTest, AReuploadIsFoundByContentAndMovesToTheFront)
{
	upload(1, 1);
	Run(0x40);
	EXPECT_EQ(zavedErStub().builds, 1u);
	MicroProgram* first = List(0x40).front();

	upload(1, 2);
	// upload writes the micro memory directly, so the provider learns of the change through this
	// call alone.
	provider->Clear(0, 16384);
	Run(0x40);
	EXPECT_EQ(zavedErStub().builds, 2u);
	ASSERT_EQ(List(0x40).size(), 2u);
	EXPECT_NE(List(0x40).front(), first);

	upload(1, 1);
	provider->Clear(0, 16384);
	Run(0x40);
	// The first program is still cached and its contents match again, so the build count stays at
	// 2.
	EXPECT_EQ(zavedErStub().builds, 2u) << "found, not compiled again";
	EXPECT_EQ(List(0x40).front(), first);
	EXPECT_EQ(State().currentProgram, first);
	// The quick table is indexed by pair like the lists, so byte 0x40 is entry 8.
	EXPECT_EQ(State().quickTable[8].program, first);
	EXPECT_EQ(State().programCount, 2);
}

TEST_F(ZavedErCacheTest, TwoProgramsAtOneStartAreListedAndLogged)
{
	KvTest::ConsoleCapture console(true);
	upload(1, 1);
	Run(0x100);
	upload(1, 2);
	// Clearing eight bytes far from 0x100 is enough: the next run compares contents again instead
	// of trusting its last program.
	provider->Clear(0, 8);
	Run(0x100);
	EXPECT_EQ(console.countStartingWith(L"zavedER1: Cached Prog = [000] [PC=0100] [List=01]"), 1);
	EXPECT_EQ(console.countStartingWith(L"zavedER1: Cached Prog = [001] [PC=0100] [List=02]"), 1);
	EXPECT_EQ(List(0x100).size(), 2u);
}

TEST_F(ZavedErCacheTest, RangesCoverEveryCompiledByte)
{
	struct Block
	{
		uint32_t start, pairs;
	};
	struct Case
	{
		const char* name;
		std::vector<Block> blocks;
		std::vector<MicroProgramRange> ranges; // expected, front first
		std::vector<uint32_t> changedBytes;    // each must force a rebuild
	};
	// A range ends at the address of its last pair, not after it: four pairs from 0x40 end at 0x58
	// and cover bytes up to 0x5F. In the join, the block from 0x10 to 0x48 touches both earlier
	// ranges; each is widened and they stay two. In the wrapped case 0x3FF0 plus three pairs is
	// 0x4008, which splits into a range at the end of memory and one at its start.
	const Case cases[] = {
		{"one block", {{0x40, 4}}, {{0x40, 0x58}}, {0x40, 0x5F}},
		{"overlap widens", {{0x40, 4}, {0x50, 6}}, {{0x40, 0x78}}, {0x40, 0x7F, 0x60}},
		{"a join of two", {{0x00, 3}, {0x40, 3}, {0x10, 8}}, {{0x10, 0x50}, {0x00, 0x48}}, {0x00, 0x57, 0x30}},
		{"starts inside, runs past", {{0x40, 3}, {0x48, 6}}, {{0x40, 0x70}}, {0x77, 0x60}},
		{"inside an earlier range", {{0x00, 16}, {0x20, 2}}, {{0x00, 0x78}}, {0x7F}},
		{"apart", {{0x00, 2}, {0x80, 2}}, {{0x80, 0x88}, {0x00, 0x08}}, {0x0F, 0x80}},
		{"wrapped", {{0x3FF0, 4}}, {{0x00, 0x08}, {0x3FF0, 0x3FF8}}, {0x3FFF, 0x3FF0, 0x0F, 0x00}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		for (uint32_t changed : c.changedBytes)
		{
			// Every changed byte needs a fresh provider, because the build counts below start from
			// zero.
			Start(1);
			upload(1, 7);
			Run(c.blocks[0].start);
			MicroProgram* program = State().currentProgram;
			ASSERT_NE(program, nullptr);
			// Drops what the run itself recorded, so the list holds nothing but the blocks of this
			// case.
			program->rangeList.clear();
			for (const Block& b : c.blocks)
			{
				// The calls come in twos: true opens a range at the block's first pair, false
				// closes it at the last one.
				dOV_RecordRange(State(), b.start, true);
				dOV_RecordRange(State(), b.start + 8 * (b.pairs - 1), false);
			}
			// A wrong count ends the test here, before the loop could index past the list.
			ASSERT_EQ(program->rangeList.size(), c.ranges.size());
			for (size_t i = 0; i < c.ranges.size(); ++i)
			{
				EXPECT_EQ(program->rangeList[i].startByte, c.ranges[i].startByte) << i;
				EXPECT_EQ(program->rangeList[i].endByte, c.ranges[i].endByte) << i;
			}

			// Unchanged memory is found again; one changed byte inside is not.
			provider->Clear(0, 16384);
			Run(c.blocks[0].start);
			EXPECT_EQ(zavedErStub().builds, 1u);
			// Flipping one bit guarantees a different byte whatever the upload put there. A
			// rebuild then proves that the byte lies inside a compared range.
			VU1.microMemory[changed] ^= 0x01;
			provider->Clear(0, 16384);
			Run(c.blocks[0].start);
			EXPECT_EQ(zavedErStub().builds, 2u) << "byte " << std::hex << changed;
		}
	}
}

TEST_F(ZavedErCacheTest, ARangeWithANegativeBoundNeverMatches)
{
	upload(1, 3);
	Run(0x40);
	// Memory is unchanged, so the bad range alone must cause the second build. A start of -8 would
	// lie before the micro memory.
	State().currentProgram->rangeList.push_back({-8, 0x40});
	provider->Clear(0, 16384);
	Run(0x40);
	EXPECT_EQ(zavedErStub().builds, 2u);
}

TEST_F(ZavedErCacheTest, AFullCacheRestartsAfterTheRun)
{
	KvTest::ConsoleCapture console;
	upload(1, 1);
	// Makes the stub use up the code space, so a single build is enough to reach the limit.
	zavedErStub().skipToCodeEnd = true;
	Run(0x40);
	EXPECT_EQ(console.count(L"zavedER1: Program cache limit reached.", ConsoleColor::Orange), 1);
	EXPECT_EQ(State().programCount, 0);
	EXPECT_EQ(State().codeWritePtr, State().cacheBase);
	EXPECT_TRUE(List(0x40).empty());
	zavedErStub().skipToCodeEnd = false;
	Run(0x40);
	// The memory is the same as before, but the restart dropped the compiled program, so it has to
	// be built again.
	EXPECT_EQ(zavedErStub().builds, 2u);
}

TEST_F(ZavedErCacheTest, AShortCacheEndsTheRunBeforeCompilingAndRestartsNextTime)
{
	for (const bool byPrograms : {false, true})
	{
		SCOPED_TRACE(byPrograms);
		Start(0);
		provider->SetCacheReserve(1); // 4 MB: codeEnd 1 MB after the base
		EXPECT_EQ(State().codeEnd, State().cacheBase + (1u << 20));
		upload(0, 1);
		// Either limit must stop the run: the program count at its maximum, or the write pointer
		// at the end of the code space.
		if (byPrograms)
			State().programCount = ZavedErMaxPrograms;
		else
			State().codeWritePtr = State().codeEnd;
		VU0.VI[REG_TPC].UL = 0x80;
		vpuStat() = 1;
		provider->Execute(1000);
		EXPECT_EQ(zavedErStub().builds, 0u);
		// The start address and the running bit must survive the refused run, because the next
		// Execute below is called without setting either of them again.
		EXPECT_EQ(VU0.VI[REG_TPC].UL, 0x80u) << "TPC kept";
		EXPECT_EQ(vpuStat() & 1, 1u) << "still running";
		// Restarted at the run's end (full cache) or at the next run (program count).
		EXPECT_TRUE(State().restartPending == 1 || State().programCount == 0);
		provider->Execute(1000);
		EXPECT_EQ(zavedErStub().builds, 1u) << "restarted, then compiled";
		EXPECT_EQ(State().programCount, 1);
	}
}

TEST_F(ZavedErCacheTest, CyclesChargedToTheUnitAndStolenFromTheEeUpToTheCap)
{
	const uint8_t savedSteal = EmuConfig.Speedhacks.VUCycleSteal;
	for (uint8_t steal = 0; steal <= 3; ++steal)
		for (uint32_t spent : {1000u, 5000u})
		{
			Start(0);
			EmuConfig.Speedhacks.VUCycleSteal = steal;
			upload(0, 1);
			zavedErStub().spendCycles = spent;
			// These baselines are set after Start, which resets the machine.
			cpuRegs.cycle = 100000;
			VU0.cycleCount = 7;
			Run(0, 10000);
			// The unit is charged in full while the EE's share is capped. With 5000 spent and a
			// steal of 2, VU0 goes from 7 to 5007 and the EE from 100000 to 106000, that is 3000 *
			// 2.
			EXPECT_EQ(State().cycleBudget, spent);
			EXPECT_EQ(VU0.cycleCount, 7 + spent);
			EXPECT_EQ(cpuRegs.cycle, 100000 + std::min(spent, 3000u) * steal) << int(steal) << " " << spent;
		}
	EmuConfig.Speedhacks.VUCycleSteal = savedSteal;
}

TEST_F(ZavedErCacheTest, TheJumpTableIsUsedUntilTheProgramChanges)
{
	upload(1, 1);
	Run(0);
	MicroCodeBlock jumper{};
	// The search may compile, and it emits at the global write pointer. Outside Execute the test
	// has to aim that pointer at the cache itself, and hand the advanced position back at the end.
	xWritePtr = State().codeWritePtr;
	uint8_t* const first = dOV_SearchForJump(State(), 0x200, jumper);
	EXPECT_EQ(zavedErStub().builds, 2u);
	// The block started without a table, so the first search creates one. The block here is a
	// plain local, so the test deletes the table itself.
	ASSERT_NE(jumper.jumpTable, nullptr);
	// Entries are indexed by pair: target 0x200 is entry 0x40.
	EXPECT_EQ(jumper.jumpTable->entries[0x40].code, first);
	EXPECT_EQ(dOV_SearchForJump(State(), 0x200, jumper), first);
	EXPECT_EQ(zavedErStub().builds, 2u);

	// Same memory after a Clear: found by content again.
	provider->Clear(0, 16384);
	EXPECT_EQ(dOV_SearchForJump(State(), 0x200, jumper), first);
	EXPECT_EQ(zavedErStub().builds, 2u);

	// Another program at the target: the table misses and compiles.
	upload(1, 2);
	provider->Clear(0, 16384);
	uint8_t* const second = dOV_SearchForJump(State(), 0x200, jumper);
	EXPECT_EQ(zavedErStub().builds, 3u);
	EXPECT_NE(second, first);
	// The entry is overwritten with the new code, so later jumps don't reach the old program.
	EXPECT_EQ(jumper.jumpTable->entries[0x40].code, second);
	State().codeWritePtr = xWritePtr;
	delete jumper.jumpTable;
}

namespace
{
	struct HostRegisters
	{
		uint32_t ebx, ebp, esi, edi;
	};
	// A global, so that the emitted code can store to fixed addresses.
	HostRegisters after;
	// runExecute takes no arguments, so the emitted caller passes the provider through this
	// global.
	ZavedErRecompiler* runProvider;

	// The emitted CALL doesn't arrange a 16-byte aligned stack, which compiled C++ may rely on for
	// SSE data, so the function realigns it on entry.
	extern "C" __attribute__((force_align_arg_pointer)) void runExecute()
	{
		runProvider->Execute(1000);
	}
} // namespace

TEST_F(ZavedErCacheTest, TheRunContractKeepsHostRegistersAndLoadsTheFlagInstances)
{
	for (unsigned u = 0; u < 2; ++u)
	{
		SCOPED_TRACE(u);
		Start(u);
		VuRegisters& vu = vuUnitRegs(u);
		vu.VI[REG_STATUS_FLAG].UL = 0x41;
		vu.VI[REG_MAC_FLAG].UL = 0x80;
		vu.VI[REG_CLIP_FLAG].UL = 0x3F;
		vu.VI[REG_Q].UL = 0x3F800000;
		vu.VI[REG_P].UL = 0x40000000;
		vu.VI[REG_TPC].UL = 0x18;
		vpuStat() = u ? 0x100 : 0x1;
		const uint32_t savedFpu = FpuMxcsrSetting, savedVu = VuMxcsrSetting;
		const uint32_t host = _mm_getcsr();
		// With the FPU setting equal to the host's current MXCSR, the check after the run can
		// compare against one known value.
		FpuMxcsrSetting = host;
		VuMxcsrSetting = 0x7F80 | 0x8040; // round toward zero, FZ, DAZ

		// Emitted caller: known values in the callee-saved registers, then
		// Execute, then what they hold.
		KvTest::CodeBuffer code;
		runProvider = provider.get();
		uint8_t* entry = xWritePtr;
		for (int r : {3, 5, 6, 7})
			xWrite8(uint8_t(0x50 + r));
		// Four different values, so registers restored in the wrong order would show up as well as
		// lost ones.
		xMovRegImm(EBX, 0x1B1B1B1B);
		xMovRegImm(EBP, 0x2B2B2B2B);
		xMovRegImm(ESI, 0x3B3B3B3B);
		xMovRegImm(EDI, 0x4B4B4B4B);
		xMovRegImm(EAX, int32_t(reinterpret_cast<uintptr_t>(&runExecute)));
		xWrite8(0xFF); // CALL EAX
		xWrite8(0xD0);
		// Stored before the pops below, which overwrite these registers with the test's own
		// values.
		xMovIndReg(xMem32::FromPointer(&after.ebx), EBX);
		xMovIndReg(xMem32::FromPointer(&after.ebp), EBP);
		xMovIndReg(xMem32::FromPointer(&after.esi), ESI);
		xMovIndReg(xMem32::FromPointer(&after.edi), EDI);
		for (int r : {7, 6, 5, 3})
			xWrite8(uint8_t(0x58 + r));
		xWrite8(0xC3);
		reinterpret_cast<void (*)()>(entry)();
		// Read directly after the call, and the two global settings are put back before any check
		// can fail.
		const uint32_t afterRun = _mm_getcsr();
		FpuMxcsrSetting = savedFpu;
		VuMxcsrSetting = savedVu;

		EXPECT_EQ(after.ebx, 0x1B1B1B1Bu);
		EXPECT_EQ(after.ebp, 0x2B2B2B2Bu);
		EXPECT_EQ(after.esi, 0x3B3B3B3Bu);
		EXPECT_EQ(after.edi, 0x4B4B4B4Bu);
		EXPECT_EQ(afterRun, host);
		EXPECT_EQ(zavedErStub().marker, 0x18u);
		EXPECT_EQ(zavedErStub().mxcsr, 0x7F80u | 0x8040u) << "the block ran under the VU setting";
		// The console's Z and ZS (0x41) as the generated code keeps them.
		EXPECT_EQ(zavedErStub().ebx, 0x808u);
		// One architectural status exists when a run starts, so each of the four instances begins
		// with the same value. The MAC and clip instances below follow the same rule.
		EXPECT_EQ(zavedErStub().ebp, 0x808u);
		EXPECT_EQ(zavedErStub().esi, 0x808u);
		EXPECT_EQ(zavedErStub().edi, 0x808u);
		for (int i = 0; i < 4; ++i)
		{
			EXPECT_EQ(provider->State().macInstances[i], 0x80u);
			EXPECT_EQ(provider->State().clipInstances[i], 0x3Fu);
		}
		// XMM7 carries Q in its lower two lanes (1.0) and P in its upper two (2.0), each in both
		// of its copies.
		EXPECT_EQ(zavedErStub().xmm7[0], 0x3F800000u);
		EXPECT_EQ(zavedErStub().xmm7[1], 0x3F800000u);
		EXPECT_EQ(zavedErStub().xmm7[2], 0x40000000u);
		EXPECT_EQ(zavedErStub().xmm7[3], 0x40000000u);
	}
}

TEST_F(ZavedErCacheTest, AnExceptionInACallbackReachesTheCallerOfExecute)
{
	upload(1, 1);
	const uint32_t host = _mm_getcsr();
	const uint32_t savedFpu = FpuMxcsrSetting;
	// The run switches MXCSR to the VU setting, so the check after the throw shows that unwinding
	// through Execute switches it back.
	FpuMxcsrSetting = host; // the setting the EE runs under
	zavedErStub().throwOnBuild = true;
	vuUnitRegs(1).VI[REG_TPC].UL = 0;
	vpuStat() = 0x100;
	EXPECT_THROW(provider->Execute(100), std::bad_alloc);
	EXPECT_EQ(_mm_getcsr(), host);
	FpuMxcsrSetting = savedFpu;
	// The interrupted build leaves a restart pending, so the next run begins with an empty cache.
	EXPECT_EQ(State().restartPending, 1);
	zavedErStub().throwOnBuild = false;
	// No start address or running bit is set here: the unit must still be ready to run after the
	// exception.
	provider->Execute(100);
	EXPECT_EQ(zavedErStub().builds, 1u) << "the unit runs again";
}
