// EE hardware registers: the debug-output register as the console path of
// guest programs, and the interrupt registers' write rules.

#include "support/MemmapMachine.h"
#include "support/ConsoleCapture.h"

#include "settings/Config.h"
#include "hw/Counters.h"
#include "hw/Vsync.h"
#include "hw/Dmac.h"
#include "hw/Sif.h"
#include "hw/Spr.h"
#include "ipu/IpuDma.h"
#include "scheduler/EeEventScheduler.h"
#include "settings/TraceLog.h"

#include <string>

using namespace MemmapTest;

namespace
{
	// Exercises EE hardware registers through guest loads and stores and through the functions
	// that raise interrupts, translate DMA addresses and finish SIF transfers. The fixture resets
	// the machine, switches EE console output on and clears CP0 Status; the switch is global, so
	// it is turned off again afterwards. Print feeds the TX FIFO byte by byte, and a
	// ConsoleCapture collects the finished lines. Tests that depend on time set cpuRegs.cycle
	// themselves, since no guest code runs to advance it.
	class EeHw : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			Machine::Get().Reset();
			ConsoleLogs.EEout.Enabled = true;
			cpuRegs.CP0.Status = 0;
		}
		void TearDown() override { ConsoleLogs.EEout.Enabled = false; }
	};

	void Print(const std::string& bytes, uint32_t vaddr = 0xB000F180)
	{
		for (unsigned char c : bytes)
			vtlbWrite8(vaddr, c);
	}

	TEST_F(EeHw, BytesStoredToTheTxFifoComeOutAsConsoleLines)
	{
		KvTest::ConsoleCapture capture;
		Print("hello ");
		EXPECT_TRUE(capture.lines().empty()); // nothing before the line feed
		Print("world\n");
		vtlbWrite32(0xB000F180, 0x0A434241); // a word store sends its four bytes, lowest first
		Print("x\x82\xa0\r\n");              // Shift-JIS hiragana A; CR LF is one line end
		// A CR without LF also ends a line, here an empty one, which is the fourth text.
		Print("\r");
		// The stored bytes are 'y' and three NULs, and "z\n" collects behind them. The line feed
		// sends the line, but its text stops at the first NUL, so neither 'z' nor the line feed
		// shows.
		vtlbWrite32(0xB000F180, 'y'); // the NULs after 'y' end the text
		Print("z\n");
		ASSERT_EQ(capture.lines().size(), 5u);
		EXPECT_EQ(capture.texts()[0], L"hello world\n");
		EXPECT_EQ(capture.texts()[1], L"ABC\n");
		EXPECT_EQ(capture.texts()[2], std::wstring(L"x\u3042\n"));
		EXPECT_EQ(capture.texts()[3], L"\n");
		EXPECT_EQ(capture.texts()[4], L"y");
		EXPECT_EQ(eeHwReg8(SIO_TXFIFO), 0u); // the FIFO is not a storage register
	}

	TEST_F(EeHw, TxFifoLinesAreBoundedAndFollowTheEEoutSwitch)
	{
		KvTest::ConsoleCapture capture;
		Print(std::string(5000, 'a'));
		ASSERT_EQ(capture.lines().size(), 4u); // four full lines of 1023, the rest still collected
		for (const wxString& text : capture.texts())
			EXPECT_EQ(text.size(), 1023u);
		Print("\n");
		ASSERT_EQ(capture.lines().size(), 5u);
		// 4 * 1023 is 4092, which leaves 908 letters; the line feed makes 909.
		EXPECT_EQ(capture.texts()[4].size(), 5000u - 4 * 1023 + 1);

		ConsoleLogs.EEout.Enabled = false;
		Print("\nquiet\n");
		EXPECT_EQ(capture.lines().size(), 5u);
	}

	TEST_F(EeHw, InterruptStatusClearsAndMaskToggles)
	{
		intcRaiseInterrupt(INTC_VBLANK_S);
		intcRaiseInterrupt(INTC_TIM0);
		EXPECT_EQ(vtlbRead32(0xB000F000), (1u << INTC_VBLANK_S) | (1u << INTC_TIM0));
		vtlbWrite32(0xB000F000, 1u << INTC_VBLANK_S);
		EXPECT_EQ(eeHwReg32(INTC_STAT), 1u << INTC_TIM0);

		// Each written 1 flips its mask bit: 0 becomes 5, then writing 4 leaves 1.
		vtlbWrite32(0xB000F010, 0x0005);
		vtlbWrite32(0xB000F010, 0x0004);
		EXPECT_EQ(eeHwReg32(INTC_MASK), 0x0001u);
		vtlbWrite32(0xB000F010, 0xFFFF0000); // only the low 16 bits toggle
		EXPECT_EQ(eeHwReg32(INTC_MASK), 0x0001u);

		eeHwReg32(DMAC_STAT) = 0x00000024;
		// The low half clears the bits written as 1 and the high half toggles: 0x24 loses bit 2,
		// and bit 21 goes from 0 to 1.
		vtlbWrite32(0xB000E010, 0x00200004);
		EXPECT_EQ(eeHwReg32(DMAC_STAT), 0x00200020u);
	}

	TEST_F(EeHw, RaisedInterruptsBringTheEventTestNearOnlyWhenTheyCanBeTaken)
	{
		struct Row
		{
			uint32_t status;
			bool masked;
			bool near;
		};
		// INTC interrupts need IE, EIE and IM2 set, EXL clear and their own INTC_MASK bit set.
		// Only then does the next event move to cycle + 4, from 5000 to 1004; the status bit is
		// set in every row.
		const uint32_t enabled = EeStatus_IE | EeStatus_EIE | EeStatus_IM2;
		const Row rows[] = {
			{enabled, false, true},
			{enabled, true, false},
			{enabled | EeStatus_EXL, false, false},
			{enabled & ~EeStatus_IM2, false, false},
		};
		for (const Row& r : rows)
		{
			eeHwReg32(INTC_STAT) = 0;
			eeHwReg32(INTC_MASK) = r.masked ? 0 : (1u << INTC_VBLANK_E);
			cpuRegs.CP0.Status = r.status;
			cpuRegs.cycle = 1000;
			eeNextEventCycle = 5000;
			intcRaiseInterrupt(INTC_VBLANK_E);
			EXPECT_TRUE(eeHwReg32(INTC_STAT) & (1u << INTC_VBLANK_E));
			EXPECT_EQ(eeNextEventCycle, r.near ? 1004u : 5000u) << std::hex << r.status;
		}
	}

	TEST_F(EeHw, DmaAddressTranslationStaysInsideItsBuffers)
	{
		struct Row
		{
			uint32_t addr;
			bool write;
			const uint8_t* expected;
		};
		// Scratchpad offsets wrap at 16 KB, so 0xFFFFFFFF gives 0x3FF0. By its physical address it
		// ends at 0x10003FFF, and 0x10004000 already gives null.
		const Row rows[] = {
			{0x00001234, false, eeMemBase->Main + 0x1230},
			{0x01FFFFFF, true, eeMemBase->Main + 0x1FFFFF0},
			{0x80003FF8, false, eeMemBase->Scratch + 0x3FF0},
			{0xFFFFFFFF, false, eeMemBase->Scratch + 0x3FF0},
			{0x10003FF0, false, eeMemBase->Scratch + 0x3FF0},
			{0x02000010, false, eeMemBase->ZeroRead},
			{0x0FFFFFF0, true, eeMemBase->ZeroWrite},
			{0x10004000, false, nullptr},
			{0x11000010, false, nullptr},
			{0x7FFFFFF0, true, nullptr},
		};
		KvTest::ConsoleCapture capture;
		for (const Row& r : rows)
			EXPECT_EQ(dmaHostAddress(r.addr, r.write), r.expected) << std::hex << r.addr;
		EXPECT_TRUE(capture.lines().empty()); // the plain translation never logs
	}

	TEST_F(EeHw, SifEventsRaiseTheirChannelAndStopIt)
	{
		eeHwReg32(SIF0_CHCR) = 0x100 | 0x5;
		eeHwReg32(SIF1_CHCR) = 0x100;
		// Only STR goes, so 0x105 becomes 0x005. Status bits 5 and 6 are the two channels, and
		// they add up.
		sif0DmaEvent();
		EXPECT_EQ(eeHwReg32(SIF0_CHCR), 0x5u);
		EXPECT_EQ(eeHwReg32(DMAC_STAT) & 0x60, 0x20u);
		sif1DmaEvent();
		EXPECT_EQ(eeHwReg32(SIF1_CHCR), 0u);
		EXPECT_EQ(eeHwReg32(DMAC_STAT) & 0x60, 0x60u);
	}

	TEST_F(EeHw, CounterCountsAtItsClockAndRaisesItsTargetInterrupt)
	{
		cpuRegs.cycle = 0;
		eeCountersReset();
		// Bus clock / 16, counting, target interrupt, target 100.
		vtlbWrite32(0xB0000820, 100);
		vtlbWrite32(0xB0000810, 1 | RcntMode_Count | RcntMode_TargetIrq);
		// The bus clock is half the CPU clock, so a tick at 1/16 takes 32 cycles and this step
		// brings the count to 50, halfway to the target.
		cpuRegs.cycle += 32 * 50;
		EXPECT_EQ(vtlbRead32(0xB0000800), 50u);
		EXPECT_EQ(eeHwReg32(INTC_STAT) & (1u << INTC_TIM1), 0u);
		cpuRegs.cycle += 32 * 50;
		eeCountersUpdate();
		EXPECT_NE(eeHwReg32(INTC_STAT) & (1u << INTC_TIM1), 0u);
		EXPECT_NE(vtlbRead32(0xB0000810) & RcntMode_TargetFlag, 0u);
		// The target flag is cleared by writing 1 to it; the mode bits are repeated because the
		// same store sets them.
		vtlbWrite32(0xB0000810, 1 | RcntMode_Count | RcntMode_TargetIrq | RcntMode_TargetFlag);
		EXPECT_EQ(vtlbRead32(0xB0000810) & RcntMode_TargetFlag, 0u);
	}
} // namespace

namespace
{
	TEST_F(EeHw, IntcStatSpeedHackSkipsToTheNextEventOnlyWhenBound)
	{
		const EmuCoreSettings saved = EmuConfig;
		for (bool hack : {false, true})
		{
			EmuConfig.Speedhacks.IntcStat = hack;
			// The hack lies in which read handler is bound, so changing the setting has no effect
			// until the handlers are bound again; the same holds when the settings are restored
			// below.
			eeMemRebindSpeedhackHandlers();
			cpuRegs.cycle = 100;
			eeNextEventCycle = 900;
			vtlbRead32(0xB000F010); // INTC_MASK: never skips
			EXPECT_EQ(cpuRegs.cycle, 100u);
			vtlbRead16(0xB000F000);
			EXPECT_EQ(cpuRegs.cycle, hack ? 900u : 100u);
		}
		EmuConfig = saved;
		eeMemRebindSpeedhackHandlers();
	}
} // namespace
