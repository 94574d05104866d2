// The PS1-mode CD-ROM controller against a fake disc source and a stepping
// IOP clock: the command set with its answers, answers that wait for the
// acknowledgement of the previous one, reads with their data FIFO and DMA
// into IOP RAM (hostile sizes and addresses at the end of RAM), read errors,
// the automatic pause, and the savestate section with corrupt positions.

#include "support/ConsoleCapture.h"
#include "support/IopTestMachine.h"

#include "cdvd/Cdrom.h"
#include "cdvd/CdvdIopEvents.h"
#include "cdvd/CdvdSource.h"
#include "iop/IopMem.h"
#include "system/SaveState.h"

#include <cstring>
#include <limits>
#include <vector>

namespace
{
	using namespace IopTest;
	using Bytes = std::vector<uint8_t>;

	// A mode-2 sector of LSN n: header (BCD address, mode 2), subheader
	// (file 1, channel 0, the submode, coding 0, twice), then data bytes
	// (n * 3 + i) & 0xFF.
	struct FakeDisc
	{
		// Set by fakeReadTrack and used by fakeGetBuffer2 to make the sector, so a fetch always
		// belongs to the last read started.
		uint32_t lsn = 0;
		int32_t mode = -1;
		int readResult = 0;
		int readCalls = 0;
		// 0x08 is the data bit of a CD-ROM XA submode.
		uint8_t submode = 0x08;
	} disc;

	// The index counts from the end of the subheader, and the sum wraps at 256. The data of LSN 5
	// starts with 15, that of LSN 7 with 21.
	uint8_t dataByte(uint32_t lsn, unsigned i) { return uint8_t(lsn * 3 + i); }

	int32_t KV_PLUGIN_CALL fakeReadTrack(uint32_t lsn, int32_t mode)
	{
		disc.lsn = lsn;
		disc.mode = mode;
		disc.readCalls++;
		return disc.readResult;
	}
	int32_t KV_PLUGIN_CALL fakeGetBuffer2(uint8_t* dest)
	{
		// Disc addresses run 150 frames ahead of the LSN. LSN 5 gives 155, which is minute 0,
		// second 2, frame 5.
		const uint32_t n = disc.lsn + 150;
		const uint8_t head[12] = {uint8_t(n / 4500), uint8_t(n / 75 % 60), uint8_t(n % 75), 2, 1, 0, disc.submode, 0,
			1, 0, disc.submode, 0};
		std::memcpy(dest, head, sizeof(head));
		// Twelve header bytes and 2328 data bytes make the 2340-byte form; the destination beyond
		// that is left as it was.
		for (unsigned i = 12; i < 2340; i++)
			dest[i] = dataByte(disc.lsn, i - 12);
		return 0;
	}
	int32_t KV_PLUGIN_CALL fakeGetTN(CdvdTrackCount* count)
	{
		count->firstTrack = 1;
		// The track number command answers this as 0x12, in BCD.
		count->lastTrack = 12;
		return 0;
	}
	int32_t KV_PLUGIN_CALL fakeGetTD(uint8_t track, CdvdTrackPosition* position)
	{
		// This is what makes the track start command fail when it is given 0x99.
		if (track > 12)
			return -1;
		// 16875 frames are 3 * 4500 + 45 * 75. The command answers frame-less, seconds before
		// minutes: 0x45, 0x03.
		position->lsn = 16725; // + 150 = 03:45:00
		position->type = 0;
		return 0;
	}

	class Cdrom : public IopMachine
	{
	protected:
		CdvdSourceTable m_source{};
		// Taken when the fixture is constructed, before SetUp puts the fake table in place.
		CdvdSourceTable* m_savedSource = cdvdCurrentSource;

