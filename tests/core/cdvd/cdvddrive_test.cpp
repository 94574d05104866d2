// The CDVD drive against a fake disc source and a stepping IOP clock: the
// seek timing table, fastCDVD, reads delivered by DMA into IOP RAM, the
// retries, the DVD 2064-byte form with layer-1 ids, the registers and the
// savestate section.

#include "support/ConsoleCapture.h"
#include "support/IopTestMachine.h"

#include "cdvd/Cdvd.h"
#include "cdvd/CdvdIopEvents.h"
#include "cdvd/CdvdSource.h"
#include "settings/Config.h"
#include "system/SaveState.h"

#include <cstring>

namespace
{
	using namespace IopTest;
	using KvTest::ConsoleCapture;

	// Sector n of the fake disc holds bytes (n * 7 + i) & 0xFF.
	struct FakeDisc
	{
		uint32_t lsn = 0;
		int32_t mode = 0;
		int readResult = 0;   // what readTrack answers
		int bufferResult = 0; // what getBuffer2 answers
		int notReadyLeft = 0; // getBuffer2 answers -2 this many times first
		int32_t dualType = 0;
		uint32_t layer1Start = 0;
		int readCalls = 0;
	} disc;

	// A read only records what was asked; the bytes are made later, in fakeGetBuffer2, from the
	// last LSN.
	int32_t KV_PLUGIN_CALL fakeReadTrack(uint32_t lsn, int32_t mode)
	{
		disc.lsn = lsn;
		disc.mode = mode;
		disc.readCalls++;
		return disc.readResult;
	}
	int32_t KV_PLUGIN_CALL fakeGetBuffer2(uint8_t* dest)
	{
		// Lets a test hold the source at "not ready" for a chosen number of polls before data or
		// an error comes.
		if (disc.notReadyLeft > 0)
		{
			disc.notReadyLeft--;
			return -2;
		}
		// All 2352 bytes are filled whatever mode was asked for, with no header, so byte i of any
		// form can be checked by the same formula.
		for (unsigned i = 0; i < 2352; i++)
			dest[i] = uint8_t(disc.lsn * 7 + i);
		return disc.bufferResult;
	}
	int32_t KV_PLUGIN_CALL fakeGetTD(uint8_t, CdvdTrackPosition* position)
	{
		// The same answer for every track number.
		position->lsn = 100000; // the disc's size
		position->type = 0;
		return 0;
	}
	int32_t KV_PLUGIN_CALL fakeGetDualInfo(int32_t* type, uint32_t* start)
	{
		*type = disc.dualType;
		*start = disc.layer1Start;
		return 0;
	}

	CdvdSourceTable fakeSource()
	{
		// Entries not set below stay null, so a test may only use paths that need these four.
		CdvdSourceTable t{};
		t.readTrack = fakeReadTrack;
		t.getBuffer2 = fakeGetBuffer2;
		t.getDualInfo = fakeGetDualInfo;
		t.getTD = fakeGetTD;
		return t;
	}

	class CdvdDrive : public IopMachine
	{
	protected:
		CdvdSourceTable m_source = fakeSource();
		CdvdSourceTable* m_savedSource = nullptr;
		SpeedhackSettings m_savedHacks = EmuConfig.Speedhacks;

		void SetUp() override
		{
			IopMachine::SetUp();
			counterEventsFarAway();
			disc = FakeDisc{};
			m_savedSource = cdvdCurrentSource;
			cdvdCurrentSource = &m_source;
			// The drive is reset with the fake source already installed. The speedhack is turned
			// off because the expected seek times are the unshortened ones.
			cdvdReset();
			EmuConfig.Speedhacks.fastCDVD = false;
		}
		void TearDown() override
		{
			// The table is a member of the fixture and must not stay installed after it.
			cdvdCurrentSource = m_savedSource;
			EmuConfig.Speedhacks = m_savedHacks;
			IopMachine::TearDown();
		}

