// VIF DMA: normal and chain transfers with every tag ID and TTE, a
// transfer stopped by the VIF and resumed, the GS download against a fake
// GS plug-in, the MFIFO ring with wrap and an untranslatable tag, the
// VU-finish events and the DMA address rule.

#include "vif/VifDma.h"

#include "ee/R5900.h"
#include "scheduler/EeEventScheduler.h"
#include "gs/Gif.h"
#include "hw/Hw.h"
#include "memory/Memory.h"
#include "memory/vtlb.h"
#include "pluginhost/PluginTables.h"
#include "settings/Config.h"
#include "vif/Vif.h"
#include "vif/VifHw.h"
#include "vu/VUmicro.h"

#include "support/ConsoleCapture.h"

#include "support/NullVuProvider.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstring>
#include <vector>

namespace
{
	alignas(16) uint8_t vu0Mem[Vu0MemorySize];
	alignas(16) uint8_t vu1Mem[Vu1MemorySize];
	alignas(16) uint8_t vu0Micro[Vu0MemorySize];
	alignas(16) uint8_t vu1Micro[Vu1MemorySize];

	constexpr uint32_t Str = 1u << 8;
	constexpr uint32_t Dir = 1u << 0;
	constexpr uint32_t Chain = 1u << 2;
	constexpr uint32_t Tte = 1u << 6;
	constexpr uint32_t Tie = 1u << 7;
	constexpr uint32_t DmaeMfifoVif1 = 1 | 2u << 2;

	uint32_t vifcode(uint32_t cmd, uint32_t num = 0, uint32_t imm = 0, bool ibit = false)
	{
		return (ibit ? 0x80000000u : 0) | (cmd << 24) | ((num & 0xFF) << 16) | (imm & 0xFFFF);
	}
	uint32_t tagWord(unsigned id, uint32_t qwc, bool irq = false) { return (irq ? 0x80000000u : 0) | id << 28 | qwc; }

	// A quadword that writes `value` to VU data-memory quadword `slot`.
	void unpackQword(uint8_t* at, uint32_t slot, uint32_t value)
	{
		const uint32_t q[4] = {vifcode(0x60, 1, slot), value, 0, 0};
		std::memcpy(at, q, 16);
	}

	uint32_t readCount = 0;
	void KV_PLUGIN_CALL fakeReadFifo2(uint64_t* mem, int32_t qwc)
	{
		++readCount;
		for (int32_t i = 0; i < 2 * qwc; ++i)
			mem[i] = 0x1111111100000000ull + i;
	}

	class VifDmaTest : public ::testing::Test
	{
	protected:
		static inline EeMemoryLayout* memory = nullptr;
		EeMemoryLayout* savedBase = nullptr;
		uint8_t* savedData[2] = {};
		uint8_t* savedMicro[2] = {};

