// The EE recompiler's code-generation services, run for real: what the
// emitted moves leave in the guest registers and memory, the once-per-
// instruction pc and opcode stores, the spills and the counter update.

#include "x86/ee/EeRecServices.h"

#include "ee/COP0.h"
#include "scheduler/EeEventScheduler.h"
#include "x86/RegisterAllocator.h"
#include "x86/ee/EeRecCompileState.h"

#include "support/EmittedCode.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
	// Emitted absolute operands hold a 32-bit address, so this cast relies on the pointer fitting
	// in 32 bits.
	int32_t Addr(const void* p)
	{
		return static_cast<int32_t>(reinterpret_cast<uintptr_t>(p));
	}

	// Namespace storage keeps one fixed address, which the emitted stores hold as an absolute
	// operand.
	uint32_t sink[4];

	class EeRecServicesTest : public KvTest::EmittedCodeTest
	{
	protected:
		void SetUp() override
		{
			EmittedCodeTest::SetUp();
			ResetAllocatorState();
			std::memset(sink, 0, sizeof(sink));
			// Clearing both flags stands for the start of a new instruction: neither the pc nor
			// the opcode word has been stored yet.
			eeRecPcFlushed = eeRecCodeFlushed = false;
			eeRecPc = 0x00100040;
			eeRecBlockEnd = 0x00100044; // one usage record left: `usage`
			usage.Reset();
			eeRecCurUsage = &usage;
			eeRecBranchState = 0;
		}

		// The global points into the fixture object, so it is cleared before that object is
		// destroyed.
		void TearDown() override { eeRecCurUsage = nullptr; }

		// Resets both allocator tables between rounds of a loop, so that a copy cached for one
		// case cannot serve the next.
		void ForgetCaches()
		{
			initMMXregs();
			initXMMregs();
		}

		void StoreEcxToSink()
		{
			xMovIndReg(xMem32(Addr(&sink[0])), ECX);
		}

		RecRegUsage usage;
	};
} // namespace

TEST_F(EeRecServicesTest, TheFlushStoresPcAndOpcodeWordOncePerInstructionAndOnlyWhenAsked)
{
	cpuRegs.code = 0x24420001; // the word being translated
	// This mask leaves out the pc and the opcode word, and with no cached register or pending
	// constant there is nothing else to write.
	recFlushBeforeCall(FLUSH_ALL_BUT_PC);
	EXPECT_EQ(Emitted(), 0u) << "0x1FF stores neither the pc nor the opcode word";

	recFlushBeforeCall(FLUSH_EVERYTHING);
	const size_t first = Emitted();
	// Each store takes 10 bytes: opcode, ModRM, a 4-byte address and a 4-byte immediate.
	EXPECT_EQ(first, 20u) << "two MOV dword [abs], imm32";
	recFlushBeforeCall(FLUSH_EVERYTHING);
	EXPECT_EQ(Emitted(), first) << "the second flush of the instruction stores nothing again";

	const uint32_t code = cpuRegs.code;
	// The opcode word was baked into the code as an immediate. Zeroing the field first proves that
	// the emitted store, not the assignment above, restores it.
	cpuRegs.code = 0;
	Run();
	EXPECT_EQ(cpuRegs.pc, 0x00100040u);
	EXPECT_EQ(cpuRegs.code, code);
}