		// Fills the parameter FIFO for an N-command: sector and count, lowest byte first, then
		// retries, spindle and mode, 11 bytes in all. The command write that follows consumes
		// them.
		static void params(uint32_t sector, uint32_t count, uint8_t retries = 0, uint8_t spindle = 0, uint8_t mode = 0)
		{
			for (unsigned i = 0; i < 4; i++)
				cdvdWrite(0x05, uint8_t(sector >> (8 * i)));
			for (unsigned i = 0; i < 4; i++)
				cdvdWrite(0x05, uint8_t(count >> (8 * i)));
			cdvdWrite(0x05, retries);
			cdvdWrite(0x05, spindle);
			cdvdWrite(0x05, mode);
		}

		// Channel 3 set up for `blocks` blocks of `words` words at `madr`.
		static void dma3(uint32_t madr, uint32_t words, uint32_t blocks)
		{
			// Sets the register values directly, leaving the channel busy until the drive has a
			// sector for it. The low half of the second register is the words per block, the high
			// half the number of blocks.
			iopHwReg32(0x10B0) = madr;
			iopHwReg32(0x10B4) = words | blocks << 16;
			iopHwReg32(0x10B8) = 0x01000000;
		}

		static bool pending(unsigned event) { return iopRegs.eventMask & (1u << event); }
		static uint32_t delay(unsigned event) { return iopRegs.eventDelay[event]; }

		// Lets event 19 fire: the clock steps to its due time.
		static void fireRead()
		{
			ASSERT_TRUE(pending(IopEvent_CdvdRead));
			iopRegs.cycle = iopRegs.eventStart[IopEvent_CdvdRead] + delay(IopEvent_CdvdRead);
			// Cleared before the handler runs, so a pending event afterwards is one the handler
			// scheduled.
			iopRegs.eventMask &= ~(1u << IopEvent_CdvdRead);
			cdvdReadInterrupt();
		}
		static void fireAction()
		{
			ASSERT_TRUE(pending(IopEvent_CdvdAction));
			iopRegs.cycle = iopRegs.eventStart[IopEvent_CdvdAction] + delay(IopEvent_CdvdAction);
			iopRegs.eventMask &= ~(1u << IopEvent_CdvdAction);
			cdvdActionInterrupt();
		}
		// Spins the drive up and parks it at `sector`.
		static void parkAt(uint32_t sector)
		{
			// A seek command with a count of 0: it moves the head through the action event and
			// reads nothing.
			params(sector, 0);
			cdvdWrite(0x04, 0x05);
			fireAction();
			ASSERT_EQ(cdvd.sector, sector);
		}
	};

	// 2064 * 5.625 = 11610 cycles per block. The product exceeds 32 bits, hence the 64-bit
	// constant.
	constexpr uint32_t DvdReadTime = uint32_t(2064ull * 36864000 / (4 * 1638400)); // speed 4 after reset

