// Scratchpad DMA: normal, chain and interleave transfers both ways, the
// MFIFO ring with its wrap and its bounds, copies wrapped or stopped at the
// end of their memory, the VU windows with their code invalidation, the bus
// error of toSPR and the "SPRdma" section.

#include "support/ConsoleCapture.h"
#include "support/MemmapMachine.h"
#include "support/NullVuProvider.h"
#include "support/Vu1ThreadProgram.h"

#include "ee/R5900.h"
#include "scheduler/EeEventScheduler.h"
#include "hw/Dmac.h"
#include "hw/Hw.h"
#include "hw/Spr.h"
#include "memory/Memory.h"
#include "system/SaveState.h"
#include "vu/VUmicro.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
	constexpr unsigned FromSpr = 8, ToSpr = 9;
	constexpr uint32_t ChcrChain = 1u << 2, ChcrInterleave = 2u << 2;

	struct ClearRecord
	{
		uint32_t offset, size;
		bool operator==(const ClearRecord& o) const { return offset == o.offset && size == o.size; }
	};

	class RecordingVu : public KvTest::NullVuProvider
	{
	public:
		std::vector<ClearRecord> clears;
		void Clear(uint32_t offset, uint32_t size) override { clears.push_back({offset, size}); }
	};

	class SprTest : public ::testing::Test
	{
	protected:
		RecordingVu m_vu0, m_vu1;
		BaseVuCpuProvider* const m_savedVu0 = vu0Provider;
		BaseVuCpuProvider* const m_savedVu1 = vu1Provider;

		void SetUp() override
		{
			MemmapTest::Machine& m = MemmapTest::Machine::Get();
			m.ee.Reset();
			eeHwReset();
			std::memset(&cpuRegs, 0, sizeof(cpuRegs));
			eeNextEventCycle = 0x10000000;
			spr0Finished = spr1Finished = 0;
			mfifoTransferred = 0;
			m_vu0.clears.clear();
			m_vu1.clears.clear();
			vu0Provider = &m_vu0;
			vu1Provider = &m_vu1;
			for (uint32_t i = 0; i < 0x4000; ++i)
				eeMemBase->Scratch[i] = uint8_t(i * 13 + 5);
		}

		void TearDown() override
		{
			vu0Provider = m_savedVu0;
			vu1Provider = m_savedVu1;
		}

		static bool eventDue(unsigned source, uint32_t delay)
		{
			return (cpuRegs.pendingEvents & (1u << source)) && cpuRegs.eventDelay[source] == delay;
		}
		static bool sameBytes(const uint8_t* a, const uint8_t* b, size_t n) { return std::memcmp(a, b, n) == 0; }
	};
} // namespace

TEST_F(SprTest, ToSprNormalThenCompletion)
{
	for (uint32_t i = 0; i < 64; ++i)
		eeMemBase->Main[0x1000 + i] = uint8_t(0x80 + i);
	DmaChannelRegs& ch = dmaChannel(ToSpr);
	ch.madr = 0x1000;
	ch.sadr = 0x100;
	ch.qwc = 4;
	ch.chcr = DmaChcr_STR;
	spr1DmaStart();
	EXPECT_TRUE(sameBytes(eeMemBase->Scratch + 0x100, eeMemBase->Main + 0x1000, 64));
	EXPECT_EQ(ch.madr, 0x1040u);
	EXPECT_EQ(ch.sadr, 0x140u);
	EXPECT_EQ(ch.qwc, 0u);
	EXPECT_TRUE(eventDue(EeEvent_ToSprDma, 8));

	eeHwReg32(DMAC_STAT) = 0;
	spr1DmaEvent();
	EXPECT_FALSE(ch.Str());
	EXPECT_TRUE(eeHwReg32(DMAC_STAT) & (1u << ToSpr));
}

