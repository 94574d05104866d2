// IPU commands: the start contract and its end (busy words, interrupt),
// VDEC, FDEC, SETIQ, SETVQ, SETTH, unknown codes, the software-FMV counting,
// BDEC's DC, block placement and resumes, IDEC's slice loop, and the colour
// pipeline of CSC and PACK.

#include "ipu/Ipu.h"
#include "ipu/IpuCommands.h"
#include "ipu/IpuDecode.h"

#include "IpuTestDriver.h"
#include "IpuTestStream.h"
#include "support/ConsoleCapture.h"

#include "ee/R5900.h"
#include "hw/Hw.h"
#include "settings/Config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace IpuTest;

namespace
{
	// Drives the real IPU through its command word, registers and FIFOs and checks what it leaves
	// in them. Most tests put a bit stream in with startStream or driver.start, issue a command
	// with driver.run and compare IPU_CMD, IPU_TOP, the flags or the collected output. Tests about
	// waiting call ipuCommandStart, the FIFO functions and ipuProcessCommand themselves, because
	// the driver would feed and drain until the command ended. The unit, the interrupt registers
	// and EmuConfig are global, so SetUp and TearDown put back what a test may have changed.
	class IpuCommand : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			ipuReset();
			cpuRegs.pendingEvents = 0;
			cpuRegs.eventDelay[4] = 0;
			eeHwReg32(INTC_STAT) = 0;
			eeHwReg32(INTC_MASK) = 0;
			memset(ipuThresholds, 0, 2);
		}
		// EmuConfig outlives the fixture, so the switch is turned off here even if a test returns
		// early on a failed ASSERT.
		void TearDown() override { EmuConfig.Gamefixes.FMVinSoftwareHack = false; }

		static bool interruptRaised() { return eeHwReg32(INTC_STAT) & (1u << INTC_IPU); }
		static bool busy() { return ipuRegs().ctrl & IpuCtrl_BUSY; }

		void startStream(const BitStream& stream, bool fill = false) { driver.start(stream.quadwords(fill)); }

		// gtest builds a new fixture for each test, so the driver's input, its feed position and
		// its output start empty every time.
		CommandDriver driver;
	};

	TEST_F(IpuCommand, VdecDecodesOneCodeThenLoadsTheNextBitsIntoTop)
	{
		// For most codes the result holds the code length in the upper half and the value in the
		// lower: "011" in table 0 gives length 3, value 2. The sign bit is consumed but not
		// counted, so "0000 11 0" gives 0x00060004 and uses 7 bits. A negative value fills the
		// upper half with ones, as in 0xFFFFFFFC for -4. A rejected code returns 0, sets ECD and
		// consumes nothing.
		const struct
		{
			unsigned table;
			const char* bits;
			uint32_t data;
			bool ecd;
			unsigned consumed;
		} cases[] = {
			{2, "1", 0x00010000, false, 1},
			{2, "0000 11 1", 0xFFFFFFFC, false, 7},
			{2, "0000 11 0", 0x00060004, false, 7},
			{3, "11", 0xFFFFFFFF, false, 2},
			{3, "0", 0x00010000, false, 1},
			{3, "10", 0x00020001, false, 2},
			{0, "011", 0x00030002, false, 3},
			{0, "0000 0000 0000 0000 1", 0, true, 0},
			{1, "01", 0x11, false, 2},
			{1, "00", 0, true, 0},
		};
		for (const auto& c : cases)
		{
			BitStream stream;
			stream.bits(c.bits);
			for (unsigned i = unsigned(stream.size()); i < 17; i++)
				stream.bits("0");
			stream.bits("1011 0111 0000 0000 1111 1111 0101 1010");
			SCOPED_TRACE(c.bits);
			// The code starts 3 bits in: FB skips them.
			BitStream shifted;
			shifted.bits("101").bits(std::string(c.bits));
			BitStream full;
			full.bits("101");
			full.bits(c.bits);
			const unsigned codeBits = unsigned(full.size()) - 3;
			// Zeros fill the code's field to 17 bits, the longest code in the table, so the
			// pattern after it starts at bit 3 + 17 = 20 in every case.
			for (unsigned i = codeBits; i < 17; i++)
				full.bits("0");
			full.bits("1011 0111 0000 0000 1111 1111 0101 1010");
			startStream(full);
			// The BCLR inside startStream raises the IPU interrupt too. Without this clear, the
			// interrupt check below would pass even if VDEC raised none.
			eeHwReg32(INTC_STAT) = 0;
			ipuRegs().ctrl |= 1u << IpuCtrl_PCT_Shift;
			// The command code 3 is in the top four bits, the table number in bits 26-27 and the
			// bits to skip at the bottom. Table 2 gives 0x38000003.
			EXPECT_EQ(driver.run(0x30000003 | c.table << 26), c.data);
			EXPECT_EQ(bool(ipuRegs().ctrl & IpuCtrl_ECD), c.ecd);
			// The 3 skipped bits stay consumed even when the code is rejected, so BP is then 3.
			EXPECT_EQ(ipuBits.BP, 3 + c.consumed);
			EXPECT_EQ(ipuRegs().cmdHigh, 0u);
			EXPECT_EQ(ipuRegs().topHigh, 0u);
			EXPECT_FALSE(busy());
			EXPECT_TRUE(interruptRaised());
			EXPECT_EQ(ipuCommand.current, IpuNoCommand);
			// IPU_TOP: the 32 bits after the code.
			uint32_t top = 0;
			for (unsigned i = 0; i < 32; i++)
			{
				const unsigned bit = 3 + c.consumed + i;
				const auto bytes = full.quadwords(false);
				// Stream bit n is bit 7 - n % 8 of byte n / 8. For "011" the first bit wanted is 3
				// + 3 = 6, which is byte 0 shifted right by 1. For a rejected code IPU_TOP shows
				// the code itself, as nothing of it was consumed.
				top = top << 1 | ((bytes[bit / 8] >> (7 - bit % 8)) & 1);
			}
			EXPECT_EQ(ipuRegs().topBstop, top);
		}
	}

	TEST_F(IpuCommand, VdecWaitsUntilItsBitsAreHeld)
	{
		// The two positions stop VDEC at different steps. From bit 96 one quadword leaves 32 bits:
		// the code "1" is decoded, but the 31 bits left are too few for IPU_TOP, so pos[0] is 1.
		// From bit 100 only 28 bits are left, too few to decode at all, so pos[0] stays 0.
		for (unsigned bp : {96u, 100u})
		{
			const auto bytes = std::vector<uint8_t>(32, 0xFF);
			ipuCommandStart(bp); // BCLR to the bit position
			ipuInFifoWrite(bytes.data(), 1);
			ipuFillBits(8);
			ipuCommandStart(0x38000000); // VDEC table 2
			EXPECT_TRUE(busy()) << bp;
			EXPECT_EQ(ipuCommand.pos[0], bp == 96 ? 1 : 0) << bp;
			EXPECT_TRUE(ipuRegs().cmdHigh & IpuBusyWord);
			ipuInFifoWrite(bytes.data(), 2);
			ipuProcessCommand();
			EXPECT_FALSE(busy()) << bp;
			EXPECT_EQ(ipuRegs().cmdData, 0x10000u);
		}
	}

	TEST_F(IpuCommand, FdecShowsTheSameBitsTwiceWithoutConsuming)
	{
		startStream(BitStream().bits("1100 1010 1111 0000 0101 1010 0011 1100 1"));
		EXPECT_EQ(driver.run(0x40000000), 0xCAF05A3Cu);
		EXPECT_EQ(driver.run(0x40000000), 0xCAF05A3Cu);
		EXPECT_EQ(ipuRegs().topBstop, 0xCAF05A3Cu);
		EXPECT_EQ(ipuBits.BP, 0u);
		// Skipping 4 bits drops the leading C and brings in four bits from behind the first 32:
		// the last "1" of the text and three padding zeros, which make the final 8.
		EXPECT_EQ(driver.run(0x40000004), 0xAF05A3C8u); // FB = 4
	}

	TEST_F(IpuCommand, SetiqAndSetvqContinueWhereTheInputRanDry)
	{
		uint8_t matrix[80];
		// The values run from 1 to 238 without wrapping, so all 80 bytes differ and a byte stored
		// at the wrong place fails the comparison.
		for (int i = 0; i < 80; i++)
			matrix[i] = uint8_t(i * 3 + 1);
		for (int nonIntra = 0; nonIntra < 2; nonIntra++)
		{
			ipuCommandStart(0);
			ipuInFifoWrite(matrix, 2);
			ipuCommandStart(0x50000008 | uint32_t(nonIntra) << 27); // FB 8: the matrix starts at byte 1
			EXPECT_TRUE(busy());
			EXPECT_EQ(ipuCommand.pos[0], 3); // 3 of 8 reads: the fourth needs bytes 25-32
			// Bytes 32 to 79 follow on directly. Read four has to resume at byte 25; if the
			// command began again at its first entry, the matrix would start with the wrong bytes.
			ipuInFifoWrite(matrix + 32, 3);
			ipuProcessCommand();
			EXPECT_FALSE(busy());
			const uint8_t* target = nonIntra ? ipuDecoder.nonIntraQuantMatrix : ipuDecoder.intraQuantMatrix;
			EXPECT_EQ(memcmp(target, matrix + 1, 64), 0) << nonIntra;
		}

		ipuCommandStart(0);
		ipuInFifoWrite(matrix, 1);
		ipuCommandStart(0x60000000);
		// SETVQ loads 32 bytes, 8 at a time, so one quadword covers two of its four reads.
		EXPECT_EQ(ipuCommand.pos[0], 2);
		ipuInFifoWrite(matrix + 16, 1);
		ipuProcessCommand();
		EXPECT_FALSE(busy());
		EXPECT_EQ(memcmp(ipuVqClut, matrix, 32), 0);
	}

	TEST_F(IpuCommand, InstantCommandsCompleteInTheWrite)
	{
		ipuCommandStart(0x90FF01AB); // SETTH: nine bits given, eight kept
		EXPECT_EQ(ipuThresholds[0], 0xAB);
		EXPECT_EQ(ipuThresholds[1], 0xFF);
		EXPECT_TRUE(interruptRaised());
		EXPECT_FALSE(busy());
		EXPECT_EQ(ipuCommand.current, IpuNoCommand);

		eeHwReg32(INTC_STAT) = 0;
		// Both flags are set by hand first, so the check below proves that the command clears them
		// and does not just find them clear.
		ipuRegs().ctrl |= IpuCtrl_ECD | IpuCtrl_SCD;
		ipuCommandStart(0x0000007F); // BCLR
		EXPECT_EQ(ipuBpRead() & 0x7F, 0x7Fu);
		EXPECT_TRUE(interruptRaised());
		EXPECT_EQ(ipuRegs().ctrl & (IpuCtrl_ECD | IpuCtrl_SCD | IpuCtrl_BUSY), 0u);
		EXPECT_EQ(ipuCommand.current, IpuNoCommand);
	}

	TEST_F(IpuCommand, CodesWithoutACommandLeaveTheUnitIdle)
	{
		for (uint32_t code = 10; code < 16; code++)
		{
			KvTest::ConsoleCapture capture(true);
			// The busy words are set beforehand to show that a code without a command still clears
			// them. Such a code also prints one console line and raises no interrupt.
			ipuRegs().topHigh = IpuBusyWord;
			ipuRegs().cmdHigh = IpuBusyWord;
			ipuCommandStart(code << 28);
			EXPECT_FALSE(busy()) << code;
			EXPECT_EQ(ipuRegs().cmdHigh, 0u);
			EXPECT_EQ(ipuRegs().topHigh, 0u);
			EXPECT_EQ(ipuCommand.current, IpuNoCommand);
			EXPECT_EQ(capture.lines().size(), 1u);
			EXPECT_FALSE(interruptRaised());
		}
		// BUSY stored by a 64-bit write with no command running.
		ipuRegs().ctrl |= IpuCtrl_BUSY;
		ipuProcessIfBusy();
		EXPECT_FALSE(busy());
	}

	TEST_F(IpuCommand, ANewCommandDropsTheRunningOneWithoutInterrupt)
	{
		ipuCommandStart(0x50000000); // SETIQ with nothing to read
		EXPECT_TRUE(busy());
		// The BCLR in startStream is itself a new command, so the waiting SETIQ is gone before any
		// byte arrives. The first byte is 0x80; had SETIQ taken it, matrix entry 0 would no longer
		// be 0.
		startStream(BitStream().bits("1"));
		eeHwReg32(INTC_STAT) = 0;
		ipuCommandStart(0x40000000);
		EXPECT_EQ(ipuCommand.current, IpuNoCommand);  // the FDEC completed
		EXPECT_EQ(ipuDecoder.intraQuantMatrix[0], 0); // the SETIQ never wrote
	}

	TEST_F(IpuCommand, SoftwareFmvFlagsRiseOnEverySeventhVdec)
	{
		EmuConfig.Gamefixes.FMVinSoftwareHack = true;
		ipuVdecCount = 0;
		ipuFmvStartRequest = 0;
		ipuFmvActive = 0;
		cpuRegs.cycle = 12345;
		// Request and active flag rise together at the seventh VDEC. The exchange takes back only
		// the request, so at the fourteenth the active flag is still 1 and keeps a second request
		// from being made.
		for (int n = 1; n <= 14; n++)
		{
			startStream(BitStream().bits("1"));
			driver.run(0x38000000);
			EXPECT_EQ(ipuFmvStartRequest.load(), n == 7 ? 1 : 0) << n;
			EXPECT_EQ(ipuFmvActive.load(), n >= 7 ? 1 : 0) << n;
			if (n == 7)
				ipuFmvStartRequest.exchange(0); // the GUI side took the request
		}
		EXPECT_EQ(ipuFmvStartRequest.load(), 0); // fourteenth: still active, no new request
		EXPECT_EQ(ipuLastVdecCycle.load(), 12345u);

		EmuConfig.Gamefixes.FMVinSoftwareHack = false;
		// With the setting off VDEC must not count at all, so the counter is still 0 after the
		// run.
		ipuVdecCount = 0;
		startStream(BitStream().bits("1"));
		driver.run(0x38000000);
		EXPECT_EQ(ipuVdecCount, 0);
	}

	// --------------------------------------------------------------------------------------
	//  BDEC
	// --------------------------------------------------------------------------------------
	// An intra macroblock whose blocks are flat: the luma DC differentials given,
	// chroma DC 0, every block ended at once.
	BitStream flatMacroblock(const char* const (&lumaDc)[4])
	{
		BitStream stream;
		for (const char* dc : lumaDc)
			stream.bits(dc).bits("10");
		// The two chroma blocks. DC size 0 is "00" for chroma but "100" for luma, and "10" ends
		// the block.
		stream.bits("00 10 00 10");
		return stream;
	}

	// A size code comes first, then that many bits. A leading 0 in them means negative: size 5
	// with 01011 is 11 - 31 = -20. Starting from 128, the four blocks come to 138, 148, 128 and
	// 178.
	const char* const flatDcs[4] = {"110 1010", "110 1010", "1110 01011", "11110 110010"}; // +10, +10, -20, +50

	TEST_F(IpuCommand, IntraDcAddsToThePredictorAtItsPrecision)
	{
		ipuDecoder.intraDcPrecision = 2;
		ipuDecoder.dcReset = 1;
		ipuDecoder.dcPredictor[0] = int16_t(128 << 2);
		startStream(BitStream().bits("01 11"));
		// ipuDecodeIntraDc is called directly, without a command around it, so the test has to
		// bring the bits in from the FIFO itself.
		ipuFillBits(16);
		ipuDecodeIntraDc(0);
		// "01" is size 2 and "11" is +3, so 512 + 3 = 515. MPEG-2 multiplies the DC by 8, 4, 2 or
		// 1 for precision 0 to 3, and 515 x 2 = 1030.
		EXPECT_EQ(ipuDecoder.dcPredictor[0], 515);
		EXPECT_EQ(ipuDecoder.block[0], 1030);
	}

	TEST_F(IpuCommand, BdecPlacesBlocksForFrameAndFieldDct)
	{
		for (int field = 0; field < 2; field++)
		{
			startStream(flatMacroblock(flatDcs));
			// Bit 27 is MBI, bit 26 DCR and bit 25 selects field DCT. The output is 384 16-bit
			// values: 256 luma, then 64 for each chroma block.
			driver.run(0x2C000000 | uint32_t(field) << 25); // BDEC, MBI, DCR
			ASSERT_EQ(driver.output().size(), 768u);
			const int16_t* y = reinterpret_cast<const int16_t*>(driver.output().data());
			for (int row = 0; row < 16; row++)
			{
				for (int x = 0; x < 16; x++)
				{
					// With field DCT the upper two blocks hold the even rows and the lower two the
					// odd ones. Row 3, column 9 is in block 3 (178) for field DCT, but in block 1
					// (148) for frame DCT.
					const int blockRow = field ? row & 1 : row >> 3;
					const int block = 2 * blockRow + (x >> 3);
					const int expected[4] = {138, 148, 128, 178};
					ASSERT_EQ(y[16 * row + x], expected[block]) << field << " " << row << "," << x;
				}
			}
			for (int i = 256; i < 384; i++)
				ASSERT_EQ(y[i], 128);
			EXPECT_EQ(ipuCodedBlockPattern, 0x3Fu);
			EXPECT_TRUE(ipuRegs().ctrl & IpuCtrl_SCD); // zeros followed: a start code
		}
		// Without DCR the predictors run on from the last macroblock.
		startStream(flatMacroblock(flatDcs));
		driver.run(0x28000000);
		EXPECT_EQ(reinterpret_cast<const int16_t*>(driver.output().data())[0], 178 + 10);
	}

	TEST_F(IpuCommand, BdecResumesAtEveryBitWhereTheInputRunsDry)
	{
		// Y0 with an 11-bit luma DC differential; the other blocks as before.
		BitStream body;
		body.bits("1111 1111 1  100 0000 0001  10");                         // size 11, +1025, end of block
		body.bits("1111 1111 0  000 0000 001  011 1  11 1  10");             // size 10, -1022, 1/1 and 0/1 negative
		// The chroma differential of size 11 with all bits zero is 0 - 2047 = -2047, the lowest
		// value that size can hold.
		body.bits("100 10  100 10  1111 1111 11  000 0000 0000  10  00 10"); // size 0 twice, chroma size 11, 0
		// Ones follow the macroblock, so the bits after it cannot be taken for a start code as
		// zeros would be. The body is now 87 coded bits and 40 ones, 127 in all.
		for (int i = 0; i < 40; i++)
			body.bits("1");
		startStream(body, true);
		driver.run(0x2C000000);
		const std::vector<uint8_t> whole = driver.output();
		ASSERT_EQ(whole.size(), 768u);
		EXPECT_EQ(ipuBits.BP, (body.size() - 40) % 128); // every coded bit read, none of the padding

		// `split` is the number of body bits in the first quadword. It runs from 1 to 126, so the
		// input ends once after each of the 87 coded bits, and also at points behind them.
		for (unsigned split = 1; split < body.size(); split++)
		{
			BitStream placed;
			for (unsigned i = 0; i < 128 - split; i++)
				placed.bits("0");
			const auto bodyBytes = body.quadwords(true);
			for (unsigned i = 0; i < body.size(); i++)
				placed.value((bodyBytes[i / 8] >> (7 - i % 8)) & 1, 1);
			for (int i = 0; i < 64; i++)
				placed.bits("1");
			const auto bytes = placed.quadwords(true);

			// The zeros before the macroblock are skipped by the bit position in BCLR. With split
			// 1 the command starts at bit 127 and has a single bit to work with.
			ipuCommandStart(128 - split); // BCLR: the macroblock starts `split` bits before the quadword's end
			ipuInFifoWrite(bytes.data(), 1);
			ipuCommandStart(0x2C000000);
			std::vector<uint8_t> out;
			size_t fed = 1;
			// Here the input is given one quadword per round, where the driver would fill the
			// FIFO. The output has to be drained in each round, because the 48 quadwords of a
			// macroblock do not fit into the FIFO at once. The limit of 100 turns a stuck command
			// into a failure.
			for (int round = 0; busy() && round < 100; round++)
			{
				while (ipuRegs().ctrl & IpuCtrl_OFC)
				{
					uint8_t q[16];
					ipuOutFifoRead(q);
					out.insert(out.end(), q, q + 16);
				}
				if (fed < bytes.size() / 16)
					fed += size_t(ipuInFifoWrite(bytes.data() + 16 * fed, 1));
				ipuProcessCommand();
			}
			// The command can end with its last quadwords still in the FIFO, and the loop above
			// stops as soon as BUSY falls.
			while (ipuRegs().ctrl & IpuCtrl_OFC)
			{
				uint8_t q[16];
				ipuOutFifoRead(q);
				out.insert(out.end(), q, q + 16);
			}
			ASSERT_FALSE(busy()) << split;
			ASSERT_EQ(out, whole) << "split " << split;
		}
	}

	TEST_F(IpuCommand, BdecSendsAsMuchAsTheOutputFifoTakes)
	{
		const auto filler = std::vector<uint8_t>(16 * 3, 0);
		// Three quadwords are already waiting, so the eight-deep FIFO has room for five of the 48
		// that BDEC sends. That leaves 43 to go, and the output index moves from 24, where mb16
		// starts, to 29.
		ipuOutFifoWrite(filler.data(), 3);
		startStream(flatMacroblock(flatDcs));
		ipuCommandStart(0x2C000000);
		EXPECT_TRUE(busy());
		EXPECT_EQ(ipuCommand.pos[0], 3);
		EXPECT_EQ(ipuDecoder.outputQwc, 43);
		EXPECT_EQ(ipuDecoder.outputIndex, 24 + 5);
		uint8_t q[16 * 8];
		// Reading eight empties the FIFO, and the next call sends eight more: 43 - 8 = 35. The
		// first 48 bytes read are the filler, so mb16 begins at q + 48.
		ipuOutFifoReadBlock(q, 8);
		ipuProcessCommand();
		EXPECT_EQ(ipuDecoder.outputQwc, 35);
		EXPECT_EQ(memcmp(q + 48, &ipuDecoder.mb16, 16 * 5), 0);
	}

	TEST_F(IpuCommand, BdecPatternMacroblocksDecodeOnlyCodedBlocks)
	{
		// Pattern 0x20 (Y0 only, code 1101... no: 4 is 1101) -> pattern 4 = Y3.
		memset(ipuDecoder.nonIntraQuantMatrix, 16, 64);
		// "1101" is pattern 4. As the first coefficient of a non-intra block, "1" and a sign bit
		// mean run 0, level 1; later in a block the same pair is coded "11" and a sign. The 3 in
		// the sum below is 2 x 1 + 1.
		startStream(BitStream().bits("1101").bits("1 0 10"));
		driver.run(0x20020000); // BDEC, pattern, QSC 2 (scale 4)
		const int16_t* y = reinterpret_cast<const int16_t*>(driver.output().data());
		// DC 3 x 16 x 4 >> 5 = 6 -> (6 x 8 + 32) x 2048 >> 17 = 1 in Y3 only.
		for (int row = 0; row < 16; row++)
			for (int x = 0; x < 16; x++)
				ASSERT_EQ(y[16 * row + x], row >= 8 && x >= 8 ? 1 : 0) << row << "," << x;
		EXPECT_EQ(ipuCodedBlockPattern, 4u);

		// Neither intra nor pattern: 48 quadwords of zeros.
		startStream(BitStream().bits("1"));
		// This state is set by hand, and only after startStream, whose BCLR goes through the same
		// command state. BUSY has to be set as well, since driver.resume runs only while it is on.
		// The pattern 0x15 has to come out unchanged although no block is decoded.
		memset(&ipuCommand, 0, sizeof(ipuCommand));
		ipuCommand.current = 0x20000000;
		ipuDecoder.macroblockModes = 0;
		ipuDecoder.codedBlockPattern = 0x15;
		ipuRegs().ctrl |= IpuCtrl_BUSY;
		driver.resume();
		ASSERT_EQ(driver.output().size(), 768u);
		EXPECT_EQ(std::count(driver.output().begin(), driver.output().end(), 0), 768);
		EXPECT_EQ(ipuCodedBlockPattern, 0x15u);
	}

	// --------------------------------------------------------------------------------------
	//  IDEC
	// --------------------------------------------------------------------------------------
	// Zeros to the byte boundary, then a byte-aligned start code.
	void endSlice(BitStream& slice)
	{
		while (slice.size() % 8)
			slice.bits("0");
		slice.bits("0000 0000 0000 0000 0000 0001 1011 0011");
	}

	TEST_F(IpuCommand, IdecRunsTheSliceAndResetsPredictorsAfterSkips)
	{
		// Two flat macroblocks: modes "1", the blocks, then an escape and increment 1.
		BitStream slice;
		slice.bits("1");
		for (int i = 0; i < 4; i++) // luma differentials of -1: 127, 126, 125, 124
			slice.bits("00 0 10");
		slice.bits("00 10 00 10");
		// The escape adds 33 to the increment of 1, so 33 macroblocks are skipped. They produce no
		// output, which is why only 2 x 1024 bytes are expected, but they reset the DC predictors.
		// Without the reset the second macroblock would carry on from 124.
		slice.bits("0000 0001 000 1");
		slice.bits("1");
		for (int i = 0; i < 4; i++)
			slice.bits("100 10");
		slice.bits("00 10 00 10");
		endSlice(slice);
		startStream(slice);
		driver.run(0x10000000 | 3u << 16);
		ASSERT_EQ(driver.output().size(), 2048u);
		EXPECT_TRUE(ipuRegs().ctrl & IpuCtrl_SCD);
		EXPECT_EQ(ipuRegs().topBstop, 0x000001B3u);
		EXPECT_EQ(ipuRegs().topHigh, 0u);
		// Second macroblock: predictor back at 128, so Y = 128 and (R, G, B) = 130.
		const uint8_t* second = driver.output().data() + 1024;
		EXPECT_EQ(second[0], 130);
		EXPECT_EQ(second[1], 130);
		EXPECT_EQ(second[3], 0x80);
		EXPECT_EQ(ipuDecoder.mb8.Y[15][15], 128);
	}

	TEST_F(IpuCommand, IdecFlipsSignsAndPacksRgb16)
	{
		BitStream slice;
		slice.bits("1");
		for (int i = 0; i < 4; i++)
			slice.bits("100 10");
		slice.bits("00 10 00 10");
		endSlice(slice);
		startStream(slice);
		driver.run(0x12000000); // SGN
		ASSERT_EQ(driver.output().size(), 1024u);
		// The sign flip turns 130 into 2 in the colour bytes and leaves alpha at 0x80.
		EXPECT_EQ(driver.output()[0], 130 ^ 0x80);
		EXPECT_EQ(driver.output()[3], 0x80);

		startStream(slice);
		driver.run(0x18000000); // OFM: RGB16
		ASSERT_EQ(driver.output().size(), 512u);
		const uint16_t pixel = uint16_t(driver.output()[0] | driver.output()[1] << 8);
		// Multiplying by 0x421 copies a 5-bit value to bits 0, 5 and 10. 130 >> 3 is 16, so the
		// pixel is 0x4210; bit 15 stays clear because alpha is 0x80 and not 0x40.
		EXPECT_EQ(pixel, (130 >> 3) * 0x421);
	}

	// --------------------------------------------------------------------------------------
	//  Colour conversion
	// --------------------------------------------------------------------------------------
	std::vector<uint8_t> uniformMacroblock(uint8_t y, uint8_t cb, uint8_t cr)
	{
		// The layout is 256 luma bytes, then 64 of Cb from byte 256 and 64 of Cr from byte 320.
		std::vector<uint8_t> mb(384, y);
		memset(&mb[256], cb, 64);
		memset(&mb[320], cr, 64);
		return mb;
	}

	TEST_F(IpuCommand, CscConvertsWithTheIntegerFormula)
	{
		// The rows reach both clamps. Cr 255 alone adds 202 to red, as the last row shows; on top
		// of the 130 that luma 128 gives, this would be 332, and it stops at 255.
		const struct
		{
			uint8_t y, cb, cr;
			uint8_t r, g, b;
		} cases[] = {
			{16, 128, 128, 0, 0, 0}, {235, 128, 128, 255, 255, 255}, {0, 128, 128, 0, 0, 0},
			{128, 128, 255, 255, 27, 130}, {128, 0, 128, 130, 180, 0}, {81, 90, 240, 254, 0, 0}, {200, 60, 180, 255, 198, 77},
			// Mid-range chroma, where each green factor and its own rounding shows.
			{128, 64, 128, 130, 155, 1}, {128, 64, 192, 232, 103, 1}, {32, 64, 0, 0, 148, 0}, {30, 64, 2, 0, 143, 0},
			{99, 40, 165, 155, 100, 0},
			{0, 128, 255, 202, 0, 0}, // Y below 16 counts as 16
		};
		for (const auto& c : cases)
		{
			driver.start(uniformMacroblock(c.y, c.cb, c.cr));
			driver.run(0x70000001);
			ASSERT_EQ(driver.output().size(), 1024u);
			// A step of 51 is three rows and three columns, so the six samples run along the
			// diagonal from the first pixel to the last.
			for (int p = 0; p < 256; p += 51)
			{
				EXPECT_EQ(driver.output()[4 * p], c.r) << int(c.y) << "," << int(c.cb) << "," << int(c.cr);
				EXPECT_EQ(driver.output()[4 * p + 1], c.g) << int(c.y);
				EXPECT_EQ(driver.output()[4 * p + 2], c.b) << int(c.y);
				EXPECT_EQ(driver.output()[4 * p + 3], 0x80);
			}
		}
		// Each chroma sample serves two by two luma samples.
		std::vector<uint8_t> mb = uniformMacroblock(128, 128, 128);
		// Only blue is compared, and it may change in just four pixels: rows 6-7, columns 10-11.
		mb[256 + 8 * 3 + 5] = 255; // Cb at chroma row 3, column 5
		driver.start(mb);
		driver.run(0x70000001);
		for (int y = 0; y < 16; y++)
			for (int x = 0; x < 16; x++)
				ASSERT_EQ(driver.output()[4 * (16 * y + x) + 2], (y >> 1 == 3 && x >> 1 == 5) ? 255 : 130) << y << "," << x;
	}

	TEST_F(IpuCommand, ThresholdsSetAlphaAndRgb16KeepsItInBit15)
	{
		// A pixel whose three channels are all below TH0 becomes zero, alpha included. Otherwise
		// it gets alpha 0x40 if all three are below TH1, and keeps 0x80 if not. Both comparisons
		// are strict, so a threshold of 0 matches no pixel, not even black. In RGB16, alpha 0x40
		// becomes bit 15.
		const struct
		{
			uint8_t th0, th1;
			IpuRgb32Pixel in;
			IpuRgb32Pixel out;
			uint16_t rgb16;
		} cases[] = {
			{0x20, 0x40, {0x10, 0x10, 0x10, 0x80}, {0, 0, 0, 0}, 0x0000},
			{0x20, 0x40, {0x30, 0x10, 0x10, 0x80}, {0x30, 0x10, 0x10, 0x40}, 0x8000 | 0x06 | 0x02 << 5 | 0x02 << 10},
			{0x20, 0x40, {0x50, 0x10, 0x10, 0x80}, {0x50, 0x10, 0x10, 0x80}, 0x0A | 0x02 << 5 | 0x02 << 10},
			{0x00, 0x40, {0x10, 0x10, 0x10, 0x80}, {0x10, 0x10, 0x10, 0x40}, 0x8000 | 0x02 * 0x421},
			{0x00, 0x00, {0x00, 0x00, 0x00, 0x80}, {0x00, 0x00, 0x00, 0x80}, 0x0000},
			{0xFF, 0x00, {0xFE, 0xFE, 0xFE, 0x80}, {0, 0, 0, 0}, 0x0000},
			{0x10, 0xFF, {0xFE, 0x10, 0x00, 0x80}, {0xFE, 0x10, 0x00, 0x40}, 0x8000 | 0x1F | 0x02 << 5},
			// A channel equal to TH1 is not below it.
			{0x20, 0x40, {0x40, 0x30, 0x30, 0x80}, {0x40, 0x30, 0x30, 0x80}, 0x08 | 0x06 << 5 | 0x06 << 10},
			{0x20, 0x40, {0x30, 0x40, 0x30, 0x80}, {0x30, 0x40, 0x30, 0x80}, 0x06 | 0x08 << 5 | 0x06 << 10},
			{0x20, 0x40, {0x30, 0x30, 0x40, 0x80}, {0x30, 0x30, 0x40, 0x80}, 0x06 | 0x06 << 5 | 0x08 << 10},
		};
		for (const auto& c : cases)
		{
			ipuThresholds[0] = c.th0;
			ipuThresholds[1] = c.th1;
			for (auto& row : ipuDecoder.rgb32)
				for (auto& p : row)
					p = c.in;
			// The thresholds must come before the RGB16 conversion, which takes bit 15 from the
			// alpha they set.
			ipuApplyThresholds();
			ipuRgb32ToRgb16();
			const IpuRgb32Pixel& p = ipuDecoder.rgb32[7][9];
			EXPECT_EQ(memcmp(&p, &c.out, 4), 0) << int(c.th0) << " " << int(c.th1) << " " << int(c.in.r);
			EXPECT_EQ(ipuDecoder.rgb16[7][9], c.rgb16) << int(c.th0) << " " << int(c.in.r);
		}
	}

	TEST_F(IpuCommand, CscAndPackOutputFormats)
	{
		// No macroblocks: done at once.
		driver.start(std::vector<uint8_t>(16, 0));
		// The BCLR in driver.start has raised the interrupt, so it is cleared to show that a CSC
		// with count 0 raises its own.
		eeHwReg32(INTC_STAT) = 0;
		driver.run(0x70000000);
		EXPECT_TRUE(interruptRaised());
		EXPECT_TRUE(driver.output().empty());

		// Two macroblocks into RGB16 with a threshold.
		ipuThresholds[1] = 0x90;
		std::vector<uint8_t> two = uniformMacroblock(128, 128, 128);
		const std::vector<uint8_t> bright = uniformMacroblock(235, 128, 128);
		two.insert(two.end(), bright.begin(), bright.end());
		driver.start(two);
		driver.run(0x78000002);
		ASSERT_EQ(driver.output().size(), 1024u);
		const uint16_t first = uint16_t(driver.output()[0] | driver.output()[1] << 8);
		const uint16_t second = uint16_t(driver.output()[512] | driver.output()[513] << 8);
		EXPECT_EQ(first, 0x8000 | (130 >> 3) * 0x421);
		EXPECT_EQ(second, 0x7FFF);

		// PACK: RGB16 from the first 64 bytes, the rest of mb8 as it was.
		KvTest::ConsoleCapture capture;
		// This depends on the CSC before it: PACK replaces only 64 bytes, and the rest of mb8
		// still holds the bright macroblock with neutral chroma. The new bytes have the same luma,
		// so the first and last pixels are both white.
		driver.start(std::vector<uint8_t>(64, 235));
		driver.run(0x88000001);
		ASSERT_EQ(driver.output().size(), 512u);
		EXPECT_EQ(uint16_t(driver.output()[0] | driver.output()[1] << 8), 0x7FFF);
		EXPECT_EQ(uint16_t(driver.output()[510] | driver.output()[511] << 8), 0x7FFF); // Y row 15 of the last CSC: 235
		EXPECT_TRUE(capture.lines().empty());

		// PACK's index output is unfilled: zeros, with one error line per run.
		driver.start(std::vector<uint8_t>(128, 200));
		driver.run(0x80000002);
		ASSERT_EQ(driver.output().size(), 256u);
		EXPECT_EQ(std::count(driver.output().begin(), driver.output().end(), 0), 256);
		driver.start(std::vector<uint8_t>(64, 200));
		driver.run(0x80000001);
		// Two index PACKs have run since the capture began, yet one line is expected: the message
		// is not repeated for each command.
		ASSERT_EQ(capture.texts().size(), 1u);
		EXPECT_EQ(capture.texts()[0], L"IPU: VQ not implemented");
		EXPECT_EQ(capture.lines()[0].color, ConsoleColor::BoldRed);
	}
} // namespace

