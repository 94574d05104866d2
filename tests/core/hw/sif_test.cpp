// SIF DMA: chains driven from both sides of each link with their tags,
// completion delays, the FIFO ring, words wrapped within IOP RAM, a loop
// that cannot make progress, and the "SIFdma" section.

#include "support/ConsoleCapture.h"
#include "support/IopTestMachine.h"

#include "ee/R5900.h"
#include "scheduler/EeEventScheduler.h"
#include "hw/Dmac.h"
#include "hw/Sif.h"
#include "iop/IopDma.h"
#include "pluginhost/PluginExceptions.h"
#include "settings/Config.h"
#include "system/SaveState.h"

#include <cstring>
#include <vector>

namespace
{
	using namespace IopTest;

	constexpr uint32_t ChcrChain = 1u << 2;

	class SifTest : public IopMachine
	{
	protected:
		void SetUp() override
		{
			IopMachine::SetUp();
			counterEventsFarAway();
			std::memset(&cpuRegs, 0, sizeof(cpuRegs));
			eeNextEventCycle = 0x10000000;
			for (unsigned n = 5; n <= 7; ++n)
				dmaChannel(n) = DmaChannelRegs{};
		}

		static uint32_t eeRam32(uint32_t addr)
		{
			uint32_t v;
			std::memcpy(&v, eeMemBase->Main + addr, 4);
			return v;
		}
		static void setEeRam32(uint32_t addr, uint32_t v) { std::memcpy(eeMemBase->Main + addr, &v, 4); }

		static uint32_t& iopChannel(unsigned n, uint32_t offset) { return iopHwReg32(iopDmaChannelBase(n) + offset); }

		static bool eeEventDue(unsigned source, uint32_t delay)
		{
			return (cpuRegs.pendingEvents & (1u << source)) && cpuRegs.eventDelay[source] == delay;
		}
		static bool iopEventDue(unsigned n, uint32_t delay)
		{
			return (iopRegs.eventMask & (1u << n)) && iopRegs.eventDelay[n] == delay;
		}
	};

	struct Block
	{
		uint32_t words; // IOP word count in its tag
		bool last;
	};
} // namespace

// SIF0 chains: the IOP side reads its tags from IOP memory, the EE side its
// tags from the FIFO; each block lands where its EE tag says.
TEST_F(SifTest, Sif0ChainsFromBothSides)
{
	struct
	{
		const char* name;
		std::vector<Block> blocks;
		bool eeFirst;
		bool irqEnds; // the last EE tag ends the chain by its IRQ bit (with TIE) instead of its ID
	} cases[] = {
		{"one block of 8 words", {{8, true}}, false, false},
		{"a word count of 5 moves 8", {{5, true}}, false, false},
		{"two blocks, EE started first", {{4, false}, {12, true}}, true, false},
		{"three blocks, 1 word each", {{1, false}, {1, false}, {1, true}}, false, false},
		{"the EE side ended by the tag's IRQ bit", {{4, false}, {4, true}}, false, true},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.name);
		SetUp();
		// IOP tags at 0x1000, data at 0x10000 + 0x100 per block; EE blocks at 0x20000 + 0x100 per block.
		uint32_t totalRounded = 0;
		for (size_t b = 0; b < c.blocks.size(); ++b)
		{
			const uint32_t rounded = (c.blocks[b].words + 3) & ~3u;
			const uint32_t qwc = rounded / 4;
			const uint32_t tag = 0x1000 + 16 * uint32_t(b);
			setRam32(tag, (0x10000 + 0x100 * uint32_t(b)) | (c.blocks[b].last ? 0x80000000 : 0));
			setRam32(tag + 4, c.blocks[b].words);
			const uint32_t eeTagId = c.blocks[b].last && !c.irqEnds ? DmaTag_END : DmaTag_CNT;
			const uint32_t eeTagIrq = c.blocks[b].last && c.irqEnds ? 0x80000000 : 0;
			setRam32(tag + 8, (eeTagId << 28) | eeTagIrq | qwc);
			setRam32(tag + 12, 0x20000 + 0x100 * uint32_t(b));
			for (uint32_t w = 0; w < rounded; ++w)
				setRam32(0x10000 + 0x100 * uint32_t(b) + 4 * w, 0xA0000000 | (uint32_t(b) << 8) | w);
			totalRounded += rounded;
		}
		iopChannel(9, IopDmaTadrOffset) = 0x1000;
		dmaChannel(5).chcr = ChcrChain | DmaChcr_STR | (c.irqEnds ? DmaChcr_TIE : 0);

		if (c.eeFirst)
		{
			sif0DmaStart();
			EXPECT_EQ(eeRam32(0x20000), 0u) << "nothing to read before the IOP side starts";
		}
		iopSif0DmaStart(0, 0, 0x01000000);
		if (!c.eeFirst)
			sif0DmaStart();

		for (size_t b = 0; b < c.blocks.size(); ++b)
		{
			const uint32_t rounded = (c.blocks[b].words + 3) & ~3u;
			for (uint32_t w = 0; w < rounded; ++w)
				EXPECT_EQ(eeRam32(0x20000 + 0x100 * uint32_t(b) + 4 * w), 0xA0000000 | (uint32_t(b) << 8) | w);
		}
		EXPECT_EQ(sif0.fifo.count, 0);
		EXPECT_EQ(sif0.iopBusy, 0);
		EXPECT_EQ(sif0.eeBusy, 0);
		EXPECT_TRUE(iopEventDue(IopEvent_Sif0, std::max(totalRounded / 4, 1u)));
		EXPECT_TRUE(eeEventDue(EeEvent_Sif0Dma, 2 * (totalRounded / 4)));
		EXPECT_EQ(eeHwReg32(SBUS_F240) & 0x2020, 0u);
	}
}

