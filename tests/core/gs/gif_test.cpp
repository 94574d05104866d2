// The GIF unit: tag decoding, path buffers, arbitration between the three
// paths, the VU-memory packet walk, the ring copies and the savestate.
//
// The GS thread is not started here: what the unit posts stays in the GS
// ring, and the fixture consumes it the way the GS thread would (minus the
// plug-in), so every case sees exactly what would reach the GS and in which
// order.

#include "gs/Gif.h"
#include "gs/Gs.h"
#include "gs/MTGS.h"
#include "hw/Hw.h"
#include "pluginhost/PluginExceptions.h"
#include "settings/Config.h"
#include "system/SaveState.h"
#include "vif/Vif.h"
#include "vu/MTVU.h"

#include "support/ConsoleCapture.h"
#include "support/GsRingReader.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
	using KvTest::Bytes;

	// A GIFtag: FLG, NREG, NLOOP, EOP and the register descriptors (REGS, 64 bits).
	Bytes Tag(uint32_t flg, uint32_t nreg, uint32_t nloop, bool eop, uint64_t regs = 0, uint32_t prim = 0)
	{
		// PRIM starts at bit 15 of the second word, FLG at bit 26 and NREG at bit 28; bit 14, PRE,
		// stays clear even when a prim is given. Only nloop is masked, so callers must keep flg
		// below 4 and nreg below 16, with 0 standing for sixteen registers. Tag(2, 0, 4, true)
		// gives w[0] = 0x8004 and w[1] = 0x08000000.
		uint32_t w[4];
		w[0] = (nloop & 0x7FFF) | (eop ? 0x8000u : 0);
		w[1] = (prim << 15) | (flg << 26) | (nreg << 28);
		w[2] = uint32_t(regs);
		w[3] = uint32_t(regs >> 32);
		Bytes b(16);
		std::memcpy(b.data(), w, 16);
		return b;
	}

	// An A+D quadword: register number and 64-bit value.
	Bytes Ad(uint8_t reg, uint64_t value)
	{
		// The value fills the low eight bytes and the register number sits in byte 8; the rest
		// stays zero.
		Bytes b(16, 0);
		std::memcpy(b.data(), &value, 8);
		b[8] = reg;
		return b;
	}

	// n quadwords of recognisable filler.
	Bytes Data(uint32_t qwords, uint8_t seed)
	{
		// The step of 7 is odd, so the byte values do not repeat within 256 bytes and a lost or
		// shifted byte breaks the comparison.
		Bytes b(qwords * 16);
		for (size_t i = 0; i < b.size(); ++i)
			b[i] = uint8_t(seed + i * 7);
		return b;
	}

	Bytes Cat(std::initializer_list<Bytes> parts)
	{
		Bytes all;
		for (const Bytes& p : parts)
			all.insert(all.end(), p.begin(), p.end());
		return all;
	}

	using KvTest::Drain;
	using KvTest::Posted;
	using KvTest::Sent;
	using KvTest::SentOn;

	// Gives the cases a stopped GS thread, an empty ring, a reset GIF unit and cleared GS
	// registers. Some cases call SetUp again inside a loop to get the same start for each row.
	class GifFixture : public ::testing::Test
	{
	protected:
		KvTest::ConsoleCapture console;
		// Copied when the fixture is constructed, before a test body can change a setting. A
		// repeated SetUp leaves this copy alone, so TearDown still restores the original values.
		EmuCoreSettings savedConfig = EmuConfig;

		void SetUp() override
		{
			MtgsThread& mtgs = GetMtgs();
			// A running GS thread would take packets from the ring at the same time as Drain, so
			// the case stops here.
			ASSERT_FALSE(mtgs.IsRunning());
			mtgs.ringReadPos = 0;
			mtgs.ringWritePos = 0;
			gifUnit.Reset(false);
			std::memset(gsPrivRegs, 0, GsPrivRegsSize);
			// Written after the clear, because a zero IMR leaves the interrupts unmasked. Cases
			// that expect an interrupt set IMR to 0 themselves.
			gsReg32(GsReg_IMR) = 0x7F00;
			eeHwReg32(INTC_STAT) = 0;
			vif1State = VifState();
		}

		void TearDown() override
		{
			EmuConfig = savedConfig;
			gifUnit.Reset(false);
		}

		// Returns how many bytes the unit took: the full size when accepted, 0 when refused, or a
		// part of it when a masked PATH3 reaches the end of its packet.
		static uint32_t Transfer(GifTransferType type, const Bytes& b)
		{
			return gifUnit.TransferPathData(type, b.data(), uint32_t(b.size()), false);
		}

		static void SetMtvu(bool on)
		{
			// The two settings are switched together, so a case moves in and out of VU1 thread
			// mode in one call; TearDown puts the saved values back.
			EmuConfig.Cpu.Recompiler.UseZavedER1 = on;
			EmuConfig.Speedhacks.vuThread = on;
		}
	};

	// --------------------------------------------------------------------------------------
	//  Tags
	// --------------------------------------------------------------------------------------
	TEST(GifTagTest, DecodesEveryFormat)
	{
		struct Row
		{
			const char* name;
			uint32_t flg, nreg, nloop;
			uint64_t regs;
			uint32_t regCount, dataBytes, cycles, flgAfter;
			bool hasAd;
		};
		// PACKED takes 16 bytes per register and loop (3 x 2 x 16 = 96). REGLIST takes 8, rounded
		// up to a quadword (3 x 3 x 8 = 72, so 80). IMAGE takes 16 per loop. Cycles are twice the
		// bytes for PACKED and four times for the other two. hasAd needs a PACKED tag with
		// descriptor 0xE inside NREG: 0xE << 36 is descriptor 9, which counts with ten registers
		// but not with nine.
		const Row rows[] = {
			{"packed", 0, 3, 2, 0x210, 3, 96, 192, 0, false},
			{"packed nreg 0 = 16", 0, 0, 1, 0, 16, 256, 512, 0, false},
			{"packed A+D", 0, 2, 1, 0xE1, 2, 32, 64, 0, true},
			{"A+D beyond NREG", 0, 9, 1, 0xEull << 36, 9, 144, 288, 0, false},
			{"A+D in the high word", 0, 10, 1, 0xEull << 36, 10, 160, 320, 0, true},
			{"reglist odd rounds up", 1, 1, 1, 0xE, 1, 16, 64, 1, false},
			{"reglist 3x3", 1, 3, 3, 0, 3, 80, 320, 1, false},
			{"image", 2, 5, 4, 0, 0, 64, 256, 2, false},
			{"flg 3 is image", 3, 0, 2, 0, 0, 32, 128, 2, false},
			{"nloop 0", 0, 1, 0, 0, 1, 0, 0, 0, false},
		};
		for (const Row& r : rows)
		{
			SCOPED_TRACE(r.name);
			GifTag tag;
			// Zeroed first, so a field that Decode fails to set reads as 0 instead of leftover
			// stack contents.
			std::memset(&tag, 0, sizeof(tag));
			tag.Decode(Tag(r.flg, r.nreg, r.nloop, true, r.regs, 0x123).data(), true);
			EXPECT_EQ(tag.regCount, r.regCount);
			EXPECT_EQ(tag.dataBytes, r.dataBytes);
			EXPECT_EQ(tag.cycles, r.cycles);
			EXPECT_EQ(tag.Flg(), r.flgAfter);
			EXPECT_EQ(tag.hasAd, r.hasAd);
			EXPECT_EQ(tag.loopsLeft, r.nloop);
			EXPECT_TRUE(tag.valid);
			EXPECT_TRUE(tag.Eop());
			EXPECT_EQ(tag.Prim(), 0x123u);
		}
	}

	TEST(GifTagTest, ParsesDescriptorsInOrder)
	{
		GifTag tag;
		// Descriptor i holds the value i, so a reversed or skipped nibble shows at once. NREG 0
		// brings in all sixteen, and descriptor 14 is 0xE, hence hasAd.
		tag.Decode(Tag(0, 0, 1, false, 0xFEDCBA9876543210ull).data(), true);
		for (uint32_t i = 0; i < 16; ++i)
			EXPECT_EQ(tag.regs[i], i) << i;
		EXPECT_TRUE(tag.hasAd);
		EXPECT_FALSE(tag.Eop());
	}

	// --------------------------------------------------------------------------------------
	//  Path buffers
	// --------------------------------------------------------------------------------------
	TEST_F(GifFixture, APacketSplitAtAnyByteReachesTheGsWholeAndOnce)
	{
		// PACKED with A+D (LABEL, FINISH), a REGLIST, an IMAGE, then EOP.
		const Bytes packet = Cat({Tag(0, 2, 1, false, 0xEE), Ad(0x62, 0x0000FFFF00001234ull), Ad(0x61, 0),
			Tag(1, 3, 1, false, 0x321), Data(2, 1), Tag(2, 0, 3, true), Data(3, 9)});
		// The packet is 160 bytes, so 159 splits are tried, including those inside a tag and
		// inside an A+D write.
		for (size_t split = 1; split < packet.size(); ++split)
		{
			SCOPED_TRACE(split);
			// Needed in each round: FINISH and the label left by the previous split would
			// otherwise satisfy the checks below without the packet having been parsed.
			SetUp();
			const Bytes a(packet.begin(), packet.begin() + split), b(packet.begin() + split, packet.end());
			EXPECT_EQ(Transfer(GifTransferType::Direct, a), a.size());
			EXPECT_EQ(Transfer(GifTransferType::Direct, b), b.size());
			const auto posted = Drain();
			EXPECT_EQ(SentOn(posted, 1), packet);
			// The upper word of SIGLBLID is the label ID. The LABEL value carries its mask,
			// 0x0000FFFF, in the high half and the ID, 0x1234, in the low half.
			EXPECT_EQ(gsReg32(GsReg_SIGLBLID + 4), 0x1234u);
			EXPECT_TRUE(gsReg32(GsReg_CSR) & GsCsr_FINISH);
			EXPECT_TRUE(gifUnit.path[1].IsDone());
			// Posted bytes are counted until the reader releases them, so a nonzero rest after
			// Drain means that some were counted twice or not released.
			EXPECT_EQ(gifUnit.path[1].gsReadBytes, 0);
		}
	}

	TEST_F(GifFixture, ATagWithoutAdWaitsForAllItsData)
	{
		const Bytes packet = Cat({Tag(2, 0, 4, true), Data(4, 3)});
		// This is 48 of 80 bytes: the tag and two of its four quadwords. The read position stays
		// at 0, so even the tag is not consumed until the rest arrives.
		Transfer(GifTransferType::Direct, Bytes(packet.begin(), packet.begin() + 48));
		EXPECT_TRUE(Sent(Drain()).empty());
		EXPECT_EQ(gifUnit.path[1].readPos, 0u);
		Transfer(GifTransferType::Direct, Bytes(packet.begin() + 48, packet.end()));
		EXPECT_EQ(SentOn(Drain(), 1), packet);
	}

	TEST_F(GifFixture, APacketPastTheRealignPointMovesToTheFront)
	{
		GifPath& p = gifUnit.path[1];
		// Places the path by hand 32 bytes past the realign point, with no data waiting. The
		// packet offset has to move along with the read position, since the next packet is taken
		// from there.
		p.dataEnd = p.readPos = p.realignOffset + 32;
		p.packet.offset = p.readPos;
		const Bytes packet = Cat({Tag(2, 0, 2, true), Data(2, 5)});
		Transfer(GifTransferType::Direct, packet);
		const auto posted = Drain();
		ASSERT_EQ(posted.size(), 1u);
		EXPECT_EQ(posted[0].w1, 0u); // offset 0 after the move
		EXPECT_EQ(posted[0].bytes, packet);
		EXPECT_EQ(p.dataEnd, packet.size());
	}

	TEST_F(GifFixture, AnAppendThatWouldNotFitRealignsAndKeepsTheTailAccounted)
	{
		GifPath& p = gifUnit.path[1];
		// Only 64 bytes remain before the realign point, so the small head still starts here and
		// the move has to happen when the large second piece arrives.
		const uint32_t start = p.realignOffset - 64;
		p.dataEnd = p.readPos = start;
		p.packet.offset = start;
		// A PACKED tag of over 1 MB whose data comes in a big second piece.
		const uint32_t qwords = 0x1200 * 16;
		const Bytes head = Cat({Tag(0, 0, 0x1200, true, 0x1111111111111111ull), Data(1, 2)});
		Transfer(GifTransferType::Direct, head);
		EXPECT_TRUE(Drain().empty());
		const Bytes rest = Data(qwords - 1, 4);
		Transfer(GifTransferType::Direct, rest);

		const auto posted = Drain();
		ASSERT_EQ(posted.size(), 2u);
		// The GS may still read up to the realign point: that tail is a blank packet.
		EXPECT_EQ(posted[0].command, uint32_t(GsRingPathPacket));
		// The offset 0xFFFFFFFF marks the blank packet. Its size is the 64 bytes from the old
		// start to the realign point, and it comes before the real packet, which now starts at 0.
		EXPECT_EQ(posted[0].w1, 0xFFFFFFFFu);
		EXPECT_EQ(posted[0].w2, p.realignOffset - start);
		EXPECT_EQ(posted[1].w1, 0u);
		EXPECT_EQ(posted[1].bytes, Cat({head, rest}));
		// Back at zero once both packets are consumed, so the blank tail was released along with
		// the data.
		EXPECT_EQ(p.gsReadBytes, 0);
	}

	TEST_F(GifFixture, WithoutAGsThreadTheBuffersAreReusedRatherThanWaitedFor)
	{
		// More than a path buffer's worth of packets and nothing drains the ring.
		const Bytes packet = Cat({Tag(GifFlg_Image, 0, 0x1000, true), Data(0x1000, 3)});
		// Each packet is 65,552 bytes and must be accepted in full although nothing reads the
		// ring. If the unit waited for the reader here, the loop would not end.
		for (uint32_t sent = 0; sent < 3 * GifPath::BufferSize; sent += uint32_t(packet.size()))
			ASSERT_EQ(Transfer(GifTransferType::Direct, packet), packet.size());
		const GifPath& p = gifUnit.path[1];
		EXPECT_LE(p.dataEnd, p.capacity);
		// The sign is checked before the cast below, because a negative count turned unsigned
		// would become a huge number.
		EXPECT_GE(p.gsReadBytes, 0);
		EXPECT_LE(uint32_t(p.gsReadBytes), p.capacity);
	}

	TEST_F(GifFixture, DataBeyondTheBufferIsDroppedNotWrittenPastIt)
	{
		// Two A+D tags of 8 MB each keep one packet open past the buffer's size.
		const Bytes adTag = Tag(0, 0, 0x7FFF, false, 0xEEEEEEEEEEEEEEEEull);
		Bytes stream = adTag;
		// The data of the first tag is 0x7FFF x 16 x 16 = 8,388,352 bytes. The second tag asks for
		// as much again but gets only 0x200000 bytes, so it is still unfinished when the buffer
		// runs out.
		stream.resize(16 + 0x7FFF * 16 * 16, 0);
		stream.insert(stream.end(), adTag.begin(), adTag.end());
		stream.resize(stream.size() + 0x200000, 0xAB);
		GifPath& p = gifUnit.path[1];
		for (size_t at = 0; at < stream.size(); at += 0x100000)
		{
			const uint32_t n = uint32_t(std::min<size_t>(0x100000, stream.size() - at));
			gifUnit.TransferPathData(GifTransferType::Direct, stream.data() + at, n, true);
			// Drained after each 1 MB piece, so unread packets in the ring play no part in the
			// result.
			Drain();
		}
		// Both positions stop exactly at the capacity and the last byte is filler: what fits is
		// stored and parsed, and the excess is dropped with a message.
		EXPECT_EQ(p.dataEnd, p.capacity);
		EXPECT_EQ(p.readPos, p.capacity);
		EXPECT_EQ(p.buffer[p.capacity - 1], 0xAB);
		EXPECT_TRUE(console.saw(L"buffer full"));
	}

	// --------------------------------------------------------------------------------------
	//  Arbitration
	// --------------------------------------------------------------------------------------
	TEST_F(GifFixture, Path3IsSlicedAtAnImageBoundaryForPath2)
	{
		gifUnit.stat->IMT = 1;
		// A complete PACKED tag followed by an IMAGE tag with half its data. The boundary between
		// them is where the cut is expected.
		const Bytes tagA = Cat({Tag(0, 1, 1, false, 0x1), Data(1, 1)});
		const Bytes imageTag = Tag(2, 0, 4, true);
		const Bytes path3a = Cat({tagA, imageTag, Data(2, 2)});
		EXPECT_EQ(Transfer(GifTransferType::Dma, path3a), path3a.size());
		EXPECT_TRUE(Drain().empty());
		EXPECT_EQ(gifUnit.path[2].state, GifPathState::Image);

		// DIRECTHL never slices; DIRECT does.
		const Bytes path2 = Cat({Tag(2, 0, 1, true), Data(1, 7)});
		// Refused with 0 bytes taken, so the caller has to send the same data again; P2Q records
		// the request until a later transfer gets through.
		EXPECT_EQ(Transfer(GifTransferType::DirectHl, path2), 0u);
		EXPECT_TRUE(gifUnit.stat->P2Q);
		EXPECT_EQ(Transfer(GifTransferType::Direct, path2), path2.size());
		EXPECT_FALSE(gifUnit.stat->P2Q);

		const Bytes path3b = Data(2, 3);
		EXPECT_EQ(Transfer(GifTransferType::Dma, path3b), path3b.size());

		// The numbers are path indices from 0, so 2 is PATH3. At the cut only tagA goes out; the
		// image tag waits with its first two quadwords until path3b brings the other two, so
		// PATH2's packet lands between whole tags.
		const auto sent = Sent(Drain());
		ASSERT_EQ(sent.size(), 3u);
		EXPECT_EQ(sent[0], std::make_pair(2u, tagA));
		EXPECT_EQ(sent[1], std::make_pair(1u, path2));
		EXPECT_EQ(sent[2], std::make_pair(2u, Cat({imageTag, Data(2, 2), path3b})));
	}

	TEST_F(GifFixture, WithoutImtPath3IsNotSliced)
	{
		// Again an IMAGE tag with two of four quadwords, but with IMT clear. DIRECT, which could
		// cut in above, now has to wait.
		const Bytes path3a = Cat({Tag(2, 0, 4, true), Data(2, 2)});
		Transfer(GifTransferType::Dma, path3a);
		const Bytes path2 = Cat({Tag(2, 0, 1, true), Data(1, 7)});
		EXPECT_EQ(Transfer(GifTransferType::Direct, path2), 0u);
		EXPECT_TRUE(gifUnit.stat->P2Q);
		// APATH counts from 1, unlike the path array: 3 means that PATH3 still holds the GIF.
		EXPECT_EQ(gifUnit.stat->APATH, 3u);
	}

	TEST_F(GifFixture, MaskedPath3)
	{
		const Bytes packet = Cat({Tag(2, 0, 1, true), Data(1, 1)});

		// Between packets a mask refuses DMA data without a request.
		gifUnit.stat->M3R = 1;
		EXPECT_EQ(Transfer(GifTransferType::Dma, packet), 0u);
		EXPECT_FALSE(gifUnit.stat->P3Q);
		EXPECT_TRUE(Drain().empty());
		gifUnit.stat->M3R = 0;

		// A mask set inside a packet takes effect at its end: what follows goes back to the DMA.
		const Bytes first = Cat({Tag(2, 0, 2, true), Data(1, 4)});
		EXPECT_EQ(Transfer(GifTransferType::Dma, first), first.size());
		gifUnit.stat->M3P = 1;
		// The first quadword completes the open packet and the 32 bytes after it belong to a new
		// one, so only 16 of 48 are taken.
		const Bytes rest = Cat({Data(1, 5), packet});
		EXPECT_EQ(Transfer(GifTransferType::Dma, rest), 16u);
		const auto sent = Sent(Drain());
		ASSERT_EQ(sent.size(), 1u);
		EXPECT_EQ(sent[0].second, Cat({first, Data(1, 5)}));
		// The bytes handed back must also leave the buffer; the DMA sends them again later, and a
		// copy kept here would run twice.
		EXPECT_EQ(gifUnit.path[2].dataEnd, gifUnit.path[2].readPos);
		EXPECT_EQ(gifUnit.path[2].state, GifPathState::Wait);

		// Unmasked, a packet's end gives nothing back: one transfer of two packets goes whole.
		gifUnit.Reset(false);
		const Bytes two = Cat({packet, packet});
		EXPECT_EQ(Transfer(GifTransferType::Dma, two), two.size());
		EXPECT_EQ(SentOn(Drain(), 2), two);
	}

	TEST_F(GifFixture, Path1WaitsBehindAnActivePath2)
	{
		const Bytes path2 = Cat({Tag(0, 1, 2, true, 0x1), Data(2, 1)});
		// These 24 bytes are the tag and half a quadword, enough to make PATH2 the active path in
		// the middle of a packet.
		Transfer(GifTransferType::Direct, Bytes(path2.begin(), path2.begin() + 24));
		const Bytes path1 = Cat({Tag(2, 0, 1, true), Data(1, 8)});
		// The XGKICK data is buffered in full even though PATH2 holds the GIF; only its output
		// waits, with P1Q set. A DIRECT in the same position gets 0 back.
		EXPECT_EQ(gifUnit.TransferPathData(GifTransferType::Xgkick, path1.data(), 32, true), 32u);
		EXPECT_TRUE(gifUnit.stat->P1Q);
		EXPECT_TRUE(SentOn(Drain(), 0).empty());

		// No further PATH1 transfer follows, so the call that completes PATH2 must also run the
		// waiting packet.
		Transfer(GifTransferType::Direct, Bytes(path2.begin() + 24, path2.end()));
		const auto sent = Sent(Drain());
		ASSERT_FALSE(sent.empty());
		EXPECT_EQ(sent.back(), std::make_pair(0u, path1));
		ASSERT_EQ(sent.size(), 2u);
		EXPECT_EQ(sent[0], std::make_pair(1u, path2));
		EXPECT_FALSE(gifUnit.stat->P1Q);
	}

	TEST_F(GifFixture, AStallingSignalHoldsEveryPathUntilCsrIsWritten)
	{
		// With CSR's SIGNAL bit already set, the next SIGNAL cannot be delivered and stalls the
		// unit. IMR is cleared so that its later delivery shows as an interrupt.
		gsReg32(GsReg_CSR) = GsCsr_SIGNAL;
		gsReg32(GsReg_IMR) = 0;
		const Bytes packet = Cat({Tag(0, 1, 2, true, 0xE), Ad(0x60, 0x000000FF00000042ull), Ad(0x62, 0)});
		Transfer(GifTransferType::Direct, packet);
		EXPECT_TRUE(gifUnit.signal.pending);
		EXPECT_FALSE(gifUnit.CanExecute());
		EXPECT_TRUE(Sent(Drain()).empty());
		EXPECT_EQ(gifUnit.path[1].readPos, 32u); // stopped right after the SIGNAL

		// Nothing runs meanwhile.
		EXPECT_EQ(Transfer(GifTransferType::Dma, packet), 0u);

		// gsReg32 stores straight into the register, while gsWrite32 goes through its write
		// handling. The acknowledge applies the held SIGNAL (ID 0x42 under mask 0xFF), raises the
		// interrupt and lets PATH2 go on to the LABEL without a new transfer.
		gsWrite32(GsAddr_CSR, GsCsr_SIGNAL);
		EXPECT_FALSE(gifUnit.signal.pending);
		EXPECT_EQ(gsReg32(GsReg_SIGLBLID), 0x42u);
		EXPECT_TRUE(eeHwReg32(INTC_STAT) & 1);
		EXPECT_EQ(SentOn(Drain(), 1), packet);
	}

	// A stalling SIGNAL in the last quadword of an EOP tag still ends the packet.
	TEST_F(GifFixture, AStallingSignalThatEndsItsPacketPostsIt)
	{
		gsReg32(GsReg_CSR) = GsCsr_SIGNAL;
		// The SIGNAL is the last quadword of the EOP tag, so nothing is left to parse when the
		// stall begins. The finished packet must still be posted and the path must return to Idle
		// while the signal stays pending.
		const Bytes packet = Cat({Tag(0, 1, 1, true, 0xE), Ad(0x60, 0x000000FF00000042ull)});
		Transfer(GifTransferType::Direct, packet);
		EXPECT_TRUE(gifUnit.signal.pending);
		EXPECT_EQ(SentOn(Drain(), 1), packet);
		EXPECT_EQ(gifUnit.path[1].state, GifPathState::Idle);
	}

	// An acknowledge with no SIGNAL pending clears CSR's SIGNAL bit and nothing else.
	TEST_F(GifFixture, ASignalAcknowledgeWithNonePending)
	{
		gsReg32(GsReg_CSR) = GsCsr_SIGNAL;
		// Unmasked on purpose, so an interrupt raised by mistake would show in INTC_STAT.
		gsReg32(GsReg_IMR) = 0;
		gsReg32(GsReg_SIGLBLID) = 0x1234;
		gsWrite32(GsAddr_CSR, GsCsr_SIGNAL);
		EXPECT_FALSE(gsReg32(GsReg_CSR) & GsCsr_SIGNAL);
		EXPECT_EQ(gsReg32(GsReg_SIGLBLID), 0x1234u);
		EXPECT_FALSE(eeHwReg32(INTC_STAT) & 1);
	}

	TEST_F(GifFixture, ASignalWithCsrClearSetsIdAndDoesNotStall)
	{
		gsReg32(GsReg_IMR) = 0x100; // masked: no interrupt
		// Only the bits in the mask change: with mask 0xFFFF and ID 0x1234, 0xFFFF0000 becomes
		// 0xFFFF1234.
		gsReg32(GsReg_SIGLBLID) = 0xFFFF0000;
		const Bytes packet = Cat({Tag(0, 1, 1, true, 0xE), Ad(0x60, 0x0000FFFF00001234ull)});
		Transfer(GifTransferType::Direct, packet);
		EXPECT_EQ(gsReg32(GsReg_SIGLBLID), 0xFFFF1234u);
		EXPECT_TRUE(gsReg32(GsReg_CSR) & GsCsr_SIGNAL);
		EXPECT_FALSE(eeHwReg32(INTC_STAT) & 1);
		EXPECT_EQ(SentOn(Drain(), 1), packet);
	}

	TEST_F(GifFixture, AnUnmaskedFinishRaisesTheGsInterruptAtEveryRun)
	{
		gsReg32(GsReg_IMR) = 0;
		Transfer(GifTransferType::Direct, Cat({Tag(0, 1, 1, true, 0xE), Ad(0x61, 0)}));
		EXPECT_TRUE(eeHwReg32(INTC_STAT) & 1);
		// Only the interrupt flag is cleared. FINISH stays set in CSR, so the next run raises the
		// interrupt again without new data; once CSR is cleared as well, the run after that raises
		// none.
		eeHwReg32(INTC_STAT) = 0;
		gifUnit.ProcessPaths(false, true);
		EXPECT_TRUE(eeHwReg32(INTC_STAT) & 1);
		gsReg32(GsReg_CSR) = 0;
		eeHwReg32(INTC_STAT) = 0;
		gifUnit.ProcessPaths(false, true);
		EXPECT_FALSE(eeHwReg32(INTC_STAT) & 1);
	}

	TEST_F(GifFixture, TrxdirSetsTheDownloadSize)
	{
		struct Row
		{
			uint32_t spsm, dir;
			uint32_t qwords;
		};
		// 64 x 8 pixels.
		const Row rows[] = {{0, 1, 128}, {1, 1, 96}, {2, 1, 64}, {3, 1, 32}, {4, 1, 128}, {0, 0, 7}, {0, 2, 7}};
		for (const Row& r : rows)
		{
			SCOPED_TRACE(::testing::Message() << r.spsm << " " << r.dir);
			SetUp();
			vif1State.downloadQwords = 7;
			// TRXDIR comes last, because it uses what the two writes before it set up: the format
			// from bit 24 of BITBLTBUF, and the width and height from the two halves of TRXREG.
			Transfer(GifTransferType::Direct, Cat({Tag(0, 1, 3, true, 0xE), Ad(0x50, uint64_t(r.spsm) << 24), Ad(0x52, (8ull << 32) | 64), Ad(0x53, r.dir)}));
			EXPECT_EQ(vif1State.downloadQwords, r.qwords);
		}
	}

	TEST_F(GifFixture, APacketWithoutEopIsFlushedOnceParsed)
	{
		const Bytes part = Cat({Tag(2, 0, 1, false), Data(1, 1)});
		Transfer(GifTransferType::Direct, part);
		// The parsed part goes out without waiting for an EOP, and the second drain must then hold
		// the second tag alone.
		EXPECT_EQ(SentOn(Drain(), 1), part);
		const Bytes end = Cat({Tag(2, 0, 1, true), Data(1, 2)});
		Transfer(GifTransferType::Direct, end);
		EXPECT_EQ(SentOn(Drain(), 1), end);
	}

	TEST_F(GifFixture, ThePauseAndDirectionBitsStopTheArbiter)
	{
		const Bytes packet = Cat({Tag(2, 0, 1, true), Data(1, 1)});
		gifUnit.stat->PSE = 1;
		EXPECT_EQ(Transfer(GifTransferType::Direct, packet), 0u);
		gifUnit.stat->PSE = 0;
		gifUnit.stat->DIR = 1;
		EXPECT_EQ(Transfer(GifTransferType::Direct, packet), 0u);
		// DIR is still 1 here; with this setting on, the arbiter runs in spite of it.
		EmuConfig.Gamefixes.GIFReverseHack = 1;
		EXPECT_EQ(Transfer(GifTransferType::Direct, packet), packet.size());
		// A single copy: the two refused transfers left nothing behind in the path buffer.
		EXPECT_EQ(SentOn(Drain(), 1), packet);
	}

	TEST_F(GifFixture, Path1OnTheVuThreadGoesThroughThePackQueue)
	{
		SetMtvu(true);
		const Bytes packet = Cat({Tag(2, 0, 1, true), Data(1, 6)});
		EXPECT_EQ(gifUnit.TransferPathData(GifTransferType::Xgkick, packet.data(), 32, true), 32u);
		// On the VU thread the XGKICK data only gathers in the packet; nothing is queued until the
		// packet is finished.
		EXPECT_EQ(gifUnit.path[0].packet.size, 32u);
		// The order matters: finishing queues the packet and counts its 32 bytes as unread, and
		// MtvuPacketDone, which carries no data, then posts the ring command whose reader takes
		// the packet from the queue.
		gifUnit.path[0].FinishMtvuPacket();
		EXPECT_EQ(gifUnit.path[0].gsReadBytes, 32);
		EXPECT_EQ(gifUnit.TransferPathData(GifTransferType::MtvuPacketDone, nullptr, 0, false), 0u);

		const auto posted = Drain();
		ASSERT_EQ(posted.size(), 1u);
		EXPECT_EQ(posted[0].command, uint32_t(GsRingMtvuPacket));
		EXPECT_EQ(posted[0].bytes, packet);
		EXPECT_EQ(gifUnit.path[0].gsReadBytes, 0);
		EXPECT_EQ(gifUnit.path[0].GetPendingGsPackets(), 0);
		EXPECT_TRUE(gifUnit.path[0].IsDone());
	}

	TEST_F(GifFixture, AnEmptyPackQueueIsReportedAndNothingIsReleased)
	{
		// Asking with nothing queued yields a pack of size 0 and a console message, so the caller
		// has no bytes to release.
		const GsPack pack = gifUnit.path[0].FrontMtvuPacket();
		EXPECT_EQ(pack.size, 0u);
		EXPECT_TRUE(console.saw(L"MTVU: Expected gsPackQueue to have elements!"));
	}

	TEST_F(GifFixture, ThePacketDumpNamesEveryTagAndRegister)
	{
		// Three tags, 112 bytes in all. The descriptors 0x1E read from the low nibble up as A+D
		// then RGBA, and 0x30 as PRIM then UV. FLG 3 has to be listed as Image.
		const Bytes packet = Cat({Tag(GifFlg_Packed, 2, 1, false, 0x1E, 5), Ad(0x4C, 0), Data(1, 1),
			Tag(GifFlg_Reglist, 2, 1, false, 0x30), Data(1, 2), Tag(3, 0, 1, true), Data(1, 3)});
		ASSERT_EQ(Transfer(GifTransferType::Direct, packet), packet.size());
		Drain();

		// Created after the transfer, so it holds only the lines of the dump.
		KvTest::ConsoleCapture dev(true);
		gifDumpPacket(GsPack{0, uint32_t(packet.size()), 0, 0, true}, 1);
		const std::vector<wxString> expected = {L"Path 2 Transfer",
			L"--Gif Tag [mode=Packed][pre=0][prim=5][nregs=2][nloop=1][qwc=2][EOP=0]",
			L"----[Reg=A+D(0x4c)][nreg=0][nloop=0]", L"----[Reg=RGBA][nreg=1][nloop=0]",
			L"--Gif Tag [mode=Reglist][pre=0][prim=0][nregs=2][nloop=1][qwc=1][EOP=0]", L"----[Reg=PRIM][nreg=0]",
			L"----[Reg=UV][nreg=1]", L"--Gif Tag [mode=Image][pre=0][prim=0][nregs=0][nloop=1][qwc=1][EOP=1]"};
		EXPECT_EQ(dev.texts(), expected);

		// A size that ends inside the last tag's data: the walk stops before that tag.
		KvTest::ConsoleCapture cut(true);
		// With 104 of 112 bytes, the last tag at 80 is whole but its data, 96 to 112, is cut, so
		// the expected list loses its final line.
		gifDumpPacket(GsPack{0, uint32_t(packet.size() - 8), 0, 0, false}, 1);
		EXPECT_EQ(cut.texts(), std::vector<wxString>(expected.begin(), expected.end() - 1));
	}

	TEST_F(GifFixture, TheAdWriteDumpNamesTheInterpretedRegisters)
	{
		struct Row
		{
			uint8_t reg;
			const wchar_t* text; // nullptr: nothing written
			// Selects the expected colour: StrongOrange for an unknown register, StrongRed for one
			// the handler interprets.
			bool dev;
		};
		// The rows include both neighbours of the silent 0x7F: 0x7E and 0x80 are reported as
		// unknown. 0x4C and 0x51 are silent too.
		const Row rows[] = {{0x50, L"GIF Handler Debug - BITBLTBUF", false}, {0x52, L"GIF Handler Debug - TRXREG", false},
			{0x53, L"GIF Handler Debug - TRXDIR", false}, {0x60, L"GIF Handler Debug - SIGNAL", false},
			{0x61, L"GIF Handler Debug - FINISH", false}, {0x62, L"GIF Handler Debug - LABEL", false},
			{0x63, L"GIF Handler Debug - Write to unknown register! [reg=63]", true},
			{0x7E, L"GIF Handler Debug - Write to unknown register! [reg=7e]", true}, {0x7F, nullptr, false},
			{0x80, L"GIF Handler Debug - Write to unknown register! [reg=80]", true},
			{0xFF, L"GIF Handler Debug - Write to unknown register! [reg=ff]", true}, {0x4C, nullptr, false},
			{0x51, nullptr, false}};
		for (const Row& r : rows)
		{
			// A new capture for each row, so the empty and count checks see one write only.
			KvTest::ConsoleCapture dev(true);
			gifDumpAdWrite(Ad(r.reg, 0).data());
			if (r.text == nullptr)
				EXPECT_TRUE(dev.texts().empty()) << int(r.reg);
			else
				EXPECT_EQ(dev.count(r.text, r.dev ? ConsoleColor::StrongOrange : ConsoleColor::StrongRed), 1) << int(r.reg);
		}
	}

	// --------------------------------------------------------------------------------------
	//  VU memory walk and ring copies
	// --------------------------------------------------------------------------------------
	TEST(GifVuMemTest, FollowsTagsAroundTheEndOfVuMemory)
	{
		std::vector<uint8_t> mem(0x4000, 0);
		// Copies without wrapping, so a block has to fit before the end of the memory; the tag at
		// 0x3FF0 just does.
		auto put = [&](uint32_t at, const Bytes& b) { std::memcpy(&mem[at], b.data(), b.size()); };
		put(0x3FF0, Tag(2, 0, 1, false)); // its data wraps to 0x0000
		put(0x0010, Tag(0, 2, 1, true));  // 32 bytes of data
		EXPECT_EQ(GifUnit::GetVuMemPacketSize(mem.data(), 0x3FF0), 16u + 16 + 16 + 32);
		EXPECT_EQ(GifUnit::GetVuMemPacketSize(mem.data(), 0x4000 + 0x10), 48u); // address taken mod 16 KB

		// No EOP anywhere: the walk gives up at 16 KB.
		std::fill(mem.begin(), mem.end(), 0);
		// Zeroed memory reads as a run of tags with no loops and no EOP, each moving the walk on
		// by 16 bytes. The result is 0, not the distance walked.
		EXPECT_EQ(GifUnit::GetVuMemPacketSize(mem.data(), 0), 0u);
		put(0, Tag(2, 0, 0x3FF, true));
		EXPECT_EQ(GifUnit::GetVuMemPacketSize(mem.data(), 0), 0u); // 16 + 0x3FF0 = 16 KB
	}

	TEST(GifRingCopyTest, CopiesWrapAtTheRingEnd)
	{
		// Index and size count quadwords of four words, hence the factors of 4 below.
		std::vector<uint32_t> ring(0x80000 * 4, 0);
		std::vector<uint32_t> src(16 * 4);
		for (size_t i = 0; i < src.size(); ++i)
			src[i] = uint32_t(i + 1);

		// Eight quadwords remain before the end, so a copy of ten puts two at the front and leaves
		// the index at 2. The first word after the wrap is number 33, and the last word copied is
		// 40.
		uint32_t index = 0x7FFF8;
		CopyToRingBuffer(src.data(), ring.data(), index, 0x80000, 10);
		EXPECT_EQ(index, 2u);
		EXPECT_EQ(ring[0x7FFF8 * 4], 1u);
		EXPECT_EQ(ring[0], 8u * 4 + 1);
		EXPECT_EQ(ring[1 * 4 + 3], 40u);

		std::vector<uint32_t> out(15 * 4, 0);
		index = 0x7FFF8;
		// This copy has a fixed length of 15 quadwords: eight up to the end and seven from the
		// front, leaving the index at 7. Only the first 40 words carry data written above.
		CopyFromRingBuffer(ring.data(), index, out.data());
		EXPECT_EQ(index, 7u);
		for (uint32_t i = 0; i < 40; ++i)
			EXPECT_EQ(out[i], i + 1) << i;

		// index + 15 = ring size: one piece, back to 0.
		index = 0x7FFF1;
		CopyFromRingBuffer(ring.data(), index, out.data());
		EXPECT_EQ(index, 0u);
		// The read began at 0x7FFF1, so the data written at 0x7FFF8 turns up seven quadwords in.
		EXPECT_EQ(out[7 * 4], 1u);
	}

	// --------------------------------------------------------------------------------------
	//  Savestate
	// --------------------------------------------------------------------------------------
	class GifSaveState : public GifFixture
	{
	protected:
		// Where PATH1's record starts: tag, MTVU byte, GIF_STAT, signal, last type.
		static constexpr int Path1At = 32 + 1 + 4 + 12 + 4;

		// Two LABEL writes in 48 bytes. The tests send the first 32, the tag and one LABEL, so the
		// state is saved in the middle of the tag with one loop left.
		const Bytes packet = Cat({Tag(0, 1, 2, true, 0xE), Ad(0x62, 0x0000FFFF00000077ull), Ad(0x62, 0x000000FF00000055ull)});

		VmStateBuffer state{L"test state"};

		VmStateBuffer& Save()
		{
			// The same gifUnitFreeze serves saving and loading; the stream passed in decides the
			// direction. The returned reference is the fixture's own buffer, so a Poke alters it
			// in place and a later Save uses it again.
			SaveStateWriter writer(state);
			gifUnitFreeze(writer);
			return state;
		}

		static void Load(VmStateBuffer& buffer)
		{
			SaveStateReader reader(buffer);
			gifUnitFreeze(reader);
		}

		// Overwrites four raw bytes, so a poke at a narrower field changes its neighbours too.
		static void Poke(VmStateBuffer& buffer, int at, uint32_t value) { std::memcpy(buffer.GetPtr(at), &value, 4); }
	};

	TEST_F(GifSaveState, RoundTripResumesAPacketMidway)
	{
		// PATH1 half through an A+D packet, PATH2 with one finished.
		gifUnit.TransferPathData(GifTransferType::Xgkick, packet.data(), 32, true);
		EXPECT_TRUE(Drain().empty());
		gifUnit.signal = {{5, 6}, false};
		gifUnit.lastTransferType = 0x301;
		const uint32_t readPos = gifUnit.path[0].readPos, stat = gifUnit.stat->bits;

		VmStateBuffer& state = Save();
		gifUnit.Reset(false);
		// Cleared so that the label checked at the end can only come from the part parsed after
		// the load.
		gsReg32(GsReg_SIGLBLID + 4) = 0;
		Load(state);

		EXPECT_EQ(gifUnit.path[0].readPos, readPos);
		EXPECT_TRUE(gifUnit.path[0].tag.valid);
		EXPECT_EQ(gifUnit.stat->bits, stat);
		EXPECT_EQ(gifUnit.signal.data[1], 6u);
		EXPECT_EQ(gifUnit.lastTransferType, 0x301u);
		EXPECT_EQ(gifUnit.path[0].index, 0u);
		EXPECT_EQ(gifUnit.path[2].index, 2u);

		gifUnit.stat->APATH = 1;
		gifUnit.TransferPathData(GifTransferType::Xgkick, packet.data() + 32, 16, true);
		// The first 32 bytes were wiped by the reset, so a full packet here shows that the buffer
		// contents came back with the positions.
		EXPECT_EQ(SentOn(Drain(), 0), packet);
		EXPECT_EQ(gsReg32(GsReg_SIGLBLID + 4), 0x55u); // the second LABEL, after the load
	}

	TEST_F(GifSaveState, RejectsFieldsThatReachPastTheBuffer)
	{
		gifUnit.TransferPathData(GifTransferType::Xgkick, packet.data(), 32, true);
		struct Row
		{
			const char* name;
			int offset; // within PATH1's record
			uint32_t value;
		};
		// Inside PATH1's record the pending count comes first, the tag starts at 32, the packet at
		// 88, and index and state lie at 108 and 112. These offsets follow the saved layout by
		// hand: if a saved field moves, they must move too, or the pokes hit something else.
		const int tagAt = 4 + 28;
		// The path holds 32 bytes here, all read, so 48 lies past the data end as well as the read
		// position.
		const Row rows[] = {
			{"data end past capacity", 4 + 16, GifPath::BufferSize + 16},
			{"read position past data end", 4 + 20, 48},
			{"packet size past read position", tagAt + 56 + 4, 48},
			{"register count above 16", tagAt + 20, 17},
			{"state past Wait", tagAt + 56 + 20 + 4, 5},
			{"negative count of VU1-thread packets", 0, 0xFFFFFFFF},
			{"more VU1-thread packets than its ring holds programs", 0, mtvuThread.RingWords() / 4 + 1},
			{"a tag without A+D whose data is missing", tagAt + 52, 0x00000100},
		};
		for (const Row& r : rows)
		{
			SCOPED_TRACE(r.name);
			// Saved again for each row, so a load meets one bad field and not those poked earlier.
			VmStateBuffer& state = Save();
			Poke(state, Path1At + r.offset, r.value);
			// A state taken would leave the unit unusable: stop at the first.
			ASSERT_THROW(Load(state), Exception::SaveStateLoadError);
		}

		// The saved index is not taken: the path stays the one it is.
		VmStateBuffer& state = Save();
		Poke(state, Path1At + tagAt + 56 + 20, 7);
		Load(state);
		EXPECT_EQ(gifUnit.path[0].index, 0u);
	}

	// A state from the other mode loads with a warning; PATH1's pending packets
	// (programs of a VU1 thread) are dropped either way, so the GS never waits
	// for a program end that will not come.
	TEST_F(GifSaveState, AStateFromTheOtherVuModeLoadsWithAWarning)
	{
		for (bool savedWithThread : {false, true})
		{
			SCOPED_TRACE(savedWithThread);
			KvTest::ConsoleCapture dev(true);
			// The mode is flipped between save and load, and both directions are covered by the
			// loop.
			SetMtvu(savedWithThread);
			VmStateBuffer& state = Save();
			Poke(state, Path1At, 3); // PATH1's pending packets
			SetMtvu(!savedWithThread);
			Load(state);
			EXPECT_TRUE(dev.saw(L"gifUnit: MTVU Mode has switched between save/load state"));
			EXPECT_EQ(gifUnit.path[0].mtvuPendingPackets, 0);
			EXPECT_TRUE(gifUnit.path[0].IsDone());
		}
		SetMtvu(false);

		// The same mode keeps the count.
		VmStateBuffer& state = Save();
		Poke(state, Path1At, 3);
		Load(state);
		EXPECT_EQ(gifUnit.path[0].mtvuPendingPackets, 3);
		// The three packets were only poked in, so the count is cleared by hand before the fixture
		// tears down.
		gifUnit.path[0].mtvuPendingPackets = 0;
	}

	// The packet offset is not taken from the state: the packet being put
	// together ends at the read position, so the GS gets the path's own bytes.
	TEST_F(GifSaveState, PacketOffsetFollowsTheReadPosition)
	{
		gifUnit.TransferPathData(GifTransferType::Xgkick, packet.data(), 32, true);
		const GsPack before = gifUnit.path[0].packet;
		const uint32_t readPos = gifUnit.path[0].readPos;
		VmStateBuffer& state = Save();
		Poke(state, Path1At + 4 + 28 + 56, 0x00800000); // the packet's offset
		Load(state);
		// With 32 bytes read and a packet of 32, the offset works out as 0, whatever the state
		// said.
		EXPECT_EQ(gifUnit.path[0].packet.offset, readPos - before.size);
		EXPECT_EQ(gifUnit.path[0].packet.offset, before.offset);
	}

	// --------------------------------------------------------------------------------------
	//  Start-up
	// --------------------------------------------------------------------------------------
	// In a child process: the address space is capped just above what is in use.
	void InitUnderAnAddressSpaceCap()
	{
		// The first number in statm is the size of the address space in pages, taken here as 4096
		// bytes. The cap leaves 1 MB above it, too little for the path buffer.
		long pages = 0;
		FILE* statm = std::fopen("/proc/self/statm", "r");
		if (statm == nullptr || std::fscanf(statm, "%ld", &pages) != 1)
			_exit(1);
		std::fclose(statm);
		const rlim_t limit = rlim_t(pages) * 4096 + 0x100000;
		// Soft and hard limit are both lowered, which an unprivileged process cannot undo; hence
		// the child process.
		struct rlimit rl = {limit, limit};
		setrlimit(RLIMIT_AS, &rl);
		GifPath path;
		try
		{
			path.Init(0);
		}
		catch (Exception::OutOfMemory& e)
		{
			// The exit code tells the outcomes apart: 3 is the expected failure, 2 an allocation
			// error with another description, 1 unreadable statm and 0 an allocation that
			// succeeded. _exit skips the exit handlers inherited from the parent.
			_exit(e.AllocDescription == L"GIF path buffer" ? 3 : 2);
		}
		_exit(0);
	}

	TEST(GifPathDeathTest, AFailedBufferAllocationIsReported)
	{
		EXPECT_EXIT(InitUnderAnAddressSpaceCap(), ::testing::ExitedWithCode(3), "");
	}
} // namespace