	TEST_F(CdvdDrive, SeekTimingFollowsTheDistanceTable)
	{
		// Both sides of each limit are covered. A distance of 15 costs 15 block times, 16 a fast
		// seek; 20000 to 5237 is 14763 and still fast, 1000 to 15764 is 14764 and a full seek. At
		// 36864000 cycles a second these seeks are 30 and 100 ms.
		struct Case
		{
			uint32_t from, to, cycles;
		} cases[] = {
			{1000, 1000, DvdReadTime},      // already there: one block
			{1000, 1010, 10 * DvdReadTime}, // contiguous: read times
			{1000, 1015, 15 * DvdReadTime}, //
			{1000, 1016, 1105920},          // fast seek from 16 on
			{20000, 5237, 1105920},         // backwards, 14763 away
			{1000, 15764, 3686400},         // full seek from 14764 on
		};
		for (const Case& c : cases)
		{
			parkAt(c.from);
			// The contiguous case multiplies this value by the distance, so it is fixed here.
			cdvd.readTime = DvdReadTime;
			EXPECT_EQ(cdvdBeginSeek(c.to, CdvdMedium_Dvd), c.cycles) << c.from << " -> " << c.to;
		}
		// CD distances: 8 contiguous, 4371 fast.
		parkAt(100);
		// A round value makes the product plain: 7 sectors at 100 cycles are 700.
		cdvd.readTime = 100;
		EXPECT_EQ(cdvdBeginSeek(107, CdvdMedium_Cd), 700u);
		parkAt(100);
		EXPECT_EQ(cdvdBeginSeek(108, CdvdMedium_Cd), 1105920u);
		parkAt(100);
		EXPECT_EQ(cdvdBeginSeek(4471, CdvdMedium_Cd), 3686400u);

		// A stopped drive spins up first, wherever the target is.
		cdvdWrite(0x04, 0x03);
		EXPECT_EQ(delay(IopEvent_CdvdAction), 6144000u);
		fireAction();
		EXPECT_FALSE(cdvd.spinning);
		EXPECT_EQ(cdvdRead(0x0A), CdvdStatus_Stopped);
		// Spinning up replaces the seek time, even for a nearby target.
		EXPECT_EQ(cdvdBeginSeek(0, CdvdMedium_Dvd), 12288000u);
	}

	TEST_F(CdvdDrive, FastCdvdShortensEverySeekBelowTheFullSeek)
	{
		EmuConfig.Speedhacks.fastCDVD = true;
		parkAt(1000);
		// 1000 sectors away is a fast seek; the 99000 further down is a full one.
		params(2000, 1);
		cdvdWrite(0x04, 0x08);
		EXPECT_EQ(delay(IopEvent_CdvdRead), 3000u) << "fast seek";
		parkAt(1000);
		params(100000, 1);
		cdvdWrite(0x04, 0x08);
		EXPECT_EQ(delay(IopEvent_CdvdRead), 3686400u) << "the full seek keeps its time";
	}

	TEST_F(CdvdDrive, CdReadDeliversSectorsIntoIopRamWithInterrupts)
	{
		parkAt(50);
		// One DMA block per sector, so each delivery uses up exactly one.
		dma3(0x1000, 512, 3); // 3 blocks of 2048 bytes
		params(50, 3);
		cdvdWrite(0x04, 0x06);
		EXPECT_EQ(cdvdRead(0x05), 0) << "busy";
		EXPECT_EQ(disc.lsn, 50u);
		EXPECT_EQ(disc.mode, CDVD_MODE_2048);
		EXPECT_EQ(cdvd.blockSize, 2048);
		EXPECT_EQ(cdvd.retryCount, 256) << "P[8] = 0";
		// 2048 * 5 = 10240 cycles.
		const uint32_t cdReadTime = uint32_t(2048ull * 36864000 / (24 * 307200));
		EXPECT_EQ(delay(IopEvent_CdvdRead), cdReadTime) << "already at the sector";

		// Each event delivers one sector and schedules the next, until the count is used up.
		for (int i = 0; i < 3; i++)
			fireRead();
		EXPECT_FALSE(pending(IopEvent_CdvdRead));
		for (uint32_t s = 0; s < 3; s++)
			for (uint32_t i = 0; i < 2048; i += 511)
				ASSERT_EQ(iopMem->Main[0x1000 + s * 2048 + i], uint8_t((50 + s) * 7 + i)) << s << " " << i;
		// The channel registers follow the transfer: the address has moved on by 6144 bytes and no
		// blocks are left.
		EXPECT_EQ(iopHwReg32(0x10B0), 0x1000u + 3 * 2048);
		EXPECT_EQ(iopHwReg32(0x10B4) >> 16, 0u);
		EXPECT_EQ(iopHwReg32(0x10B8) & IopChcr_Busy, 0u);
		EXPECT_TRUE(istat() & (1u << IopInt_Cdrom));
		EXPECT_EQ(cdvd.interruptReason & 2, 2);
		EXPECT_EQ(cdvdRead(0x05), 0x4E);
		EXPECT_EQ(cdvdRead(0x08), CdvdStatus_Paused) << "register 0x08 is the status";
		EXPECT_EQ(cdvd.sector, 53u);
		// Each sector written reports its own range of 512 words, so code cached from that memory
		// is dropped.
		EXPECT_EQ((std::vector<ClearCall>{{0x1000, 512}, {0x1800, 512}, {0x2000, 512}}), clearCalls);
		// Writing a bit to this register clears it in the interrupt reason.
		cdvdWrite(0x08, 2);
		EXPECT_EQ(cdvd.interruptReason, 0);
	}