TEST_F(SifTest, Sif1NormalAndChain)
{
	// Normal mode: the IOP tag and its 8 words come out of 3 quadwords.
	setEeRam32(0x3000, 0x80004000); // IOP address 0x4000, last block
	setEeRam32(0x3004, 8);
	for (uint32_t w = 0; w < 8; ++w)
		setEeRam32(0x3010 + 4 * w, 0xB0000000 | w);
	DmaChannelRegs& ch = dmaChannel(6);
	ch.madr = 0x3000;
	ch.qwc = 3;
	ch.chcr = DmaChcr_STR;
	sif1DmaStart();
	EXPECT_EQ(sif1.fifo.count, 12) << "no IOP side yet: everything waits in the FIFO";
	EXPECT_TRUE(eeEventDue(EeEvent_Sif1Dma, 6));

	iopSif1DmaStart(0, 0, 0x01000000);
	for (uint32_t w = 0; w < 8; ++w)
		EXPECT_EQ(ram32(0x4000 + 4 * w), 0xB0000000 | w);
	EXPECT_EQ(clearCalls, (std::vector<ClearCall>{{0x4000, 8}}));
	EXPECT_TRUE(iopEventDue(IopEvent_Sif1, 2));
	EXPECT_EQ(sif1.iopBusy, 0);

	// Chain: a cnt tag leaves TADR at the end of its data; TTE puts the tag's
	// upper words in front of the data.
	SetUp();
	KvTest::ConsoleCapture console(true);
	setEeRam32(0x5000, (DmaTag_CNT << 28) | 2);
	setEeRam32(0x5008, 0x80006000); // the IOP tag's first half travels as the tag's upper half,
	setEeRam32(0x500C, 6);          // its second half as the data's first two words
	for (uint32_t w = 0; w < 6; ++w)
		setEeRam32(0x5018 + 4 * w, 0xC0000000 | w);
	setEeRam32(0x5030, (DmaTag_END << 28) | 0);
	setEeRam32(0x5038, 0x11111111);
	setEeRam32(0x503C, 0x22222222);
	DmaChannelRegs& chain = dmaChannel(6);
	chain.tadr = 0x5000;
	chain.chcr = ChcrChain | DmaChcr_TTE | DmaChcr_STR;
	iopSif1DmaStart(0, 0, 0x01000000);
	sif1DmaStart();
	for (uint32_t w = 0; w < 6; ++w)
		EXPECT_EQ(ram32(0x6000 + 4 * w), 0xC0000000 | w);
	EXPECT_EQ(ram32(0x6018), 0u);
	EXPECT_EQ(chain.tadr, 0x5030u) << "after the cnt block, TADR follows MADR";
	EXPECT_TRUE(console.saw(L"SIF1 TTE"));
	EXPECT_EQ(sif1.eeBusy, 0);
	EXPECT_TRUE(eeEventDue(EeEvent_Sif1Dma, 4));
}