		static void SetUpTestSuite()
		{
			// Below 2 GB, as the physical map needs it.
			for (uintptr_t hint = 0x40000000; hint < 0x70000000 && !memory; hint += 0x04000000)
			{
				void* p = mmap((void*)hint, sizeof(EeMemoryLayout), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
				if (p == MAP_FAILED)
					continue;
				if ((uintptr_t)p < 0x80000000u)
					memory = static_cast<EeMemoryLayout*>(p);
				else
					munmap(p, sizeof(EeMemoryLayout));
			}
			ASSERT_NE(nullptr, memory);
		}

		void SetUp() override
		{
			savedBase = eeMemBase;
			for (int i = 0; i < 2; ++i)
			{
				savedData[i] = vuUnitRegs(i).dataMemory;
				savedMicro[i] = vuUnitRegs(i).microMemory;
			}
			eeMemBase = memory;
			std::memset(memory->Main, 0, 0x200000);
			std::memset(memory->Main + EeRamSize - 0x1000, 0, 0x1000);
			std::memset(memory->Scratch, 0, sizeof(memory->Scratch));
			VU0.dataMemory = vu0Mem;
			VU1.dataMemory = vu1Mem;
			VU0.microMemory = vu0Micro;
			VU1.microMemory = vu1Micro;
			std::memset(vu0Mem, 0, sizeof(vu0Mem));
			std::memset(vu1Mem, 0, sizeof(vu1Mem));
			std::memset(eeHwImage, 0, sizeof(eeHwImage));
			gifUnit.Reset(false); // no path holds data from an earlier case
			std::memset(&cpuRegs, 0, sizeof(cpuRegs));
			VU0.VI[REG_VPU_STAT].UL = 0;
			EmuConfig.Gamefixes.bitset = 0;
			eeHwReg32(DMAC_CTRL) = 1; // DMAE
			vif0Reset();
			vif1Reset();
			readCount = 0;
		}

		void TearDown() override
		{
			eeMemBase = savedBase;
			for (int i = 0; i < 2; ++i)
			{
				vuUnitRegs(i).dataMemory = savedData[i];
				vuUnitRegs(i).microMemory = savedMicro[i];
			}
			GSreadFIFO2 = nullptr;
		}

		static bool pending(unsigned source) { return (cpuRegs.pendingEvents >> source) & 1; }

		// Runs the channel's event while it is scheduled (at most `limit` steps).
		static int runEvents(unsigned vif, int limit = 64)
		{
			const unsigned source = vif ? EeEvent_Vif1Dma : EeEvent_Vif0Dma;
			int steps = 0;
			while (pending(source) && steps < limit)
			{
				cpuRegs.pendingEvents &= ~(1u << source);
				vif ? vif1DmaEvent() : vif0DmaEvent();
				++steps;
			}
			return steps;
		}

		static uint32_t vuWord(unsigned vif, uint32_t slot) { return reinterpret_cast<const uint32_t*>(vif ? vu1Mem : vu0Mem)[slot * 4]; }
		static uint32_t fqc(unsigned vif) { return (vifRegsOf(vif).stat >> 24) & 0x1F; }
	};

	TEST_F(VifDmaTest, NormalTransferMovesItsBlockThenEnds)
	{
		for (uint32_t i = 0; i < 3; ++i)
			unpackQword(memory->Main + 0x1000 + 16 * i, i, 0x100 + i);
		vifMadr(0) = 0x1000;
		vifQwc(0) = 3;
		vifChcr(0) = Str | Dir;
		vif0DmaStart();
		EXPECT_TRUE(pending(EeEvent_Vif0Dma));
		EXPECT_EQ(3u, fqc(0));
		EXPECT_EQ(1u, vif0State.dmaMode);

		cpuRegs.pendingEvents = 0;
		vif0DmaEvent();
		EXPECT_EQ(0x102u, vuWord(0, 2));
		EXPECT_EQ(0u, vifQwc(0));
		EXPECT_TRUE(vifChcr(0) & Str) << "the next event ends the transfer";
		EXPECT_EQ(0u, eeHwReg32(DMAC_STAT) & 1);

		EXPECT_EQ(1, runEvents(0));
		EXPECT_FALSE(vifChcr(0) & Str);
		EXPECT_EQ(1u, eeHwReg32(DMAC_STAT) & 1);
		EXPECT_EQ(0u, fqc(0));
		EXPECT_FALSE(pending(EeEvent_Vif0Dma));
	}

	TEST_F(VifDmaTest, ChainFollowsEveryTagIdWithTte)
	{
		// next -> cnt -> ref -> refs -> call -> (cnt, ret) -> refe.
		// Each tag's TTE words set ITOPS to its number; each block unpacks one slot.
		uint8_t* m = memory->Main;
		auto tag = [&](uint32_t at, unsigned id, uint32_t qwc, uint32_t addr, uint32_t n) {
			const uint32_t t[4] = {tagWord(id, qwc), addr, vifcode(0x04, 0, n), vifcode(0x00)};
			std::memcpy(m + at, t, 16);
		};
		tag(0x1000, 2, 0, 0x2000, 1); // next
		tag(0x2000, 1, 1, 0, 2);      // cnt, data at 0x2010
		unpackQword(m + 0x2010, 1, 0xA1);
		tag(0x2020, 3, 1, 0x8000, 3); // ref 0x8000
		unpackQword(m + 0x8000, 2, 0xA2);
		tag(0x2030, 4, 1, 0x8010, 4); // refs 0x8010
		unpackQword(m + 0x8010, 3, 0xA3);
		tag(0x2040, 5, 0, 0x3000, 5); // call 0x3000
		tag(0x3000, 1, 1, 0, 6);      // cnt, data at 0x3010
		unpackQword(m + 0x3010, 4, 0xA4);
		tag(0x3020, 6, 0, 0, 7);      // ret
		tag(0x2050, 0, 1, 0x8020, 8); // refe 0x8020: ends the chain
		unpackQword(m + 0x8020, 5, 0xA5);

		vifTadr(0) = 0x1000;
		vifQwc(0) = 0;
		vifChcr(0) = Str | Dir | Chain | Tte;
		vif0DmaStart();
		EXPECT_EQ(2u, vif0State.dmaMode);
		EXPECT_FALSE(vif0State.transferDone);
		runEvents(0);

		EXPECT_FALSE(vifChcr(0) & Str);
		for (uint32_t slot = 1; slot <= 5; ++slot)
			EXPECT_EQ(0xA0u + slot, vuWord(0, slot)) << slot;
		EXPECT_EQ(8u, vif0Regs.itops) << "the last tag's TTE words";
		EXPECT_EQ(0u, (vifChcr(0) >> 4) & 3) << "ASP back to 0";
		EXPECT_EQ(0u, vifAsr0(0)) << "ret clears the address it returned to";
		EXPECT_EQ(0x2060u, vifTadr(0));
		EXPECT_EQ(1u, eeHwReg32(DMAC_STAT) & 1);
	}