	TEST_F(CdvdDrive, ReadModesAndBlockSizes)
	{
		// The selector is the last parameter. The same spindle value 3 gives speed 24 for command
		// 0x06 and 4 for the others. A DVD block is 2064 bytes although the source is asked for
		// 2048, because the drive adds 16 bytes of its own.
		struct Case
		{
			uint8_t command, selector;
			int32_t mode, block, speed;
		} cases[] = {
			{0x06, 0, CDVD_MODE_2048, 2048, 24},
			{0x06, 1, CDVD_MODE_2328, 2328, 24},
			{0x06, 2, CDVD_MODE_2340, 2340, 24},
			{0x07, 0, CDVD_MODE_2352, 2352, 4},
			{0x07, 1, CdvdMode_2368, 2368, 4},
			{0x0E, 2, CDVD_MODE_2352, 2352, 4},
			{0x08, 1, CDVD_MODE_2048, 2064, 4},
		};
		for (const Case& c : cases)
		{
			// No event is fired between the cases: each command sets its mode, size and speed as
			// soon as it is written.
			params(0, 1, 0, 3, c.selector);
			cdvdWrite(0x04, c.command);
			EXPECT_EQ(cdvd.readMode, c.mode) << int(c.command) << "/" << int(c.selector);
			EXPECT_EQ(cdvd.blockSize, c.block) << int(c.command) << "/" << int(c.selector);
			EXPECT_EQ(cdvd.speed, c.speed) << int(c.command) << "/" << int(c.selector);
			EXPECT_EQ(cdvd.paramCount, 0) << "the FIFO is emptied";
		}
		EXPECT_EQ(disc.mode, CDVD_MODE_2048);
	}

	TEST_F(CdvdDrive, RetriesEndInAReadErrorAndNotReadyIsBounded)
	{
		ConsoleCapture capture;
		parkAt(9);
		dma3(0x2000, 512, 1);
		disc.bufferResult = -1;
		params(9, 1); // P[8] = 0: 256 retries
		cdvdWrite(0x04, 0x06);
		// Taken after the command, which has already made the first read. 257 events then make 256
		// further reads, and the last one gives up.
		const int callsBefore = disc.readCalls;
		for (int i = 0; i < 257; i++)
			fireRead();
		EXPECT_EQ(disc.readCalls - callsBefore, 256);
		EXPECT_FALSE(pending(IopEvent_CdvdRead));
		EXPECT_EQ(cdvdRead(0x05), 0) << "the drive stays busy";
		bool logged = false;
		for (const auto& line : capture.lines())
			logged |= line.text.Contains("CDVD READ ERROR, sector = 0x00000009");
		EXPECT_TRUE(logged);

		// A source stuck at "not ready" counts as a failed fetch.
		disc = FakeDisc{};
		// Far more than any poll limit, so the handler has to stop asking by itself and count the
		// attempt as a retry.
		disc.notReadyLeft = 1 << 30;
		params(9, 1, 1);
		cdvdWrite(0x04, 0x06);
		fireRead();
		EXPECT_EQ(cdvd.retriesDone, 1);
		EXPECT_TRUE(pending(IopEvent_CdvdRead)) << "retried";
		fireRead();
		EXPECT_FALSE(pending(IopEvent_CdvdRead)) << "one retry allowed";
	}

