// COP0 register moves with their lazy counters, the performance counters,
// the COP0 branches, ERET, EI and DI.

#include "ee/COP0.h"
#include "support/ConsoleCapture.h"
#include "support/EeTestMachine.h"
#include "ee/FPU.h"
#include "hw/Hw.h"
#include "hw/Counters.h"
#include "hw/Vsync.h"
#include "scheduler/EeEventScheduler.h"
#include "ee/R5900Interpreter.h"

#include <gtest/gtest.h>

namespace
{
	using namespace EeTest;
	using KvTest::ConsoleCapture;

	constexpr uint32_t Cop0Op = 16;
	// The select number fills the bits below rd, which starts at bit 11, so the 0x2a5 used for
	// Debug still fits.
	uint32_t mfc0(uint32_t rt, uint32_t rd, uint32_t sel = 0) { return (Cop0Op << 26) | (rt << 16) | (rd << 11) | sel; }
	uint32_t mtc0(uint32_t rt, uint32_t rd, uint32_t sel = 0) { return mfc0(rt, rd, sel) | (4u << 21); }
	uint32_t c0(uint32_t funct) { return (Cop0Op << 26) | (16u << 21) | funct; }
	uint32_t bc0(uint32_t cond, uint16_t offset) { return (Cop0Op << 26) | (8u << 21) | (cond << 16) | offset; }

	constexpr uint32_t Count = 9, Status = 12, Epc = 14, Debug = 24, Perf = 25;

	class Cop0Test : public Machine
	{
	protected:
		// A table other than the interpreter's, with its entries left empty: what counts is that
		// eeCpu points somewhere else.
		R5900CpuTable otherCpu{};

		void SetUp() override
		{
			Machine::SetUp();
			std::memset(&fpuRegs, 0, sizeof(fpuRegs));
			// The anchors hold the cycle at which each lazy counter was last brought up to date.
			// They are kept apart from the counters, so a value left by an earlier test would add
			// a false gap.
			cop0LastCountCycle = 0;
			perfLastCycle[0] = perfLastCycle[1] = 0;
			eeNextEventCycle = 0;
			interpCycleEighths = 0;
			eeHwReg32(DMAC_PCR) = 0;
			eeHwReg32(DMAC_STAT) = 0;
		}
		// Bc0Branches points eeCpu at a member of this fixture, which must not stay in use once
		// the fixture is gone.
		void TearDown() override { eeCpu = &eeInterpreterCpu; }
	};

	// ---- MFC0 ------------------------------------------------------------------