TEST_F(EeRecServicesTest, LoadingAGprTakesTheFreshestCopy)
{
	struct Case
	{
		const char* where;
		int gpr;
		uint32_t expected;
	};
	// r0 is zero even with a stale copy in memory; a constant, a dirty XMM or MMX copy, else memory.
	const Case cases[] = {
		{"r0", 0, 0},
		{"constant", 3, 0x33333333},
		{"xmm", 4, 0x44444444},
		{"mmx", 5, 0x55555555},
		{"memory", 6, 0x66666666},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.where);
		// A load that went to memory for r0 would bring back 0x5555 instead of zero.
		cpuRegs.GPR[0].UL[0] = 0x5555;
		// Bit n marks GPR n as a known constant. Here that is r0, whose bit stays set, and r3,
		// giving the mask 9.
		eeConstKnownMask = 1u | (1u << 3);
		eeConstValues[3].UL[0] = 0x33333333;
		cpuRegs.GPR[6].UL[0] = 0x66666666;
		if (c.gpr == 4)
			CacheDirtyInXmm(4, c.expected);
		if (c.gpr == 5)
			CacheDirtyInMmx(5, c.expected);
		// Gives ECX a value no case expects, so a load that emits nothing fails, even for r0.
		xMovRegImm(ECX, 0x12345678);
		recLoadGprToX86(ECX, c.gpr);
		StoreEcxToSink();
		Run();
		EXPECT_EQ(sink[0], c.expected);
		if (c.gpr == 5)
			EXPECT_TRUE(mmxRegsUsed) << "the MMX move marks MMX as used";
		ForgetCaches();
	}
}

TEST_F(EeRecServicesTest, StoringAGprToMemoryTakesTheFreshestCopy)
{
	const int gprs[] = {0, 3, 4, 5, 6};
	const uint32_t expected[] = {0, 0x33333333, 0x44444444, 0x55555555, 0x66666666};
	for (size_t i = 0; i < 5; ++i)
	{
		eeConstKnownMask = 1u | (1u << 3);
		eeConstValues[3].UL[0] = 0x33333333;
		cpuRegs.GPR[6].UL[0] = 0x66666666;
		if (gprs[i] == 4)
			CacheDirtyInXmm(4, expected[i]);
		if (gprs[i] == 5)
			CacheDirtyInMmx(5, expected[i]);
		// All ones differs from every expected value, so r0 passes only if a zero is really
		// stored.
		sink[0] = 0xFFFFFFFF;
		recStoreGprToMem(xMem32(Addr(&sink[0])), gprs[i]);
		Run();
		EXPECT_EQ(sink[0], expected[i]) << "gpr " << gprs[i];
		ForgetCaches();
	}
}
TEST_F(EeRecServicesTest, SignExtendedStoreWritesBothWordsOrOnlyTheUpperOne)
{
	// The old low word must be overwritten by the first store, which writes both halves.
	cpuRegs.GPR[7].UL[0] = 0x1111;
	// Bit 31 is set, so the upper word becomes 0xFFFFFFFF and the doubleword 0xFFFFFFFF80000001.
	xMovRegImm(EAX, int32_t(0x80000001));
	recStoreSignExtended(7, false);
	xMovRegImm(EAX, 0x7FFFFFFF);
	// With true only the upper word is written. The low word of r8 stays 0 although EAX holds
	// 0x7FFFFFFF, and the positive sign makes the upper word 0.
	recStoreSignExtended(8, true);
	Run();
	EXPECT_EQ(cpuRegs.GPR[7].UD[0], 0xFFFFFFFF80000001ull);
	EXPECT_EQ(cpuRegs.GPR[8].UL[0], 0u);
	EXPECT_EQ(cpuRegs.GPR[8].UL[1], 0u);
}

TEST_F(EeRecServicesTest, SpillsWriteBackTheFirstDirtyUnneededRegisterAndKeepItReserved)
{
	EXPECT_FALSE(recSpillUnusedMmx()) << "nothing cached";
	EXPECT_FALSE(recSpillUnusedXmm());

	const int mmx = CacheDirtyInMmx(9, 0x99999999);
	EXPECT_TRUE(recSpillUnusedMmx());
	// A spill frees nothing: the register keeps its entry and only loses the dirty mark, so its
	// value can still be used.
	EXPECT_TRUE(mmxRegTable[mmx].inuse);
	EXPECT_FALSE(mmxRegTable[mmx].mode & MODE_WRITE) << "clean after the write-back";
	Run();
	EXPECT_EQ(cpuRegs.GPR[9].UL[0], 0x99999999u) << "written back";

	const int xmm = CacheDirtyInXmm(10, 0xAAAAAAAA);
	xmmRegTable[xmm].needed = 1;
	EXPECT_FALSE(recSpillUnusedXmm()) << "a needed register stays";
	xmmRegTable[xmm].needed = 0;
	// A register the rest of the block writes is not spilled.
	RecRegUsage later[2];
	later[0].Reset();
	later[1].Reset();
	// The write sits in the second record, so the spill has to look past the current instruction
	// to find it.
	RecRegUsage::AddXmmGpr(later[1], 10, true);
	eeRecCurUsage = later;
	// The block end must cover both records, at 4 bytes of guest code each; the search range
	// follows from it.
	eeRecBlockEnd = eeRecPc + 8;
	EXPECT_FALSE(recSpillUnusedXmm());
	// Back to the single empty record: no later write is left, so the same register may now be
	// spilled.
	eeRecCurUsage = &usage;
	eeRecBlockEnd = eeRecPc + 4;
	EXPECT_TRUE(recSpillUnusedXmm());
	EXPECT_TRUE(xmmRegTable[xmm].inuse);
	Run();
	EXPECT_EQ(cpuRegs.GPR[10].UL[0], 0xAAAAAAAAu);
}