		// The fake source is installed before the controller is reset, and the interrupt status is
		// cleared last, so that raised() reports only what the test itself causes.
		void SetUp() override
		{
			IopMachine::SetUp();
			counterEventsFarAway();
			disc = FakeDisc{};
			m_source.readTrack = fakeReadTrack;
			m_source.getBuffer2 = fakeGetBuffer2;
			m_source.getTN = fakeGetTN;
			m_source.getTD = fakeGetTD;
			cdvdCurrentSource = &m_source;
			cdromReset();
			istat() = 0;
		}
		void TearDown() override
		{
			// m_source dies with the fixture, so the global pointer must leave it here.
			cdvdCurrentSource = m_savedSource;
			IopMachine::TearDown();
		}

		// Bank 0 has to be selected first: in bank 1 the parameter port clears the FIFO or sets
		// the request register instead of taking a parameter.
		static void command(uint8_t code, const Bytes& params = {})
		{
			cdromWriteControl(0);
			for (uint8_t p : params)
				cdromWriteParam(p);
			cdromWriteCommand(code);
		}
		static bool pending(unsigned event) { return iopRegs.eventMask & (1u << event); }
		static uint32_t delay(unsigned event) { return iopRegs.eventDelay[event]; }
		static void stepTo(unsigned event) { iopRegs.cycle = iopRegs.eventStart[event] + delay(event); }
		// Stands in for the IOP's event test: moves the clock to the due time, drops the pending
		// bit and calls the handler. The bit goes first because a handler may schedule the same
		// event again, and pending() must then see it. A failed ASSERT leaves only this function,
		// not the calling test.
		static void fire(unsigned event)
		{
			ASSERT_TRUE(pending(event)) << "event " << event;
			stepTo(event);
			iopRegs.eventMask &= ~(1u << event);
			if (event == IopEvent_Cdrom)
				cdromInterrupt();
			else
				cdromReadInterrupt();
		}
		// Besides clearing the interrupt status, this is the point at which a waiting answer gets
		// scheduled. It leaves bank 1 selected.
		static void acknowledge()
		{
			cdromWriteControl(1);
			cdromWriteRequest(7);
		}
		// The result bytes while the status register says one is ready.
		static Bytes results()
		{
			cdromWriteControl(1);
			Bytes out;
			// The limit of 16 ends the loop even if the ready bit never drops. Expected answers
			// have at most 8 bytes.
			for (int i = 0; i < 16 && (cdromReadStatus() & 0x20); i++)
				out.push_back(cdromReadResponse());
			return out;
		}
		static bool raised()
		{
			const bool r = istat() & (1u << IopInt_Cdrom);
			// Clears every interrupt bit, not just the one tested, so a second call without a new
			// interrupt gives false.
			istat() = 0;
			return r;
		}
		// Runs a command to its first answer and acknowledges it.
		static void settle(uint8_t code, const Bytes& params = {})
		{
			// For a command with two answers, the acknowledgement at the end schedules the second
			// one, which the caller still has to fire.
			command(code, params);
			fire(IopEvent_Cdrom);
			acknowledge();
		}
		// Starts a read at the BCD location and delivers its first sector.
		static void readFirstSector(const Bytes& location, uint8_t mode = 0)
		{
			// The mode comes first because it decides the read time and where the data FIFO
			// starts. The read command's own answer must be acknowledged before the sector event
			// fires; otherwise the event only puts itself off by 2048 cycles. On return the read
			// of the following sector is already under way.
			settle(0x0E, {mode});
			settle(0x02, location);
			command(0x06);
			fire(IopEvent_Cdrom);
			acknowledge();
			fire(IopEvent_CdromRead);
			acknowledge();
		}
		static void openDataFifo()
		{
			cdromWriteControl(0);
			// Bit 7 of the request register opens the FIFO; until then cdromReadData gives 0.
			cdromWriteRequest(0x80);
		}
	};

