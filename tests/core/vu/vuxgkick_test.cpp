// XGKICK: the GS packet in VU1 data memory reaches PATH1 whole (every tag up
// to the one with EOP), in two pieces when it runs past the end of the 16 KB,
// not at all when its tags never end, and as the VU1 thread's GS pack when a
// program runs there. The GS thread is not started: the test reads the GS
// ring itself.

#include "gs/Gif.h"
#include "gs/Gs.h"
#include "gs/MTGS.h"
#include "hw/Hw.h"
#include "settings/Config.h"
#include "vu/MTVU.h"
#include "vu/VUmicro.h"
#include "vu/VuInstruction.h"
#include "vu/VuPipeline.h"
#include "vu/VuTables.h"

#include "support/VuEncoder.h"
#include "support/VuTestUnit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
	typedef std::vector<uint8_t> Bytes;

	// Any GIFtag: FLG 0 PACKED, 1 REGLIST, 2 IMAGE; REGS all RGBAQ.
	void PutTag(uint8_t* mem, uint32_t addr, uint32_t flg, uint32_t nloop, uint32_t nreg, bool eop)
	{
		const uint32_t w[4] = {(nloop & 0x7FFF) | (eop ? 0x8000u : 0), flg << 26 | (nreg & 15) << 28, 0x11111111, 0x11111111};
		std::memcpy(mem + addr, w, 16);
	}

	// A PACKED GIFtag with NREG 1 (RGBAQ).
	void PutTag(uint8_t* mem, uint32_t addr, uint32_t nloop, bool eop)
	{
		PutTag(mem, addr, 0, nloop, 1, eop);
	}

	void PutData(uint8_t* mem, uint32_t addr, uint8_t seed)
	{
		for (int i = 0; i < 16; ++i)
			mem[addr + i] = uint8_t(seed + i);
	}

	class VuXgkickTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			savedMem = VU1.dataMemory;
			std::memset(mem, 0, sizeof(mem));
			VU1.dataMemory = mem;
			MtgsThread& mtgs = GetMtgs();
			ASSERT_FALSE(mtgs.IsRunning());
			mtgs.ringReadPos = mtgs.ringWritePos = 0;
			gifUnit.Reset(false);
			gsReg32(GsReg_IMR) = 0x7F00;
		}

		void TearDown() override
		{
			gifUnit.Reset(false);
			VU1.dataMemory = savedMem;
		}

		static constexpr uint32_t XgkickVi1 = VuEnc::LowerExt(60, 27, 0, 0, 1);

		// XGKICK VI[1] through VU1's lower table.
		static void Kick(uint16_t vi1)
		{
			VU1.VI[1].UL = vi1;
			VU1.code = XgkickVi1;
			VuLowerTable[1][64]();
		}

		// The bytes the GS ring carries for PATH1, joined.
		static Bytes SentOnPath1()
		{
			MtgsThread& mtgs = GetMtgs();
			Bytes all;
			while (mtgs.ringReadPos != mtgs.ringWritePos)
			{
				const uint32_t* e = gsRing.ringEntries[mtgs.ringReadPos];
				if (e[0] == GsRingPathPacket && e[3] == 0 && e[1] != 0xFFFFFFFF)
				{
					GifPath& path = gifUnit.path[0];
					all.insert(all.end(), path.buffer + e[1], path.buffer + e[1] + e[2]);
					path.gsReadBytes -= int32_t(e[2]);
				}
				mtgs.ringReadPos = (mtgs.ringReadPos + 1) & GsRingMask;
			}
			return all;
		}

		alignas(16) uint8_t mem[Vu1MemorySize];
		uint8_t* savedMem = nullptr;
	};
} // namespace

TEST_F(VuXgkickTest, OnePacketReachesPath1)
{
	PutTag(mem, 0x100, 2, true);
	PutData(mem, 0x110, 0x10);
	PutData(mem, 0x120, 0x20);
	Kick(0x10);
	const Bytes expected(mem + 0x100, mem + 0x130);
	EXPECT_EQ(SentOnPath1(), expected);
	EXPECT_EQ(gifUnit.lastTransferType, 0x100u);
}

// PACKED, REGLIST (three registers: two quadwords) and IMAGE tags make one
// packet; the tag after EOP is not part of it.
// Q, P and the flags hold their final values before the packet goes.
TEST_F(VuXgkickTest, FlushesThePipelinesFirst)
{
	PutTag(mem, 0x100, 0, true);
	vuStartFmac(VU1, 5, 0xF);
	vuStartFdiv(VU1, 7);
	vuStartEfu(VU1, 12);
	Kick(0x10);
	for (const FmacPipeEntry& e : VU1.fmacPipe)
		EXPECT_FALSE(e.busy);
	EXPECT_FALSE(VU1.fdivPipe.busy);
	EXPECT_FALSE(VU1.efuPipe.busy);
	SentOnPath1();
}