TEST_F(EeRecServicesTest, InterpreterCallsFlushEverythingAndTheEventVariantEndsTheBlockWithATest)
{
	// Static, because the lambda below captures nothing and can still count in it.
	static int calls;
	calls = 0;
	cpuRegs.cycle = 1234;
	eeNextEventCycle = 99999;
	eeConstKnownMask |= 1u << 2;
	// The value exists only in the constant table, so the callee sees 0x22 in the register file
	// only if the flush before the call stored it.
	eeConstValues[2].UL[0] = 0x22;
	recCallInterpAndTestEvents([] {
		++calls;
		EXPECT_EQ(cpuRegs.GPR[2].UL[0], 0x22u) << "constants are in the register file by the call";
		EXPECT_EQ(cpuRegs.pc, 0x00100040u);
	});
	// Set while translating, before the emitted code has run.
	EXPECT_EQ(eeRecBranchState, 2);
	Run();
	EXPECT_EQ(calls, 1);
	// The next event is pulled in from 99999 to the current cycle, 1234.
	EXPECT_EQ(eeNextEventCycle, 1234u) << "the event test is due at once";
}

TEST_F(EeRecServicesTest, PerformanceCountersCountOnlyWithAModeBitAndACountingEvent)
{
	struct Case
	{
		uint32_t pccr;
		bool counter0;
		bool counter1;
	};
	// Counter 0 takes its event from bit 5 up and a mode bit such as 0x2; counter 1 takes its
	// event from bit 15 up and a mode bit such as 0x4000. So 0x82 is event 4 with a mode bit, and
	// the last row gives counter 0 event 15 and counter 1 event 13.
	const Case cases[] = {
		{0x20, false, false}, // event 1, no mode bit
		{0x22, true, false},  // event 1 with a mode bit
		{0x82, false, false}, // event 4 does not count
		{0x4000 | (2u << 15), false, true},
		{0x2 | 0x4000 | (13u << 15) | (15u << 5), true, true},
	};
	for (const Case& c : cases)
	{
		cpuRegs.PERF.pccr = c.pccr;
		cpuRegs.PERF.pcr0 = cpuRegs.PERF.pcr1 = 0;
		// Both counters were last updated at cycle 100 and the clock reads 150, so a counting one
		// gains 50.
		perfLastCycle[0] = perfLastCycle[1] = 100;
		cpuRegs.cycle = 150;
		cop0UpdatePerfCounters();
		EXPECT_EQ(cpuRegs.PERF.pcr0, c.counter0 ? 50u : 0u) << std::hex << c.pccr;
		EXPECT_EQ(cpuRegs.PERF.pcr1, c.counter1 ? 50u : 0u) << std::hex << c.pccr;
	}
}

TEST_F(EeRecServicesTest, WithoutBreakpointsNoBlockIsCutAndNothingIsEmitted)
{
	EXPECT_EQ(recBreakpointNeeded(0x00100000), 0);
	EXPECT_EQ(recMemcheckNeeded(0x00100000), 0);
	recEmitMemcheck();
	EXPECT_EQ(Emitted(), 0u);
}