	TEST_F(Cdrom, ResetAndTheRegisterForms)
	{
		EXPECT_EQ(cdrom.currentTrack, 1);
		EXPECT_EQ(cdrom.file, 1);
		EXPECT_EQ(cdrom.channel, 1);
		EXPECT_EQ(cdromReadTime, 41962u);
		EXPECT_EQ(cdromReadStatus(), 0x18);
		EXPECT_EQ(cdromReadInterruptFlags(), 0) << "nothing pending";

		command(0x01);
		EXPECT_EQ(cdromReadStatus() & 0x80, 0x80) << "busy until answered";
		fire(IopEvent_Cdrom);
		// The mask keeps the busy bit 0x80 and the result-ready bit 0x20.
		EXPECT_EQ(cdromReadStatus() & 0xA0, 0x20) << "answered: result ready";
		cdromWriteControl(0);
		EXPECT_EQ(cdromReadInterruptFlags(), 0xFF) << "bank 0";
		cdromWriteControl(1);
		// Status 3, the plain acknowledgement of a command, with 0xE0 added.
		EXPECT_EQ(cdromReadInterruptFlags(), 0xE3) << "bank 1: status | 0xE0";
		acknowledge();
		EXPECT_EQ(cdromReadInterruptFlags(), 0);

		// Writing 7 as a parameter in bank 1 empties the FIFO and resets control.
		cdromWriteControl(0);
		cdromWriteParam(0x11);
		cdromWriteControl(1);
		cdromWriteParam(7);
		EXPECT_EQ(cdrom.paramCount, 0);
		EXPECT_EQ(cdrom.control & 3, 0);
		cdromWriteControl(1);
		cdromWriteParam(0x18);
		EXPECT_EQ(cdrom.request, 0x18) << "any other value is the request register";

		cdromWriteControl(0);
		// Bytes 0 to 7 fill the FIFO. That the last slot still holds 7 shows that later bytes
		// neither wrap nor overwrite.
		for (int i = 0; i < 20; i++)
			cdromWriteParam(uint8_t(i));
		EXPECT_EQ(cdrom.paramCount, 8) << "the ninth byte is dropped";
		EXPECT_EQ(cdrom.param[7], 7);
	}

	TEST_F(Cdrom, CommandsAnswerWithTheirResults)
	{
		// The interrupt status is 3 for an acknowledged command, 2 for a completed one and 5 for
		// an error.
		struct Answer
		{
			uint8_t status;
			Bytes results;
		};
		// The cases run in order on one controller without a reset, so each depends on those
		// before it. Getparam answers the mode 0x80 and filter 3, 4 set by earlier cases, and the
		// motor bit 0x02 stays in the answers until stop clears it. Keep the order when adding a
		// case.
		struct Case
		{
			const char* what;
			uint8_t code;
			Bytes params;
			Answer first;
			std::vector<Answer> later; // released one by one by the acknowledgement
		} cases[] = {
			{"getstat", 0x01, {}, {3, {0x00}}, {}},
			{"nop: motor on", 0x00, {}, {3, {0x02}}, {}},
			{"setmode", 0x0E, {0x80}, {3, {0x02}}, {}},
			{"setfilter", 0x0D, {3, 4}, {3, {0x02}}, {}},
			{"getparam", 0x0F, {}, {3, {0x02, 0x80, 3, 4, 0, 0}}, {}},
			{"test 0x20", 0x19, {0x20}, {3, {0x98, 0x06, 0x10, 0xC3}}, {}},
			{"test 0x22", 0x19, {0x22}, {3, {'f', 'o', 'r', ' ', 'E', 'u', 'r', 'o'}}, {}},
			{"test 0x24", 0x19, {0x24}, {3, {'C', 'X', 'D', '2', '9', '4', '0', 'Q'}}, {}},
			{"track numbers", 0x13, {}, {3, {0x02, 0x01, 0x12}}, {}},
			{"track start", 0x14, {0x01}, {3, {0x02, 0x00, 0x45, 0x03}}, {}},
			{"track start fails", 0x14, {0x99}, {5, {0x03, 0, 0, 0}}, {}},
			{"stop: motor off", 0x08, {}, {2, {0x00}}, {}},
			{"play", 0x03, {}, {3, {0x00}}, {}},
			{"playing", 0x01, {}, {3, {0x82}}, {}},
			{"pause stops playing", 0x09, {}, {3, {0x02}}, {{2, {0x02}}}},
			{"get id", 0x1A, {}, {3, {0x02}}, {{2, {0x00, 0x80, 0x00, 0x00, 'K', 'V', 'C', 'D'}}}},
			{"init", 0x0A, {}, {3, {0x02}}, {{2, {0x02}}}},
			{"seek", 0x15, {}, {3, {0x02}}, {{2, {0x02}}}},
			{"reset", 0x1C, {}, {3, {0x02}}, {}},
			{"location of the last sector", 0x11, {}, {3, {1, 1, 0, 0x58, 0, 0, 0, 0}}, {}},
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.what);
			command(c.code, c.params);
			// Pause is the one command here whose first answer takes longer.
			EXPECT_EQ(delay(IopEvent_Cdrom), c.code == 0x09 ? 262144u : 2048u);
			fire(IopEvent_Cdrom);
			EXPECT_TRUE(raised());
			EXPECT_EQ(cdrom.interruptStatus, c.first.status);
			EXPECT_EQ(results(), c.first.results);
			for (const Answer& a : c.later)
			{
				// The second answer is queued but has no event until the first is acknowledged.
				EXPECT_FALSE(pending(IopEvent_Cdrom)) << "waits for the acknowledgement";
				acknowledge();
				EXPECT_EQ(delay(IopEvent_Cdrom), 2048u);
				fire(IopEvent_Cdrom);
				EXPECT_TRUE(raised());
				EXPECT_EQ(cdrom.interruptStatus, a.status);
				EXPECT_EQ(results(), a.results);
			}
			acknowledge();
			EXPECT_FALSE(pending(IopEvent_Cdrom)) << "nothing more queued";
		}