TEST_F(VuXgkickTest, APacketOfSeveralTagsGoesWhole)
{
	PutTag(mem, 0x100, 0, 1, 2, false); // + 2 quadwords
	PutTag(mem, 0x130, 0, 0, 1, false); // NLOOP 0: the tag alone
	PutTag(mem, 0x140, 1, 3, 1, false); // + 2 quadwords
	PutTag(mem, 0x170, 2, 2, 0, true);  // + 2 quadwords
	PutTag(mem, 0x1A0, 2, 1, 0, true);
	for (uint32_t a : {0x110u, 0x120u, 0x150u, 0x160u, 0x180u, 0x190u})
		PutData(mem, a, uint8_t(a));
	Kick(0x10);
	EXPECT_EQ(SentOnPath1(), Bytes(mem + 0x100, mem + 0x1A0));
}

TEST_F(VuXgkickTest, PacketAtTheEndWrapsToTheStartOfDataMemory)
{
	PutTag(mem, 0x3FF0, 2, true);
	PutData(mem, 0x0000, 0x40);
	PutData(mem, 0x0010, 0x50);
	Kick(0x3FF);
	Bytes expected(mem + 0x3FF0, mem + 0x4000);
	expected.insert(expected.end(), mem, mem + 0x20);
	EXPECT_EQ(SentOnPath1(), expected);
}

TEST_F(VuXgkickTest, OnlyTheLowTenBitsOfTheAddressCount)
{
	PutTag(mem, 0, 1, true);
	PutData(mem, 0x10, 0x77);
	Kick(0x400);
	EXPECT_EQ(SentOnPath1(), Bytes(mem, mem + 0x20));
}

TEST_F(VuXgkickTest, TagsThatNeverEndSendNothing)
{
	for (uint32_t a = 0; a < Vu1MemorySize; a += 16)
		PutTag(mem, a, 0, false);
	Kick(0);
	EXPECT_TRUE(SentOnPath1().empty());
	EXPECT_EQ(gifUnit.path[0].dataEnd, 0u);
}

TEST_F(VuXgkickTest, QueuedBehindPath2SetsP1QAndStillCopies)
{
	gifUnit.stat->APATH = 2;
	PutTag(mem, 0, 1, true);
	Kick(0);
	EXPECT_EQ(gifUnit.stat->P1Q, 1u);
	EXPECT_EQ(gifUnit.path[0].dataEnd, 32u);
}

TEST_F(VuXgkickTest, Vu0HasNoXgkick)
{
	PutTag(mem, 0, 1, true);
	VU0.VI[1].UL = 0;
	VU0.code = VuEnc::LowerExt(60, 27, 0, 0, 1);
	VuLowerTable[0][64]();
	EXPECT_EQ(gifUnit.path[0].dataEnd, 0u);
}

// On the VU1 thread the kicks of one program join the thread's GS pack; the
// start of the program queues the marker the GS thread waits on.
TEST_F(VuXgkickTest, KicksOnTheVu1ThreadMakeOneGsPack)
{
	const EmuCoreSettings savedConfig = EmuConfig;
	EmuConfig.Cpu.Recompiler.UseZavedER1 = true;
	EmuConfig.Speedhacks.vuThread = true;
	alignas(16) static uint8_t micro[Vu1MemorySize];
	uint8_t* const savedMicro = VU1.microMemory;
	VU1.microMemory = micro;
	std::memset(micro, 0, sizeof(micro));
	const uint32_t iaddiuVi1 = VuEnc::Lower(8, 1u << 16); // IADDIU vi1, vi0, imm
	VuTest::Program(1)
		.Pair(VuTest::UpperNop, iaddiuVi1 | 0x10)
		.Pair(VuTest::UpperNop, XgkickVi1)
		.Pair(VuTest::UpperNop, iaddiuVi1 | 0x20)
		.Pair(VuTest::UpperNop | VuField::EBit, XgkickVi1)
		.Pair(VuTest::UpperNop, VuTest::LowerNothing);
	PutTag(mem, 0x100, 2, 1, 0, true);
	PutData(mem, 0x110, 0x10);
	PutTag(mem, 0x200, 0, 1, 1, true);
	PutData(mem, 0x210, 0x20);

	mtvuThread.ExecuteVu(0, 0, 0);
	mtvuThread.WaitForVu();
	MtgsThread& mtgs = GetMtgs();
	EXPECT_EQ((mtgs.ringWritePos - mtgs.ringReadPos) & GsRingMask, 1u);
	EXPECT_EQ(gsRing.ringEntries[mtgs.ringReadPos][0], uint32_t(GsRingMtvuPacket));
	GifPath& path1 = gifUnit.path[0];
	EXPECT_EQ(path1.GetPendingGsPackets(), 1);
	const GsPack pack = path1.FrontMtvuPacket();
	Bytes expected(mem + 0x100, mem + 0x120);
	expected.insert(expected.end(), mem + 0x200, mem + 0x220);
	EXPECT_EQ(Bytes(path1.buffer + pack.offset, path1.buffer + pack.offset + pack.size), expected);
	EXPECT_EQ(path1.gsReadBytes, int32_t(expected.size())) << "the pack is the GS thread's to read";

	// What the GS thread does with the marker.
	path1.gsReadBytes -= int32_t(pack.size) + pack.extraReadBytes;
	path1.PopMtvuPacket();
	mtgs.ringReadPos = mtgs.ringWritePos.load();
	mtvuThread.programDoneSemaphore.WaitWithoutYield();
	EmuConfig = savedConfig;
	VU1.microMemory = savedMicro;
}