	// A chain started with QWC and an ending tag ID (end, refe) already in
	// CHCR ends after that block, without a tag from TADR.
	TEST_F(VifDmaTest, AChainStartedWithAnEndingTagInChcrEndsAfterItsBlock)
	{
		for (unsigned id : {7u, 0u})
		{
			SCOPED_TRACE(id);
			SetUp();
			unpackQword(memory->Main + 0x1000, 1, 0xB1);
			const uint32_t cnt[4] = {tagWord(1, 1), 0, 0, 0};
			std::memcpy(memory->Main + 0x5000, cnt, 16);
			unpackQword(memory->Main + 0x5010, 2, 0xB2);
			vifMadr(0) = 0x1000;
			vifQwc(0) = 1;
			vifTadr(0) = 0x5000;
			vifChcr(0) = Str | Dir | Chain | id << 28;
			vif0DmaStart();
			runEvents(0);
			EXPECT_FALSE(vifChcr(0) & Str);
			EXPECT_EQ(0xB1u, vuWord(0, 1));
			EXPECT_EQ(0u, vuWord(0, 2)) << "no tag read from TADR";
			EXPECT_EQ(0x5000u, vifTadr(0));
		}
	}

	TEST_F(VifDmaTest, CallStackOverflowAndRetAtDepthZeroEndTheChain)
	{
		KvTest::ConsoleCapture capture;
		const uint32_t call[4] = {tagWord(5, 0), 0x5000, 0, 0};
		std::memcpy(memory->Main + 0x1000, call, 16);
		vifTadr(1) = 0x1000;
		vifChcr(1) = Str | Dir | Chain | 2u << 4; // ASP 2
		vifAsr0(1) = 0x11;
		vifAsr1(1) = 0x22;
		vif1DmaStart();
		runEvents(1);
		EXPECT_EQ(1, capture.count(L"Call Stack Overflow (report if it fixes/breaks anything)"));
		EXPECT_EQ(0x1010u, vifMadr(1));
		EXPECT_EQ(0x1000u, vifTadr(1));
		EXPECT_EQ(0x11u, vifAsr0(1));
		EXPECT_EQ(0x22u, vifAsr1(1));
		EXPECT_FALSE(vifChcr(1) & Str);

		SetUp();
		const uint32_t ret[4] = {tagWord(6, 0), 0, 0, 0};
		std::memcpy(memory->Main + 0x1000, ret, 16);
		vifTadr(1) = 0x1000;
		vifChcr(1) = Str | Dir | Chain;
		vif1DmaStart();
		runEvents(1);
		EXPECT_EQ(0x1010u, vifMadr(1));
		EXPECT_FALSE(vifChcr(1) & Str);
		EXPECT_EQ(2u, eeHwReg32(DMAC_STAT) & 2);
	}

