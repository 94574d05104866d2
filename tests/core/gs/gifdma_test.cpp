// The GIF DMA channel: normal and chain transfers with every tag ID, stall
// control, PATH3 masking and IMT slicing, the guards against endless chains
// and skipped blocks, the MFIFO ring and the "GIFdma" savestate. Events are
// run by hand, one at a time, so every case sees each step.

#include "gs/GifDma.h"

#include "ee/R5900.h"
#include "scheduler/EeEventScheduler.h"
#include "gs/Gif.h"
#include "gs/Gs.h"
#include "gs/MTGS.h"
#include "hw/Dmac.h"
#include "hw/Hw.h"
#include "hw/Intc.h"
#include "system/SaveState.h"

#include "support/ConsoleCapture.h"
#include "support/GsRingReader.h"
#include "support/MemmapMachine.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
	using KvTest::Bytes;
	using KvTest::Drain;
	using KvTest::SentOn;

	constexpr uint32_t Chcr_Normal = DmaChcr_STR;
	constexpr uint32_t Chcr_Chain = DmaChcr_STR | (1u << 2);

	Bytes Cat(Bytes a, const Bytes& b)
	{
		a.insert(a.end(), b.begin(), b.end());
		return a;
	}

	// An ID of 7 with a count of 0 gives 0x70000000, and irq makes it 0xF0000000. qwc isn't
	// masked, so it has to stay below the ID bits.
	uint32_t DmaTagWord(unsigned id, uint32_t qwc, bool irq = false) { return qwc | (id << 28) | (irq ? 0x80000000u : 0); }

	class GifDma : public ::testing::Test
	{
	protected:
		KvTest::ConsoleCapture console;
		DmaChannelRegs& ch = dmaChannel(2);

		void SetUp() override
		{
			MemmapTest::Machine::Get().Reset();
			MtgsThread& mtgs = GetMtgs();
			ASSERT_FALSE(mtgs.IsRunning());
			// Moving the read position up to the write position drops whatever an earlier case
			// left in the ring. This works because the thread isn't running, so nobody else reads
			// the ring.
			mtgs.ringReadPos = mtgs.ringWritePos.load();
			cpuRegs.pendingEvents = 0;
			eeHwReg32(DMAC_CTRL) = 1;
			gifChainEnded = false;
			gifCycles = gifStallCycles = gifMfifoCycles = 0;
			gifMfifoState = 0;
		}

		static uint8_t* Ram(uint32_t addr) { return &eeMemBase->Main[addr]; }

		static void PutTag(uint32_t at, unsigned id, uint32_t qwc, uint32_t addr = 0, bool irq = false)
		{
			const uint32_t words[4] = {DmaTagWord(id, qwc, irq), addr, 0, 0};
			std::memcpy(Ram(at), words, 16);
		}

		// A GIF IMAGE tag followed by nloop data quadwords is one GS packet.
		static void PutGifImage(uint32_t at, uint32_t nloop)
		{
			// The low 15 bits are NLOOP and 0x8000 is EOP; the 2 at bit 26 of the second word
			// selects IMAGE. An nloop of 6 gives 0x8006 and a packet of seven quadwords, tag
			// included, while 0 gives a packet that is the tag alone.
			const uint32_t tag[4] = {nloop | 0x8000u, 2u << 26, 0, 0};
			std::memcpy(Ram(at), tag, 16);
		}

		static void PutData(uint32_t at, uint8_t seed)
		{
			for (int i = 0; i < 16; ++i)
				*Ram(at + i) = uint8_t(seed + i);
		}

		static Bytes RamBytes(uint32_t at, uint32_t qwords) { return Bytes(Ram(at), Ram(at) + qwords * 16); }

		// Runs due GIF events one after another; the count run.
		static int RunEvents(int limit = 1000)
		{
			for (int i = 0; i < limit; ++i)
			{
				if (cpuRegs.pendingEvents & (1u << EeEvent_GifDma))
				{
					// The bit is cleared before the call because the handler may set it again to
					// reschedule itself; clearing it afterwards would lose that event. Event
					// delays are not waited for.
					cpuRegs.pendingEvents &= ~(1u << EeEvent_GifDma);
					gifDmaInterrupt();
				}
				else if (cpuRegs.pendingEvents & (1u << EeEvent_GifMfifo))
				{
					cpuRegs.pendingEvents &= ~(1u << EeEvent_GifMfifo);
					gifMFIFOInterrupt();
				}
				else
				{
					return i;
				}
			}
			return limit;
		}

		void Start(uint32_t chcr, uint32_t madr, uint32_t qwc, uint32_t tadr = 0)
		{
			ch.chcr = chcr;
			ch.madr = madr;
			ch.qwc = qwc;
			ch.tadr = tadr;
			gifDmaStart();
		}

		// A case that starts the channel twice without a full SetUp must zero DMAC_STAT in
		// between, or the old interrupt bit would satisfy half of this check.
		bool Finished() const { return !ch.Str() && (eeHwReg32(DMAC_STAT) & (1u << 2)); }
	};

	TEST_F(GifDma, NormalModeSendsTheBlockAndEnds)
	{
		PutGifImage(0x1000, 2);
		PutData(0x1010, 1);
		PutData(0x1020, 2);
		Start(Chcr_Normal, 0x1000, 3);
		EXPECT_EQ(gsReg32(GsReg_CSR) & 0xC000, 0x8000u); // almost full while running
		RunEvents();
		EXPECT_TRUE(Finished());
		EXPECT_EQ(SentOn(Drain(), 2), RamBytes(0x1000, 3));
		EXPECT_EQ(ch.madr, 0x1030u);
		EXPECT_EQ(gsReg32(GsReg_CSR) & 0xC000, 0x4000u);
	}

	TEST_F(GifDma, AnEmptyBlockEndsAtOnceInEveryNonChainMode)
	{
		// Mode 1 is left out because it is the chain mode, where a count of 0 means that a tag is
		// to be read.
		for (uint32_t mod : {0u, 2u, 3u})
		{
			SCOPED_TRACE(mod);
			eeHwReg32(DMAC_STAT) = 0;
			Start(DmaChcr_STR | (mod << 2), 0x1000, 0);
			EXPECT_TRUE(Finished());
			EXPECT_EQ(RunEvents(), 0);
		}
	}

	TEST_F(GifDma, AChainWalksEveryTagId)
	{
		// One GS packet of seven quadwords, one per block.
		PutTag(0x1000, DmaTag_CNT, 1);
		PutGifImage(0x1010, 6);
		PutTag(0x1020, DmaTag_NEXT, 1, 0x2000);
		PutData(0x1030, 1);
		PutTag(0x2000, DmaTag_REF, 1, 0x3000);
		PutData(0x3000, 2);
		PutTag(0x2010, DmaTag_REFS, 1, 0x3010);
		PutData(0x3010, 3);
		// CALL sends its block at 0x2030, remembers 0x2040 behind it and goes to 0x4000. RET sends
		// 0x4010 and comes back to 0x2040, where REFE ends the chain.
		PutTag(0x2020, DmaTag_CALL, 1, 0x4000);
		PutData(0x2030, 4);
		PutTag(0x4000, DmaTag_RET, 1);
		PutData(0x4010, 5);
		PutTag(0x2040, DmaTag_REFE, 1, 0x3020);
		PutData(0x3020, 6);

		Start(Chcr_Chain, 0, 0, 0x1000);
		RunEvents();
		EXPECT_TRUE(Finished());
		const Bytes expected = [&] {
			Bytes b;
			for (uint32_t at : {0x1010u, 0x1030u, 0x3000u, 0x3010u, 0x2030u, 0x4010u, 0x3020u})
			{
				const Bytes q = RamBytes(at, 1);
				b.insert(b.end(), q.begin(), q.end());
			}
			return b;
		}();
		EXPECT_EQ(SentOn(Drain(), 2), expected);
		EXPECT_EQ(ch.tadr, 0x2050u); // REFE moves past its tag
		// Bits 4 and 5 of CHCR hold the call depth; RET took back the level that CALL added.
		EXPECT_EQ((ch.chcr >> 4) & 3, 0u);
	}

	TEST_F(GifDma, EmptyCntThenEndAreReadInOneEvent)
	{
		PutTag(0x1000, DmaTag_CNT, 0);
		PutTag(0x1010, DmaTag_END, 0);
		Start(Chcr_Chain, 0, 0, 0x1000);
		EXPECT_EQ(ch.tadr, 0x1010u); // END leaves TADR on its tag
		EXPECT_TRUE(ch.Str());
		EXPECT_EQ(cpuRegs.eventDelay[EeEvent_GifDma], 2u);
		EXPECT_EQ(RunEvents(), 1);
		EXPECT_TRUE(Finished());
	}

	TEST_F(GifDma, AThirdCallOverflowsAndARetWithoutCallEnds)
	{
		PutTag(0x1000, DmaTag_CALL, 0, 0x1100);
		PutTag(0x1100, DmaTag_CALL, 0, 0x1200);
		PutTag(0x1200, DmaTag_CALL, 0, 0x1300);
		Start(Chcr_Chain, 0, 0, 0x1000);
		RunEvents();
		EXPECT_TRUE(Finished());
		EXPECT_TRUE(console.saw(L"Call Stack Overflow (report if it fixes/breaks anything)"));
		// The return stack has two levels, and the third CALL leaves the depth at 2.
		EXPECT_EQ((ch.chcr >> 4) & 3, 2u);

		eeHwReg32(DMAC_STAT) = 0;
		PutTag(0x1400, DmaTag_RET, 0);
		// Start rewrites CHCR as a whole, which puts the call depth back to 0 and leaves this RET
		// without a return address.
		Start(Chcr_Chain, 0, 0, 0x1400);
		RunEvents();
		EXPECT_TRUE(Finished());
	}

	TEST_F(GifDma, TieWithATagIrqEndsTheChain)
	{
		PutTag(0x1000, DmaTag_CNT, 1, 0, true);
		PutGifImage(0x1010, 0);
		PutTag(0x1020, DmaTag_CNT, 1);
		Start(Chcr_Chain | DmaChcr_TIE, 0, 0, 0x1000);
		RunEvents();
		EXPECT_TRUE(Finished());
		// TADR rests on the second CNT. Had that tag been read, TADR would be at 0x1040, past its
		// one quadword.
		EXPECT_EQ(ch.tadr, 0x1020u);
	}

	TEST_F(GifDma, AChainThatPointsAtItselfDoesNotHang)
	{
		// First a long chain that ends: an event reads 256 of its tags, no more.
		// (Without that cap the chain below would never return.)
		const uint32_t tags = GifDmaTagsPerEvent + 44;
		for (uint32_t i = 0; i < tags; ++i)
			PutTag(0x1000 + 16 * i, DmaTag_NEXT, 0, 0x1000 + 16 * (i + 1));
		PutTag(0x1000 + 16 * tags, DmaTag_END, 0);
		Start(Chcr_Chain, 0, 0, 0x1000);
		// Start alone reads 256 empty tags, which takes TADR from 0x1000 to 0x2000 at two cycles a
		// tag, 512 in all. The ASSERTs end the case here if the cap fails, before the endless
		// chain is started.
		ASSERT_EQ(ch.tadr, 0x1000u + 16 * GifDmaTagsPerEvent);
		ASSERT_EQ(cpuRegs.eventDelay[EeEvent_GifDma], uint32_t(2 * GifDmaTagsPerEvent));
		RunEvents();
		ASSERT_TRUE(Finished());

		eeHwReg32(DMAC_STAT) = 0;
		PutTag(0x1000, DmaTag_NEXT, 0, 0x1000);
		Start(Chcr_Chain, 0, 0, 0x1000);
		EXPECT_EQ(RunEvents(5), 5); // each event reads its share of tags and goes on later
		EXPECT_TRUE(ch.Str());
		EXPECT_TRUE(cpuRegs.pendingEvents & (1u << EeEvent_GifDma));
		EXPECT_EQ(cpuRegs.eventDelay[EeEvent_GifDma], uint32_t(2 * GifDmaTagsPerEvent));
	}

	TEST_F(GifDma, AModeChangedUnderARunningChannelStillEnds)
	{
		PutTag(0x1000, DmaTag_CNT, 0);
		PutTag(0x1010, DmaTag_CNT, 4);
		Start(Chcr_Chain, 0, 0, 0x1000);
		// The mode field changes from 1 to 2 while STR stays set. The pending event then meets a
		// count of 0 in a mode without tags, and must end the channel instead of waiting for a
		// chain end that can't come.
		ch.chcr = (ch.chcr & ~0xCu) | (2u << 2); // rewritten without a new start
		ch.qwc = 0;
		EXPECT_LT(RunEvents(), 10);
		EXPECT_TRUE(Finished());
	}

	TEST_F(GifDma, ASkippedBlockChargesNoNegativeCyclesAndTheChannelCompletes)
	{
		Start(Chcr_Normal, 0x10004000, 4); // no host address
		EXPECT_TRUE(console.saw(L"Hackfix - NULL GIFchain"));
		EXPECT_EQ(ch.qwc, 0u);
		EXPECT_EQ(cpuRegs.eventDelay[EeEvent_GifDma], 0u);
		RunEvents();
		EXPECT_TRUE(Finished());
	}

	TEST_F(GifDma, AnUntranslatableTagIsABusError)
	{
		Start(Chcr_Chain, 0, 0, 0x10008000);
		EXPECT_TRUE(eeHwReg32(DMAC_STAT) & DmacStat_BusError);
		EXPECT_TRUE(console.saw(L"Gif BUSERR"));
		EXPECT_EQ(RunEvents(), 0);
	}

	TEST_F(GifDma, ARefsBlockPastTheStallAddressWaits)
	{
		eeHwReg32(DMAC_CTRL) = 1 | (2u << 6); // the GIF drains under stall control
		eeHwReg32(DMAC_STADR) = 0x3010;
		// The block covers 0x3000 to 0x301F and the stall address is 0x3010, so its second
		// quadword isn't released yet and the whole block has to wait.
		PutTag(0x1000, DmaTag_REFS, 2, 0x3000);
		PutGifImage(0x3000, 1);
		PutData(0x3010, 1);
		PutTag(0x1010, DmaTag_END, 0);
		Start(Chcr_Chain, 0, 0, 0x1000);
		EXPECT_TRUE(eeHwReg32(DMAC_STAT) & (1u << DMAC_STALL_INT));
		// TADR still points at the REFS tag, which lets a retry start from it again.
		EXPECT_EQ(ch.tadr, 0x1000u);
		EXPECT_EQ(RunEvents(10), 10); // retries every 4 cycles
		EXPECT_EQ(cpuRegs.eventDelay[EeEvent_GifDma], 4u);
		EXPECT_TRUE(Drain().empty());

		eeHwReg32(DMAC_STADR) = 0x4000;
		RunEvents();
		EXPECT_TRUE(Finished());
		EXPECT_EQ(SentOn(Drain(), 2), RamBytes(0x3000, 2));
	}

	TEST_F(GifDma, AMaskedPath3IsNotFedAndNotRescheduled)
	{
		gifUnit.stat->M3R = 1;
		PutGifImage(0x1000, 0);
		Start(Chcr_Normal, 0x1000, 1);
		// Without an event the channel can't wake itself: the count stays at 1 until
		// gifDmaInterrupt is called from outside.
		EXPECT_FALSE(cpuRegs.pendingEvents & (1u << EeEvent_GifDma));
		EXPECT_EQ(ch.qwc, 1u);
		gifUnit.stat->M3R = 0;
		gifDmaInterrupt(); // what the unmasking side does
		RunEvents();
		EXPECT_TRUE(Finished());
	}

	// The DMA event takes PATH3 from Wait back to Idle.
	TEST_F(GifDma, TheEventEndsPath3sWait)
	{
		gifUnit.path[2].state = GifPathState::Wait;
		gifDmaInterrupt();
		EXPECT_EQ(gifUnit.path[2].state, GifPathState::Idle);
	}

	TEST_F(GifDma, ImtSlicesBlocks)
	{
		gifUnit.stat->IMT = 1;
		struct Row
		{
			uint32_t qwc, first;
		};
		// With 100 quadwords the first slice is 8, leaving 92 and costing 16 cycles; with 2000 it
		// is 1024, leaving 976 and costing 2048.
		for (const Row& r : {Row{100, 8}, Row{2000, 1024}})
		{
			SCOPED_TRACE(r.qwc);
			SetUp();
			gifUnit.stat->IMT = 1;
			PutGifImage(0x10000, r.qwc - 1);
			Start(Chcr_Normal, 0x10000, r.qwc);
			EXPECT_EQ(ch.qwc, r.qwc - r.first);
			EXPECT_EQ(cpuRegs.eventDelay[EeEvent_GifDma], 2 * r.first);
			RunEvents();
			EXPECT_TRUE(Finished());
			EXPECT_EQ(SentOn(Drain(), 2).size(), r.qwc * 16);
		}
	}

	TEST_F(GifDma, APacketEndingUnderAMaskGivesTheRestBack)
	{
		// First packet complete in the block, a second one behind it.
		PutGifImage(0x1000, 1);
		PutData(0x1010, 1);
		PutGifImage(0x1020, 0);
		gifUnit.stat->APATH = 3; // PATH3 mid-transfer, so the mask waits for the packet's end
		gifUnit.path[2].state = GifPathState::Image;
		gifUnit.stat->M3R = 1;
		ch.chcr = Chcr_Normal;
		ch.madr = 0x1000;
		ch.qwc = 3;
		gifDmaRun();
		// The first packet takes two of the three quadwords, its tag and one of data. The mask
		// applies at its end, so one quadword stays in the count and MADR stops at 0x1020, the tag
		// of the second packet.
		EXPECT_EQ(ch.qwc, 1u);
		EXPECT_EQ(ch.madr, 0x1020u);
		EXPECT_EQ(SentOn(Drain(), 2), RamBytes(0x1000, 2));
	}

	TEST_F(GifDma, ABlockAtTheEndOfRamGoesInPieces)
	{
		const uint32_t at = EeRamSize - 32;
		PutGifImage(at, 3);
		// RAM holds two of the packet's four quadwords. The 0xAA bytes would turn up in the other
		// two if the block were read as one run of host memory.
		std::memset(eeMemBase->Scratch, 0xAA, 32); // the host bytes right after RAM
		Start(Chcr_Normal, at, 4);
		RunEvents();
		EXPECT_TRUE(Finished());
		const Bytes sent = SentOn(Drain(), 2);
		ASSERT_EQ(sent.size(), 64u);
		EXPECT_TRUE(std::equal(sent.begin(), sent.begin() + 32, Ram(at)));
		EXPECT_EQ(Bytes(sent.begin() + 32, sent.end()), Bytes(32, 0)) << "past RAM the block reads zeros";
	}

	TEST_F(GifDma, TheMfifoRingWrapsInsideABlock)
	{
		const uint32_t base = 0x10000;
		eeHwReg32(DMAC_CTRL) = 1 | (3u << 2); // the GIF drains the MFIFO
		eeHwReg32(DMAC_RBOR) = base;
		// RBSR 0xFF0 makes a ring of 0x1000 bytes from RBOR. The CNT tag sits at offset 0xFE0, its
		// first quadword at 0xFF0 and its second at 0, so the block itself crosses the wrap.
		eeHwReg32(DMAC_RBSR) = 0xFF0;
		PutTag(base + 0xFE0, DmaTag_CNT, 2);
		PutGifImage(base + 0xFF0, 1);
		PutData(base + 0x000, 9);
		PutTag(base + 0x010, DmaTag_END, 0);
		eeHwReg32(fromSPR_MADR) = base + 0x020;
		// The write position is offset 0x20, so from 0xFE0 the quadwords at 0xFE0, 0xFF0, 0 and
		// 0x10 are ready.
		EXPECT_EQ(gifMfifoQwcAvailable(base + 0xFE0), 4u) << "counted past the wrap";
		EXPECT_EQ(gifMfifoQwcAvailable(base + 0x010), 1u);

		Start(Chcr_Chain, 0, 0, base + 0xFE0);
		RunEvents();
		EXPECT_TRUE(Finished());
		EXPECT_EQ(SentOn(Drain(), 2), Cat(RamBytes(base + 0xFF0, 1), RamBytes(base, 1)));
	}

	TEST_F(GifDma, AnEmptyMfifoWaitsForTheScratchPadDma)
	{
		const uint32_t base = 0x10000;
		eeHwReg32(DMAC_CTRL) = 1 | (3u << 2);
		eeHwReg32(DMAC_RBOR) = base;
		eeHwReg32(DMAC_RBSR) = 0xFF0;
		eeHwReg32(fromSPR_MADR) = base; // nothing written yet
		Start(Chcr_Chain, 0, 0, base);
		RunEvents();
		EXPECT_TRUE(gifMfifoState & GifMfifo_Empty);
		EXPECT_TRUE(eeHwReg32(DMAC_STAT) & (1u << DMAC_MFIFO_EMPTY_INT));
		EXPECT_TRUE(ch.Str());

		PutTag(base, DmaTag_END, 1);
		PutGifImage(base + 0x10, 0);
		eeHwReg32(fromSPR_MADR) = base + 0x20;
		// The scratchpad DMA's part is played by hand: the data is in the ring and the writer's
		// address has moved before this call. Two quadwords at two cycles each give the delay of
		// 4.
		gifMFIFOTransfer(2);
		EXPECT_FALSE(gifMfifoState & GifMfifo_Empty);
		EXPECT_EQ(cpuRegs.eventDelay[EeEvent_GifMfifo], 4u);
		RunEvents();
		EXPECT_TRUE(Finished());
		EXPECT_EQ(SentOn(Drain(), 2), RamBytes(base + 0x10, 1));
	}

	TEST_F(GifDma, TheSavestateSectionRoundTrips)
	{
		gifMfifoState = 0x12;
		gifMfifoSavedWord = 0x34;
		gifChainEnded = true;
		gifCycles = 0x56;
		VmStateBuffer buffer(L"gifdma");
		{
			SaveStateWriter writer(buffer);
			gifDmaFreeze(writer);
			// Thirteen bytes are three 32-bit values and one bool. A field added or resized
			// changes this count and the layout of savestates already written.
			EXPECT_EQ(writer.GetCurrentPos(), 32 + 13);
		}
		gifMfifoState = gifMfifoSavedWord = 0;
		gifChainEnded = false;
		gifCycles = 0;
		SaveStateReader reader(buffer);
		gifDmaFreeze(reader);
		EXPECT_EQ(gifMfifoState, 0x12u);
		EXPECT_EQ(gifMfifoSavedWord, 0x34u);
		EXPECT_TRUE(gifChainEnded);
		EXPECT_EQ(gifCycles, 0x56);
	}
} // namespace
