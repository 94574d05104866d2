// The DMA controller: CHCR writes that start, stop or queue a channel, the
// replay of queued starts, address translation with bus errors, DMA tags,
// and the two IPU channel starts.

#include "support/MemmapMachine.h"
#include "support/ConsoleCapture.h"

#include "hw/Dmac.h"
#include "hw/Sif.h"
#include "hw/Spr.h"
#include "ipu/IpuDma.h"
#include "ipu/Ipu.h"
#include "scheduler/EeEventScheduler.h"

using namespace MemmapTest;

namespace
{
	// Drives the DMA controller mostly with guest stores to uncached register addresses, then
	// checks the register image, dmaQueuedChannels and cpuRegs.pendingEvents. A CHCR store with
	// STR runs the channel's start routine at once, or sets its bit in dmaQueuedChannels while the
	// DMAC is disabled or suspended; a later store to DMAC_CTRL or 0xB000F590 replays that queue.
	// Assigning through eeHwReg32 changes the stored word without any of this, so the tests use it
	// to prepare state.
	constexpr uint32_t Event3 = 1u << EeEvent_FromIpuDma;

	class Dmac : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			Machine::Get().Reset();
			dmaQueuedChannels = 0;
			cpuRegs.pendingEvents = 0;
			cpuRegs.CP0.Status = 0;
			// Bit 0 is DMAE; with it clear a start is queued instead of run.
			eeHwReg32(DMAC_CTRL) = 1;
		}
	};

	TEST_F(Dmac, ChannelTableNamesAndNumbers)
	{
		EXPECT_STREQ(dmacChannelName(VIF1_CHCR), "Vif 1");
		EXPECT_STREQ(dmacChannelName(toSPR_CHCR), "SPR 1");
		EXPECT_STREQ(dmacChannelName(VIF1_MADR), "???");
		EXPECT_EQ(dmacChannelIndex(SIF2_CHCR), 7u);
		EXPECT_EQ(dmacChannelIndex(toIPU_CHCR), 4u);
		EXPECT_EQ(dmacChannelIndex(0x1000B800), DmaNoChannel);
		EXPECT_EQ(&dmaChannel(9).sadr, &eeHwReg32(toSPR_SADR));
		EXPECT_EQ(&dmaChannel(3).tadr, &eeHwReg32(fromIPU_TADR));
	}

	TEST_F(Dmac, ChcrWriteStartsTheChannelThroughItsStartRoutine)
	{
		vtlbWrite32(0xB000B020, 2); // fromIPU_QWC
		vtlbWrite32(0xB000B000, 0x100);
		EXPECT_EQ(eeHwReg32(fromIPU_CHCR), 0x100u);
		EXPECT_EQ(cpuRegs.pendingEvents & Event3, Event3); // the fromIPU start scheduled its event
		EXPECT_EQ(cpuRegs.eventDelay[EeEvent_FromIpuDma], 64u);
		EXPECT_EQ(dmaQueuedChannels, 0u);
	}

	TEST_F(Dmac, RunningChannelOnlyTakesAStop)
	{
		eeHwReg32(VIF1_CHCR) = 0x145;
		// Bits 1 and 10 are VIF1's in both masks and have to go with the stop, while bits 2 and 3
		// belong to others and must survive it.
		cpuRegs.pendingEvents = (1u << 1) | (1u << 10) | (1u << 2);
		dmaQueuedChannels = (1u << 1) | (1u << 10) | (1u << 3);

		vtlbWrite32(0xB0009000, 0x104); // STR again: ignored entirely
		EXPECT_EQ(eeHwReg32(VIF1_CHCR), 0x145u);

		vtlbWrite32(0xB0009000, 0x004); // a stop keeps every other bit
		EXPECT_EQ(eeHwReg32(VIF1_CHCR), 0x045u);
		EXPECT_EQ(cpuRegs.pendingEvents, 1u << 2);
		EXPECT_EQ(dmaQueuedChannels, 1u << 3);
	}

	TEST_F(Dmac, ModThreeIsTakenAsChain)
	{
		KvTest::ConsoleCapture capture;
		// 0x00C sets both MOD bits, 2 and 3; only bit 2 is stored, which is MOD 1.
		vtlbWrite32(0xB000C400, 0x00C); // SIF1, MOD 3, not started
		EXPECT_EQ(eeHwReg32(SIF1_CHCR), 0x004u);
	}

	TEST_F(Dmac, StartWhileDisabledIsQueuedAndReplayedWhenDmaeComesOn)
	{
		eeHwReg32(DMAC_CTRL) = 0;
		vtlbWrite32(0xB000B000, 0x100); // fromIPU
		vtlbWrite32(0xB000D000, 0x100); // fromSPR
		EXPECT_EQ(eeHwReg32(fromIPU_CHCR), 0x100u);
		EXPECT_EQ(cpuRegs.pendingEvents, 0u);
		EXPECT_EQ(dmaQueuedChannels, (1u << 3) | (1u << 8));
		EXPECT_FALSE(dmacNoQueuedChannels());

		// Done in the image because a guest stop would also take the channel out of the queue.
		eeHwReg32(fromSPR_CHCR) = 0; // stopped meanwhile: stays queued, never started
		// The replay looks at STR for each queued bit: channel 3 still has it, starts and leaves
		// the mask, so 0x108 becomes 0x100.
		vtlbWrite32(0xB000E000, 1);
		EXPECT_EQ(cpuRegs.pendingEvents & Event3, Event3);
		EXPECT_EQ(dmaQueuedChannels, 1u << 8);
	}

	TEST_F(Dmac, SuspendHoldsStartsUntilTheSuspendBitIsClearedAgain)
	{
		vtlbWrite32(0xB000F590, 0x10000);
		EXPECT_EQ(eeHwReg32(DMAC_ENABLER), 0x10000u);
		vtlbWrite32(0xB000B000, 0x100);
		EXPECT_EQ(dmaQueuedChannels, 1u << 3);
		vtlbWrite32(0xB000F590, 0x10000); // still suspended
		EXPECT_EQ(dmaQueuedChannels, 1u << 3);
		vtlbWrite32(0xB000F590, 0);
		EXPECT_EQ(dmaQueuedChannels, 0u);
		EXPECT_EQ(cpuRegs.pendingEvents & Event3, Event3);
	}

	TEST_F(Dmac, StartIfEnabledWantsStrAndAnEnabledDmac)
	{
		// Static so that the lambda needs no capture, and zeroed by hand because it outlives one
		// run of the test.
		static int starts;
		starts = 0;
		auto start = [] { ++starts; };
		EXPECT_FALSE(dmacStartIfEnabled(GIF_CHCR, start));
		eeHwReg32(GIF_CHCR) = 0x100;
		EXPECT_TRUE(dmacStartIfEnabled(GIF_CHCR, start));
		eeHwReg32(DMAC_ENABLER) = 0x10000;
		EXPECT_FALSE(dmacStartIfEnabled(GIF_CHCR, start));
		EXPECT_EQ(starts, 1);
	}

	TEST_F(Dmac, GetAddrGivesHostMemoryOrABusErrorThatStopsTheChannel)
	{
		struct Row
		{
			uint32_t addr;
			bool write;
			const uint8_t* expected;
		};
		// Bit 31 selects the scratchpad just as its physical address does. The low four address
		// bits are dropped, so 0x01FFFFF8 gives offset 0x1FFFFF0. Between 32 MB and 0x10000000,
		// reads and writes get separate buffers instead of an error.
		const Row rows[] = {
			{0x80001230, false, eeMemBase->Scratch + 0x1230},
			{0x10001230, false, eeMemBase->Scratch + 0x1230},
			{0x01FFFFF8, true, eeMemBase->Main + 0x1FFFFF0},
			{0x0FFFFFFF, false, eeMemBase->ZeroRead},
			{0x02000000, true, eeMemBase->ZeroWrite},
			{0x11000000, false, nullptr},
			{0x1100C000, true, nullptr}, // VU memory is not reachable by DMA
		};
		for (const Row& r : rows)
		{
			SCOPED_TRACE(r.addr);
			KvTest::ConsoleCapture capture;
			eeHwReg32(DMAC_STAT) = 0;
			DmaChannelRegs& ch = dmaChannel(8);
			ch.chcr = 0x100;
			EXPECT_EQ(dmaGetAddr(ch, r.addr, 8, r.write), r.expected);
			const bool busError = r.expected == nullptr;
			EXPECT_EQ(eeHwReg32(DMAC_STAT), busError ? (DmacStat_BusError | (1u << 8)) : 0u);
			EXPECT_EQ(ch.chcr, busError ? 0u : 0x100u);
			EXPECT_EQ(capture.saw(L"dmaGetAddr BUSERR"), busError);
		}
		KvTest::ConsoleCapture capture;
		dmaGetAddr(dmaChannel(1), 0x11000000, 1, false);
		EXPECT_TRUE(capture.saw(L"*KOLVO*: DMA error: 11000000"));
	}

	TEST_F(Dmac, ReadTagLoadsTheUpperHalfAndQwc)
	{
		DmaChannelRegs& ch = dmaChannel(6);
		ch.chcr = 0xABCD0145;
		ch.qwc = 0x12345678;
		// 0xB4001234 splits into IRQ in bit 31, ID 3 in bits 28-30, PCE 1 in bits 26-27 and QWC
		// 0x1234. 0xB400 replaces the upper half of CHCR; the lower half, 0x0145, stays.
		const DmaTag tag = {0xB4001234, 0x00400000};
		ASSERT_TRUE(dmacReadTag(ch, "Sif1 Tag", &tag));
		EXPECT_EQ(ch.chcr, 0xB4000145u);
		EXPECT_EQ(ch.qwc, 0x1234u);
		EXPECT_EQ(tag.Id(), 3u);
		EXPECT_EQ(tag.Pce(), 1u);
		EXPECT_TRUE(tag.Irq());

		KvTest::ConsoleCapture capture;
		EXPECT_FALSE(dmacReadTag(ch, "Vif1 Tag", nullptr));
		// Unlike dmaGetAddr, a missing tag sets no channel bit beside the bus error flag.
		EXPECT_EQ(eeHwReg32(DMAC_STAT), DmacStat_BusError);
		EXPECT_EQ(ch.chcr, 0xB4000145u); // STR is left alone
		EXPECT_TRUE(capture.saw(L"Vif1 Tag BUSERR"));
	}

	TEST_F(Dmac, SourceTagRules)
	{
		struct Row
		{
			unsigned id;
			uint32_t madr, tadr; // after; before MADR 0x5000 (the tag's ADDR), TADR 0x1000
			bool ends;
		};
		// A tag occupies 16 bytes, so 0x1010 is the address just behind it, where CNT, NEXT and
		// END find their data. NEXT also moves the tag's ADDR into TADR.
		const Row rows[] = {
			{DmaTag_REFE, 0x5000, 0x1010, true},
			{DmaTag_CNT, 0x1010, 0x1010, false},
			{DmaTag_NEXT, 0x1010, 0x5000, false},
			{DmaTag_REF, 0x5000, 0x1010, false},
			{DmaTag_REFS, 0x5000, 0x1010, false},
			{DmaTag_CALL, 0x5000, 0x1000, false},
			{DmaTag_RET, 0x5000, 0x1000, false},
			{DmaTag_END, 0x1010, 0x1000, true},
		};
		for (const Row& r : rows)
		{
			DmaChannelRegs& ch = dmaChannel(1);
			ch.madr = 0x5000;
			ch.tadr = 0x1000;
			EXPECT_EQ(dmacApplySourceTag(ch, r.id), r.ends) << r.id;
			EXPECT_EQ(ch.madr, r.madr) << r.id;
			EXPECT_EQ(ch.tadr, r.tadr) << r.id;
		}
	}

	TEST_F(Dmac, FromIpuStartWithUpperQwcBitsStopsRaisesAndStillSchedules)
	{
		// Only the low 16 bits count quadwords. With upper bits set the start clears STR and QWC
		// and raises channel 3's status, so the event it schedules will find STR already clear.
		eeHwReg32(fromIPU_QWC) = 0x00010000;
		vtlbWrite32(0xB000B000, 0x100);
		EXPECT_EQ(eeHwReg32(fromIPU_CHCR), 0u);
		EXPECT_EQ(eeHwReg32(fromIPU_QWC), 0u);
		EXPECT_EQ(eeHwReg32(DMAC_STAT), 1u << 3);
		EXPECT_EQ(cpuRegs.pendingEvents & Event3, Event3);
	}

	TEST_F(Dmac, ToIpuStartSetsUpItsTransferState)
	{
		struct Row
		{
			uint32_t chcr, qwc;
			uint8_t inProgress, dmaMode, dmaFinished;
			bool refused;
		};
		// CHCR bits 28-30 hold the ID of the tag loaded last, bit 31 its IRQ, and bit 7 is TIE.
		// With QWC left over, that tag decides dmaFinished: 0x7 is end and gives 1, 0x1 is cnt and
		// gives 0, 0x9 is cnt with IRQ and gives 1 only with TIE. In the first row QWC is 0, so
		// the tag in memory decides instead of the zero ID, which would mean refe.
		const Row rows[] = {
			{0x00000104, 0, 1, 1, 0, false},      // chain, no block yet: the cnt tag at TADR is read
			{0x10000104, 3, 1, 1, 0, false},      // chain, cnt tag loaded
			{0x70000104, 3, 1, 1, 1, false},      // chain, end tag
			{0x00000104, 3, 1, 1, 1, false},      // chain, refe tag
			{0x90000184, 3, 1, 1, 1, false},      // chain, IRQ with TIE
			{0x90000104, 3, 1, 1, 0, false},      // chain, IRQ without TIE
			{0x00000100, 3, 1, 0, 1, false},      // normal
			{0x00000100, 0, 0, 0, 1, true},       // normal, nothing to move
			{0x00000100, 0x10003, 0, 0, 1, true}, // normal, upper QWC bits
		};
		for (const Row& r : rows)
		{
			SCOPED_TRACE(testing::Message() << std::hex << r.chcr << " " << r.qwc);
			KvTest::ConsoleCapture capture;
			ipuDmaReset();
			eeHwReg32(DMAC_STAT) = 0;
			// A leftover STR would make the next CHCR store count as one to a running channel,
			// which ignores a new start.
			eeHwReg32(toIPU_CHCR) = 0;
			eeHwReg32(toIPU_QWC) = r.qwc;
			eeHwReg32(IPU_CTRL) = 0x80000000;
			eeHwReg32(IPU_CMD + 4) = 0x80000000;
			// A full input FIFO: the first transfer step moves nothing.
			const uint8_t queued[16 * 8] = {};
			ipuInFifoClear();
			ipuInFifoWrite(queued, 8);
			eeHwReg32(toIPU_TADR) = 0x1000;
			vtlbWrite32(0x80001000, 0x10000002); // cnt tag, 2 quadwords
			vtlbWrite32(0xB000B400, r.chcr);
			EXPECT_EQ(ipu1DmaStatus.inProgress, r.inProgress);
			EXPECT_EQ(ipu1DmaStatus.dmaMode, r.dmaMode);
			EXPECT_EQ(ipu1DmaStatus.dmaFinished, r.dmaFinished);
			EXPECT_EQ((eeHwReg32(DMAC_STAT) >> 4) & 1, r.refused ? 1u : 0u);
			EXPECT_EQ(eeHwReg32(toIPU_CHCR) & DmaChcr_STR, r.refused ? 0u : DmaChcr_STR);
			EXPECT_EQ(eeHwReg32(IPU_CTRL), r.refused ? 0u : 0x80000000u);
			EXPECT_EQ(capture.saw(L"IPU1 Normal error!"), r.refused);
		}
	}

	TEST_F(Dmac, ToIpuEventCompletesOnlyAfterTheLastBlock)
	{
		eeHwReg32(toIPU_CHCR) = 0x100;
		ipu1DmaStatus.inProgress = 1;
		ipu1DmaStatus.dmaFinished = 1;
		// A block still in progress keeps the event from completing the channel, even with
		// dmaFinished set.
		ipu1DmaEvent();
		EXPECT_EQ(eeHwReg32(toIPU_CHCR), 0x100u);
		ipu1DmaStatus.inProgress = 0;
		ipu1DmaEvent();
		EXPECT_EQ(eeHwReg32(toIPU_CHCR), 0u);
		EXPECT_EQ(ipu1DmaStatus.dmaMode, 2u);
		EXPECT_EQ(eeHwReg32(DMAC_STAT), 1u << 4);
	}
} // namespace
