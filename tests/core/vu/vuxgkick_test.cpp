// XGKICK: the GS packet in VU1 data memory reaches PATH1 whole, in two
// pieces when it runs past the end of the 16 KB, and not at all when its tags
// never end. The GS thread is not started: the test reads the GS ring itself.

#include "gs/Gif.h"
#include "gs/Gs.h"
#include "gs/MTGS.h"
#include "hw/Hw.h"
#include "vu/VUmicro.h"
#include "vu/VuTables.h"

#include "support/VuEncoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
	typedef std::vector<uint8_t> Bytes;

	// A PACKED GIFtag with NREG 1 (RGBAQ).
	void PutTag(uint8_t* mem, uint32_t addr, uint32_t nloop, bool eop)
	{
		const uint32_t w[4] = {(nloop & 0x7FFF) | (eop ? 0x8000u : 0), 1u << 28, 1, 0};
		std::memcpy(mem + addr, w, 16);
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

		// XGKICK VI[1] through VU1's lower table.
		static void Kick(uint16_t vi1)
		{
			VU1.VI[1].UL = vi1;
			VU1.code = VuEnc::LowerExt(60, 27, 0, 0, 1);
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
