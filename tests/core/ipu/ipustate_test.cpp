// IPU state: the two FIFOs, the bit reader's reads, fills and boundary
// rules, BCLR and the resets, the register views, and the "IPU" savestate
// section with its load checks.

#include "ipu/Ipu.h"
#include "ipu/IpuCommands.h"

#include "IpuTestStream.h"
#include "support/ConsoleCapture.h"

#include "ee/R5900.h"
#include "scheduler/EeEventScheduler.h"
#include "pluginhost/PluginExceptions.h"
#include "settings/Config.h"
#include "system/SaveState.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace IpuTest;

namespace
{
	class IpuState : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			ipuReset();
			cpuRegs.pendingEvents = 0;
			// A leftover sleep marker of 0x9999 in this delay would make the input reads of a test
			// schedule a DMA event.
			cpuRegs.eventDelay[EeEvent_ToIpuDma] = 0;
			EmuConfig.Gamefixes.EETimingHack = false;
		}

		// Quadwords whose byte k holds 16 * quadword + k.
		static std::vector<uint8_t> counting(int quadwords)
		{
			// Byte i simply holds i, so any value read back names its place in the stream. 0x23 is
			// byte 3 of the third quadword.
			std::vector<uint8_t> bytes(16 * quadwords);
			for (size_t i = 0; i < bytes.size(); i++)
				bytes[i] = uint8_t(i);
			return bytes;
		}
	};

	TEST_F(IpuState, ReadsCrossQuadwordBoundariesInStreamOrder)
	{
		const auto bytes = counting(3);
		ASSERT_EQ(feed(bytes, 0, 3), 3);
		// The fill takes a second quadword although 32 bits would fit in the first. FP becomes 2
		// and one of the three quadwords stays queued.
		ASSERT_TRUE(ipuFillBits(32));
		EXPECT_EQ(ipuBits.FP, 2u);
		EXPECT_EQ(ipuBits.IFC, 1u);
		EXPECT_EQ(ipuPeekBits(16), 0x0001u);
		EXPECT_EQ(ipuPeekBits(8), 0x00u);

		// Position 120 is the last byte of the first quadword, 0x0F, so a 16-bit peek has to
		// continue with 0x10 from the second.
		ipuAdvanceBits(120); // byte 15 of quadword 0
		EXPECT_EQ(ipuPeekBits(16), 0x0F10u);
		ipuAdvanceBits(4);
		EXPECT_EQ(ipuPeekBits(12), 0xF10u);
		EXPECT_EQ(ipuPeekBits(24), 0xF10111u);
		// Reaching bit 128 exactly counts as leaving the quadword. BP returns to 0 and FP drops to
		// 1, which keeps BP within 0..127.
		ipuAdvanceBits(4); // bit 128: the second quadword moves down
		EXPECT_EQ(ipuBits.BP, 0u);
		EXPECT_EQ(ipuBits.FP, 1u);
		EXPECT_EQ(ipuGetBits(8), 0x10u);
		EXPECT_EQ(ipuBits.BP, 8u);

		// Peeks consume nothing; the 8- and 32-bit copies neither.
		uint8_t four[4];
		// BP goes from 8 to 11, so every result byte is put together from two stream bytes: the
		// lower 5 bits of one and the upper 3 of the next.
		ipuAdvanceBits(3);
		ASSERT_TRUE(ipuGetBits32(four));
		const uint8_t expected32[4] = {uint8_t(0x11 << 3 | 0x12 >> 5), uint8_t(0x12 << 3 | 0x13 >> 5),
			uint8_t(0x13 << 3 | 0x14 >> 5), uint8_t(0x14 << 3 | 0x15 >> 5)};
		EXPECT_EQ(memcmp(four, expected32, 4), 0);
		EXPECT_EQ(ipuBits.BP, 11u);

		// The 64-bit copy consumes; it reaches into the third quadword once loaded.
		uint8_t eight[8];
		// 11 + 85 = 96, which is byte 12 of the second quadword, 0x1C. The read takes 32 bits from
		// there and 32 from the third quadword, so BP ends at 96 + 64 - 128 = 32.
		ipuAdvanceBits(128 - 11 - 32); // 32 bits before the end of the second quadword
		ASSERT_TRUE(ipuGetBits64(eight));
		const uint8_t expected64[8] = {0x1C, 0x1D, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23};
		EXPECT_EQ(memcmp(eight, expected64, 8), 0);
		EXPECT_EQ(ipuBits.BP, 32u);
		EXPECT_EQ(ipuBits.IFC, 0u);
	}

	TEST_F(IpuState, FillsSucceedFromOneQuadwordOnlyWhenTheBitsFit)
	{
		// FP = 0 and nothing queued: no fill succeeds.
		for (unsigned n : {8u, 16u, 32u, 64u})
			EXPECT_FALSE(ipuFillBits(n)) << n;

		const auto bytes = counting(2);
		feed(bytes, 0, 1);
		// From bit 100 a fill of 16 ends at 116 and fits in the one quadword, while 32 would end
		// at 132 and fails. From 96 a fill of 32 ends exactly at 128 and still fits.
		ipuBits.BP = 100;
		EXPECT_TRUE(ipuFillBits(16));
		EXPECT_EQ(ipuBits.FP, 1u);
		EXPECT_FALSE(ipuFillBits(32));
		ipuBits.BP = 96;
		EXPECT_TRUE(ipuFillBits(32));
		uint8_t eight[8];
		// 96 + 64 = 160 needs a second quadword, and none is queued.
		EXPECT_FALSE(ipuGetBits64(eight));
		EXPECT_EQ(ipuBits.BP, 96u); // a failed read leaves everything

		feed(bytes, 1, 1); // refill: the second quadword is taken at the next fill
		EXPECT_TRUE(ipuGetBits64(eight));
		EXPECT_EQ(eight[0], 0x0C);
		EXPECT_EQ(eight[7], 0x13);
		EXPECT_EQ(ipuBits.BP, 32u);
		// The read crossed into the new quadword and the first one was dropped, so the reader
		// holds one again.
		EXPECT_EQ(ipuBits.FP, 1u);
	}

	TEST_F(IpuState, SkippingPastAnUnloadedQuadwordDropsItFromTheFifo)
	{
		const auto bytes = counting(3);
		feed(bytes, 0, 3);
		// Advancing does not load anything. FP stays 0 while BP moves inside a quadword that is
		// still in the FIFO.
		ipuAdvanceBits(127);
		EXPECT_EQ(ipuBits.FP, 0u);
		ipuAdvanceBits(1);
		EXPECT_EQ(ipuBits.BP, 0u);
		EXPECT_EQ(ipuBits.FP, 0u);
		// The quadword that was skipped is taken off the queue, 3 down to 2. If it stayed there,
		// the next fill would deliver bytes the stream has already passed.
		EXPECT_EQ(ipuBits.IFC, 2u);

		// Aligning at bit 125 also reaches the boundary.
		ipuBits.BP = 125;
		ipuAlignBits();
		EXPECT_EQ(ipuBits.BP, 0u);
		EXPECT_EQ(ipuBits.IFC, 1u);
		ASSERT_TRUE(ipuFillBits(8));
		EXPECT_EQ(ipuPeekBits(8), 0x20u); // the third quadword is next
	}

	TEST_F(IpuState, ClearInputFifoLeavesOnlyTheNewBitPosition)
	{
		const auto bytes = counting(4);
		feed(bytes, 0, 4);
		ipuFillBits(32);
		// The register copies of the busy bit and the FIFO count are set by hand, to show that the
		// clear removes them along with the reader's own state.
		ipuRegs().ctrl |= IpuCtrl_BUSY | 5;
		ipuRegs().cmdHigh = IpuBusyWord;
		// Just the low 7 bits count as the position: 0x85 & 0x7F = 5.
		ipuClearInputFifo(0x00000085);
		EXPECT_EQ(ipuBits.BP, 5u);
		EXPECT_EQ(ipuBits.FP, 0u);
		EXPECT_EQ(ipuBits.IFC, 0u);
		EXPECT_EQ(ipuFifo.in.readPos, 0u);
		EXPECT_EQ(ipuFifo.in.writePos, 0u);
		EXPECT_EQ(ipuRegs().ctrl & (IpuCtrl_BUSY | IpuCtrl_IFC), 0u);
		EXPECT_EQ(ipuRegs().cmdHigh, 0u);
		Quadword q;
		EXPECT_EQ(ipuInFifoRead(q), 0);

		// 0x7F is the highest position there is. With FIFO and reader empty it is also the whole
		// register value.
		ipuClearInputFifo(0x7F);
		EXPECT_EQ(ipuBpRead(), 0x7Fu);
	}

	TEST_F(IpuState, BitPositionRegisterShowsTheReader)
	{
		const auto bytes = counting(3);
		feed(bytes, 0, 3);
		ipuFillBits(16);
		ipuAdvanceBits(9);
		// The position is in the low bits, the queue count at bit 8 and the reader's quadwords at
		// bit 16. Of three quadwords two were loaded, so one remains queued.
		EXPECT_EQ(ipuBpRead(), 9u | 1u << 8 | 2u << 16);
		EXPECT_EQ(ipuRegs().bp, 9u | 1u << 8 | 2u << 16);
	}

	TEST_F(IpuState, OutputFifoTakesAtMostItsRoomAndKeepsOrder)
	{
		const auto bytes = counting(10);
		// The FIFO holds 8 quadwords. The call returns how many it took, and the caller has to
		// offer the remaining ones again.
		EXPECT_EQ(ipuOutFifoWrite(bytes.data(), 10), 8);
		EXPECT_EQ((ipuRegs().ctrl & IpuCtrl_OFC) >> 4, 8u);
		EXPECT_EQ(ipuOutFifoWrite(bytes.data(), 1), 0);

		uint8_t out[16 * 3];
		ipuOutFifoReadBlock(out, 3);
		EXPECT_EQ(memcmp(out, bytes.data(), sizeof(out)), 0);
		EXPECT_EQ((ipuRegs().ctrl & IpuCtrl_OFC) >> 4, 5u);
		// Five quadwords are left at this point, so two more fit. They land in the slots that the
		// block read has freed at the start of the ring.
		EXPECT_EQ(ipuOutFifoWrite(bytes.data() + 16 * 8, 2), 2); // wraps around the ring
		for (int i = 3; i < 10; i++)
		{
			ipuOutFifoRead(out);
			EXPECT_EQ(out[0], uint8_t(16 * i)) << i;
		}
		EXPECT_EQ(ipuRegs().ctrl & IpuCtrl_OFC, 0u);
		// The filler shows that reading an empty FIFO leaves the caller's buffer as it was.
		memset(out, 0xAA, 16);
		ipuOutFifoRead(out); // empty: nothing happens
		EXPECT_EQ(out[0], 0xAA);

		// A count above 8 stored by a 64-bit register write gives no room, not a huge one.
		ipuRegs().ctrl |= 0xF << 4;
		EXPECT_EQ(ipuOutFifoWrite(bytes.data(), 4), 0);
	}

	TEST_F(IpuState, InputFifoTakesAtMostItsRoom)
	{
		const auto bytes = counting(10);
		EXPECT_EQ(ipuInFifoWrite(bytes.data(), 10), 8);
		EXPECT_EQ(ipuBits.IFC, 8u);
		EXPECT_EQ(ipuRegs().ctrl & IpuCtrl_IFC, 0u); // the register only shows it on a read
		EXPECT_EQ(ipuInFifoWrite(bytes.data(), 1), 0);
		// The real count lives in ipuBits.IFC, and ipuCtrlRead merges it into the value it
		// returns.
		EXPECT_EQ(ipuCtrlRead() & IpuCtrl_IFC, 8u);
		Quadword q;
		for (int i = 0; i < 8; i++)
		{
			ASSERT_EQ(ipuInFifoRead(q), 1);
			EXPECT_EQ(q.UC[0], uint8_t(16 * i));
		}
		EXPECT_EQ(ipuInFifoRead(q), 0);
	}

	// Reading is what wakes a sleeping toIPU channel. It needs both the sleep marker 0x9999 in the
	// delay and fewer than three quadwords found by the read.
	TEST_F(IpuState, InputFifoReadWakesTheWaitingDmaBelowThreeQuadwords)
	{
		const auto bytes = counting(4);
		Quadword q;
		struct Case
		{
			// With 0 queued the read itself fails but must still wake the channel, or a starved
			// reader would wait for input that nobody sends. A delay of 64 is not the marker, so
			// that case leaves the event alone.
			int queued;
			uint32_t delay;
			bool timingHack;
			bool scheduled;
			uint32_t expectedDelay;
		} cases[] = {
			{2, 0x9999, false, true, 32},
			{2, 0x9999, true, true, 8},
			{0, 0x9999, false, true, 32},
			{2, 64, false, false, 64},
			{3, 0x9999, false, false, 0x9999},
		};
		for (const Case& c : cases)
		{
			ipuFifosClear();
			cpuRegs.pendingEvents = 0;
			cpuRegs.eventDelay[EeEvent_ToIpuDma] = c.delay;
			EmuConfig.Gamefixes.EETimingHack = c.timingHack;
			feed(bytes, 0, c.queued);
			ipuInFifoRead(q);
			EXPECT_EQ((cpuRegs.pendingEvents >> EeEvent_ToIpuDma) & 1, c.scheduled ? 1u : 0u) << c.queued;
			EXPECT_EQ(cpuRegs.eventDelay[EeEvent_ToIpuDma], c.expectedDelay) << c.queued;
		}
		EmuConfig.Gamefixes.EETimingHack = false;
		cpuRegs.pendingEvents = 0;
	}

	TEST_F(IpuState, ControlWriteTakesOnlyTheGuestFieldsAndResets)
	{
		KvTest::ConsoleCapture capture;
		// The status fields start out nonzero, so a write that reached them would be noticed.
		ipuRegs().ctrl = 0x8000F0F5; // BUSY, SCD, ECD, CBP, OFC, IFC
		// The value carries the invalid DC precision 3, which is replaced by 1, together with the
		// four flags in bits 20 to 23 and the picture type. The status bits must survive.
		ipuCtrlWrite32(0x00F30000 | IpuCtrl_PCT);
		EXPECT_EQ(ipuRegs().ctrl, 0x8000F0F5u | 0x00F00000u | IpuCtrl_PCT | 1u << 16);
		ASSERT_EQ(capture.texts().size(), 1u);
		EXPECT_EQ(capture.texts()[0], L"IPU Invalid Intra DC Precision, switching to 9 bits");

		ipuCommand.current = 0x20000000;
		ipuRegs().topBstop = 0x1234;
		ipuRegs().topHigh = IpuBusyWord;
		ipuRegs().cmdData = 0x5678;
		// The value includes the reset bit, which wins over all other fields: the register ends at
		// 0 and not with the guest fields set.
		ipuCtrlWrite32(0xFFFFFFFF);
		EXPECT_EQ(ipuRegs().ctrl, 0u);
		EXPECT_EQ(ipuCommand.current, IpuNoCommand);
		EXPECT_EQ(ipuRegs().topBstop, 0u);
		EXPECT_EQ(ipuRegs().topHigh, IpuBusyWord); // kept, as is IPU_CMD DATA
		EXPECT_EQ(ipuRegs().cmdData, 0x5678u);
	}

	TEST_F(IpuState, ResetLeavesAnIdleUnitWithFramePictures)
	{
		ipuDecoder.pictureStructure = 1;
		ipuCommand.current = 0x10000000;
		ipuCodedBlockPattern = 0x21;
		ipuThresholds[0] = 7;
		ipuReset();
		// 3 stands for a frame picture, the state a decoder needs before any program has set
		// something else.
		EXPECT_EQ(ipuDecoder.pictureStructure, 3);
		EXPECT_EQ(ipuCommand.current, IpuNoCommand);
		// A reset does not touch the coded block pattern or the thresholds. The savestate test
		// therefore has to change what it wants to see restored.
		EXPECT_EQ(ipuCodedBlockPattern, 0x21u);
		EXPECT_EQ(ipuThresholds[0], 7);
	}

	// The output cursor is a quadword index over the decoder's buffers together with the number of
	// quadwords left to send.
	TEST_F(IpuState, OutputCursorCoversTheBuffersBackToBack)
	{
		const struct
		{
			IpuOutputBuffer buffer;
			// The counts are the buffer sizes divided by 16: 768 bytes of 16-bit samples, 1024
			// bytes of RGB32 and 512 of RGB16.
			int qwc;
			const void* start;
		} cases[] = {
			{IpuOutput_Mb16, 48, &ipuDecoder.mb16},
			{IpuOutput_Rgb32, 64, ipuDecoder.rgb32},
			{IpuOutput_Rgb16, 32, ipuDecoder.rgb16},
		};
		for (const auto& c : cases)
		{
			ipuDecoderSetOutput(c.buffer);
			EXPECT_EQ(ipuDecoder.outputQwc, c.qwc);
			EXPECT_EQ(ipuDecoderOutputData(), c.start);
			// Five quadwords sent move the data pointer by 5 x 16 = 80 bytes and reduce the count
			// by the same 5.
			EXPECT_EQ(ipuDecoderAdvanceOutput(5), 5);
			EXPECT_EQ(ipuDecoder.outputQwc, c.qwc - 5);
			EXPECT_EQ(ipuDecoderOutputData(), static_cast<const uint8_t*>(c.start) + 80);
		}
	}

	// --------------------------------------------------------------------------------------
	//  Savestate
	// --------------------------------------------------------------------------------------
	void fillRecognisably()
	{
		const auto bytes = std::vector<uint8_t>(16 * 5, 0x5A);
		ipuInFifoWrite(bytes.data(), 5);
		ipuFillBits(16);
		ipuAdvanceBits(37);
		ipuOutFifoWrite(bytes.data(), 3);
		for (int i = 0; i < 16; i++)
			ipuVqClut[i] = uint16_t(0x100 + i);
		ipuThresholds[0] = 0x20;
		ipuThresholds[1] = 0x40;
		ipuCodedBlockPattern = 0x2A;
		for (int i = 0; i < 64; i++)
			ipuDecoder.intraQuantMatrix[i] = uint8_t(i + 1);
		ipuDecoder.outputIndex = 72;
		// Index and remaining count belong together. The limit cases of the load test build on
		// this count of 60.
		ipuDecoder.outputQwc = 60;
		ipuDecoder.dcPredictor[1] = 515;
		ipuCommand.current = 0x70000003;
		ipuCommand.index = 2;
		ipuCommand.pos[0] = 12;
		ipuCommand.pos[1] = 0;
	}

	// A byte copy of everything the IPU section saves, for comparing the state before and after a
	// load. The register block is not part of it, because it is saved with the hardware registers.
	struct Snapshot
	{
		IpuFifos fifos;
		IpuBitReader bits;
		IpuDecoderState decoder;
		IpuCommandState command;
		uint16_t clut[16];
		uint8_t thresholds[2];
		uint32_t pattern;

		static Snapshot take()
		{
			Snapshot s;
			memcpy(&s.fifos, &ipuFifo, sizeof(ipuFifo));
			memcpy(&s.bits, &ipuBits, sizeof(ipuBits));
			memcpy(&s.decoder, &ipuDecoder, sizeof(ipuDecoder));
			memcpy(&s.command, &ipuCommand, sizeof(ipuCommand));
			memcpy(s.clut, ipuVqClut, sizeof(s.clut));
			memcpy(s.thresholds, ipuThresholds, 2);
			s.pattern = ipuCodedBlockPattern;
			return s;
		}
		bool operator==(const Snapshot& o) const
		{
			return !memcmp(&fifos, &o.fifos, sizeof(fifos)) && !memcmp(&bits, &o.bits, sizeof(bits)) &&
				!memcmp(&decoder, &o.decoder, sizeof(decoder)) && !memcmp(&command, &o.command, sizeof(command)) &&
				!memcmp(clut, o.clut, sizeof(clut)) && !memcmp(thresholds, o.thresholds, 2) && pattern == o.pattern;
		}
	};

	TEST_F(IpuState, SavestateRoundTripsEveryRecordInOrder)
	{
		fillRecognisably();
		const Snapshot saved = Snapshot::take();
		VmStateBuffer buffer(L"IPU test state");
		SaveStateWriter writer(buffer);
		ipuFreeze(writer);
		// The terms are the tag, both FIFOs, the bit reader, the VQ table, the thresholds, the
		// block pattern, the decoder and the command, 3466 bytes in all. A record that changes
		// size or place breaks the format of existing states.
		EXPECT_EQ(writer.GetCurrentPos(), 32 + 288 + 48 + 32 + 2 + 4 + 3028 + 32);
		EXPECT_EQ(memcmp(buffer.GetPtr(32), &ipuFifo, 288), 0);
		EXPECT_EQ(memcmp(buffer.GetPtr(32 + 288 + 48 + 32 + 2 + 4 + 3028), &ipuCommand, 32), 0);

		ipuReset();
		// ipuReset alone would not prove that these two are loaded, so they are overwritten by
		// hand.
		ipuVqClut[0] = 0;
		ipuCodedBlockPattern = 0;
		SaveStateReader reader(buffer);
		ipuFreeze(reader);
		EXPECT_TRUE(Snapshot::take() == saved);
	}

	TEST_F(IpuState, SavestateLoadRejectsImpossiblePositions)
	{
		// The bad cases start from a valid state, so each rejection is due to the one word that is
		// replaced.
		fillRecognisably();
		// Offsets inside the saved section (after the 32-byte tag).
		constexpr int fifos = 32, bits = fifos + 288, decoder = bits + 48 + 32 + 2 + 4, command = decoder + 3028;
		const struct
		{
			const char* name;
			// Each FIFO takes 144 bytes: 128 of data, then the read and the write position.
			// Positions count words in steps of 4 from 0 to 28, so 6 and 1 are unaligned and 32
			// lies past the ring.
			int offset;
			uint32_t value;
		} cases[] = {
			{"input read position unaligned", fifos + 128, 6},
			{"input write position past the ring", fifos + 132, 32},
			{"output read position", fifos + 144 + 128, 0xFFFFFFFC},
			{"output write position", fifos + 144 + 132, 1},
			{"BP", bits + 32, 128},
			{"IFC", bits + 36, 9},
			{"FP", bits + 40, 3},
			{"output index past the buffers", decoder + 0xB84, 137},
			{"output count negative", decoder + 0xB80, 0xFFFFFFFF},
			{"output index negative", decoder + 0xB84, 0xFFFFFFF0},
			{"scan position", command + 4 + 16, 65},
			{"scan position negative", command + 4 + 16, 0xFFFFFFFF},
			{"coefficient half-read flag", command + 4 + 20, 2},
			{"command code 0", command + 28, 0x00000000},
			{"command code 9", command + 28, 0x90000000},
			{"command code 15", command + 28, 0xF0000000},
		};
		VmStateBuffer good(L"IPU test state");
		{
			SaveStateWriter writer(good);
			ipuFreeze(writer);
		}
		for (const auto& c : cases)
		{
			VmStateBuffer bad(L"IPU bad state");
			bad.ExactAlloc(good.GetSize());
			memcpy(bad.GetPtr(0), good.GetPtr(0), good.GetSize());
			memcpy(bad.GetPtr(c.offset), &c.value, 4);
			// The state is put to a known value first. The snapshot then shows that a rejected
			// load changes nothing, so the checks have to be complete before anything is stored.
			ipuReset();
			const Snapshot before = Snapshot::take();
			SaveStateReader reader(bad);
			EXPECT_THROW(ipuFreeze(reader), Exception::SaveStateLoadError) << c.name;
			EXPECT_TRUE(Snapshot::take() == before) << c.name;
		}

		// The limits themselves load.
		const struct
		{
			// An output index of 108 loads together with the saved count of 60, which makes 168.
			// Of the command words, code 8 and a code 1 with all lower bits set are accepted.
			int offset;
			uint32_t value;
		} edges[] = {{bits + 32, 127}, {bits + 36, 8}, {bits + 40, 2}, {decoder + 0xB84, 108}, {command + 28, IpuNoCommand},
			{command + 28, 0x80000000}, {command + 28, 0x1FFFFFFF}};
		for (const auto& e : edges)
		{
			VmStateBuffer edge(L"IPU edge state");
			edge.ExactAlloc(good.GetSize());
			memcpy(edge.GetPtr(0), good.GetPtr(0), good.GetSize());
			memcpy(edge.GetPtr(e.offset), &e.value, 4);
			// The saved index and positions belong to the CSC command of fillRecognisably and need
			// not be valid for another one. The seven words before the command word are therefore
			// cleared.
			if (e.offset == command + 28)
			{
				const uint32_t zero = 0; // a fresh command's resume points
				for (int i = 0; i < 7; i++)
					memcpy(edge.GetPtr(command + 4 * i), &zero, 4);
			}
			SaveStateReader reader(edge);
			EXPECT_NO_THROW(ipuFreeze(reader)) << e.offset;
		}
	}

	// A BDEC non-intra block of 64 coefficients, its input cut at every bit
	// position between two quadwords: the state the decoder stops in loads
	// (among them the wait after the 64th coefficient, at position 64), and
	// the command finishes from it as it does without the cut.
	TEST_F(IpuState, SavestateTakenAtEverySplitPointOfABlockLoads)
	{
		constexpr uint32_t Bdec = 0x20020000; // BDEC, pattern, QSC 2

		// Runs the command to its end from wherever it stands, feeding the
		// stream from quadword `fed` on; returns everything it sent.
		auto finish = [](const std::vector<uint8_t>& bytes, size_t fed) {
			// The loop plays both DMA channels: it offers input, lets the command go on and
			// empties the output FIFO. The round limit turns a command that never finishes into a
			// failed comparison instead of a hang.
			std::vector<uint8_t> out;
			for (int round = 0; round < 1000 && (ipuRegs().ctrl & IpuCtrl_BUSY); round++)
			{
				// feed returns how many quadwords the FIFO accepted, so what did not fit is
				// offered again in the next round.
				fed += size_t(feed(bytes, fed, bytes.size() / 16));
				ipuProcessCommand();
				// A macroblock has 48 quadwords of output and the FIFO holds 8, so the command can
				// end only if this is drained between the calls.
				while (ipuRegs().ctrl & IpuCtrl_OFC)
				{
					uint8_t q[16];
					ipuOutFifoRead(q);
					out.insert(out.end(), q, q + 16);
				}
			}
			return out;
		};
		// A fresh unit, the stream from bit `skip` on, its first quadwords in the FIFO, BDEC started.
		auto begin = [](unsigned skip, size_t first, const std::vector<uint8_t>& bytes) {
			ipuReset();
			memset(ipuDecoder.nonIntraQuantMatrix, 16, 64);
			// BCLR empties the input FIFO, so it must come before the feed. The feed in turn comes
			// before BDEC, which then runs as far as the input allows.
			ipuCommandStart(skip); // BCLR with BP = skip
			feed(bytes, 0, first);
			ipuCommandStart(Bdec);
		};

		bool sawTheLastWait = false;
		// With one quadword first the input ends 128 - skip bits into the command, with two 256 -
		// skip. Together that covers cuts after 1 to 256 bits, while the block with its pattern
		// takes 4 + 2 + 63 x 3 + 2 = 197.
		for (size_t first = 1; first <= 2; first++)
			for (unsigned skip = 0; skip < 128; skip++)
			{
				SCOPED_TRACE(::testing::Message() << first << " quadwords first, " << skip << " bits skipped");
				BitStream stream;
				stream.value(0, skip);
				stream.bits("1101").bits("1 0"); // pattern 4 (Y3); the first coefficient: run 0, level 1
				for (int i = 1; i < 64; i++)
					stream.bits("11 0"); // run 0, level 1
				stream.bits("10");       // end of block
				stream.value(0, 32);     // the reader looks 16 bits ahead
				const std::vector<uint8_t> data = stream.quadwords();

				// The same stream without a cut gives the expected output, so the test needs no
				// sample values of its own.
				begin(skip, data.size() / 16, data);
				const std::vector<uint8_t> expected = finish(data, data.size() / 16);
				ASSERT_EQ(expected.size(), 768u);

				begin(skip, first, data);
				// If the command has already finished on the first quadwords, there is no
				// interrupted state to save for this cut.
				if (!(ipuRegs().ctrl & IpuCtrl_BUSY))
					continue;
				// pos[4] is the scan position. 64 is one past the last coefficient and must load,
				// while the test above rejects 65.
				sawTheLastWait |= ipuCommand.pos[4] == 64;
				VmStateBuffer buffer(L"IPU split state");
				{
					SaveStateWriter writer(buffer);
					ipuFreeze(writer);
				}
				const IpuRegisters registers = ipuRegs(); // saved with the hardware registers, not here
				const int32_t position = ipuCommand.pos[4];
				ipuReset();
				// The registers go back before the load because ipuReset cleared them. finish
				// depends on them: it runs while BUSY is set and drains by the OFC count.
				ipuRegs() = registers;
				SaveStateReader reader(buffer);
				ASSERT_NO_THROW(ipuFreeze(reader)) << "position " << position;
				// Feeding resumes with the quadword after those already given. What the FIFO and
				// the reader held at the cut comes from the savestate.
				EXPECT_EQ(finish(data, first), expected);
			}
		// This guards the test itself. If no cut hit that position, the most delicate case would
		// go untested without notice.
		EXPECT_TRUE(sawTheLastWait) << "one cut falls right after the 64th coefficient";
	}

	TEST_F(IpuState, SavestateLoadRejectsAnotherSection)
	{
		VmStateBuffer buffer(L"IPU test state");
		{
			SaveStateWriter writer(buffer);
			writer.FreezeTag("IPUdma");
			// The 4000 bytes are more than the IPU section needs, so the load fails because of the
			// foreign tag and not for lack of data.
			uint8_t zeros[4000] = {};
			writer.FreezeMem(zeros, sizeof(zeros));
		}
		SaveStateReader reader(buffer);
		EXPECT_THROW(ipuFreeze(reader), Exception::SaveStateLoadError);
	}
} // namespace