TEST_F(SprTest, FromSprChainWithStall)
{
	// Tags in the scratchpad: cnts with 2 quadwords to 0x2000, then end with 1 to 0x3000.
	const uint32_t tags[2][4] = {{(0u << 28) | 2, 0x2000, 0, 0}, {(7u << 28) | 1, 0x3000, 0, 0}};
	std::memcpy(eeMemBase->Scratch + 0x000, tags[0], 16);
	std::memcpy(eeMemBase->Scratch + 0x030, tags[1], 16);
	eeHwReg32(DMAC_CTRL) = 1 | (2u << 4); // fromSPR is the stall source
	eeHwReg32(DMAC_STADR) = 0x80000000;
	DmaChannelRegs& ch = dmaChannel(FromSpr);
	ch.sadr = 0;
	ch.chcr = ChcrChain | DmaChcr_STR;
	spr0DmaStart();
	EXPECT_TRUE(sameBytes(eeMemBase->Main + 0x2000, eeMemBase->Scratch + 0x10, 32));
	EXPECT_EQ(eeHwReg32(DMAC_STADR), 0x80002020u) << "the end of the cnts block, bit 31 kept";
	EXPECT_FALSE(spr0Finished);
	EXPECT_TRUE(eventDue(EeEvent_FromSprDma, 4));

	spr0DmaEvent();
	EXPECT_TRUE(sameBytes(eeMemBase->Main + 0x3000, eeMemBase->Scratch + 0x40, 16));
	EXPECT_TRUE(spr0Finished);
	spr0DmaEvent();
	EXPECT_FALSE(ch.Str());
	EXPECT_TRUE(eeHwReg32(DMAC_STAT) & (1u << FromSpr));
}

// A toSPR chain in RAM through cnt, next, ref and end tags with TTE: each tag
// lands in the scratchpad before its data, and after the cnt block TADR is
// the address after the data.
TEST_F(SprTest, ToSprChainWithTagTransfer)
{
	const uint32_t chain[][4] = {
		{0x1000, (1u << 28) | 1, 0, 0xC1},      // cnt: data at 0x1010
		{0x1020, (2u << 28) | 1, 0x2000, 0xC2}, // next: data at 0x1030, then 0x2000
		{0x2000, (3u << 28) | 1, 0x3000, 0xC3}, // ref: data at 0x3000
		{0x2010, (7u << 28) | 1, 0, 0xC4},      // end: data at 0x2020
	};
	const uint32_t dataAt[] = {0x1010, 0x1030, 0x3000, 0x2020};
	for (const auto& t : chain)
	{
		const uint32_t tag[4] = {t[1], t[2], t[3], 0};
		std::memcpy(eeMemBase->Main + t[0], tag, 16);
	}
	for (uint32_t a : dataAt)
		for (uint32_t i = 0; i < 16; ++i)
			eeMemBase->Main[a + i] = uint8_t(a >> 4) + uint8_t(i);
	DmaChannelRegs& ch = dmaChannel(ToSpr);
	ch.tadr = 0x1000;
	ch.sadr = 0x400;
	ch.qwc = 0;
	ch.chcr = ChcrChain | DmaChcr_TTE | DmaChcr_STR;
	spr1DmaStart();
	EXPECT_EQ(ch.tadr, 0x1020u) << "cnt: TADR = MADR after the block";
	EXPECT_EQ(ch.madr, 0x1020u);
	for (int step = 0; step < 8 && ch.Str(); ++step)
		spr1DmaEvent();
	EXPECT_FALSE(ch.Str());
	for (unsigned i = 0; i < 4; ++i)
	{
		EXPECT_TRUE(sameBytes(eeMemBase->Scratch + 0x400 + 32 * i, eeMemBase->Main + chain[i][0], 16)) << "tag " << i;
		EXPECT_TRUE(sameBytes(eeMemBase->Scratch + 0x410 + 32 * i, eeMemBase->Main + dataAt[i], 16)) << "data " << i;
	}
	EXPECT_EQ(ch.sadr, 0x480u);
}