	TEST_F(VifDmaTest, InterruptBitStopsTheTransferUntilResumed)
	{
		const uint32_t block[8] = {vifcode(0x04, 0, 3, true), 0, 0, 0, vifcode(0x07, 0, 0x77), 0, 0, 0};
		std::memcpy(memory->Main + 0x1000, block, sizeof(block));
		vifMadr(1) = 0x1000;
		vifQwc(1) = 2;
		vifChcr(1) = Str | Dir;
		vif1DmaStart();
		runEvents(1);
		EXPECT_EQ(3u, vif1Regs.itops);
		EXPECT_EQ(0u, vif1Regs.mark) << "stopped after the i-bit command";
		EXPECT_TRUE(eeHwReg32(INTC_STAT) & (1u << 5));
		EXPECT_TRUE(vif1Regs.stat & VifStat_INT);
		EXPECT_TRUE(vif1Regs.stat & VifStat_VIS);
		EXPECT_FALSE(pending(EeEvent_Vif1Dma)) << "no further event";
		EXPECT_TRUE(vifChcr(1) & Str);

		// A stop-cancel clears the stop; the next step goes on.
		vif1Regs.stat &= ~(VifStat_VIS | VifStat_INT);
		vif1DmaEvent();
		runEvents(1);
		EXPECT_EQ(0x77u, vif1Regs.mark);
		EXPECT_FALSE(vifChcr(1) & Str);

		// An i-bit on MARK raises the interrupt but does not stop.
		SetUp();
		const uint32_t marked[8] = {vifcode(0x07, 0, 1, true), 0, 0, 0, vifcode(0x04, 0, 9), 0, 0, 0};
		std::memcpy(memory->Main + 0x1000, marked, sizeof(marked));
		vifMadr(0) = 0x1000;
		vifQwc(0) = 2;
		vifChcr(0) = Str | Dir;
		vif0DmaStart();
		runEvents(0);
		EXPECT_TRUE(eeHwReg32(INTC_STAT) & (1u << 4));
		EXPECT_FALSE(vif0Regs.stat & VifStat_VIS);
		EXPECT_EQ(9u, vif0Regs.itops);
		EXPECT_FALSE(vifChcr(0) & Str);

		// With the VIF1 stall game fix VIF1 raises the interrupt and goes on.
		SetUp();
		EmuConfig.Gamefixes.VIF1StallHack = true;
		std::memcpy(memory->Main + 0x1000, block, sizeof(block));
		vifMadr(1) = 0x1000;
		vifQwc(1) = 2;
		vifChcr(1) = Str | Dir;
		vif1DmaStart();
		runEvents(1);
		EmuConfig.Gamefixes.VIF1StallHack = false;
		EXPECT_TRUE(eeHwReg32(INTC_STAT) & (1u << 5));
		EXPECT_TRUE(vif1Regs.stat & VifStat_VIS);
		EXPECT_EQ(0x77u, vif1Regs.mark);
		EXPECT_FALSE(vifChcr(1) & Str);
	}

	TEST_F(VifDmaTest, TteWordsStoppedPartWayAreResumedFromTheOffset)
	{
		// The tag's words: FLUSHE (behind a busy VU), then ITOP 5.
		const uint32_t tag[4] = {tagWord(7, 0), 0, vifcode(0x10), vifcode(0x04, 0, 5)};
		std::memcpy(memory->Main + 0x1000, tag, 16);
		vifTadr(0) = 0x1000;
		vifChcr(0) = Str | Dir | Chain | Tte;
		vif0Regs.stat |= VifStat_VEW;
		vif0DmaStart();
		runEvents(0);
		EXPECT_TRUE(vif0State.waitingForVu);
		EXPECT_TRUE(vif0State.offsetPending);
		EXPECT_EQ(3u, vif0State.vifoffset);
		EXPECT_EQ(0x1000u, vifTadr(0)) << "the tag is read again";
		EXPECT_EQ(0u, vif0Regs.itops);

		// The VU ends: its finish event resumes the DMA.
		vif0VuFinishEvent();
		runEvents(0);
		EXPECT_EQ(5u, vif0Regs.itops);
		EXPECT_FALSE(vif0State.offsetPending);
		EXPECT_FALSE(vifChcr(0) & Str);
	}