// 1-3 free FIFO words and no IOP side: the EE side may step but cannot move
// anything; the loop ends instead of spinning.
TEST_F(SifTest, Sif1LoopEndsWithoutProgress)
{
	for (int32_t used : {125, 126, 127})
	{
		SCOPED_TRACE(used);
		SetUp();
		sif1.fifo.count = used;
		sif1.fifo.writePos = used;
		DmaChannelRegs& ch = dmaChannel(6);
		ch.madr = 0x3000;
		ch.qwc = 5;
		ch.chcr = DmaChcr_STR;
		sif1DmaStart();
		EXPECT_EQ(ch.qwc, 5u);
		EXPECT_EQ(sif1.fifo.count, used);
		EXPECT_EQ(sif1.eeBusy, 1) << "still waiting for room";
	}

	// With TTE a chain's tag waits for two free words: one free word would
	// take the tag's first word and overwrite the unread word 0 with its second.
	SetUp();
	sif1.fifo.count = 127;
	sif1.fifo.writePos = 127;
	sif1.fifo.data[0] = 0x5A5A5A5A;
	setEeRam32(0x5000, (DmaTag_END << 28) | 1);
	DmaChannelRegs& chain = dmaChannel(6);
	chain.tadr = 0x5000;
	chain.chcr = ChcrChain | DmaChcr_TTE | DmaChcr_STR;
	sif1DmaStart();
	EXPECT_EQ(sif1.fifo.count, 127);
	EXPECT_EQ(sif1.fifo.data[0], 0x5A5A5A5Au) << "unread data kept";
	EXPECT_EQ(chain.tadr, 0x5000u) << "the tag waits";
	EXPECT_EQ(sif1.eeBusy, 1);
}

TEST_F(SifTest, IopSideWrapsWithinIopRam)
{
	// A SIF0 tag and its data both running over the end of IOP RAM.
	setRam32(0x1FFFF8, 0x801FFFF8);
	setRam32(0x1FFFFC, 4);
	setRam32(0x000000, (DmaTag_END << 28) | 1);
	setRam32(0x000004, 0x7000);
	iopChannel(9, IopDmaTadrOffset) = 0x1FFFF8;
	dmaChannel(5).chcr = ChcrChain | DmaChcr_STR;
	iopSif0DmaStart(0, 0, 0x01000000);
	sif0DmaStart();
	EXPECT_EQ(eeRam32(0x7000), ram32(0x1FFFF8));
	EXPECT_EQ(eeRam32(0x7004), 4u);
	EXPECT_EQ(eeRam32(0x7008), ram32(0));
	EXPECT_EQ(eeRam32(0x700C), 0x7000u);
	EXPECT_EQ(iopChannel(9, IopDmaTadrOffset), 0x200008u);

	// SIF1 words written over the end continue at the start of RAM.
	setEeRam32(0x3000, 0x801FFFF8);
	setEeRam32(0x3004, 4);
	for (uint32_t w = 0; w < 4; ++w)
		setEeRam32(0x3010 + 4 * w, 0xD0000000 | w);
	DmaChannelRegs& ch = dmaChannel(6);
	ch.madr = 0x3000;
	ch.qwc = 2;
	ch.chcr = DmaChcr_STR;
	clearCalls.clear();
	iopSif1DmaStart(0, 0, 0x01000000);
	sif1DmaStart();
	EXPECT_EQ(clearCalls, (std::vector<ClearCall>{{0x1FFFF8, 2}, {0, 2}})) << "code dropped where the words went";
	EXPECT_EQ(ram32(0x1FFFF8), 0xD0000000u);
	EXPECT_EQ(ram32(0x1FFFFC), 0xD0000001u);
	EXPECT_EQ(ram32(0x000000), 0xD0000002u);
	EXPECT_EQ(ram32(0x000004), 0xD0000003u);
	EXPECT_TRUE(iopMem->P[0] == 0 && iopMem->P[1] == 0) << "nothing past the end of RAM";
}

