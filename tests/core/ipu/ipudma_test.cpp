// IPU DMA: toIPU in normal and chain mode with its sleep on a full input
// FIFO and the wake-up by the bit reader, fromIPU with stall marks and bad
// addresses, the event pacing, and a CSC driven both ways by DMA alone.

#include "ipu/Ipu.h"
#include "ipu/IpuCommands.h"
#include "ipu/IpuDma.h"

#include "IpuTestDriver.h"
#include "support/ConsoleCapture.h"
#include "support/MemmapMachine.h"

#include "scheduler/EeEventScheduler.h"
#include "hw/Dmac.h"
#include "pluginhost/PluginExceptions.h"
#include "settings/Config.h"
#include "system/SaveState.h"

#include <cstring>

using namespace MemmapTest;

namespace
{
	// The masks turn the scheduler's event numbers into bits of cpuRegs.pendingEvents, where the
	// DMA code announces its next step. Its delay stands separately in cpuRegs.eventDelay, indexed
	// by the same event number.
	constexpr uint32_t Event3 = 1u << EeEvent_FromIpuDma;
	constexpr uint32_t Event4 = 1u << EeEvent_ToIpuDma;

	// The fixture drives both channels through the hardware registers, but no scheduler runs. A
	// test clears pendingEvents and calls a channel's handler itself, or lets runEvents do so.
	class IpuDma : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			Machine::Get().Reset();
			dmaQueuedChannels = 0;
			cpuRegs.pendingEvents = 0;
			cpuRegs.CP0.Status = 0;
			// Bit 0 is the DMAC's master enable. It is set before a test writes a CHCR, so that
			// the starts are not held back.
			eeHwReg32(DMAC_CTRL) = 1;
			EmuConfig.Gamefixes.EETimingHack = false;
		}
		void TearDown() override { EmuConfig.Gamefixes.EETimingHack = false; }

		static uint8_t* ram(uint32_t addr) { return &eeMemBase->Main[addr]; }

		// Quadword i holds i + 1 + seed in every byte.
		static void fillRam(uint32_t addr, int quadwords, int seed = 0)
		{
			// Distinct bytes per quadword let a test tell from a single byte which quadword
			// arrived. With seed 10 the first quadword holds 11.
			for (int i = 0; i < quadwords; i++)
				memset(ram(addr + 16 * i), i + 1 + seed, 16);
		}

		static void writeTag(uint32_t addr, uint32_t id, uint32_t qwc, uint32_t target, bool irq = false)
		{
			// A tag keeps QWC in its low half, the id in bits 28 to 30, the interrupt flag in bit
			// 31 and the address in the second word. Id 1 with QWC 2 and the flag gives
			// 0x90000002.
			const uint32_t words[4] = {qwc | id << 28 | (irq ? 1u << 31 : 0), target, 0, 0};
			memcpy(ram(addr), words, 16);
		}

		// Runs pending IPU DMA events (ignoring their delays) until none is left.
		static void runEvents(int limit = 1000)
		{
			// The limit ends the loop even if a channel keeps asking for another step, as fromIPU
			// does while the output FIFO is empty.
			for (int i = 0; i < limit && (cpuRegs.pendingEvents & (Event3 | Event4)); i++)
			{
				if (cpuRegs.pendingEvents & Event4)
				{
					// The bit goes before the handler runs, because the handler may set it again
					// for its next step. Clearing it afterwards would lose that request.
					cpuRegs.pendingEvents &= ~Event4;
					ipu1DmaEvent();
				}
				if (cpuRegs.pendingEvents & Event3)
				{
					// This order is needed here for another reason too: ipu0DmaTransfer moves
					// nothing while its own event is still pending.
					cpuRegs.pendingEvents &= ~Event3;
					ipu0DmaTransfer();
				}
			}
		}

		static uint32_t ofc() { return (ipuRegs().ctrl & IpuCtrl_OFC) >> 4; }
	};

	TEST_F(IpuDma, ToIpuNormalSleepsOnAFullFifoUntilTheReaderWakesIt)
	{
		fillRam(0x4000, 20);
		eeHwReg32(toIPU_MADR) = 0x4000;
		eeHwReg32(toIPU_QWC) = 20;
		// 0x100 is STR with mode 0, so the whole transfer is described by MADR and QWC. The start
		// moves data at once: 8 of the 20 quadwords fill the FIFO, 12 remain and MADR advances by
		// 8 x 16 = 128 bytes.
		dmacWriteChcr(toIPU_CHCR, 0x100, ipu1DmaStart);
		EXPECT_EQ(ipuBits.IFC, 8u);
		EXPECT_EQ(eeHwReg32(toIPU_QWC), 12u);
		EXPECT_EQ(eeHwReg32(toIPU_MADR), 0x4000u + 128);
		EXPECT_EQ(cpuRegs.pendingEvents & Event4, Event4);
		// The delay matches two cycles for each quadword moved: 8 x 2 = 16.
		EXPECT_EQ(cpuRegs.eventDelay[EeEvent_ToIpuDma], 16u);

		cpuRegs.pendingEvents = 0;
		ipu1DmaEvent(); // the FIFO is still full
		EXPECT_EQ(eeHwReg32(toIPU_QWC), 12u);
		// The delay 0x9999 without a pending event marks the channel as asleep. ipuInFifoRead
		// looks for this value when it decides whether to schedule the channel again, so both
		// sides must agree on it.
		EXPECT_EQ(cpuRegs.eventDelay[EeEvent_ToIpuDma], 0x9999u);
		EXPECT_EQ(cpuRegs.pendingEvents & Event4, 0u);

		Quadword q;
		// The first read finds 8 quadwords and the sixth finds 3, so none of these six falls below
		// the wake-up threshold.
		for (int i = 0; i < 6; i++)
		{
			ASSERT_EQ(ipuInFifoRead(q), 1);
			EXPECT_EQ(q.UC[0], i + 1);
		}
		EXPECT_EQ(cpuRegs.pendingEvents & Event4, 0u); // each read found 3 or more: still asleep
		ipuInFifoRead(q);
		EXPECT_EQ(cpuRegs.pendingEvents & Event4, Event4); // this one found 2: woken
		EXPECT_EQ(cpuRegs.eventDelay[EeEvent_ToIpuDma], 32u);

		// Drain the rest; the transfer then completes with interrupt 4.
		for (int round = 0; round < 20 && eeHwReg32(toIPU_CHCR) & DmaChcr_STR; round++)
		{
			// Emptying the FIFO both wakes the channel and makes room for 8 more quadwords. The 12
			// that are left therefore need two refills, 8 and then 4, well within the 20 rounds.
			while (ipuInFifoRead(q))
			{
			}
			runEvents();
		}
		EXPECT_EQ(eeHwReg32(toIPU_QWC), 0u);
		EXPECT_EQ(eeHwReg32(toIPU_CHCR) & DmaChcr_STR, 0u);
		EXPECT_EQ(ipu1DmaStatus.dmaMode, 2);
		// Each channel's interrupt flag in DMAC_STAT has the channel's number as its bit, and
		// toIPU is channel 4.
		EXPECT_TRUE(eeHwReg32(DMAC_STAT) & (1u << 4));
	}

	TEST_F(IpuDma, ToIpuChainFollowsCntAndEndTags)
	{
		// The data of a cnt tag follows the tag, and the next tag follows the data: 0x1000 + 16 +
		// 2 x 16 = 0x1030.
		writeTag(0x1000, DmaTag_CNT, 2, 0);
		fillRam(0x1010, 2);
		// The data of a ref tag lies elsewhere, so the next tag comes directly after this one, at
		// 0x1040, and not after the data at 0x2000.
		writeTag(0x1030, DmaTag_REF, 1, 0x2000);
		fillRam(0x2000, 1, 10);
		writeTag(0x1040, DmaTag_END, 1, 0);
		fillRam(0x1050, 1, 20);
		eeHwReg32(toIPU_TADR) = 0x1000;
		// With QWC 0 the channel has no block left to finish and begins by reading the tag at
		// TADR.
		eeHwReg32(toIPU_QWC) = 0;
		dmacWriteChcr(toIPU_CHCR, 0x10C, ipu1DmaStart); // MOD 3: taken as chain
		EXPECT_EQ((eeHwReg32(toIPU_CHCR) >> 2) & 3, 1u);
		// The cnt block went in; the next tag follows the data.
		EXPECT_EQ(eeHwReg32(toIPU_TADR), 0x1030u);
		runEvents();
		EXPECT_EQ(ipu1DmaStatus.dmaMode, 2);
		// The id of the last tag stays in chainMode, which shows that the chain ended at the end
		// tag and not earlier.
		EXPECT_EQ(ipu1DmaStatus.chainMode, DmaTag_END);
		EXPECT_TRUE(eeHwReg32(DMAC_STAT) & (1u << 4));
		// The first byte values come from the three blocks in chain order: 1 and 2 from cnt, 11
		// from ref with seed 10, 21 from end with seed 20.
		const uint8_t expected[] = {1, 2, 11, 21};
		ASSERT_EQ(ipuBits.IFC, 4u);
		Quadword q;
		for (uint8_t e : expected)
		{
			ipuInFifoRead(q);
			EXPECT_EQ(q.UC[15], e);
		}

		// A tag with IRQ while TIE is set ends the chain after its block.
		ipuFifosClear();
		eeHwReg32(DMAC_STAT) = 0;
		writeTag(0x3000, DmaTag_CNT, 1, 0, true);
		// This second tag must never be followed. If the interrupt bit were ignored, its quadword
		// would go in as well and IFC would be 2.
		writeTag(0x3020, DmaTag_CNT, 1, 0);
		eeHwReg32(toIPU_TADR) = 0x3000;
		eeHwReg32(toIPU_QWC) = 0;
		cpuRegs.pendingEvents = 0;
		// 0x184 is STR, TIE (0x80) and chain mode (1 in bits 2 and 3). Without TIE the tag's
		// interrupt bit would not end the chain.
		dmacWriteChcr(toIPU_CHCR, 0x184, ipu1DmaStart);
		runEvents();
		EXPECT_EQ(ipuBits.IFC, 1u);
		EXPECT_EQ(ipu1DmaStatus.dmaMode, 2);
	}

	TEST_F(IpuDma, ToIpuBadAddressesMoveNothing)
	{
		KvTest::ConsoleCapture capture;
		// DMA cannot translate this address to memory. The transfer leaves QWC at 4 and stays
		// marked as in progress, so nothing is reported as moved.
		eeHwReg32(toIPU_MADR) = 0x12000000;
		eeHwReg32(toIPU_QWC) = 4;
		dmacWriteChcr(toIPU_CHCR, 0x100, ipu1DmaStart);
		EXPECT_EQ(ipuBits.IFC, 0u);
		EXPECT_EQ(eeHwReg32(toIPU_QWC), 4u);
		EXPECT_EQ(ipu1DmaStatus.inProgress, 1);
		EXPECT_TRUE(capture.saw(L"*Kolvo*: DMA error: 12000000"));
		EXPECT_TRUE(capture.saw(L"ipu1dma NULL!"));

		// A block that runs off the end of RAM stops at its end.
		eeHwReg32(toIPU_CHCR) = 0;
		// RAM ends at 0x02000000, 32 bytes further on, so two of the four quadwords lie inside it
		// and two beyond.
		eeHwReg32(toIPU_MADR) = 0x01FFFFE0;
		eeHwReg32(toIPU_QWC) = 4;
		// The failed start above left inProgress at 1. The reset clears that, so the next start
		// begins from a fresh channel state.
		ipuDmaReset();
		cpuRegs.pendingEvents = 0;
		dmacWriteChcr(toIPU_CHCR, 0x100, ipu1DmaStart);
		EXPECT_EQ(ipuBits.IFC, 4u); // the last two come from the zero-read area past RAM
		EXPECT_EQ(eeHwReg32(toIPU_QWC), 0u);

		// An untranslatable tag: bus error, nothing scheduled.
		eeHwReg32(toIPU_CHCR) = 0;
		eeHwReg32(DMAC_STAT) = 0;
		eeHwReg32(toIPU_TADR) = 0x12000000;
		eeHwReg32(toIPU_QWC) = 0;
		ipuDmaReset();
		cpuRegs.pendingEvents = 0;
		// 0x104 selects chain mode, so here the address that fails is the one the tag is read
		// from, not the one of the data.
		dmacWriteChcr(toIPU_CHCR, 0x104, ipu1DmaStart);
		EXPECT_TRUE(eeHwReg32(DMAC_STAT) & DmacStat_BusError);
		EXPECT_EQ(cpuRegs.pendingEvents & Event4, 0u);

		// A normal start with nothing to move is refused and ends the IPU's busy state.
		eeHwReg32(toIPU_CHCR) = 0;
		ipuCommandStart(0x50000000);
		dmacWriteChcr(toIPU_CHCR, 0x100, ipu1DmaStart);
		EXPECT_FALSE(ipuRegs().ctrl & IpuCtrl_BUSY);
		EXPECT_TRUE(capture.saw(L"IPU1 Normal error!"));
	}

	TEST_F(IpuDma, FromIpuMovesWhatTheOutputFifoHolds)
	{
		uint8_t data[16 * 4];
		for (int i = 0; i < 64; i++)
			data[i] = uint8_t(0x40 + i);
		// The quadwords are put into the output FIFO by hand, so the channel can be tested without
		// a command that produces them.
		ipuOutFifoWrite(data, 4);
		eeHwReg32(fromIPU_MADR) = 0x8000;
		eeHwReg32(fromIPU_QWC) = 10;
		eeHwReg32(DMAC_CTRL) = 1 | 3u << 4 | 2u << 6; // stall source fromIPU, drain GIF
		dmacWriteChcr(fromIPU_CHCR, 0x101, ipu0DmaStart);
		// Starting fromIPU moves nothing yet. It schedules the first step 64 cycles ahead, and
		// ipu0DmaTransfer does the copying.
		EXPECT_EQ(cpuRegs.eventDelay[EeEvent_FromIpuDma], 64u);
		cpuRegs.pendingEvents = 0;
		ipu0DmaTransfer();
		EXPECT_EQ(memcmp(ram(0x8000), data, 64), 0);
		// The step is bounded by the FIFO's 4 quadwords and not by the 10 asked for: 6 remain,
		// MADR advances by 64 bytes and the delay is 4 x 2 = 8.
		EXPECT_EQ(eeHwReg32(fromIPU_QWC), 6u);
		EXPECT_EQ(eeHwReg32(fromIPU_MADR), 0x8040u);
		EXPECT_EQ(cpuRegs.eventDelay[EeEvent_FromIpuDma], 8u);
		// As the stall source the channel publishes its new MADR in DMAC_STADR, and it flags GIF,
		// the drain selected in DMAC_CTRL.
		EXPECT_EQ(eeHwReg32(DMAC_STADR), 0x8040u);
		EXPECT_EQ(ipuDmaFlags, IpuDmaFlag_Gif);
		EXPECT_EQ(ofc(), 0u);

		// Nothing decoded: try again in 64 cycles.
		cpuRegs.pendingEvents = 0;
		ipu0DmaTransfer();
		EXPECT_EQ(cpuRegs.pendingEvents & Event3, Event3);
		EXPECT_EQ(cpuRegs.eventDelay[EeEvent_FromIpuDma], 64u);

		// Completion once QWC is 0 clears the marks.
		eeHwReg32(fromIPU_QWC) = 0;
		ipu0DmaTransfer();
		EXPECT_EQ(eeHwReg32(fromIPU_CHCR) & DmaChcr_STR, 0u);
		EXPECT_TRUE(eeHwReg32(DMAC_STAT) & (1u << 3));
		EXPECT_EQ(ipuDmaFlags, 0u);
	}

	TEST_F(IpuDma, FromIpuLeavesEverythingOnABadAddressOrAStoppedChannel)
	{
		KvTest::ConsoleCapture capture(true);
		uint8_t data[16 * 3] = {};
		ipuOutFifoWrite(data, 3);
		eeHwReg32(fromIPU_MADR) = 0x12000000;
		eeHwReg32(fromIPU_QWC) = 3;
		// CHCR is stored directly instead of through dmacWriteChcr, so that no start routine runs
		// and the step below is the first thing to act on it.
		eeHwReg32(fromIPU_CHCR) = 0x101;
		cpuRegs.pendingEvents = 0;
		ipu0DmaTransfer();
		EXPECT_TRUE(eeHwReg32(DMAC_STAT) & DmacStat_BusError);
		// FIFO count and QWC both stay at 3. The data must not be taken from the FIFO before the
		// target address is known to be valid.
		EXPECT_EQ(ofc(), 3u);
		EXPECT_EQ(eeHwReg32(fromIPU_QWC), 3u);
		EXPECT_EQ(cpuRegs.pendingEvents & Event3, 0u);
		EXPECT_TRUE(capture.saw(L"*Kolvo*: DMA error: 12000000"));

		// The address is valid now, so a cleared STR is the one reason left for the step to
		// refuse.
		eeHwReg32(fromIPU_MADR) = 0x8000;
		eeHwReg32(fromIPU_CHCR) = 0x001; // STR clear
		ipu0DmaTransfer();
		EXPECT_TRUE(capture.saw(L"How??"));
		EXPECT_EQ(ofc(), 3u);
		eeHwReg32(fromIPU_CHCR) = 0x101;
		cpuRegs.pendingEvents = Event3; // already pending
		ipu0DmaTransfer();
		EXPECT_EQ(ofc(), 3u);

		// A block that runs off the end of RAM lands past it in the write-discard area.
		cpuRegs.pendingEvents = 0;
		// One quadword fits below the end of RAM and two lie past it. All three still count as
		// moved, which leaves FIFO and QWC at 0.
		eeHwReg32(fromIPU_MADR) = 0x01FFFFF0;
		ipu0DmaTransfer();
		EXPECT_EQ(ofc(), 0u);
		EXPECT_EQ(eeHwReg32(fromIPU_QWC), 0u);
	}

	TEST_F(IpuDma, BlocksAtTheEdgesOfEveryRegionStayInsideIt)
	{
		KvTest::ConsoleCapture capture;
		// The addresses sit at the last quadword of a region or are not aligned to 16 bytes. The
		// test does not say how much must move, only that the counts agree with what moved.
		const uint32_t addresses[] = {0x01FFFFF0, 0x01FFFFF8, 0x80003FF0, 0xFFFFFFF0, 0x0FFFFFF0, 0x10003FF0,
			0x7FFFFFF0, 0x00004008, 0x1FFFFFF0, 0x11FFFFF0};
		uint8_t data[16 * 4];
		memset(data, 0x5A, sizeof(data));
		for (uint32_t addr : addresses)
		{
			SCOPED_TRACE(testing::Message() << std::hex << addr);
			ipuFifosClear();
			ipuDmaReset();
			cpuRegs.pendingEvents = 0;
			eeHwReg32(toIPU_CHCR) = 0;
			eeHwReg32(toIPU_MADR) = addr;
			eeHwReg32(toIPU_QWC) = 4;
			dmacWriteChcr(toIPU_CHCR, 0x100, ipu1DmaStart);
			const uint32_t in = ipuBits.IFC;
			// Either all 4 quadwords arrive, or those that arrived and those left in QWC add up to
			// 4.
			EXPECT_TRUE(in == 4 || (in < 4 && eeHwReg32(toIPU_QWC) == 4 - in));

			ipuFifosClear();
			ipuOutFifoWrite(data, 4);
			eeHwReg32(fromIPU_CHCR) = 0x101;
			eeHwReg32(fromIPU_MADR) = addr;
			eeHwReg32(fromIPU_QWC) = 4;
			cpuRegs.pendingEvents = 0;
			ipu0DmaTransfer();
			// The same balance holds for output: quadwords still in the FIFO plus those taken off
			// QWC must make 4, so none is lost or counted twice.
			EXPECT_EQ(ofc() + (4 - eeHwReg32(fromIPU_QWC)), 4u);
		}
	}

	TEST_F(IpuDma, TimingHackMakesEveryDelayEight)
	{
		EmuConfig.Gamefixes.EETimingHack = true;
		fillRam(0x4000, 3);
		eeHwReg32(toIPU_MADR) = 0x4000;
		eeHwReg32(toIPU_QWC) = 3;
		dmacWriteChcr(toIPU_CHCR, 0x100, ipu1DmaStart);
		// Without the hack three quadwords would take 3 x 2 = 6 cycles and the start of fromIPU
		// 64. With it both read 8.
		EXPECT_EQ(cpuRegs.eventDelay[EeEvent_ToIpuDma], 8u);
		eeHwReg32(fromIPU_QWC) = 1;
		dmacWriteChcr(fromIPU_CHCR, 0x101, ipu0DmaStart);
		EXPECT_EQ(cpuRegs.eventDelay[EeEvent_FromIpuDma], 8u);
	}

	TEST_F(IpuDma, UpperQwcBitsStopTheChannelWithItsInterrupt)
	{
		struct
		{
			const char* name;
			uint32_t chcr, qwcAddr, chcrAddr;
			void (*start)();
			uint32_t interrupt;
			const char* warning;
		} rows[] = {
			{"fromIPU", 0x100, fromIPU_QWC, fromIPU_CHCR, ipu0DmaStart, 1u << 3, "IPU0dma's upper 16 bits set to 2"},
			{"toIPU normal", 0x101, toIPU_QWC, toIPU_CHCR, ipu1DmaStart, 1u << 4, "IPU1dma's upper 16 bits set to 2"},
		};
		for (const auto& r : rows)
		{
			SCOPED_TRACE(r.name);
			// Every row needs a fresh machine, because the interrupt flags and events of the row
			// before would otherwise hide a failure.
			SetUp();
			ipuRegs().ctrl |= IpuCtrl_BUSY;
			KvTest::ConsoleCapture capture(true);
			// The upper half is 2 and the lower half 5. The nonzero upper half stops the channel,
			// and the valid count of 5 is discarded with it.
			eeHwReg32(r.qwcAddr) = 0x20005;
			dmacWriteChcr(r.chcrAddr, r.chcr, r.start);
			EXPECT_TRUE(capture.saw(r.warning));
			EXPECT_EQ(eeHwReg32(r.qwcAddr), 0u);
			EXPECT_EQ(eeHwReg32(r.chcrAddr) & DmaChcr_STR, 0u);
			EXPECT_TRUE(eeHwReg32(DMAC_STAT) & r.interrupt);
		}
		// fromIPU still schedules its step, whose completion raises interrupt 3 again.
		EXPECT_EQ(cpuRegs.pendingEvents & (Event3 | Event4), 0u);
		SetUp();
		eeHwReg32(fromIPU_QWC) = 0x10000;
		dmacWriteChcr(fromIPU_CHCR, 0x100, ipu0DmaStart);
		EXPECT_EQ(cpuRegs.pendingEvents & Event3, Event3);
		EXPECT_EQ(cpuRegs.eventDelay[EeEvent_FromIpuDma], 64u);
		// toIPU in normal mode then finds QWC 0: refused, and the IPU's busy state goes.
		ipuRegs().ctrl |= IpuCtrl_BUSY;
		// Both high words hold the busy marker, so the check below proves that the refused start
		// clears them together with the BUSY bit.
		ipuRegs().cmdHigh = ipuRegs().topHigh = IpuBusyWord;
		KvTest::ConsoleCapture capture;
		eeHwReg32(toIPU_QWC) = 0x10000;
		dmacWriteChcr(toIPU_CHCR, 0x101, ipu1DmaStart);
		EXPECT_TRUE(capture.saw(L"IPU1 Normal error!"));
		EXPECT_EQ(ipuRegs().ctrl & IpuCtrl_BUSY, 0u);
		EXPECT_EQ(ipuRegs().cmdHigh | ipuRegs().topHigh, 0u);
		EXPECT_EQ(cpuRegs.pendingEvents & Event4, 0u);
	}

	TEST_F(IpuDma, CscRunsOnDmaBothWaysWithBackPressure)
	{
		// Two macroblocks of varied samples.
		std::vector<uint8_t> input(768);
		// The samples vary along and between rows, so a quadword that is swapped, repeated or
		// dropped changes the picture.
		for (size_t i = 0; i < input.size(); i++)
			input[i] = uint8_t(i * 37 + (i >> 5));
		memcpy(ram(0x10000), input.data(), input.size());

		// The command first runs without DMA. Its output is the reference, so the comparison tests
		// the transport and not the colour conversion.
		IpuTest::CommandDriver direct;
		direct.start(input);
		direct.run(0x70000002);
		const std::vector<uint8_t> expected = direct.output();
		ASSERT_EQ(expected.size(), 2048u);

		ipuReset();
		// The command starts before any input exists and has to wait. Two macroblocks of 384 bytes
		// make 48 quadwords in, and 2 x 1024 bytes make 128 out, far more than the 8 each FIFO
		// holds.
		ipuCommandStart(0x70000002);
		eeHwReg32(toIPU_MADR) = 0x10000;
		eeHwReg32(toIPU_QWC) = 48;
		eeHwReg32(fromIPU_MADR) = 0x20000;
		eeHwReg32(fromIPU_QWC) = 128;
		dmacWriteChcr(fromIPU_CHCR, 0x101, ipu0DmaStart);
		dmacWriteChcr(toIPU_CHCR, 0x100, ipu1DmaStart);
		runEvents(100000);
		EXPECT_FALSE(ipuRegs().ctrl & IpuCtrl_BUSY);
		EXPECT_EQ(eeHwReg32(fromIPU_QWC), 0u);
		EXPECT_EQ(eeHwReg32(toIPU_QWC), 0u);
		EXPECT_EQ(memcmp(ram(0x20000), expected.data(), expected.size()), 0);
	}

	TEST_F(IpuDma, SavestateSectionRoundTrips)
	{
		// The values are chosen to differ from the state after ipuDmaReset, which sets dmaFinished
		// to 1, so a load that restored nothing would show.
		ipuDmaFlags = IpuDmaFlag_Vif1 | IpuDmaFlag_Sif1;
		ipu1DmaStatus.inProgress = 1;
		ipu1DmaStatus.dmaMode = 1;
		ipu1DmaStatus.dmaFinished = 0;
		ipu1DmaStatus.chainMode = 3;
		VmStateBuffer buffer(L"IPU DMA state");
		{
			SaveStateWriter writer(buffer);
			ipuDmaFreeze(writer);
			// The section is a 32-byte tag, 4 bytes of flags and the 20-byte channel status.
			EXPECT_EQ(writer.GetCurrentPos(), 32 + 4 + 20);
		}
		ipuDmaReset();
		EXPECT_EQ(ipu1DmaStatus.dmaFinished, 1);
		SaveStateReader reader(buffer);
		ipuDmaFreeze(reader);
		EXPECT_EQ(ipuDmaFlags, IpuDmaFlag_Vif1 | IpuDmaFlag_Sif1);
		EXPECT_EQ(ipu1DmaStatus.inProgress, 1);
		EXPECT_EQ(ipu1DmaStatus.dmaFinished, 0);
		EXPECT_EQ(ipu1DmaStatus.chainMode, 3);
	}
} // namespace