	TEST_F(VifDmaTest, DownloadFillsWhatTheGsDeliversAndZeroesTheRest)
	{
		GSreadFIFO2 = fakeReadFifo2;
		std::memset(memory->Main + 0x4000, 0xCC, 64);
		vifMadr(1) = 0x4000;
		vifQwc(1) = 4;
		vifChcr(1) = Str; // towards memory
		vif1State.downloadQwords = 2;
		vif1DmaStart();
		EXPECT_EQ(0u, vif1State.dmaMode);
		runEvents(1);
		EXPECT_EQ(1u, readCount);
		const uint64_t* d = reinterpret_cast<const uint64_t*>(memory->Main + 0x4000);
		EXPECT_EQ(0x1111111100000000ull, d[0]);
		EXPECT_EQ(0x1111111100000003ull, d[3]);
		for (int i = 4; i < 8; ++i)
			EXPECT_EQ(0u, d[i]) << i;
		EXPECT_EQ(0u, vif1State.downloadQwords);
		EXPECT_EQ(0u, fqc(1));
		EXPECT_EQ(0x4040u, vifMadr(1));
		EXPECT_FALSE(vifChcr(1) & Str);
	}

	TEST_F(VifDmaTest, DownloadWritesStayInsideTheirRegion)
	{
		GSreadFIFO2 = fakeReadFifo2;
		// The last two quadwords of RAM: nothing lands in the scratch pad behind it.
		vifMadr(1) = EeRamSize - 32;
		vifQwc(1) = 4;
		vifChcr(1) = Str;
		vif1State.downloadQwords = 4;
		vif1DmaStart();
		runEvents(1);
		EXPECT_EQ(0x1111111100000000ull, *reinterpret_cast<const uint64_t*>(memory->Main + EeRamSize - 32));
		EXPECT_EQ(0, memory->Scratch[0]);

		// The scratch pad wraps at 16 KB.
		SetUp();
		GSreadFIFO2 = fakeReadFifo2;
		vifMadr(1) = 0x80003FE0;
		vifQwc(1) = 4;
		vifChcr(1) = Str;
		vif1State.downloadQwords = 4;
		vif1DmaStart();
		runEvents(1);
		EXPECT_EQ(0x1111111100000000ull, *reinterpret_cast<const uint64_t*>(memory->Scratch + 0x3FE0));
		EXPECT_EQ(0x1111111100000004ull, *reinterpret_cast<const uint64_t*>(memory->Scratch));
		EXPECT_EQ(0, memory->ROM[0]);
	}

	TEST_F(VifDmaTest, BlocksAreReadNoFurtherThanTheirRegion)
	{
		unpackQword(memory->Main + EeRamSize - 16, 1, 0x99);
		vifMadr(0) = EeRamSize - 16;
		vifQwc(0) = 4;
		vifChcr(0) = Str | Dir;
		vif0DmaStart();
		cpuRegs.pendingEvents = 0;
		vif0DmaEvent();
		EXPECT_EQ(0x99u, vuWord(0, 1));
		EXPECT_EQ(3u, vifQwc(0)) << "the quadwords past RAM come from the next step";
		EXPECT_EQ(EeRamSize, vifMadr(0));
	}

	TEST_F(VifDmaTest, AddressRule)
	{
		KvTest::ConsoleCapture capture;
		struct Case
		{
			uint32_t addr;
			bool write;
			const uint8_t* expect;
			uint32_t bytes;
		} cases[] = {
			{0x00001234, false, memory->Main + 0x1230, EeRamSize - 0x1230},
			{0x01FFFFF0, false, memory->Main + 0x1FFFFF0, 16},
			{0x02000000, false, memory->ZeroRead, sizeof(memory->ZeroRead)},
			{0x0FFFFFF0, true, memory->ZeroWrite, sizeof(memory->ZeroWrite)},
			{0x10000000, false, memory->Scratch, 0x4000},
			{0x10003FF8, false, memory->Scratch + 0x3FF0, 16},
			{0x80003FF0, false, memory->Scratch + 0x3FF0, 16},
			{0xFFFFFFFF, false, memory->Scratch + 0x3FF0, 16},
			{0x20001000, false, memory->Main + 0x1000, EeRamSize - 0x1000}, // bits 29-30 ignored
			{0x10004000, false, nullptr, 0},
			{0x1FFFFFF0, false, nullptr, 0},
		};
		for (const Case& c : cases)
		{
			uint32_t bytes = 1;
			EXPECT_EQ(c.expect, vifDmaAddress(c.addr, c.write, &bytes)) << std::hex << c.addr;
			EXPECT_EQ(c.bytes, bytes) << std::hex << c.addr;
		}
		EXPECT_EQ(1, capture.count(L"*Kolvo*: DMA error: 10004000"));
	}