	TEST_F(CdvdDrive, DvdFormCarriesLayerAndSectorId)
	{
		// The first byte is 0x20 plus the layer, the other three the sector id, highest byte
		// first. Sector 0x10 gives 0x30010. With type 1, layer 1 counts from its start, so 0x1005
		// gives 0x30005. With type 2 the id is the complement of 0x30FFF, whose low 24 bits are
		// 0xFCF000.
		struct Case
		{
			int32_t dualType;
			uint32_t layer1Start, sector;
			uint8_t header[4];
		} cases[] = {
			{0, 0, 0x10, {0x20, 0x03, 0x00, 0x10}},
			{1, 0x1000, 0x0FFF, {0x20, 0x03, 0x0F, 0xFF}},
			{1, 0x1000, 0x1005, {0x21, 0x03, 0x00, 0x05}},
			{2, 0x1000, 0x1005, {0x21, 0xFC, 0xF0, 0x00}}, // NOT(0x1000 + 0x2FFFF)
			{2, 0x1000, 0x1800, {0x21, 0xFC, 0xF0, 0x00}}, // the same id on all of layer 1
		};
		for (const Case& c : cases)
		{
			disc.dualType = c.dualType;
			disc.layer1Start = c.layer1Start;
			parkAt(c.sector);
			// 516 words are the 2064 bytes of one block: 12 of header, 2048 of data and 4 at the
			// end.
			dma3(0x4000, 516, 1);
			// The fill shows that the zero bytes are really written and that byte 2064 is not.
			std::memset(iopMem->Main + 0x4000, 0xEE, 2100);
			params(c.sector, 1);
			cdvdWrite(0x04, 0x08);
			fireRead();
			EXPECT_EQ(std::memcmp(iopMem->Main + 0x4000, c.header, 4), 0) << std::hex << c.sector;
			for (unsigned i = 4; i < 12; i++)
				EXPECT_EQ(iopMem->Main[0x4000 + i], 0);
			EXPECT_EQ(iopMem->Main[0x4000 + 12], uint8_t(c.sector * 7));
			EXPECT_EQ(iopMem->Main[0x4000 + 2059], uint8_t(c.sector * 7 + 2047));
			for (unsigned i = 2060; i < 2064; i++)
				EXPECT_EQ(iopMem->Main[0x4000 + i], 0);
			EXPECT_EQ(iopMem->Main[0x4000 + 2064], 0xEE);
		}
	}

	// The sector buffer is the CD-ROM controller's 2352-byte transfer buffer:
	// the 16 subchannel bytes of the 2368-byte CD-DA form go out as zeros.
	TEST_F(CdvdDrive, CdDaWithSubchannelFillsTheBytesBeyondTheSectorBuffer)
	{
		parkAt(20);
		dma3(0x5000, 592, 1); // 2368 bytes
		std::memset(iopMem->Main + 0x5000, 0xEE, 2400);
		params(20, 1, 0, 0, 1);
		cdvdWrite(0x04, 0x07);
		ASSERT_EQ(cdvd.blockSize, 2368);
		// The source is asked for 2352 bytes even though the block sent out has 2368.
		EXPECT_EQ(disc.mode, CDVD_MODE_2352);
		fireRead(); // already at the sector: one block's time
		EXPECT_EQ(iopMem->Main[0x5000], uint8_t(20 * 7));
		EXPECT_EQ(iopMem->Main[0x5000 + 2351], uint8_t(20 * 7 + 2351));
		for (unsigned i = 2352; i < 2368; i++)
			EXPECT_EQ(iopMem->Main[0x5000 + i], 0) << i;
		EXPECT_EQ(iopMem->Main[0x5000 + 2368], 0xEE);
	}