TEST_F(SprTest, InterleaveSkipsBetweenBlocks)
{
	eeHwReg32(DMAC_SQWC) = (1u << 16) | 2; // TQWC 1, SQWC 2
	for (unsigned dir = 0; dir < 2; ++dir)
	{
		SCOPED_TRACE(dir == 0 ? "fromSPR" : "toSPR");
		std::memset(eeMemBase->Main + 0x4000, 0, 0x100);
		for (uint32_t i = 0; i < 0x100; ++i)
			eeMemBase->Main[0x5000 + i] = uint8_t(i ^ 0x5A);
		DmaChannelRegs& ch = dmaChannel(dir == 0 ? FromSpr : ToSpr);
		ch.madr = dir == 0 ? 0x4000 : 0x5000;
		ch.sadr = 0x800;
		ch.qwc = 3;
		ch.chcr = ChcrInterleave | DmaChcr_STR;
		if (dir == 0)
			spr0DmaStart();
		else
			spr1DmaStart();
		for (uint32_t b = 0; b < 3; ++b)
		{
			if (dir == 0)
				EXPECT_TRUE(sameBytes(eeMemBase->Main + 0x4000 + 48 * b, eeMemBase->Scratch + 0x800 + 16 * b, 16)) << b;
			else
				EXPECT_TRUE(sameBytes(eeMemBase->Scratch + 0x800 + 16 * b, eeMemBase->Main + 0x5000 + 48 * b, 16)) << b;
		}
		if (dir == 0)
			EXPECT_EQ(eeMemBase->Main[0x4010], 0) << "the skipped quadwords stay untouched";
		EXPECT_EQ(ch.qwc, 0u);
		EXPECT_EQ(ch.madr, (dir == 0 ? 0x4000u : 0x5000u) + 3 * 48);
		EXPECT_EQ(ch.sadr, 0x830u);
	}
}

TEST_F(SprTest, VuWindowsWrapAndDropMicroCode)
{
	KvTest::ConsoleCapture console(true);
	DmaChannelRegs& ch = dmaChannel(FromSpr);
	ch.madr = 0x11000FF0;
	ch.sadr = 0x200;
	ch.qwc = 2;
	ch.chcr = DmaChcr_STR;
	spr0DmaStart();
	EXPECT_TRUE(sameBytes(VU0.microMemory + 0xFF0, eeMemBase->Scratch + 0x200, 16));
	EXPECT_TRUE(sameBytes(VU0.microMemory, eeMemBase->Scratch + 0x210, 16)) << "VU0 micro memory wraps at 4 KB";
	EXPECT_EQ(m_vu0.clears, (std::vector<ClearRecord>{{0xFF0, 32}}));
	EXPECT_TRUE(console.saw(L"Crossing in to VU0 Micro Mirror address! Start MADR = 11000ff0, End MADR = 11001010"));

	SetUp();
	ch.madr = 0x1100BFF0; // the end of VU1 micro memory
	ch.sadr = 0x300;
	ch.qwc = 2;
	ch.chcr = DmaChcr_STR;
	spr0DmaStart();
	EXPECT_TRUE(sameBytes(VU1.microMemory + 0x3FF0, eeMemBase->Scratch + 0x300, 16));
	EXPECT_TRUE(sameBytes(VU1.microMemory, eeMemBase->Scratch + 0x310, 16)) << "VU1 micro memory wraps at 16 KB";
	EXPECT_EQ(m_vu1.clears, (std::vector<ClearRecord>{{0x3FF0, 32}}));

	// toSPR reads VU memory without dropping code.
	SetUp();
	DmaChannelRegs& to = dmaChannel(ToSpr);
	to.madr = 0x1100C000;
	to.sadr = 0;
	to.qwc = 1;
	to.chcr = DmaChcr_STR;
	spr1DmaStart();
	EXPECT_TRUE(sameBytes(eeMemBase->Scratch, VU1.dataMemory, 16));
	EXPECT_TRUE(m_vu1.clears.empty());
}