TEST_F(SifTest, Sif2FromTheIopSide)
{
	for (uint32_t w = 0; w < 4; ++w)
		setRam32(0x8000 + 4 * w, 0xE0000000 | w);
	DmaChannelRegs& ch = dmaChannel(7);
	ch.madr = 0x9000;
	ch.qwc = 1;
	ch.chcr = DmaChcr_STR;
	sif2DmaStart();
	iopHwReg32(IopHw_Dicr) = 1u << 18;
	iopChannel(2, IopDmaMadrOffset) = 0x8000;
	iopChannel(2, IopDmaBcrOffset) = 0x00010004;
	iopChannel(2, IopDmaChcrOffset) = 0x01000201;
	iopSif2DmaStart(0x8000, 0x00010004, 0x01000201);
	for (uint32_t w = 0; w < 4; ++w)
		EXPECT_EQ(eeRam32(0x9000 + 4 * w), 0xE0000000 | w);
	EXPECT_TRUE(iopEventDue(IopEvent_Sif2, 1));
	EXPECT_EQ(eeHwReg32(SBUS_F240) & 0x8080, 0u);

	// IOP event 2 completes the IOP channel.
	iopRegs.cycle += 1;
	iopEventTest();
	EXPECT_EQ(iopChannel(2, IopDmaChcrOffset) & IopChcr_Busy, 0u);
	EXPECT_TRUE(iopHwReg32(IopHw_Dicr) & (1u << 26));
}

TEST_F(SifTest, FifoWrapsAtTheEndOfTheRing)
{
	SifFifo& f = sif0.fifo;
	f.readPos = f.writePos = 126;
	const uint32_t in[4] = {1, 2, 3, 4};
	sifFifoWrite(f, in, 4);
	EXPECT_EQ(f.writePos, 2);
	EXPECT_EQ(f.count, 4);
	EXPECT_EQ(f.data[127], 2u);
	EXPECT_EQ(f.data[0], 3u);
	uint32_t out[4] = {};
	sifFifoRead(f, out, 4);
	EXPECT_EQ(std::memcmp(in, out, sizeof(in)), 0);
	EXPECT_EQ(f.readPos, 2);
	EXPECT_EQ(f.count, 0);
}

TEST_F(SifTest, SavestateSectionRoundTrip)
{
	for (int i = 0; i < 128; ++i)
		sif0.fifo.data[i] = 0x1000 + i, sif1.fifo.data[i] = 0x2000 + i;
	sif0.fifo.readPos = 5;
	sif0.fifo.writePos = 77;
	sif0.fifo.count = 72;
	sif1.iopTag[2] = 0xCAFEF00D;
	sif1.iopCounter = 12;
	sif1.eeEnd = 1;
	const SifRecord saved0 = sif0, saved1 = sif1;

	VmStateBuffer buffer;
	{
		SaveStateWriter writer(buffer);
		sifDmaFreeze(writer);
		EXPECT_EQ(writer.GetCurrentPos(), 32 + 2 * 560);
	}
	EXPECT_STREQ(reinterpret_cast<const char*>(buffer.GetPtr(0)), "SIFdma");
	sifReset();
	{
		SaveStateReader reader(buffer);
		sifDmaFreeze(reader);
	}
	EXPECT_EQ(std::memcmp(&sif0, &saved0, sizeof(SifRecord)), 0);
	EXPECT_EQ(std::memcmp(&sif1, &saved1, sizeof(SifRecord)), 0);

	struct
	{
		unsigned record;
		uint32_t offset;
		int32_t value;
	} bad[] = {{0, 0x200, 128}, {0, 0x204, -1}, {1, 0x208, 129}, {1, 0x208, -4}};
	for (const auto& b : bad)
	{
		SCOPED_TRACE(b.offset);
		VmStateBuffer copy;
		{
			SaveStateWriter writer(copy);
			sif0 = saved0;
			sif1 = saved1;
			sifDmaFreeze(writer);
		}
		std::memcpy(copy.GetPtr(32 + 560 * b.record + b.offset), &b.value, 4);
		SaveStateReader reader(copy);
		EXPECT_THROW(sifDmaFreeze(reader), Exception::SaveStateLoadError);
	}
}

