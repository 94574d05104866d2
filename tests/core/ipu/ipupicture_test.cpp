// BDEC and IDEC end to end on small intra pictures made with ffmpeg (see
// data/make_streams.sh): the stream's slices are driven through VDEC, FDEC
// and BDEC as a program would, and the decoded samples are compared with
// ffmpeg's own decode within what two accurate IDCTs may differ by; IDEC's
// RGB of every macroblock equals CSC of BDEC's samples.

#include "ipu/Ipu.h"
#include "ipu/IpuCommands.h"

#include "IpuTestDriver.h"

#include "ee/R5900.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace IpuTest;

namespace
{
	// A file that cannot be opened yields an empty vector instead of an error. The test then stops
	// at its check that the width is above 0.
	std::vector<uint8_t> readFile(const std::string& name)
	{
		std::ifstream file(std::string(KV_TEST_DATA_DIR) + "/" + name, std::ios::binary);
		return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
	}

	// Raster positions in zig-zag and alternate scan order.
	const uint8_t zigzagOrder[64] = {0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5, 12, 19, 26, 33, 40, 48,
		41, 34, 27, 20, 13, 6, 7, 14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, 58, 59,
		52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
	// Entry k is the raster position of the k-th coefficient in the stream. This scan runs down
	// the columns first, so entry 1 is position 8 where zig-zag has 1.
	const uint8_t alternateOrder[64] = {0, 8, 16, 24, 1, 9, 2, 10, 17, 25, 32, 40, 48, 56, 57, 49, 41, 33, 26, 18, 3,
		11, 4, 12, 19, 27, 34, 42, 50, 58, 35, 43, 51, 59, 20, 28, 5, 13, 6, 14, 21, 29, 36, 44, 52, 60, 37, 45, 53,
		61, 22, 30, 7, 15, 23, 31, 38, 46, 54, 62, 39, 47, 55, 63};

	// The default intra matrix, raster order.
	const uint8_t defaultIntraMatrix[64] = {8, 16, 19, 22, 26, 27, 29, 34, 16, 16, 22, 24, 27, 29, 34, 37, 19, 22, 26,
		27, 29, 34, 34, 38, 22, 22, 26, 27, 29, 34, 37, 40, 22, 26, 27, 29, 32, 35, 40, 48, 26, 27, 29, 32, 35, 40, 48,
		58, 26, 27, 29, 34, 38, 46, 56, 69, 27, 29, 35, 38, 46, 56, 69, 83};

	// Reads header fields with the most significant bit first, from a byte offset on. It holds a
	// reference to the bytes, so the vector must outlive it and must not be exchanged meanwhile.
	class HeaderBits
	{
	public:
		HeaderBits(const std::vector<uint8_t>& data, size_t byte)
			: m_data(data)
			, m_bit(8 * byte)
		{}
		uint32_t get(unsigned n)
		{
			uint32_t v = 0;
			for (unsigned i = 0; i < n; i++, m_bit++)
				v = v << 1 | ((m_data[m_bit / 8] >> (7 - m_bit % 8)) & 1);
			return v;
		}

	private:
		const std::vector<uint8_t>& m_data;
		size_t m_bit;
	};

	struct Stream
	{
		std::vector<uint8_t> bytes;
		int width = 0, height = 0;
		bool mpeg1 = true;
		// The defaults are what an MPEG-1 stream needs, since it has no picture coding extension
		// that could set them.
		int dcPrecision = 0, qScaleType = 0, intraVlc = 0, alternateScan = 0, framePredFrameDct = 1;
		uint8_t intraMatrix[64];    // raster order
		std::vector<size_t> slices; // offsets of the slice start codes

		// Scans the file for start codes, takes from the headers what the IPU has to be told and
		// records where the slices begin. Values of a later header replace those of an earlier
		// one.
		explicit Stream(const std::string& name)
			: bytes(readFile(name))
		{
			memcpy(intraMatrix, defaultIntraMatrix, 64);
			for (size_t i = 0; i + 4 <= bytes.size(); i++)
			{
				if (bytes[i] != 0 || bytes[i + 1] != 0 || bytes[i + 2] != 1)
					continue;
				const uint8_t code = bytes[i + 3];
				HeaderBits bits(bytes, i + 4);
				if (code == 0xB3)
				{
					width = int(bits.get(12));
					height = int(bits.get(12));
					// These 38 bits between the height and the matrix flag are skipped. Their
					// value is dropped, so it does not matter that more than 32 bits are shifted
					// through.
					bits.get(4 + 4 + 18 + 1 + 10 + 1);
					// The matrix is sent in zig-zag order and kept in raster order, so that
					// setUpPicture can reorder it for either scan.
					if (bits.get(1))
						for (int k = 0; k < 64; k++)
							intraMatrix[zigzagOrder[k]] = uint8_t(bits.get(8));
				}
				else if (code == 0xB5)
				{
					// Extension start codes exist in MPEG-2 only, so a single one settles the
					// question.
					mpeg1 = false;
					if (bits.get(4) == 8) // picture coding extension
					{
						// The 16 bits hold the motion vector ranges, which intra pictures do not
						// use.
						bits.get(16);
						dcPrecision = int(bits.get(2));
						EXPECT_EQ(bits.get(2), 3u); // frame pictures only
						bits.get(1);
						framePredFrameDct = int(bits.get(1));
						bits.get(1);
						qScaleType = int(bits.get(1));
						intraVlc = int(bits.get(1));
						alternateScan = int(bits.get(1));
					}
				}
				else if (code >= 0x01 && code <= 0xAF)
				{
					// For pictures of this size the code itself is the macroblock row plus 1. The
					// test reads it back as the fourth byte of the slice.
					slices.push_back(i);
				}
			}
			// The sequence end code, so the last slice has a start code after it.
			const uint8_t end[4] = {0, 0, 1, 0xB7};
			bytes.insert(bytes.end(), end, end + 4);
		}

		std::vector<uint8_t> sliceBytes(size_t index) const
		{
			// The copy runs to the end of the stream and not just to the end of the slice, because
			// the decoder needs to meet the start code that follows.
			return std::vector<uint8_t>(bytes.begin() + long(slices[index]), bytes.end());
		}
	};

	class IpuPicture : public ::testing::TestWithParam<const char*>
	{
	protected:
		void SetUp() override
		{
			ipuReset();
			cpuRegs.pendingEvents = 0;
			cpuRegs.eventDelay[4] = 0;
		}

		// IPU_CTRL's picture fields and the intra matrix in the order of the scan in use.
		void setUpPicture(const Stream& stream)
		{
			// An MPEG-1 stream with the default fields gives 0x01800000: bit 23 for MPEG-1, and a
			// 1 in the picture type at bit 24 for an intra picture.
			ipuCtrlWrite32(uint32_t(stream.dcPrecision) << 16 | uint32_t(stream.alternateScan) << 20 |
				uint32_t(stream.intraVlc) << 21 | uint32_t(stream.qScaleType) << 22 |
				uint32_t(stream.mpeg1) << 23 | 1u << 24);
			uint8_t matrix[64];
			for (int i = 0; i < 64; i++)
				matrix[i] = stream.intraMatrix[(stream.alternateScan ? alternateOrder : zigzagOrder)[i]];
			// The matrix is fed as input data, 64 bytes or 4 quadwords, and the command below
			// consumes it. This has to happen before the first BDEC, which dequantises with it.
			driver.start(matrix, 64);
			driver.run(0x50000000); // SETIQ, intra
		}

		CommandDriver driver;
	};

	struct Planes
	{
		int width, height;
		std::vector<int> y, cb, cr;
		// Samples start at -1, which no decoded intra sample can be, so a macroblock that was
		// never written is found later. Each chroma plane has a quarter of the luma samples.
		Planes(int w, int h)
			: width(w)
			, height(h)
			, y(w * h, -1)
			, cb(w * h / 4, -1)
			, cr(w * h / 4, -1)
		{}
	};

	// Each slice is first decoded block by block, with the program's part of the parsing done
	// here, and the samples are compared with the reference. The kept macroblocks then serve to
	// check IDEC against CSC.
	TEST_P(IpuPicture, BlockDecodingMatchesTheReferenceDecoderAndIdecMatchesCsc)
	{
		const std::string name = GetParam();
		const Stream stream(name + ".m2v");
		const std::vector<uint8_t> reference = readFile(name + ".yuv");
		ASSERT_GT(stream.width, 0);
		ASSERT_EQ(reference.size(), size_t(stream.width * stream.height * 3 / 2));
		ASSERT_FALSE(stream.slices.empty());
		setUpPicture(stream);

		const int mbWidth = stream.width / 16;
		Planes decoded(stream.width, stream.height);
		std::vector<std::vector<uint8_t>> macroblocks(size_t(mbWidth * stream.height / 16));
		int fieldDcts = 0;

		for (size_t s = 0; s < stream.slices.size(); s++)
		{
			const std::vector<uint8_t> slice = stream.sliceBytes(s);
			const int row = slice[3] - 1;
			driver.start(slice);
			// FDEC skips the 32 bits of the start code and returns the next 32 bits without
			// consuming them. The quantiser code is the top 5 of these.
			uint32_t qsc = driver.run(0x40000000 | 32) >> 27; // FDEC past the start code
			// The 6 skipped bits are the 5 of the quantiser code and the extra bit. VDEC returns
			// the code's length in the upper half and its value in the lower, so a length of 1
			// means an increment of 1 and column 0.
			uint32_t mba = driver.run(0x30000000 | 6);        // VDEC table 0 past qsc and extra bit
			ASSERT_EQ(mba >> 16, 1u);
			int column = int(mba & 0xFFFF) - 1;
			bool resetDc = true;
			for (;;)
			{
				ASSERT_LT(column, mbWidth);
				// In the macroblock type bit 0 means intra, and the bit of value 16 means that a
				// new quantiser code follows.
				const uint32_t modes = driver.run(0x30000000 | 1u << 26); // VDEC table 1
				ASSERT_EQ(modes & 0xFFFF & 1, 1u) << "intra macroblock " << column;
				// Then the DCT type bit when frame DCT is not fixed, then the quantiser code.
				uint32_t skip = 0, fieldDct = 0;
				if (!stream.framePredFrameDct || (modes & 16))
				{
					// FDEC with a skip of 0 only looks ahead. The bits examined here are consumed
					// later by the skip count in the BDEC command.
					const uint32_t next = driver.run(0x40000000);
					if (!stream.framePredFrameDct)
						fieldDct = next >> 31;
					skip = stream.framePredFrameDct ? 0 : 1;
					if (modes & 16)
					{
						// The quantiser code comes after the DCT type bit if there is one. With
						// both present it is (next << 1) >> 27, and BDEC has to skip 1 + 5 = 6
						// bits.
						qsc = (next << skip) >> 27;
						skip += 5;
					}
				}
				fieldDcts += fieldDct;
				// BDEC takes the skip count in its low bits, the quantiser code from bit 16, the
				// DCT type in bit 25, the DC predictor reset in bit 26 and the intra flag in bit
				// 27.
				driver.run(0x20000000 | skip | qsc << 16 | fieldDct << 25 | 1u << 27 | (resetDc ? 1u << 26 : 0));
				// Six blocks of 64 samples, 16 bits each, make 768 bytes.
				ASSERT_EQ(driver.output().size(), 768u);
				EXPECT_EQ(ipuCodedBlockPattern, 0x3Fu);

				std::vector<uint8_t>& mb = macroblocks[size_t(row * mbWidth + column)];
				const int16_t* samples = reinterpret_cast<const int16_t*>(driver.output().data());
				// CSC reads 8-bit samples where BDEC writes 16-bit ones, so the macroblock is
				// narrowed from 768 to 384 bytes for the second half of the test.
				for (int i = 0; i < 384; i++)
					mb.push_back(uint8_t(samples[i]));
				for (int y = 0; y < 16; y++)
					for (int x = 0; x < 16; x++)
						decoded.y[size_t((16 * row + y) * stream.width + 16 * column + x)] = samples[16 * y + x];
				for (int y = 0; y < 8; y++)
					for (int x = 0; x < 8; x++)
					{
						const size_t at = size_t((8 * row + y) * stream.width / 2 + 8 * column + x);
						// The 256 luma samples come first, then 64 of Cb at 256 and 64 of Cr at
						// 320.
						decoded.cb[at] = samples[256 + 8 * y + x];
						decoded.cr[at] = samples[320 + 8 * y + x];
					}

				mba = driver.run(0x30000000);
				// A result of 0 means that no code of the table matched. At the end of a slice
				// this is the zero run before the next start code, so it ends the loop.
				if (mba == 0)
				{
					EXPECT_TRUE(ipuRegs().ctrl & IpuCtrl_ECD);
					break;
				}
				column += int(mba & 0xFFFF);
				// An increment above 1 means that macroblocks were skipped, after which the DC
				// predictors start anew, as they do at the beginning of a slice.
				resetDc = (mba & 0xFFFF) > 1;
			}
		}

		// Samples against the reference decoder.
		int worst = 0;
		long total = 0;
		size_t count = 0;
		const struct
		{
			const std::vector<int>& plane;
			// The reference file holds the three planes one after the other. Cb starts after width
			// x height bytes and Cr a quarter of that later.
			size_t offset;
		} planes[] = {{decoded.y, 0}, {decoded.cb, size_t(stream.width * stream.height)},
			{decoded.cr, size_t(stream.width * stream.height * 5 / 4)}};
		for (const auto& p : planes)
		{
			for (size_t i = 0; i < p.plane.size(); i++)
			{
				ASSERT_GE(p.plane[i], 0) << "sample " << i << " was not decoded";
				const int error = std::abs(p.plane[i] - int(reference[p.offset + i]));
				worst = std::max(worst, error);
				total += error;
				count++;
			}
		}
		RecordProperty("worstError", worst);
		RecordProperty("fieldDctMacroblocks", fieldDcts);
		// A difference of 2 is allowed for single samples, but the mean limit of 0.1 keeps such
		// differences rare.
		EXPECT_LE(worst, 2) << name;
		EXPECT_LE(double(total) / double(count), 0.1) << name;

		// IDEC of each slice gives, macroblock by macroblock, CSC of the same samples.
		for (size_t s = 0; s < stream.slices.size(); s++)
		{
			const std::vector<uint8_t> slice = stream.sliceBytes(s);
			const int row = slice[3] - 1;
			driver.start(slice);
			const uint32_t qsc = driver.run(0x40000000 | 32) >> 27;
			const int column = int(driver.run(0x30000000 | 6) & 0xFFFF) - 1;
			// IDEC begins at the macroblock type, so the first address increment has been read
			// already. Bit 24 tells it to expect a DCT type bit in each macroblock.
			driver.run(0x10000000 | qsc << 16 | (stream.framePredFrameDct ? 0 : 1u << 24));
			EXPECT_TRUE(ipuRegs().ctrl & IpuCtrl_SCD);
			const std::vector<uint8_t> rgb = driver.output();
			// IDEC converts up to the end of the row in one command. Each macroblock gives 16 x 16
			// pixels of 4 bytes, 1024 in all.
			ASSERT_EQ(rgb.size(), size_t(1024 * (mbWidth - column))) << "slice " << s;
			for (int k = column; k < mbWidth; k++)
			{
				driver.start(macroblocks[size_t(row * mbWidth + k)]);
				driver.run(0x70000001); // CSC, one macroblock, RGB32
				ASSERT_EQ(driver.output().size(), 1024u);
				EXPECT_EQ(memcmp(driver.output().data(), rgb.data() + 1024 * (k - column), 1024), 0)
					<< name << " macroblock " << row << "," << k;
			}
		}
	}

	INSTANTIATE_TEST_SUITE_P(Streams, IpuPicture, ::testing::Values("mpeg2_plain", "mpeg2_vlc1", "mpeg1_fine"));
} // namespace