// With VU1 on its thread a DMA through a VU1 window waits for the program and
// the memory write queued behind it: toSPR copies the written quadword,
// fromSPR's copy is not overwritten by it afterwards.
TEST_F(SprTest, Vu1WindowsWaitForTheVu1Thread)
{
	const EmuCoreSettings savedConfig = EmuConfig;
	vu1Provider = m_savedVu1; // the interpreter runs the program
	uint8_t queued[16];
	for (uint8_t i = 0; i < 16; ++i)
		queued[i] = uint8_t(0xA0 + i);
	struct Case
	{
		unsigned channel;
		uint32_t madr, sadr;
		uint8_t* vuQuadword;
	} cases[] = {
		{ToSpr, 0x1100C040, 0x500, VU1.dataMemory + 0x40},
		{FromSpr, 0x11008040, 0x600, VU1.microMemory + 0x40}, // scratchpad bytes unlike the queued ones
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.channel == ToSpr ? "toSPR from VU1 data" : "fromSPR into VU1 micro");
		VuTest::StartLongVu1Program();
		if (c.channel == ToSpr)
			mtvuThread.WriteDataMem(0x40, queued, 16);
		else
			mtvuThread.WriteMicroMem(0x40, queued, 16);
		DmaChannelRegs& ch = dmaChannel(c.channel);
		ch.madr = c.madr;
		ch.sadr = c.sadr;
		ch.qwc = 1;
		ch.chcr = DmaChcr_STR;
		if (c.channel == ToSpr)
			spr1DmaStart();
		else
			spr0DmaStart();
		EXPECT_TRUE(VuTest::Vu1ThreadIdle());
		mtvuThread.WaitForVu();
		if (c.channel == ToSpr)
			EXPECT_TRUE(sameBytes(eeMemBase->Scratch + c.sadr, queued, 16));
		else
			EXPECT_TRUE(sameBytes(c.vuQuadword, eeMemBase->Scratch + c.sadr, 16));
	}
	EmuConfig = savedConfig;
}

TEST_F(SprTest, CopiesStopOrWrapAtTheEndOfTheirMemory)
{
	// The scratchpad wraps: a block from its last quadword continues at 0.
	for (uint32_t i = 0; i < 32; ++i)
		eeMemBase->Main[0x6000 + i] = uint8_t(0xC0 + i);
	DmaChannelRegs& to = dmaChannel(ToSpr);
	to.madr = 0x6000;
	to.sadr = 0x3FF0;
	to.qwc = 2;
	to.chcr = DmaChcr_STR;
	spr1DmaStart();
	EXPECT_TRUE(sameBytes(eeMemBase->Scratch + 0x3FF0, eeMemBase->Main + 0x6000, 16));
	EXPECT_TRUE(sameBytes(eeMemBase->Scratch, eeMemBase->Main + 0x6010, 16));

	// RAM does not: the copy stops at its end, and the scratchpad after RAM stays as it was.
	SetUp();
	uint8_t scratchBefore[32];
	std::memcpy(scratchBefore, eeMemBase->Scratch, 32);
	DmaChannelRegs& from = dmaChannel(FromSpr);
	from.madr = 0x01FFFFF0;
	from.sadr = 0x10;
	from.qwc = 2;
	from.chcr = DmaChcr_STR;
	spr0DmaStart();
	EXPECT_TRUE(sameBytes(eeMemBase->Main + 0x1FFFFF0, scratchBefore + 0x10, 16));
	EXPECT_TRUE(sameBytes(eeMemBase->Scratch, scratchBefore, 32));
}

TEST_F(SprTest, MfifoRing)
{
	KvTest::ConsoleCapture console(true);
	eeHwReg32(DMAC_RBOR) = 0x100000;
	eeHwReg32(DMAC_RBSR) = 0x30; // four quadwords
	DmaChannelRegs& ch = dmaChannel(FromSpr);
	ch.madr = 0x100020;
	ch.sadr = 0;
	ch.qwc = 5;
	ch.chcr = DmaChcr_STR;
	spr0DmaStart();
	EXPECT_TRUE(console.saw(L"MFIFO Write bigger than MFIFO! QWC=5 FifoSize=4"));
	// Slots 2, 3, 0, 1, then 2 again.
	EXPECT_TRUE(sameBytes(eeMemBase->Main + 0x100030, eeMemBase->Scratch + 0x10, 16));
	EXPECT_TRUE(sameBytes(eeMemBase->Main + 0x100000, eeMemBase->Scratch + 0x20, 16));
	EXPECT_TRUE(sameBytes(eeMemBase->Main + 0x100010, eeMemBase->Scratch + 0x30, 16));
	EXPECT_TRUE(sameBytes(eeMemBase->Main + 0x100020, eeMemBase->Scratch + 0x40, 16));
	EXPECT_TRUE(sameBytes(eeMemBase->Main + 0x100040, std::vector<uint8_t>(16).data(), 16)) << "nothing past the ring";
	EXPECT_EQ(mfifoTransferred, 5);
	EXPECT_EQ(ch.madr, 0x100000u + ((0x100020 + 0x50) & 0x30));

	// A ring that does not lie wholly in EE RAM is not written: its write
	// index (slot 2) lands on the bytes after RAM (the scratchpad).
	SetUp();
	KvTest::ConsoleCapture outside;
	eeHwReg32(DMAC_RBOR) = 0x01FFFFE0;
	eeHwReg32(DMAC_RBSR) = 0x30;
	std::memset(eeMemBase->Main + 0x1FFFFE0, 0, 32);
	uint8_t pastRam[32];
	std::memcpy(pastRam, eeMemBase->Main + EeRamSize, 32);
	DmaChannelRegs& far = dmaChannel(FromSpr);
	far.madr = 0x01FFFFE0;
	far.sadr = 0x80; // bytes unlike the scratchpad's first ones
	far.qwc = 2;
	far.chcr = DmaChcr_STR;
	spr0DmaStart();
	EXPECT_TRUE(outside.saw(L"SPR MFIFO Write outside MFIFO area"));
	EXPECT_TRUE(sameBytes(eeMemBase->Main + 0x1FFFFE0, std::vector<uint8_t>(32).data(), 32));
	EXPECT_TRUE(sameBytes(eeMemBase->Main + EeRamSize, pastRam, 32)) << "nothing written past RAM";
}