	TEST_F(CdvdDrive, DmaTooSmallEndsTheChannelAndWaits)
	{
		parkAt(3);
		// Too little for a 2048-byte sector, so the drive keeps the sector, ends the channel and
		// looks again after a quarter of a block's time.
		dma3(0x3000, 16, 1); // 64 bytes
		params(3, 1);
		cdvdWrite(0x04, 0x06);
		fireRead();
		EXPECT_EQ(iopHwReg32(0x10B8) & IopChcr_Busy, 0u);
		EXPECT_TRUE(pending(IopEvent_CdvdRead));
		EXPECT_EQ(delay(IopEvent_CdvdRead), cdvd.readTime / 4);
		EXPECT_EQ(cdvd.sector, 3u);

		// A transfer at the top of IOP RAM wraps instead of running past it.
		dma3(0x1FFC00, 512, 1);
		fireRead();
		EXPECT_EQ(iopMem->Main[0x1FFC00], uint8_t(3 * 7));
		EXPECT_EQ(iopMem->Main[0x3FF], uint8_t(3 * 7 + 2047));
	}

	TEST_F(CdvdDrive, BreakCancelsTheReadAndCompletesAfter64Cycles)
	{
		params(500, 4);
		cdvdWrite(0x04, 0x08);
		ASSERT_TRUE(pending(IopEvent_CdvdRead));
		// The break removes the read event at once, but completion is reported later, by the
		// action event.
		cdvdWrite(0x07, 1);
		EXPECT_FALSE(pending(IopEvent_CdvdRead));
		EXPECT_EQ(delay(IopEvent_CdvdAction), 64u);
		fireAction();
		EXPECT_EQ(cdvdRead(0x05), 0x4E);
		EXPECT_EQ(cdvdRead(0x04), 0);
		EXPECT_EQ(cdvd.interruptReason & 2, 2);
		cdvdWrite(0x07, 1);
		EXPECT_FALSE(pending(IopEvent_CdvdAction)) << "no break on an idle drive";
	}

	TEST_F(CdvdDrive, RegistersAndFifos)
	{
		ConsoleCapture capture;
		// LSN 56606 is 12:34:56 without the offset; 150 frames more make it 12:36:56. The
		// registers give it in BCD.
		cdvd.sector = 4500 * 12 + 75 * 34 + 56;
		EXPECT_EQ(cdvdRead(0x0C), 0x12);
		EXPECT_EQ(cdvdRead(0x0D), 0x36) << "2-second offset";
		EXPECT_EQ(cdvdRead(0x0E), 0x56);
		EXPECT_EQ(cdvdRead(0x13), 4);
		EXPECT_EQ(cdvdRead(0x15), 1);
		EXPECT_EQ(cdvdRead(0x30), 0) << "unknown";

		for (int i = 0; i < 40; i++)
			cdvdWrite(0x05, uint8_t(i));
		EXPECT_EQ(cdvd.paramCount, 32) << "the 33rd byte is dropped";
		EXPECT_EQ(cdvd.param[31], 31);

		cdvd.result[0] = 0xAB;
		cdvd.result[1] = 0xCD;
		cdvd.resultCount = 2;
		cdvd.resultPos = 0;
		// With the empty bit 0x40 clear, the two bytes placed by hand can be read. Taking the last
		// one sets the bit, and further reads give 0.
		cdvd.sStatus = 0;
		EXPECT_EQ(cdvdRead(0x18), 0xAB);
		EXPECT_EQ(cdvdRead(0x18), 0xCD);
		EXPECT_EQ(cdvdRead(0x17) & 0x40, 0x40);
		EXPECT_EQ(cdvdRead(0x18), 0) << "past the end";
		EXPECT_EQ(cdvdRead(0x17) & 0x40, 0x40);

		// An unknown N-command still completes.
		cdvdWrite(0x04, 0x0D);
		EXPECT_EQ(cdvd.interruptReason & 2, 2);
		EXPECT_TRUE(istat() & (1u << IopInt_Cdrom));
	}