	TEST_F(Cop0Test, Mfc0ReadRules)
	{
		struct Case
		{
			const char* what;
			uint32_t rd, sel;
			uint32_t value;    // register (or Perf select) contents
			uint64_t expected; // low 64 bits of rt afterwards
		};
		const uint64_t untouched = 0x1111222233334444ull;
		// The Status mask turns 0xffffffff into 0xf0c79c1f, whose bit 31 then fills the upper
		// word. EPC is not extended that way, so 0x80001000 keeps a clear upper word. The last
		// three rows must not write rt at all.
		const Case cases[] = {
			{"Status is masked and sign-extended", Status, 0, 0xffffffff, 0xfffffffff0c79c1full},
			{"Status with bit 31 clear", Status, 0, 0x70400004, 0x0000000070400004ull},
			{"EPC zero-extends", Epc, 0, 0x80001000, 0x0000000080001000ull},
			{"PRId zero-extends", 15, 0, 0x2e20, 0x2e20},
			{"pccr sign-extends", Perf, 0, 0x80000020, 0xffffffff80000020ull},
			{"pcr0 sign-extends", Perf, 1, 0x90000000, 0xffffffff90000000ull},
			{"pcr1 sign-extends", Perf, 3, 0x12345678, 0x12345678},
			{"Perf select 2 leaves rt", Perf, 2, 0x55555555, untouched},
			{"Perf select 0x3f leaves rt", Perf, 0x3f, 0x55555555, untouched},
			{"Debug leaves rt", Debug, 0, 0x77777777, untouched},
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.what);
			SetUp();
			cpuRegs.CP0.r[c.rd] = c.value;
			cpuRegs.PERF.pccr = c.sel == 0 ? c.value : 0; // counters stopped: reads give the stored words
			cpuRegs.PERF.pcr0 = cpuRegs.PERF.pcr1 = c.value;
			setReg(8, untouched);
			ConsoleCapture console;
			exec(mfc0(8, c.rd, c.sel), "MFC0");
			EXPECT_EQ(gpr(8).UD[0], c.expected);
			EXPECT_EQ(gpr(8).UD[1], 0xC0FFEE00DEADBEEFull) << "only the low 64 bits are written";
		}
	}

	TEST_F(Cop0Test, Mfc0DebugWritesTheBreakpointLine)
	{
		ConsoleCapture console;
		exec(mfc0(8, Debug, 0x2a5), "MFC0");
		EXPECT_TRUE(console.saw(L"MFC0 Breakpoint debug Registers code = 2a5"));
		exec(mtc0(8, Debug, 0x13), "MTC0");
		EXPECT_TRUE(console.saw(L"MTC0 Breakpoint debug Registers code = 13"));
		EXPECT_EQ(cpuRegs.CP0.Debug, 0u);
	}

	TEST_F(Cop0Test, Mfc0IntoZeroChangesNothingButCount)
	{
		cpuRegs.CP0.EPC = 0x1234;
		exec(mfc0(0, Epc), "MFC0");
		EXPECT_EQ(gpr(0).UD[0], 0u);

		cpuRegs.cycle = 500;
		cpuRegs.CP0.Count = 10;
		cop0LastCountCycle = 200;
		exec(mfc0(0, Count), "MFC0");
		// The read updates Count even without a destination: 10 + (500 - 200) is 310. The anchor
		// moves to 500 so that those cycles are not added twice.
		EXPECT_EQ(cpuRegs.CP0.Count, 310u);
		EXPECT_EQ(cop0LastCountCycle, 500u);
		EXPECT_EQ(gpr(0).UD[0], 0u);
	}

	TEST_F(Cop0Test, CountAdvancesLazilyAndNeverRepeats)
	{
		cpuRegs.cycle = 1000;
		cop0LastCountCycle = 900;
		// The 100 cycles since the anchor take this to 0x54 modulo 2^32.
		cpuRegs.CP0.Count = 0xfffffff0; // wraps
		exec(mfc0(8, Count), "MFC0");
		EXPECT_EQ(gpr(8).UD[0], 0x54u) << "zero-extended after wrapping";

		// The first read moved the anchor to 1000, so no cycles have passed, but an empty gap
		// counts as one.
		exec(mfc0(9, Count), "MFC0");
		EXPECT_EQ(gpr(9).UD[0], 0x55u) << "a read in the same cycle is one higher";

		setReg(10, 0xfffffffe80000000ull);
		exec(mtc0(10, Count), "MTC0");
		EXPECT_EQ(cpuRegs.CP0.Count, 0x80000000u) << "low 32 bits of rt";
		// Writing Count also restarts the anchor, or the next read would add cycles from before
		// the write.
		EXPECT_EQ(cop0LastCountCycle, 1000u);
		cpuRegs.cycle = 1001;
		exec(mfc0(11, Count), "MFC0");
		EXPECT_EQ(gpr(11).UD[0], 0x80000001ull);
	}

	// ---- MTC0 ------------------------------------------------------------------

	TEST_F(Cop0Test, Mtc0StatusPullsTheNextEventTest)
	{
		struct Case
		{
			uint32_t nextEventIn; // eeNextEventCycle - cycle before the write
			uint32_t expectedIn;
		};
		// A Status write brings the next event test to at most 4 cycles ahead. One that is nearer,
		// or already 10 cycles overdue, stays where it is.
		const Case cases[] = {{100, 4}, {5, 4}, {4, 4}, {2, 2}, {(uint32_t)-10, (uint32_t)-10}};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.nextEventIn);
			// This close to the wrap, 100 cycles ahead is 0x54, which a plain unsigned compare
			// would take for the past.
			cpuRegs.cycle = 0xfffffff0; // the comparison is a signed difference
			eeNextEventCycle = cpuRegs.cycle + c.nextEventIn;
			setReg(8, 0x12345678);
			exec(mtc0(8, Status), "MTC0");
			EXPECT_EQ(cpuRegs.CP0.Status, 0x12345678u) << "stored whole, the read mask applies to MFC0 only";
			EXPECT_EQ(eeNextEventCycle - cpuRegs.cycle, c.expectedIn);
		}
	}

	TEST_F(Cop0Test, Mtc0PlainStores)
	{
		// Count, Status, Debug and Perf are left out because they have rules of their own, tested
		// separately. The value depends on the register number, so a store to the wrong slot
		// shows.
		const uint32_t plain[] = {0, 1, 2, 3, 5, 10, 11, 13, 14, 15, 16, 28, 30, 31};
		for (uint32_t rd : plain)
		{
			SCOPED_TRACE(rd);
			setReg(8, 0xabcdef0100000000ull | rd * 0x01010101u);
			exec(mtc0(8, rd), "MTC0");
			EXPECT_EQ(cpuRegs.CP0.r[rd], rd * 0x01010101u);
		}
	}

	// ---- performance counters --------------------------------------------------

	TEST_F(Cop0Test, PerfCountersAdvanceOnlyForCountedEvents)
	{
		struct Case
		{
			const char* what;
			uint32_t pccr;
			uint32_t elapsed;
			uint32_t pcr0Advance, pcr1Advance;
		};
		// Event numbers start at bit 5 for counter 0 and at bit 15 for counter 1. Low bits enable
		// counter 0 and bit 14 enables counter 1, which is why 0xf does not start the latter.
		const uint32_t ev0_1 = 1u << 5, ev0_15 = 15u << 5, ev0_4 = 4u << 5;
		const uint32_t ev1_12 = 12u << 15, ev1_3 = 3u << 15, ev1_16 = 16u << 15;
		const Case cases[] = {
			{"both enabled, event 0 is not counted", 0x00004001, 50, 0, 0},
			{"counter 0, event 1", 0x1 | ev0_1, 50, 50, 0},
			{"counter 0 enabled by bit 3", 0x8 | ev0_15, 50, 50, 0},
			{"counter 0 disabled", ev0_1, 50, 0, 0},
			{"counter 0, event 4 not counted", 0x1 | ev0_4, 50, 0, 0},
			{"counter 0, no cycles passed", 0x1 | ev0_1, 0, 1, 0},
			{"counter 1, event 12", 0x4000 | ev1_12, 70, 0, 70},
			{"counter 1, event 3, bit 14 clear", 0xf | ev1_3, 70, 0, 0},
			{"counter 1, event 16 not counted", 0x4000 | ev1_16, 70, 0, 0},
			{"both counting", 0x4002 | ev0_1 | ev1_3, 9, 9, 9},
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.what);
			cpuRegs.PERF.pccr = c.pccr;
			cpuRegs.PERF.pcr0 = 1000;
			cpuRegs.PERF.pcr1 = 2000;
			perfLastCycle[0] = perfLastCycle[1] = 300;
			cpuRegs.cycle = 300 + c.elapsed;
			perfUpdateCounters();
			EXPECT_EQ(cpuRegs.PERF.pcr0, 1000 + c.pcr0Advance);
			EXPECT_EQ(cpuRegs.PERF.pcr1, 2000 + c.pcr1Advance);
			// An anchor moves only when its counter advanced; an idle one keeps 300.
			EXPECT_EQ(perfLastCycle[0], c.pcr0Advance ? cpuRegs.cycle : 300u);
			EXPECT_EQ(perfLastCycle[1], c.pcr1Advance ? cpuRegs.cycle : 300u);
		}
	}

	TEST_F(Cop0Test, PerfRegisterWrites)
	{
		// pcr0 and pcr1 writes restart their anchors; a pccr write first
		// brings the counters up to date under the old control word.
		cpuRegs.cycle = 400;
		setReg(8, 77);
		exec(mtc0(8, Perf, 1), "MTC0");
		EXPECT_EQ(cpuRegs.PERF.pcr0, 77u);
		EXPECT_EQ(perfLastCycle[0], 400u);
		setReg(8, 88);
		exec(mtc0(8, Perf, 3), "MTC0");
		EXPECT_EQ(cpuRegs.PERF.pcr1, 88u);
		EXPECT_EQ(perfLastCycle[1], 400u);

		cpuRegs.PERF.pccr = 0x1 | (2u << 5);
		cpuRegs.cycle = 410;
		setReg(8, 0);
		exec(mtc0(8, Perf, 0), "MTC0");
		// Counter 0 held 77 at cycle 400 and counts event 2, so the write at 410 first adds 10 and
		// then stores the zero control word. In the other order those ten cycles would be lost.
		EXPECT_EQ(cpuRegs.PERF.pcr0, 87u);
		EXPECT_EQ(cpuRegs.PERF.pccr, 0u);

		cpuRegs.cycle = 500;
		exec(mfc0(9, Perf, 1), "MFC0");
		EXPECT_EQ(gpr(9).UD[0], 87u) << "stopped counter";

		setReg(8, 5);
		exec(mtc0(8, Perf, 2), "MTC0");
		EXPECT_EQ(cpuRegs.PERF.pcr0, 87u);
		EXPECT_EQ(cpuRegs.PERF.reserved, 0u) << "select 2 stores nothing";
	}

	TEST_F(Cop0Test, UnsupportedEventModesWarn)
	{
		struct Case
		{
			uint32_t pccr;
			const wchar_t* warning; // null: none
		};
		// None of these words sets an enabling bit: the event fields are checked even for stopped
		// counters.
		const Case cases[] = {
			{8u << 5, L"PERF/PCR0 Unsupported Update Event Mode = 0x8"},
			{7u << 5, L"PERF/PCR0 Unsupported Update Event Mode = 0x7"},
			{10u << 15, L"PERF/PCR1 Unsupported Update Event Mode = 0xa"},
			{9u << 15, L"PERF/PCR1 Unsupported Update Event Mode = 0x9"},
			{(6u << 5) | (11u << 15), nullptr},
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.pccr);
			ConsoleCapture console;
			setReg(8, c.pccr);
			exec(mtc0(8, Perf, 0), "MTC0");
			EXPECT_EQ(cpuRegs.PERF.pccr, c.pccr);
			if (c.warning)
			{
				ASSERT_EQ(console.lines().size(), 1u);
				EXPECT_EQ(console.texts()[0], c.warning);
			}
			else
				EXPECT_TRUE(console.lines().empty());
		}
	}

	// ---- BC0x ------------------------------------------------------------------

	TEST_F(Cop0Test, Bc0Branches)
	{
		struct Case
		{
			const char* what;
			uint32_t cond; // rt field
			const char* mnemonic;
			// The condition is true when every channel from 0 to 9 with its bit set in pcr also
			// has it set in stat. With 0x200 and 0x1ff channel 9 is missing, so it is false and
			// BC0F branches.
			uint32_t pcr, stat;
			bool taken, delaySlotSkipped;
		};
		const Case cases[] = {
			{"BC0T, no channel watched", 1, "BC0T", 0, 0, true, false},
			{"BC0T, channel 0 watched and pending", 1, "BC0T", 0x001, 0x000, false, false},
			{"BC0T, every channel watched and done", 1, "BC0T", 0x3ff, 0x3ff, true, false},
			{"BC0T, channel 10 and up are not watched", 1, "BC0T", 0xfc00, 0, true, false},
			{"BC0T selected by rt 5", 5, "BC0T", 0, 0, true, false},
			{"BC0F, channel 9 pending", 0, "BC0F", 0x200, 0x1ff, true, false},
			{"BC0F, condition true", 0, "BC0F", 0, 0, false, false},
			{"BC0FL, condition true skips the delay slot", 2, "BC0FL", 0, 0, false, true},
			{"BC0TL, condition false skips the delay slot", 3, "BC0TL", 0x3ff, 0x1ff, false, true},
			{"BC0TL, condition true", 3, "BC0TL", 0x3ff, 0x3ff, true, false},
		};
		// Branch at RamBase, delay slot "mtc1 $8, $f3" after it.
		const uint32_t delaySlot = (17u << 26) | (4u << 21) | (8u << 16) | (3u << 11);
		std::memcpy(ram + 4, &delaySlot, 4);
		eeCpu = &otherCpu; // no cycle fold and no event test off the interpreter's table

		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.what);
			std::memcpy(ram + 4, &delaySlot, 4);
			// The delay slot copies $8 here, so 0xd5 shows that it ran and 0 that it did not.
			fpuRegs.fpr[3].UL = 0;
			setReg(8, 0xd5);
			eeHwReg32(DMAC_PCR) = c.pcr;
			eeHwReg32(DMAC_STAT) = c.stat;
			// pc is already past the branch when it executes, and the target counts from there:
			// 0xfffe is -2 words, so RamBase + 4 - 8 is RamBase - 4.
			cpuRegs.pc = RamBase + 4;
			cpuRegs.cycle = 100;
			interpCycleEighths = 0;
			exec(bc0(c.cond, 0xfffe), c.mnemonic); // back 8 bytes from the delay slot
			if (c.taken)
			{
				EXPECT_EQ(cpuRegs.pc, RamBase - 4);
				EXPECT_EQ(fpuRegs.fpr[3].UL, 0xd5u) << "delay slot ran";
				EXPECT_EQ(cpuRegs.inDelaySlot, 0);
				EXPECT_EQ(interpCycleEighths, 7u) << "delay-slot cost counted, not folded";
				EXPECT_EQ(cpuRegs.cycle, 100u);
			}
			else
			{
				// An ordinary untaken branch leaves pc on the delay slot, to run as the next
				// instruction; a likely form steps over it.
				EXPECT_EQ(cpuRegs.pc, RamBase + (c.delaySlotSkipped ? 8 : 4));
				EXPECT_EQ(fpuRegs.fpr[3].UL, 0u);
			}
		}
	}

	// ---- ERET, EI, DI ----------------------------------------------------------

	TEST_F(Cop0Test, EretReturnsFromTheHighestLevel)
	{
		struct Case
		{
			uint32_t status, expectedPc, expectedStatus;
		};
		// Bit 2 (ERL) wins over bit 1 (EXL), and one ERET clears only the level it leaves, so 0x6
		// becomes 0x2.
		const Case cases[] = {
			{0x6, 0x2000, 0x2}, // ERL and EXL: to ErrorPC, EXL stays
			{0x4, 0x2000, 0x0},
			{0x2, 0x1000, 0x0},
			{0x10011, 0x1000, 0x10011}, // neither: still EPC
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.status);
			cpuRegs.CP0.Status = c.status;
			cpuRegs.CP0.EPC = 0x1000;
			cpuRegs.CP0.ErrorPC = 0x2000;
			cpuRegs.cycle = 50;
			eeNextEventCycle = 1000;
			exec(c0(24), "ERET");
			EXPECT_EQ(cpuRegs.pc, c.expectedPc);
			EXPECT_EQ(cpuRegs.CP0.Status, c.expectedStatus);
			// Leaving a level can unmask a pending interrupt, so the event test is drawn in to 50
			// + 4.
			EXPECT_EQ(eeNextEventCycle, 54u);
		}
	}

	TEST_F(Cop0Test, EiAndDiOnlyWhereAllowed)
	{
		struct Case
		{
			const char* what;
			uint32_t status;
			bool allowed;
		};
		// Kernel mode, the EDI bit, or an exception or error level permits the instruction;
		// otherwise Status must stay as it was.
		const Case cases[] = {
			{"kernel mode", 0x0, true},
			{"user mode", 0x10, false},
			{"supervisor mode", 0x08, false},
			{"user mode with EDI", 0x20010, true},
			{"user mode at exception level", 0x12, true},
			{"user mode at error level", 0x14, true},
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.what);
			cpuRegs.CP0.Status = c.status;
			cpuRegs.cycle = 10;
			eeNextEventCycle = 500;
			exec(c0(56), "EI");
			EXPECT_EQ(cpuRegs.CP0.Status, c.allowed ? c.status | EeStatus_EIE : c.status);
			EXPECT_EQ(eeNextEventCycle, c.allowed ? 14u : 500u);

			// EIE is set beforehand so that DI has something to clear. Unlike EI, DI leaves the
			// next event at 500.
			cpuRegs.CP0.Status = c.status | EeStatus_EIE;
			eeNextEventCycle = 500;
			exec(c0(57), "DI");
			EXPECT_EQ(cpuRegs.CP0.Status, c.allowed ? c.status : c.status | EeStatus_EIE);
			EXPECT_EQ(eeNextEventCycle, 500u);
		}
	}
} // namespace