// Both directions: a block at an address outside the map stops the channel.
TEST_F(SprTest, BlockOutsideMemoryIsABusError)
{
	const struct
	{
		unsigned channel;
		uint32_t chcr;
		unsigned event;
	} cases[] = {
		{ToSpr, DmaChcr_STR, EeEvent_ToSprDma},
		{FromSpr, DmaChcr_STR, EeEvent_FromSprDma},
		{FromSpr, DmaChcr_STR | ChcrChain, EeEvent_FromSprDma},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(testing::Message() << c.channel << " " << std::hex << c.chcr);
		SetUp();
		KvTest::ConsoleCapture console;
		DmaChannelRegs& ch = dmaChannel(c.channel);
		ch.madr = 0x12000000;
		ch.qwc = 1;
		ch.chcr = c.chcr;
		if (c.channel == ToSpr)
			spr1DmaStart();
		else
			spr0DmaStart();
		EXPECT_TRUE(eeHwReg32(DMAC_STAT) & DmacStat_BusError);
		EXPECT_FALSE(ch.Str());
		EXPECT_FALSE(cpuRegs.pendingEvents & (1u << c.event)) << "no event that fires again and again";
		EXPECT_TRUE(console.saw(L"*KOLVO*: DMA error: 12000000"));
	}
}

TEST_F(SprTest, SavestateSectionRoundTrip)
{
	spr0Finished = 1;
	spr1Finished = 0;
	mfifoTransferred = 3;
	VmStateBuffer buffer;
	{
		SaveStateWriter writer(buffer);
		sprDmaFreeze(writer);
		EXPECT_EQ(writer.GetCurrentPos(), 32 + 1 + 1 + 4);
	}
	EXPECT_STREQ(reinterpret_cast<const char*>(buffer.GetPtr(0)), "SPRdma");
	spr0Finished = 0;
	spr1Finished = 1;
	mfifoTransferred = 0;
	{
		SaveStateReader reader(buffer);
		sprDmaFreeze(reader);
	}
	EXPECT_EQ(spr0Finished, 1);
	EXPECT_EQ(spr1Finished, 0);
	EXPECT_EQ(mfifoTransferred, 3);

	// The next step that ends with QWC 0 in an MFIFO mode hands the quadwords on.
	eeHwReg32(DMAC_CTRL) = 1 | (3u << 2); // GIF drain
	eeHwReg32(DMAC_RBOR) = 0x100000;
	eeHwReg32(DMAC_RBSR) = 0x30;
	DmaChannelRegs& ch = dmaChannel(FromSpr);
	ch.madr = 0x100010;
	ch.qwc = 0;
	ch.chcr = DmaChcr_STR;
	spr0Finished = 0;
	spr0DmaEvent();
	EXPECT_EQ(mfifoTransferred, 0);
}