	class VifMfifoTest : public VifDmaTest
	{
	protected:
		static constexpr uint32_t RingBase = 0x100000;

		void SetUp() override
		{
			VifDmaTest::SetUp();
			// The ring's pages through the physical map.
			for (uint32_t page = 0; page < 0x400; ++page)
				vtlbRecord.vtlbPhysicalSpaceMap[page] = (int32_t)(uintptr_t)(memory->Main + page * VtlbPageSize);
			eeHwReg32(DMAC_CTRL) = DmaeMfifoVif1;
			eeHwReg32(0x1000E050) = RingBase; // RBOR
			eeHwReg32(0x1000E040) = 0xFF0;    // RBSR: a 4 KB ring
		}
	};

	TEST_F(VifMfifoTest, RingDataPastTheEndMoveInTwoPieces)
	{
		uint8_t* ring = memory->Main + RingBase;
		const uint32_t tag[4] = {tagWord(1, 3), 0, 0, 0};
		std::memcpy(ring + 0xFE0, tag, 16);
		const uint32_t q0[4] = {vifcode(0x30), 1, 2, 3};
		const uint32_t q1[4] = {4, vifcode(0x07, 0, 0x55), 0, 0};
		const uint32_t q2[4] = {vifcode(0x04, 0, 7), 0, 0, 0};
		std::memcpy(ring + 0xFF0, q0, 16);
		std::memcpy(ring, q1, 16);
		std::memcpy(ring + 0x10, q2, 16);
		eeHwReg32(0x1000D010) = RingBase + 0x20; // the scratch-pad DMA wrote up to here
		vifTadr(1) = RingBase + 0xFE0;
		vifChcr(1) = Str | Dir | Chain;
		vif1DmaStart();

		cpuRegs.pendingEvents = 0;
		vif1DmaEvent();
		const uint32_t row[4] = {1, 2, 3, 4};
		EXPECT_EQ(0, std::memcmp(vif1State.row, row, 16));
		EXPECT_EQ(0x55u, vif1Regs.mark);
		EXPECT_EQ(7u, vif1Regs.itops);
		EXPECT_EQ(0u, vifQwc(1));
		EXPECT_EQ(RingBase + 0x20, vifMadr(1));
		EXPECT_TRUE(vif1State.progressFlags & VifProgress_MfifoEmpty) << "the ring holds nothing more";
		EXPECT_TRUE(pending(EeEvent_Vif1Mfifo));

		// The empty ring raises DMAC interrupt 14; new data wake the VIF again.
		cpuRegs.pendingEvents = 0;
		vifMFIFOInterrupt();
		EXPECT_TRUE(eeHwReg32(DMAC_STAT) & (1u << 14));
		vifMFIFOTransfer(2);
		EXPECT_FALSE(vif1State.progressFlags & VifProgress_MfifoEmpty);
		EXPECT_TRUE(pending(EeEvent_Vif1Mfifo));
	}

	TEST_F(VifMfifoTest, RingDataStopAtAPageNoMemoryBacks)
	{
		// An 8 KB ring whose second page a handler serves: a block across it
		// moves the quadwords of the first page and no more.
		eeHwReg32(0x1000E040) = 0x1FF0;
		vtlbRecord.vtlbPhysicalSpaceMap[(RingBase >> 12) + 1] = int32_t(0x80000000u | 7);
		uint8_t* ring = memory->Main + RingBase;
		const uint32_t tag[4] = {tagWord(1, 3), 0, 0, 0};
		std::memcpy(ring + 0xFE0, tag, 16);
		const uint32_t q0[4] = {vifcode(0x04, 0, 5), 0, 0, 0};
		const uint32_t q1[4] = {vifcode(0x07, 0, 6), 0, 0, 0};
		std::memcpy(ring + 0xFF0, q0, 16);
		std::memcpy(ring + 0x1000, q1, 16);
		eeHwReg32(0x1000D010) = RingBase + 0x1100;
		vifTadr(1) = RingBase + 0xFE0;
		vifChcr(1) = Str | Dir | Chain;
		vif1DmaStart();
		cpuRegs.pendingEvents = 0;
		vif1DmaEvent();
		EXPECT_EQ(5u, vif1Regs.itops);
		EXPECT_EQ(0u, vif1Regs.mark) << "nothing is read from the handler's page";
		EXPECT_EQ(2u, vifQwc(1));
		vtlbRecord.vtlbPhysicalSpaceMap[(RingBase >> 12) + 1] = (int32_t)(uintptr_t)(memory->Main + RingBase + 0x1000);
	}