namespace
{
	// Hostile programs: any command word on any stream, with any control
	// register value, only ever runs, waits or ends.
	TEST_F(IpuCommand, RandomCommandsOnRandomStreamsStayBounded)
	{
		// A fixed seed makes every run produce the same commands and streams, so a failure can be
		// repeated. It must not be 0, because shifts and XORs would keep it at 0 for good.
		uint32_t seed = 0x1234567;
		auto next = [&seed]() {
			seed ^= seed << 13;
			seed ^= seed >> 17;
			seed ^= seed << 5;
			return seed;
		};
		std::vector<uint8_t> bytes(16 * 64);
		for (int round = 0; round < 3000; round++)
		{
			// In every third round the shift by 28 leaves values from 0 to 15, so the upper half
			// of each byte is zero.
			for (uint8_t& b : bytes)
				b = uint8_t(next() >> (round % 3 == 0 ? 28 : 0)); // sometimes mostly zeros
			ipuRegs().ctrl = next();                              // as a 64-bit write may leave it
			ipuCommandStart(next() & 0x7F);
			size_t fed = 0;
			const uint32_t command = next();
			ipuCommandStart(command);
			// Using up the 200 steps is not a failure. A command may still be waiting for input
			// after all 64 quadwords are fed, and the checks below apply to that state too.
			for (int step = 0; step < 200 && (ipuRegs().ctrl & IpuCtrl_BUSY); step++)
			{
				uint8_t q[16];
				while (ipuRegs().ctrl & IpuCtrl_OFC)
					ipuOutFifoRead(q);
				if (fed < bytes.size() / 16)
					fed += size_t(ipuInFifoWrite(&bytes[16 * fed], int(bytes.size() / 16 - fed)));
				ipuProcessCommand();
			}
			// These limits hold wherever the command stopped: a bit position inside one quadword,
			// at most two quadwords in the bit buffer and eight in the input FIFO.
			ASSERT_LE(ipuBits.BP, 127u);
			ASSERT_LE(ipuBits.FP, 2u);
			ASSERT_LE(ipuBits.IFC, 8u);
			ASSERT_GE(ipuDecoder.outputIndex, 0);
			// The index plus the quadwords still to send must stay within the output area, or a
			// later send would read past its end.
			ASSERT_LE(ipuDecoder.outputIndex + ipuDecoder.outputQwc, int32_t(IpuOutput_End));
			ASSERT_TRUE(ipuCommandResumeValid(ipuCommand)) << std::hex << command;
			ipuSoftReset();
		}
	}
} // namespace