		// Codes without an answer schedule nothing; the track steps stay in 1-170.
		for (uint8_t code : {0x12, 0x17, 0x18, 0x1D, 0x1F, 0x50, 0xFF})
		{
			// Only command() is used, since settle() would fail on the missing event.
			command(code);
			EXPECT_FALSE(pending(IopEvent_Cdrom)) << int(code);
		}
		// Backwards from track 1 stays at 1, and forwards from 170 stays at 170.
		settle(0x05);
		EXPECT_EQ(cdrom.currentTrack, 1);
		cdrom.currentTrack = 170;
		settle(0x04);
		EXPECT_EQ(cdrom.currentTrack, 170);

		// The request register holding 0x18 keeps the interrupt line quiet.
		cdromWriteControl(1);
		cdromWriteParam(0x18);
		command(0x01);
		istat() = 0;
		fire(IopEvent_Cdrom);
		EXPECT_FALSE(raised());
		// The status is still set, so only the interrupt line is held back.
		EXPECT_EQ(cdrom.interruptStatus, 3);
	}

	TEST_F(Cdrom, AnswersWaitWhileThePreviousIsUnacknowledged)
	{
		// 00:02:00 is 150 frames, which is LSN 0.
		settle(0x02, {0x00, 0x02, 0x00});
		command(0x06);
		fire(IopEvent_Cdrom);
		EXPECT_EQ(cdrom.interruptStatus, 3) << "the read is acknowledged first";
		EXPECT_EQ(delay(IopEvent_CdromRead), 41962u);
		EXPECT_EQ(disc.lsn, 0u);
		EXPECT_EQ(disc.mode, CDVD_MODE_2340);
		EXPECT_EQ(cdvdBlockSize, 2340u);

		// Not acknowledged: the sector waits, 2048 cycles at a time.
		for (int i = 0; i < 3; i++)
		{
			// Each firing finds status 3 still set, so the handler reschedules itself and delivers
			// nothing.
			fire(IopEvent_CdromRead);
			EXPECT_EQ(delay(IopEvent_CdromRead), 2048u);
			EXPECT_EQ(cdrom.interruptStatus, 3);
		}
		acknowledge();
		fire(IopEvent_CdromRead);
		EXPECT_TRUE(raised());
		EXPECT_EQ(cdrom.interruptStatus, 1) << "data ready";
		// Motor on, 0x02, with the reading bit, 0x20.
		EXPECT_EQ(results(), (Bytes{0x22}));
		EXPECT_EQ(cdromReadStatus() & 0x40, 0x40) << "busy-acknowledge while a sector is there";
		EXPECT_EQ(Bytes(cdrom.setLocation, cdrom.setLocation + 3), (Bytes{0, 2, 1})) << "one frame on";
		// Delivering a sector also requests the one after it, so the fake disc is one LSN ahead of
		// the data just handed over.
		EXPECT_EQ(disc.lsn, 1u) << "the next read started";
		EXPECT_EQ(Bytes(cdrom.previousLocation, cdrom.previousLocation + 3), (Bytes{0x00, 0x02, 0x01}));
		acknowledge();

		// A command answer due while a sector arrives waits for its acknowledgement.
		iopRegs.cycle = iopRegs.eventStart[IopEvent_CdromRead] + delay(IopEvent_CdromRead) - 100;
		command(0x01);
		fire(IopEvent_CdromRead);
		EXPECT_EQ(cdrom.interruptStatus, 1);
		for (int i = 0; i < 3; i++)
		{
			fire(IopEvent_Cdrom);
			EXPECT_EQ(delay(IopEvent_Cdrom), 2048u);
			EXPECT_EQ(cdrom.interruptStatus, 1) << "still the data-ready status";
		}
		acknowledge();
		fire(IopEvent_Cdrom);
		EXPECT_EQ(cdrom.interruptStatus, 3);
		EXPECT_EQ(results(), (Bytes{0x22}));
	}

	TEST_F(Cdrom, SetLocationZeroSeeksToTheLastSeekLocation)
	{
		// The seek makes 00:10:20 the last seek location. The later 01:00:00 is set but never
		// sought, so it must not be where the read goes after the zero location.
		settle(0x02, {0x00, 0x10, 0x20});
		settle(0x15);
		fire(IopEvent_Cdrom); // the seek's second answer
		acknowledge();
		settle(0x02, {0x01, 0x00, 0x00});
		settle(0x02, {0x00, 0x00, 0x00});
		command(0x06);
		fire(IopEvent_Cdrom);
		// 750 + 20 - 150 is LSN 620.
		EXPECT_EQ(disc.lsn, 10u * 75 + 20 - 150);

		// Setting a location stops the running read.
		EXPECT_TRUE(pending(IopEvent_CdromRead));
		// The event is not fired: the read stops when the command is written, not when it is
		// answered.
		command(0x02, {0x00, 0x30, 0x00});
		EXPECT_FALSE(pending(IopEvent_CdromRead));
		EXPECT_EQ(cdrom.reading, 0);
	}

	TEST_F(Cdrom, DataFifoStartsAfterTheSubheaderUnlessModeBitsFourAndFiveAre10)
	{
		// Bit 5 of the mode decides: 0x20 and 0x30 start at byte 0 of the sector, 0x00 and 0x10
		// skip the 12 bytes of header and subheader.
		for (const auto& [mode, start] : {std::pair{0x00, 12u}, std::pair{0x10, 12u}, std::pair{0x20, 0u},
				 std::pair{0x30, 0u}})
		{
			SCOPED_TRACE(mode);
			cdromReset();
			readFirstSector({0x00, 0x02, 0x05}, uint8_t(mode));
			EXPECT_EQ(cdromReadData(), 0) << "closed FIFO";
			openDataFifo();
			EXPECT_EQ(cdromReadData(), cdrom.transfer[start]);
			// Confirms that the start byte is what it should be: the first data byte, 15, after a
			// skip, or the mode byte 2 at offset 3 of an unskipped sector.
			EXPECT_EQ(start ? cdrom.transfer[12] : cdrom.transfer[3], start ? dataByte(5, 0) : 2);
			// The comparison above has consumed one byte, so the loop starts one further on and
			// ends exactly at the buffer's end.
			for (uint32_t i = start + 1; i < 2352; i++)
				cdromReadData();
			EXPECT_EQ(cdrom.transferPos, 2352u);
			EXPECT_EQ(cdromReadData(), 0) << "past the buffer";
			EXPECT_EQ(cdrom.transferPos, 2352u);
		}

		// Register 1 with control bit 0 clear gives 0 and consumes nothing.
		command(0x01);
		fire(IopEvent_Cdrom);
		cdromWriteControl(0x02);
		EXPECT_EQ(cdromReadResponse(), 0);
		EXPECT_EQ(cdrom.resultPos, 0);
		EXPECT_EQ(results(), (Bytes{0x22})) << "the byte is still there";
	}

	TEST_F(Cdrom, DmaCopiesAtMostTheBufferAndNeverPastIopRam)
	{
		// The copy is the smallest of three sizes: the request, the rest of the buffer and the
		// rest of RAM. 0xFFFF words ask for 262140 bytes but 2352 - 12 = 2340 remain. From
		// 0x1FFF00 only 256 bytes reach the end of RAM, and 0xFFFFFFF0 masks to 0x1FFFF0, which
		// leaves 16.
		struct Case
		{
			const char* what;
			uint32_t madr, words;
			uint32_t skipped; // bytes read through the data register first
			uint32_t copied;
		} cases[] = {
			{"far more blocks than the buffer", 0x1000, 0xFFFF, 0, 2340},
			{"from an odd position", 0x1000, 0xFFFF, 1, 2339},
			{"one block", 0x8000, 4, 0, 16},
			{"at the end of IOP RAM", 0x1FFF00, 512, 0, 256},
			{"an address beyond 2 MB", 0xFFFFFFF0, 16, 0, 16},
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.what);
			cdromReset();
			readFirstSector({0x00, 0x02, 0x07});
			openDataFifo();
			for (uint32_t i = 0; i < c.skipped; i++)
				cdromReadData();
			const uint32_t dest = c.madr & IopRamMask;
			std::memset(iopMem->Main, 0xEE, 0x10);
			// The fill stops at the end of RAM too; 2400 bytes cover the longest copy and the byte
			// checked after it.
			std::memset(iopMem->Main + dest, 0xEE, std::min<uint32_t>(IopRamSize - dest, 2400));
			clearCalls.clear();
			iopHwReg32(0x10B8) = 0x11000000;
			cdromDmaTransfer(c.madr, c.words, 0x11000000);
			EXPECT_EQ(iopMem->Main[dest], dataByte(7, c.skipped));
			for (uint32_t i = 0; i < c.copied; i++)
				ASSERT_EQ(iopMem->Main[dest + i], cdrom.transfer[12 + c.skipped + i]) << i;
			if (dest + c.copied < IopRamSize)
				EXPECT_EQ(iopMem->Main[dest + c.copied], 0xEE) << "nothing after the copy";
			EXPECT_EQ(iopMem->Main[0], 0xEE) << "no wrap to the start of RAM";
			EXPECT_EQ(cdrom.transferPos, 12 + c.skipped + c.copied);
			// The cleared range is in words, rounded up: the 2339 bytes from the odd position
			// count as 585.
			EXPECT_EQ(clearCalls, (std::vector<ClearCall>{{dest, (c.copied + 3) / 4}}));
			EXPECT_EQ(iopHwReg32(0x10B8) & IopChcr_Busy, 0u) << "the channel ends";
		}

		// A used-up buffer copies nothing; the channel still ends.
		cdromDmaTransfer(0x1000, 0xFFFF, 0x11400100);
		EXPECT_EQ(cdrom.transferPos, 2352u);
		clearCalls.clear();
		iopHwReg32(0x10B8) = 0x11400100;
		cdromDmaTransfer(0x1000, 0xFFFF, 0x11400100);
		EXPECT_TRUE(clearCalls.empty());
		EXPECT_EQ(iopHwReg32(0x10B8) & IopChcr_Busy, 0u);

		// Through the channel's registers, with its interrupt enabled.
		cdromReset();
		readFirstSector({0x00, 0x02, 0x09});
		openDataFifo();
		// Channel 3 has bits 12 to 15 of DPCR, the top one being its enable, and bit 19 of DICR as
		// its interrupt enable. Bit 27, checked below, is its interrupt flag.
		iopHwReg32(IopHw_Dpcr) |= 8u << 12;
		iopHwReg32(IopHw_Dicr) = 1u << (16 + 3);
		iopMemWrite32(0x1F8010B0, 0x20000);
		iopMemWrite32(0x1F8010B4, 0x00010200); // 1 block of 512 words
		// Writing the control register starts the transfer, so address and block size are written
		// before it.
		iopMemWrite32(0x1F8010B8, 0x11000000);
		EXPECT_EQ(iopMem->Main[0x20000], dataByte(9, 0));
		EXPECT_EQ(iopMem->Main[0x20000 + 2047], dataByte(9, 2047));
		EXPECT_EQ(iopHwReg32(0x10B8) & IopChcr_Busy, 0u);
		EXPECT_TRUE(iopHwReg32(IopHw_Dicr) & (1u << (24 + 3)));
		EXPECT_TRUE(istat() & (1u << IopInt_Dma));

		// Without an open FIFO nothing happens; other forms end at once.
		cdrom.sectorRead = 0;
		iopHwReg32(0x10B8) = 0x11000000 | IopChcr_Busy;
		cdromDmaTransfer(0x1000, 16, 0x11000000);
		EXPECT_TRUE(iopHwReg32(0x10B8) & IopChcr_Busy);
		cdromDmaTransfer(0x1000, 16, 0x41000200);
		EXPECT_TRUE(iopHwReg32(0x10B8) & IopChcr_Busy);
		cdromDmaTransfer(0x1000, 16, 0x01000201);
		EXPECT_FALSE(iopHwReg32(0x10B8) & IopChcr_Busy);
	}

	TEST_F(Cdrom, ReadErrorsRetryAndTheAutomaticPauseStops)
	{
		disc.readResult = -1;
		settle(0x02, {0x00, 0x02, 0x00});
		command(0x06);
		fire(IopEvent_Cdrom);
		acknowledge();
		// A non-zero fill makes the clearing visible.
		std::memset(cdrom.transfer, 0x77, sizeof(cdrom.transfer));
		// Counted after the read has started, so only the retry adds to it.
		const int calls = disc.readCalls;
		fire(IopEvent_CdromRead);
		EXPECT_EQ(cdrom.interruptStatus, 5);
		// The error bit 0x01 joins motor and reading: 0x23.
		EXPECT_EQ(results(), (Bytes{0x23}));
		EXPECT_EQ(cdrom.transfer[100], 0) << "cleared";
		EXPECT_EQ(disc.readCalls, calls + 1) << "the same location again";
		EXPECT_EQ(disc.lsn, 0u);
		EXPECT_EQ(delay(IopEvent_CdromRead), 41962u);

		// Double speed halves the read time; an end-of-record sector pauses.
		acknowledge();
		disc.readResult = 0;
		// 0x89 adds the end-of-record bit 0x01 and the end-of-file bit 0x80 to the data bit.
		disc.submode = 0x89;
		// 0x80 selects double speed, 41962 / 2 = 20981 cycles, and 0x02 turns on the automatic
		// pause.
		settle(0x0E, {0x82});
		settle(0x02, {0x00, 0x02, 0x00});
		command(0x06);
		fire(IopEvent_Cdrom);
		EXPECT_EQ(delay(IopEvent_CdromRead), 41962u / 2);
		acknowledge();
		fire(IopEvent_CdromRead);
		EXPECT_TRUE(raised());
		EXPECT_EQ(cdrom.interruptStatus, 1);
		EXPECT_FALSE(pending(IopEvent_CdromRead)) << "reading does not go on";
		acknowledge();
		// Nobody wrote a pause command: the sector's delivery queued it, and its two answers come
		// one acknowledgement at a time, as for a written one.
		fire(IopEvent_Cdrom);
		EXPECT_EQ(cdrom.interruptStatus, 3) << "the pause's answer";
		acknowledge();
		fire(IopEvent_Cdrom);
		EXPECT_EQ(cdrom.interruptStatus, 2);
		EXPECT_EQ(results(), (Bytes{0x02})) << "reading bit cleared";
	}

	TEST_F(Cdrom, FreezeRoundTripAndCorruptPositions)
	{
		readFirstSector({0x00, 0x02, 0x03});
		openDataFifo();
		cdromReadData();
		// A bytewise copy of the whole state, so the comparison after loading covers every field.
		const std::vector<uint8_t> saved(reinterpret_cast<uint8_t*>(&cdrom), reinterpret_cast<uint8_t*>(&cdrom + 1));
		VmStateBuffer buffer(L"cdrom freeze test");
		{
			SaveStateWriter writer(buffer);
			cdromFreeze(writer);
			EXPECT_EQ(writer.GetCurrentPos(), int(32 + CdromFreezeSize));
		}
		EXPECT_STREQ(reinterpret_cast<const char*>(buffer.GetPtr(0)), "cdrom");
		cdromReset();
		{
			SaveStateReader reader(buffer);
			cdromFreeze(reader);
		}
		EXPECT_EQ(std::memcmp(saved.data(), &cdrom, sizeof(cdrom)), 0);

		// The section's data follows a 32-byte name tag. The saved copy is changed in place, with
		// counts and positions outside their buffers, and then loaded again.
		CdromState* stored = reinterpret_cast<CdromState*>(buffer.GetPtr(32));
		stored->paramCount = 200;
		stored->paramPos = 250;
		stored->resultCount = 90;
		stored->resultPos = 91;
		stored->resultReady = 1;
		stored->transferPos = 0x7FFFFFF0;
		stored->sectorRead = 1;
		stored->reading = 9;
		stored->currentTrack = -5;
		stored->pendingCode = 0x2A;
		stored->delay = std::numeric_limits<int32_t>::min();
		{
			SaveStateReader reader(buffer);
			cdromFreeze(reader);
		}
		EXPECT_LE(cdrom.paramCount, 8);
		EXPECT_LE(cdrom.paramPos, 8);
		EXPECT_LE(cdrom.resultCount, 8);
		EXPECT_LE(cdrom.resultPos, cdrom.resultCount);
		EXPECT_LE(cdrom.transferPos, 2352u);
		EXPECT_LE(cdrom.reading, 2);
		EXPECT_GE(cdrom.currentTrack, 1);
		EXPECT_GE(cdrom.delay, 0);

		// Driven from there, every access stays inside the record's buffers.
		const CdromState before = cdrom;
		cdromWriteControl(1);
		for (int i = 0; i < 20; i++)
			cdromReadResponse();
		// The FIFO is marked open, but the position was clamped to the buffer's end, so there is
		// nothing to give.
		EXPECT_EQ(cdromReadData(), 0);
		clearCalls.clear();
		cdromDmaTransfer(0x1000, 0xFFFF, 0x11000000);
		EXPECT_TRUE(clearCalls.empty()) << "nothing left to copy";
		cdromWriteControl(0x02);
		for (int i = 0; i < 20; i++)
			cdromWriteParam(uint8_t(i));
		// The neighbouring reserved bytes would show a write that ran over.
		EXPECT_EQ(std::memcmp(before.reserved, cdrom.reserved, sizeof(cdrom.reserved)), 0);
		acknowledge();
		// The acknowledgement schedules the pending answer with the loaded delay, whose negative
		// value became 0.
		EXPECT_TRUE(pending(IopEvent_Cdrom));
		EXPECT_EQ(delay(IopEvent_Cdrom), 0u) << "the clamped delay";
	}
} // namespace