	TEST_F(VifMfifoTest, AnUntranslatableTagIsABusError)
	{
		KvTest::ConsoleCapture capture;
		eeHwReg32(0x1000E050) = 0x10004000; // a ring where no memory is
		eeHwReg32(0x1000D010) = 0x10004100;
		vifTadr(1) = 0x10004000;
		vifChcr(1) = Str | Dir | Chain;
		vif1DmaStart();
		cpuRegs.pendingEvents = 0;
		vif1DmaEvent();
		EXPECT_TRUE(eeHwReg32(DMAC_STAT) & (1u << 15));
		EXPECT_EQ(1, capture.count(L"Vif1 Tag BUSERR"));
		EXPECT_EQ(0u, vifQwc(1));
	}

	TEST_F(VifDmaTest, DirectWaitingForPath2PollsWhilePath3IsActive)
	{
		vifChcr(1) = Str | Dir;
		vifQwc(1) = 1;
		vif1State.command = 0x51; // a DIRECTHL in its data phase
		vif1State.commandPhase = 1;
		vif1State.progressFlags = VifProgress_Transferring;
		gifUnit.stat->APATH = 3;
		vif1DmaEvent();
		EXPECT_TRUE(pending(EeEvent_Vif1Dma));
		EXPECT_EQ(128u, cpuRegs.eventDelay[EeEvent_Vif1Dma]);
		EXPECT_TRUE(vif1Regs.stat & VifStat_VGW);
		EXPECT_EQ(1u, vifQwc(1)) << "nothing moved";

		// PATH3 done: the next step goes on and VGW is cleared.
		gifUnit.stat->APATH = 0;
		cpuRegs.pendingEvents = 0;
		vif1DmaEvent();
		EXPECT_FALSE(vif1Regs.stat & VifStat_VGW);
	}

	TEST_F(VifDmaTest, VuFinishEventsWaitForTheVuAndResumeTheVif)
	{
		// VU1 still running after the wait (a program that does not end): the
		// event comes back.
		KvTest::NullVuProvider neverEnds(1);
		BaseVuCpuProvider* const savedVu1 = vu1Provider;
		vu1Provider = &neverEnds;
		VU0.VI[REG_VPU_STAT].UL = 0x100;
		vif1VuFinishEvent();
		vu1Provider = savedVu1;
		EXPECT_TRUE(pending(EeEvent_Vif1VuFinish));

		// VU1 done: an MSCAL that waited is queued and the channel goes on.
		VU0.VI[REG_VPU_STAT].UL = 0;
		cpuRegs.pendingEvents = 0;
		const uint32_t block[4] = {vifcode(0x07, 0, 0x31), 0, 0, 0};
		std::memcpy(memory->Main + 0x1000, block, 16);
		vifMadr(1) = 0x1000;
		vifQwc(1) = 1;
		vifChcr(1) = Str | Dir;
		vif1DmaStart();
		cpuRegs.pendingEvents = 0;
		vif1Regs.stat |= VifStat_VEW | VifStat_VGW;
		eeHwReg32(0x10003020) = 1u << 10; // APATH 1
		vif1State.waitingForVu = true;
		vif1State.command = 0x14;
		vif1Regs.code = vifcode(0x14, 0, 3);
		vif1VuFinishEvent();
		EXPECT_EQ(0u, vif1State.command);
		EXPECT_FALSE(vif1State.waitingForVu);
		EXPECT_EQ(24u, vif1State.queuedStartAddress);
		EXPECT_EQ(0x31u, vif1Regs.mark) << "the DMA step ran at once";
		EXPECT_FALSE(vif1Regs.stat & VifStat_VGW);
		EXPECT_EQ(0u, (eeHwReg32(0x10003020) >> 10) & 3) << "PATH1 no longer active";
	}
} // namespace
