// Page 3 of the EE hardware: the GIF control registers, the OPHFlagHack
// GIF_STAT counter, VIF row and column registers, VIF1_STAT's direction
// bit, MARK, and the FBRST sequences of both VIFs.

#include "support/MemmapMachine.h"
#include "support/ConsoleCapture.h"
#include "support/Vu1ThreadProgram.h"

#include "hw/HwPages.h"
#include "settings/Config.h"
#include "scheduler/EeEventScheduler.h"
#include "gs/Gif.h"
#include "vif/Vif.h"
#include "vif/newVif.h"

#include <cstring>

using namespace MemmapTest;

namespace
{
	constexpr uint32_t K1 = 0xA0000000;
	constexpr uint32_t Ev0 = 1u << EeEvent_Vif0Dma, Ev1 = 1u << EeEvent_Vif1Dma, Ev10 = 1u << EeEvent_Vif1Mfifo;

	class GifVifRegs : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			m_saved = EmuConfig;
			Machine::Get().Reset();
			cpuRegs.pendingEvents = 0;
			cpuRegs.cycle = 1000;
			eeNextEventCycle = 100000;
		}
		void TearDown() override { EmuConfig = m_saved; }
		EmuCoreSettings m_saved;
	};

	void w32(uint32_t addr, uint32_t v) { vtlbWrite32(K1 | addr, v); }
	uint32_t r32(uint32_t addr) { return vtlbRead32(K1 | addr); }

	TEST_F(GifVifRegs, GifCtrlResetsAndMirrorsPse)
	{
		eeHwReg32(GIF_STAT) = 0x0C07;
		eeHwReg32(GIF_MODE) = 5;
		w32(GIF_CTRL, 9);
		EXPECT_EQ(eeHwReg32(GIF_CTRL), 0u);
		EXPECT_EQ(eeHwReg32(GIF_STAT), 0u);
		EXPECT_EQ(eeHwReg32(GIF_MODE), 0u);
		w32(GIF_CTRL, 0xFFFFFFF8);
		EXPECT_EQ(eeHwReg32(GIF_CTRL), 8u);
		EXPECT_EQ(eeHwReg32(GIF_STAT), 8u);

		// RST is the soft reset: the unit keeps its last transfer type.
		gifUnit.lastTransferType = 2;
		w32(GIF_CTRL, 1);
		EXPECT_EQ(gifUnit.lastTransferType, 2u);
	}

	TEST_F(GifVifRegs, GifModeMirrorsIntoStatAndRestartsAMaskedPath3)
	{
		w32(GIF_MODE, 5);
		EXPECT_EQ(eeHwReg32(GIF_STAT) & 5, 5u);
		EXPECT_EQ(cpuRegs.pendingEvents, 0u);
		eeHwReg32(GIF_CHCR) = 0x100;
		w32(GIF_MODE, 4); // M3R goes with GIF_CHCR running: the GIF DMA goes on
		EXPECT_EQ(eeHwReg32(GIF_STAT) & 5, 4u);
		EXPECT_EQ(cpuRegs.pendingEvents, 1u << EeEvent_GifDma);
		EXPECT_EQ(cpuRegs.eventDelay[EeEvent_GifDma], 8u);
	}

	TEST_F(GifVifRegs, OphFlagHackCountsGifStatReads)
	{
		eeHwReg32(GIF_STAT) = 0xE01;
		EXPECT_EQ(r32(GIF_STAT), 0xE01u); // without the fix: as stored
		EmuConfig.Gamefixes.OPHFlagHack = true;
		eeHwOphFlagCounter = 1;
		const uint32_t shown[] = {0, 3, 0, 5, 0, 7, 0, 3};
		for (uint32_t bits : shown)
			EXPECT_EQ(r32(GIF_STAT), 0x001u | (bits << 9));
	}

	TEST_F(GifVifRegs, RowAndColumnLiveInTheVifStates)
	{
		struct Row
		{
			uint32_t addr;
			const uint32_t* field;
		};
		const Row rows[] = {
			{VIF0_ROW0, &vif0State.row[0]},
			{VIF0_ROW3, &vif0State.row[3]},
			{VIF0_COL0, &vif0State.column[0]},
			{VIF0_COL3, &vif0State.column[3]},
			{VIF1_ROW2, &vif1State.row[2]},
			{VIF1_COL1, &vif1State.column[1]},
		};
		uint32_t v = 0x1111;
		for (const Row& r : rows)
		{
			w32(r.addr, v);
			EXPECT_EQ(*r.field, v) << std::hex << r.addr;
			EXPECT_EQ(eeHwReg32(r.addr), 0u) << std::hex << r.addr; // the image word stays
			EXPECT_EQ(r32(r.addr), v) << std::hex << r.addr;
			v += 0x1111;
		}
		// With VU1 on its own thread the EE side's copy is still written first
		// and read back once the thread has caught up.
		EmuConfig.Cpu.Recompiler.UseZavedER1 = true;
		EmuConfig.Speedhacks.vuThread = true;
		w32(VIF1_COL3, 0xC0C0);
		w32(VIF1_ROW0, 0xD0D0);
		EXPECT_EQ(vif1State.column[3], 0xC0C0u);
		EXPECT_EQ(r32(VIF1_ROW0), 0xD0D0u);
		EXPECT_EQ(eeHwReg32(VIF1_ROW0), 0u);

		w32(VIF0_ROW0 + 4, 0x77); // not a register slot: plain image
		EXPECT_EQ(eeHwReg32(VIF0_ROW0 + 4), 0x77u);
		EXPECT_EQ(vif0State.row[0], 0x1111u);
	}

	// A read of VIF1's row or column lets the VU1 thread finish first (VIF0's
	// need not) and returns the thread's copy: values queued behind a running
	// program are read once the thread has taken them.
	TEST_F(GifVifRegs, Vif1RowAndColumnReadsWaitForTheVu1Thread)
	{
		for (uint32_t addr : {VIF1_ROW1, VIF1_COL2})
		{
			w32(addr, 0xFACE);
			VuTest::StartLongVu1Program();
			const uint32_t queued[4] = {0xBEE0, 0xBEE1, 0xBEE2, 0xBEE3};
			if (addr == VIF1_ROW1)
				mtvuThread.WriteRow(queued);
			else
				mtvuThread.WriteCol(queued);
			EXPECT_EQ(r32(addr), addr == VIF1_ROW1 ? 0xBEE1u : 0xBEE2u) << std::hex << addr;
			EXPECT_TRUE(VuTest::Vu1ThreadIdle()) << std::hex << addr;
			mtvuThread.WaitForVu();
		}
	}

	TEST_F(GifVifRegs, StatWritesAndMark)
	{
		w32(VIF0_STAT, 0xFFFFFFFF);
		EXPECT_EQ(vif0Regs.stat, 0u);

		vif1State.downloadQwords = 40;
		vif1Regs.stat = 0x00000040;
		eeHwReg32(VIF1_CHCR) = 0x100;
		cpuRegs.pendingEvents = Ev1 | Ev10 | Ev0;
		w32(VIF1_STAT, 0xFFFFFFFF); // only FDR takes
		EXPECT_EQ(vif1Regs.stat, 0x00000040u | (1u << 23) | (16u << 24));
		EXPECT_EQ(eeHwReg32(VIF1_CHCR), 0u); // a direction change stops the channel
		EXPECT_EQ(cpuRegs.pendingEvents, Ev0);

		eeHwReg32(VIF1_CHCR) = 0x100;
		w32(VIF1_STAT, 1u << 23); // unchanged direction: the channel runs on
		EXPECT_EQ(eeHwReg32(VIF1_CHCR), 0x100u);
		w32(VIF1_STAT, 0);
		EXPECT_EQ(vif1Regs.stat, 0x00000040u);

		w32(VIF1_MARK, 0x1234);
		EXPECT_EQ(vif1Regs.stat, 0u);
		EXPECT_EQ(vif1Regs.mark, 0x1234u);
	}

	struct FbrstRow
	{
		const char* what;
		unsigned vif;
		uint32_t value;
		bool running; // the channel's STR before
		uint32_t statBefore;
		uint32_t statAfter;
		uint32_t eventsAfter; // of Ev0 | Ev1 | Ev10 pending before
		bool stalled;
		uint32_t stallReason;
		bool strAfter;
	};

	const FbrstRow fbrstRows[] = {
		{"VIF1 RST", 1, 1, true, 0x1F800F43, 0x00000040, Ev0, false, 0, false},
		{"VIF1 FBK", 1, 2, true, 0x00000003, 0x00000200, Ev0, true, 2, true},
		{"VIF1 STP", 1, 4, false, 0x00000001, 0x00000100, Ev0, false, 2, false},
		{"VIF1 STC without a stop", 1, 8, true, 0x00003000, 0x00000000, Ev0 | Ev1 | Ev10, false, 0, true},
		{"VIF0 RST", 0, 1, true, 0x0F800F43, 0x00800040, Ev1 | Ev10, false, 0, false},
		{"VIF0 FBK keeps its stall state", 0, 2, true, 0x00000003, 0x00000200, Ev1 | Ev10, false, 0, true},
		{"VIF0 STP cancels no event", 0, 4, true, 0x00000001, 0x00000100, Ev0 | Ev1 | Ev10, true, 2, true},
		{"VIF0 STP then STC", 0, 4 | 8, true, 0x00000000, 0x00000000, Ev0 | Ev1 | Ev10, true, 2, true},
	};

	TEST_F(GifVifRegs, FbrstSequences)
	{
		for (const FbrstRow& r : fbrstRows)
		{
			SCOPED_TRACE(r.what);
			Machine::Get().Reset();
			VifState& state = vifStateOf(r.vif);
			VifRegisters& regs = vifRegsOf(r.vif);
			state.row[1] = 0xAAAA;
			state.column[2] = 0xBBBB;
			state.command = 0x60;
			regs.stat = r.statBefore;
			regs.err = 7;
			eeHwReg32(r.vif ? VIF1_CHCR : VIF0_CHCR) = r.running ? 0x100 : 0;
			eeHwReg32(r.vif ? VIF1_QWC : VIF0_QWC) = 0x12345;
			cpuRegs.pendingEvents = Ev0 | Ev1 | Ev10;
			const uint8_t partial[12] = {1, 2, 3};
			nVif[r.vif].Clear();
			nVif[r.vif].Append(partial, sizeof(partial));

			KvTest::ConsoleCapture capture;
			w32(r.vif ? VIF1_FBRST : VIF0_FBRST, r.value);
			EXPECT_EQ(regs.stat, r.statAfter);
			EXPECT_EQ(cpuRegs.pendingEvents & (Ev0 | Ev1 | Ev10), r.eventsAfter);
			EXPECT_EQ(state.stalled, r.stalled);
			EXPECT_EQ(state.stallReason, r.stallReason);
			EXPECT_EQ((eeHwReg32(r.vif ? VIF1_CHCR : VIF0_CHCR) & 0x100) != 0, r.strAfter);
			EXPECT_EQ(eeHwReg32(r.vif ? VIF1_FBRST : VIF0_FBRST), 0u); // nothing is stored
			EXPECT_EQ(state.row[1], 0xAAAAu);
			EXPECT_EQ(state.column[2], 0xBBBBu);
			if (r.value & 1)
			{
				EXPECT_EQ(state.command, 0u);
				EXPECT_TRUE(state.transferDone);
				EXPECT_EQ(regs.err, 0u);
				EXPECT_EQ(eeHwReg32(r.vif ? VIF1_QWC : VIF0_QWC), 0x10000u); // the low 16 bits
				EXPECT_EQ(nVif[r.vif].bufferBytes, 0u) << "the partial UNPACK goes";
			}
			else
			{
				EXPECT_EQ(nVif[r.vif].bufferBytes, sizeof(partial));
			}
			if (r.value & 2)
				EXPECT_TRUE(capture.saw(r.vif ? L"vif1 force break" : L"vif0 force break"));
		}
	}

	TEST_F(GifVifRegs, StallCancelRestartsAChannelStoppedWhileRunning)
	{
		struct Row
		{
			uint32_t mfd;
			bool timingHack;
			unsigned event;
			uint32_t delay;
		};
		const Row rows[] = {{0, false, EeEvent_Vif1Dma, 0}, {2, false, EeEvent_Vif1Mfifo, 0}, {0, true, EeEvent_Vif1Dma, 8}};
		for (const Row& r : rows)
		{
			EmuConfig.Gamefixes.EETimingHack = r.timingHack;
			eeHwReg32(DMAC_CTRL) = 1 | (r.mfd << 2);
			eeHwReg32(VIF1_CHCR) = 0x100;
			vif1Regs.stat = 0;
			vif1Cycles = 55;
			w32(VIF1_FBRST, 4);
			cpuRegs.pendingEvents = 0;
			w32(VIF1_FBRST, 8);
			EXPECT_EQ(vif1Regs.stat & 0x3F00, 0u);
			EXPECT_EQ(vif1Cycles, 0u);
			EXPECT_EQ(cpuRegs.pendingEvents, 1u << r.event) << r.mfd << r.timingHack;
			EXPECT_EQ(cpuRegs.eventDelay[r.event], r.delay);
		}

		// VIF0 after a force break: no stall flag, so no restart.
		eeHwReg32(VIF0_CHCR) = 0x100;
		w32(VIF0_FBRST, 2);
		cpuRegs.pendingEvents = 0;
		w32(VIF0_FBRST, 8);
		EXPECT_EQ(cpuRegs.pendingEvents, 0u);
	}

	TEST_F(GifVifRegs, Vif1ResetDropsWaitingPath2Data)
	{
		GifPath& path2 = gifUnit.path[1];
		path2.readPos = 0x20;
		path2.dataEnd = 0x60;
		path2.state = GifPathState::Packed;
		eeHwReg32(GIF_STAT) = (2u << 10) | (1u << 9) | 2; // PATH2 active, OPH, M3P
		vif1Regs.stat = VifStat_VGW;
		eeHwReg32(0x10003CF0) = 1;
		w32(VIF1_FBRST, 1);
		EXPECT_EQ(path2.dataEnd, 0x20u);
		EXPECT_EQ(path2.state, GifPathState::Idle);
		EXPECT_EQ(eeHwReg32(GIF_STAT), 0u);
		EXPECT_EQ(vif1Regs.stat & VifStat_VGW, 0u);
		EXPECT_EQ(eeHwReg32(0x10003CF0), 0u);
	}
} // namespace