// Chains that never end and word counts far beyond a FIFO: one start does a
// bounded amount of work, the link's EE event goes on from there, and the
// guest can stop the channel between two runs.
TEST_F(SifTest, LoopWorkIsBoundedPerCall)
{
	struct
	{
		const char* name;
		unsigned eeChannel;
		void (*setUp)();
		void (*event)();
	} cases[] = {
		{"SIF1: two NEXT tags with QWC 0 pointing at each other", 6,
			[] {
				setEeRam32(0x3000, (DmaTag_NEXT << 28) | 0);
				setEeRam32(0x3004, 0x3010);
				setEeRam32(0x3010, (DmaTag_NEXT << 28) | 0);
				setEeRam32(0x3014, 0x3000);
				DmaChannelRegs& ch = dmaChannel(6);
				ch.tadr = 0x3000;
				ch.chcr = ChcrChain | DmaChcr_STR;
				sif1DmaStart();
			},
			sif1DmaEvent},
		{"SIF0: a chain over IOP memory holding only zeros", 5,
			[] {
				dmaChannel(5).chcr = ChcrChain | DmaChcr_STR;
				sif0DmaStart();
				iopChannel(9, IopDmaTadrOffset) = 0x100000;
				iopSif0DmaStart(0, 0, 0x01000000);
			},
			sif0DmaEvent},
		{"SIF0: a block of 2^31 words", 5,
			[] {
				setRam32(0x1000, 0x80010000);
				setRam32(0x1004, 0x7FFFFFFC);
				setRam32(0x1008, (DmaTag_END << 28) | 0xFFFF);
				setRam32(0x100C, 0x20000);
				iopChannel(9, IopDmaTadrOffset) = 0x1000;
				dmaChannel(5).chcr = ChcrChain | DmaChcr_STR;
				iopSif0DmaStart(0, 0, 0x01000000);
				sif0DmaStart();
			},
			sif0DmaEvent},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.name);
		SetUp();
		c.setUp();
		SifRecord& sif = c.eeChannel == 5 ? sif0 : sif1;
		EXPECT_EQ(sif.resume, 1);
		EXPECT_TRUE(eeEventDue(c.eeChannel, 64) || (cpuRegs.pendingEvents & (1u << c.eeChannel)));
		EXPECT_LE(uint32_t(sif.eeCycles), SifPassesPerCall * uint32_t(SifFifoSize) / 4);

		// The event runs the loop again, which stops at its bound once more.
		c.event();
		EXPECT_EQ(sif.resume, 1);
		EXPECT_EQ(dmaChannel(c.eeChannel).chcr & DmaChcr_STR, DmaChcr_STR) << "not completed";

		// The guest stops the channel: the next run ends the EE side.
		dmaChannel(c.eeChannel).chcr &= ~DmaChcr_STR;
		c.event();
		EXPECT_EQ(sif.resume, 0);
		EXPECT_EQ(sif.eeBusy, 0);
	}
}

// SIF2's EE side completes through EE event 7: STR cleared, DMAC interrupt 7.
TEST_F(SifTest, Sif2EeSideCompletes)
{
	DmaChannelRegs& ch = dmaChannel(7);
	ch.madr = 0x9000;
	ch.qwc = 1;
	ch.chcr = DmaChcr_STR;
	eeHwReg32(DMAC_STAT) = 0;
	sif2DmaStart();
	iopChannel(2, IopDmaBcrOffset) = 0x00010004;
	iopSif2DmaStart(0x8000, 0x00010004, 0x01000201);
	ASSERT_TRUE(eeEventDue(EeEvent_Sif2Dma, 2));
	sif2DmaEvent();
	EXPECT_EQ(ch.chcr & DmaChcr_STR, 0u);
	EXPECT_EQ(eeHwReg32(DMAC_STAT) & (1u << 7), 1u << 7);
}
