// The GS privileged registers' own entry points: the 64/128-bit writers of
// each page, BUSDIR, the display mode, the reset and the savestate block.
// (The narrow widths through the EE's memory map are tested with the map.)

#include "gs/Gif.h"
#include "gs/Gs.h"
#include "gs/MTGS.h"
#include "hw/Hw.h"
#include "system/SaveState.h"

#include "support/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
	class GsPrivRegs : public ::testing::Test
	{
	protected:
		KvTest::ConsoleCapture console;

		void SetUp() override
		{
			MtgsThread& mtgs = GetMtgs();
			ASSERT_FALSE(mtgs.IsRunning());
			mtgs.ringReadPos = 0;
			mtgs.ringWritePos = 0;
			gsClearRegisters();
			gsReg32(GsReg_IMR) = GsImr_AfterReset;
			gsDisplayMode = 0;
			gifUnit.Reset(false);
			eeHwReg32(INTC_STAT) = 0;
		}

		// The mask keeps the difference right when the write position has wrapped. The result
		// counts ring entries; the commands queued by the cases here take one entry each.
		static uint32_t Queued() { return (GetMtgs().ringWritePos - GetMtgs().ringReadPos) & GsRingMask; }
		static uint32_t QueuedCommand(uint32_t i) { return gsRing.ringEntries[(GetMtgs().ringReadPos + i) & GsRingMask][0]; }
	};

	TEST_F(GsPrivRegs, Smode1SelectsTheDisplayModeOnlyAtItsOwnAddress)
	{
		struct Row
		{
			uint32_t value, mode;
		};
		// Both bits of 0x6000 give mode 1, while 0x2000 alone gives 0; bit 21 or bit 22 gives 2.
		// The last row leaves mode 2, which the mirror check below relies on.
		for (const Row& r : {Row{0x6000, 1}, Row{0x200000, 2}, Row{0x2000, 0}, Row{0x400000, 2}})
		{
			const uint64_t v = r.value;
			gsWriteDisplay64(GsAddr_SMODE1, &v);
			EXPECT_EQ(gsDisplayMode, r.mode) << std::hex << r.value;
		}
		// A mirror changes the image, not the mode.
		const uint64_t pal = 0x6000;
		// This address lies 0x2000 above SMODE1 and reaches the same storage, but the 0x6000 that
		// would select mode 1 there leaves the mode at 2.
		gsWriteMirror64(0x12002010, &pal);
		EXPECT_EQ(gsReg32(GsReg_SMODE1), 0x6000u);
		EXPECT_EQ(gsDisplayMode, 2u);

		EeReg128 q = {};
		q.UL[0] = 0x6000;
		gsWriteDisplay128(GsAddr_SMODE1, &q);
		EXPECT_EQ(gsDisplayMode, 1u);
		q.UL[0] = 1;
		gsWriteDisplay128(GsAddr_SMODE2, &q);
		EXPECT_EQ(gsInterlaceFlag, 1u);
	}

	TEST_F(GsPrivRegs, WideWritesToCsrAndImrStoreNothingElse)
	{
		gsReg64(GsReg_CSR) = GsCsr_VSINT;
		EeReg128 q;
		// Writing a 1 to VSINT acknowledges it, so the bit goes to 0. The ones in the upper half
		// and the whole second doubleword are dropped.
		q.UD[0] = 0xFFFFFFFF00000000ull | GsCsr_VSINT;
		q.UD[1] = 0x1111111111111111ull;
		gsWriteControl128(GsAddr_CSR, &q);
		EXPECT_EQ(gsReg64(GsReg_CSR), 0u);
		EXPECT_EQ(gsReg64(GsReg_CSR + 8), 0u);

		const uint64_t imr = 0xFFFFFFFF00000000ull;
		gsWriteControl64(GsAddr_IMR, &imr);
		// A write of 0 to the low word still reads back 0x6000: bits 13 and 14 are held at 1, and
		// the upper 32 bits are not stored.
		EXPECT_EQ(gsReg64(GsReg_IMR), 0x6000u);

		// Other quadwords of the page are plain memory.
		gsWriteControl128(0x12001020, &q);
		EXPECT_EQ(gsReg64(0x1028), 0x1111111111111111ull);
	}

	TEST_F(GsPrivRegs, A64BitBusdirWriteSetsTheGifDirectionAndSynchronises)
	{
		// A parsed packet without EOP, with part of a next tag behind it, is
		// handed on when the bus turns round.
		uint8_t packet[40] = {};
		// NLOOP 1 without EOP makes 32 bytes of tag and data, so the 40 bytes sent end with 8
		// bytes of an unfinished next tag. The bus turn hands on the 32 and not the 8.
		const uint32_t tag[4] = {1, 2u << 26, 0, 0};
		std::memcpy(packet, tag, 16);
		gifUnit.TransferPathData(GifTransferType::Direct, packet, 40, false);
		const uint32_t before = Queued();

		const uint64_t toEe = 1;
		gsWriteControl64(GsAddr_BUSDIR, &toEe);
		EXPECT_TRUE(gifUnit.stat->DIR);
		EXPECT_TRUE(gifUnit.stat->OPH);
		EXPECT_EQ(gsReg64(GsReg_BUSDIR), 1u);
		ASSERT_EQ(Queued(), before + 1);
		EXPECT_EQ(QueuedCommand(before), uint32_t(GsRingPathPacket));
		EXPECT_EQ(gsRing.ringEntries[(GetMtgs().ringReadPos + before) & GsRingMask][2], 32u);

		const uint64_t toGs = 0;
		gsWriteControl64(GsAddr_BUSDIR, &toGs);
		EXPECT_FALSE(gifUnit.stat->DIR);

		// 32 bits are only stored.
		gsWrite32(GsAddr_BUSDIR, 1);
		EXPECT_FALSE(gifUnit.stat->DIR);
		EXPECT_EQ(gsReg32(GsReg_BUSDIR), 1u);
	}

	TEST_F(GsPrivRegs, ACsrResetQueuesAGsReset)
	{
		gsReg64(GsReg_CSR) = 0xFFFF;
		gsWrite32(GsAddr_CSR, GsCsr_RESET);
		EXPECT_EQ(gsReg64(GsReg_CSR), GsCsr_AfterReset);
		EXPECT_EQ(gsReg64(GsReg_IMR), GsImr_AfterReset);
		ASSERT_EQ(Queued(), 1u);
		EXPECT_EQ(QueuedCommand(0), uint32_t(GsRingReset));
	}

	TEST_F(GsPrivRegs, TheResetKeepsTheDisplayModeAndDropsTheGsQueue)
	{
		gsDisplayMode = 1;
		gsReg32(0x0080) = 0x1234;
		gsReg32(GsReg_SIGLBLID) = 5;
		// This command is queued before the reset and gone after it; the two entries checked below
		// are those the reset itself queued.
		GetMtgs().SendSimplePacket(GsRingGameCrc, 1, 0, 0);
		gsResetRegisters();
		EXPECT_EQ(gsDisplayMode, 1u);
		EXPECT_EQ(gsReg32(0x0080), 0u);
		EXPECT_EQ(gsReg32(GsReg_SIGLBLID), 0u);
		EXPECT_EQ(gsReg64(GsReg_CSR), GsCsr_AfterReset);
		EXPECT_EQ(gsReg64(GsReg_IMR), GsImr_AfterReset);
		ASSERT_EQ(Queued(), 2u);
		EXPECT_EQ(QueuedCommand(0), uint32_t(GsRingReset));
		EXPECT_EQ(QueuedCommand(1), uint32_t(GsRingFrameSkipOff));
	}

	TEST_F(GsPrivRegs, TheSavestateBlockRoundTrips)
	{
		// 13 is odd, so the pattern runs through 256 different bytes before it repeats, and a
		// block restored a few bytes off would not match.
		for (uint32_t i = 0; i < GsPrivRegsSize; ++i)
			gsPrivRegs[i] = uint8_t(i * 13);
		gsDisplayMode = 2;
		VmStateBuffer buffer(L"gs");
		{
			SaveStateWriter writer(buffer);
			gsRegsFreeze(writer);
			// The four bytes on top of the registers are the display mode.
			EXPECT_EQ(writer.GetCurrentPos(), int(GsPrivRegsSize) + 4);
		}
		gsClearRegisters();
		gsDisplayMode = 0;
		SaveStateReader reader(buffer);
		gsRegsFreeze(reader);
		EXPECT_EQ(gsDisplayMode, 2u);
		for (uint32_t i = 0; i < GsPrivRegsSize; ++i)
			ASSERT_EQ(gsPrivRegs[i], uint8_t(i * 13)) << i;
	}
} // namespace