	TEST_F(CdvdDrive, ResetSetsTheClockInUtcPlus9)
	{
		// Nine hours are added before the UTC conversion, so the expected date does not depend on
		// the host's time zone.
		const time_t now = time(nullptr) + 32400;
		tm zone{};
		gmtime_r(&now, &zone);
		cdvdReset();
		EXPECT_EQ(cdvd.nReady, 0x4E);
		EXPECT_EQ(cdvd.sStatus, 0x40);
		EXPECT_EQ(cdvd.blockSize, 2064);
		EXPECT_EQ(cdvd.readTime, 11610u);
		// tm_year counts from 1900 and the drive's clock from 2000.
		EXPECT_EQ(cdvd.clock[7], zone.tm_year - 100);
		EXPECT_GE(cdvd.clock[6], 1);
		EXPECT_LE(cdvd.clock[6], 12);
	}

	TEST_F(CdvdDrive, FreezeRoundTripKeepsTheSectionSizeAndClampsIndices)
	{
		params(77, 5);
		cdvdWrite(0x04, 0x06);
		const CdvdState saved = cdvd;
		VmStateBuffer buffer(L"cdvd freeze test");
		{
			SaveStateWriter writer(buffer);
			cdvdFreeze(writer);
			// A 32-byte name tag precedes the state.
			EXPECT_EQ(writer.GetCurrentPos(), 32 + CdvdFreezeSize);
		}
		EXPECT_STREQ(reinterpret_cast<const char*>(buffer.GetPtr(0)), "cdvd");
		cdvdReset();
		// Loading must start the interrupted read again, because the source's own progress is not
		// in the state. The count is zeroed to see that.
		disc.readCalls = 0;
		{
			SaveStateReader reader(buffer);
			cdvdFreeze(reader);
		}
		EXPECT_EQ(std::memcmp(&saved, &cdvd, sizeof(cdvd)), 0);
		EXPECT_EQ(disc.readCalls, 1) << "the pending read starts again";
		EXPECT_EQ(disc.lsn, 77u);

		CdvdState* stored = reinterpret_cast<CdvdState*>(buffer.GetPtr(32));
		// Values no running drive would reach, written over the saved copy to check that loading
		// brings each back into range.
		stored->paramCount = 200;
		stored->paramPos = 250;
		stored->resultCount = 90;
		stored->resultPos = 91;
		stored->blockSize = 1 << 30;
		stored->frameCounter = 0x7FFFFFFF;
		stored->readTime = 0xFFFFFFFF;
		stored->seekTarget = 0xFFFFFFF0;
		stored->action = 0xC8;
		{
			SaveStateReader reader(buffer);
			cdvdFreeze(reader);
		}
		EXPECT_LE(cdvd.paramCount, 32);
		// A position is used as an index, so it must stay below 32, while a count may equal it.
		EXPECT_LT(cdvd.paramPos, 32);
		EXPECT_LE(cdvd.resultCount, 32);
		EXPECT_LE(cdvd.resultPos, cdvd.resultCount);
		EXPECT_LE(cdvd.blockSize, CdvdMaxBlockSize);
		EXPECT_LE(cdvd.frameCounter, 60) << "the clock's next tick cannot overflow it";
		EXPECT_LE(cdvd.readTime, CdvdIopClock) << "no block takes longer than a second";
		EXPECT_EQ(cdvd.action, CdvdAction_None) << "no action of that number";
		CdvdTrackPosition whole = {};
		ASSERT_EQ(0, cdvdSource().getTD(0, &whole));
		// The fake disc has 100000 sectors.
		EXPECT_LT(cdvd.seekTarget, whole.lsn) << "the seek stays on the disc";
		cdvdWrite(0x05, 1);
		// Clearing the status makes the result FIFO look filled, so the 40 reads go through the
		// loaded count and position and on past the 32-byte buffer's length.
		cdvd.sStatus = 0;
		for (int i = 0; i < 40; i++)
			cdvdRead(0x18);
	}
} // namespace
