// GIF DMA transfers as the GS plug-in sees them: normal, chain and MFIFO
// blocks reach the recording plug-in on the GS thread, in order.

#include "core/pluginhost/pluginhost_support.h"

#include "ee/R5900.h"
#include "scheduler/EeEventScheduler.h"
#include "gs/Gif.h"
#include "gs/GifDma.h"
#include "gs/MTGS.h"
#include "hw/Dmac.h"
#include "hw/Hw.h"

#include "support/MemmapMachine.h"

#include <cstring>

namespace
{
	class GifDmaToGs : public PluginHostFixture
	{
	protected:
		DmaChannelRegs& ch = dmaChannel(2);

		void SetUp() override
		{
			PluginHostFixture::SetUp();
			MemmapTest::Machine::Get().Reset();
			LoadAll(RecorderLibrary);
			host.Open();
			GetMtgs().WaitForGs();
			cpuRegs.pendingEvents = 0;
			eeHwReg32(DMAC_CTRL) = 1;
			recorder.Clear();
		}

		static uint8_t* Ram(uint32_t addr) { return &eeMemBase->Main[addr]; }

		// A GIF IMAGE tag of nloop quadwords with a recognisable second word.
		static void PutGifImage(uint32_t at, uint32_t nloop, uint32_t mark)
		{
			const uint32_t tag[4] = {nloop | 0x8000u, 2u << 26, mark, 0};
			std::memcpy(Ram(at), tag, 16);
		}

		static void PutDmaTag(uint32_t at, unsigned id, uint32_t qwc, uint32_t addr = 0)
		{
			const uint32_t words[4] = {qwc | (id << 28), addr, 0, 0};
			std::memcpy(Ram(at), words, 16);
		}

		void RunToEnd()
		{
			for (int i = 0; i < 1000 && (cpuRegs.pendingEvents & ((1u << EeEvent_GifDma) | (1u << EeEvent_GifMfifo))); ++i)
			{
				const unsigned event = (cpuRegs.pendingEvents & (1u << EeEvent_GifDma)) ? EeEvent_GifDma : EeEvent_GifMfifo;
				cpuRegs.pendingEvents &= ~(1u << event);
				event == EeEvent_GifDma ? gifDmaInterrupt() : gifMFIFOInterrupt();
			}
			EXPECT_FALSE(ch.Str());
			GetMtgs().WaitForGs();
		}

		static std::string Transfer(uint32_t qwc, uint32_t nloop, uint32_t mark)
		{
			char line[96];
			std::snprintf(line, sizeof(line), "GSgifTransfer(%u, %08x 08000000 %08x 00000000)", qwc, nloop | 0x8000u, mark);
			return line;
		}
	};

	TEST_F(GifDmaToGs, NormalChainAndMfifoBlocksReachThePluginInOrder)
	{
		// Normal mode.
		PutGifImage(0x1000, 1, 0xA);
		ch.chcr = DmaChcr_STR;
		ch.madr = 0x1000;
		ch.qwc = 2;
		gifDmaStart();
		RunToEnd();

		// Chain: REF to a packet, then END with a packet behind its tag.
		PutDmaTag(0x2000, DmaTag_REF, 1, 0x3000);
		PutGifImage(0x3000, 0, 0xB);
		PutDmaTag(0x2010, DmaTag_END, 2);
		PutGifImage(0x2020, 1, 0xC);
		ch.chcr = DmaChcr_STR | (1u << 2);
		ch.qwc = 0;
		ch.tadr = 0x2000;
		gifDmaStart();
		RunToEnd();

		// MFIFO: the ring at 0x10000 holds one CNT block and the END tag.
		eeHwReg32(DMAC_CTRL) = 1 | (3u << 2);
		eeHwReg32(DMAC_RBOR) = 0x10000;
		eeHwReg32(DMAC_RBSR) = 0xFF0;
		PutDmaTag(0x10000, DmaTag_CNT, 1);
		PutGifImage(0x10010, 0, 0xD);
		PutDmaTag(0x10020, DmaTag_END, 0);
		eeHwReg32(fromSPR_MADR) = 0x10030;
		ch.chcr = DmaChcr_STR | (1u << 2);
		ch.qwc = 0;
		ch.tadr = 0x10000;
		gifDmaStart();
		RunToEnd();

		CallList transfers;
		for (const std::string& call : recorder.Calls())
			if (call.compare(0, 14, "GSgifTransfer(") == 0)
				transfers.push_back(call);
		const CallList expected = {Transfer(2, 1, 0xA), Transfer(1, 0, 0xB), Transfer(2, 1, 0xC), Transfer(1, 0, 0xD)};
		EXPECT_EQ(transfers, expected);
		EXPECT_EQ(gifUnit.path[2].gsReadBytes, 0);
	}
} // namespace