namespace
{
	TEST_F(Cop0Test, TakenBranchFoldsCyclesUnderTheInterpreter)
	{
		const uint32_t delaySlot = (17u << 26) | (4u << 21) | (8u << 16) | (3u << 11);
		std::memcpy(ram + 4, &delaySlot, 4);
		eeCpu = &eeInterpreterCpu;
		cpuRegs.pc = RamBase + 4;
		cpuRegs.cycle = 100;
		interpCycleEighths = 13; // + 7 for the delay slot: 2 whole cycles, 4 eighths kept
		// Already due, so the event test must run once the fold brings the cycle to 102.
		eeNextEventCycle = 100;
		// Keep the counters and hsync far away: only the test itself runs.
		eeCounterEventBase = hsyncTimer.startCycle = 102;
		eeCounterEventDelta = hsyncTimer.length = 100000;
		exec(bc0(1, 0x0010), "BC0T");
		EXPECT_EQ(cpuRegs.pc, RamBase + 4 + 0x40);
		EXPECT_EQ(cpuRegs.cycle, 102u);
		EXPECT_EQ(interpCycleEighths, 4u);
		// Had it not run, the difference would be 100 - 102, which is -2.
		EXPECT_GT((int32_t)(eeNextEventCycle - 102u), 0) << "the event test ran";
	}
} // namespace
