#include "Utilities/MemcpyFast.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace
{
	// Sizes on both sides of the copy's internal thresholds: the 64-byte
	// block, the 2048-byte streaming limit (also reached only before the
	// alignment step: 2049..2055), and the 32K+1..64K band copied unaligned.
	const size_t CopySizes[] = {0, 1, 3, 4, 5, 7, 63, 64, 65, 71, 127, 128, 2047, 2048, 2049, 2055, 2056,
		32768, 32769, 40000, 65536, 65537, 100003};

	constexpr size_t Guard = 16;
	constexpr uint8_t Canary = 0xA5;

	TEST(FastMemcpy, CopiesEveryByteAtEveryAlignment)
	{
		const size_t maxSize = 100003;
		std::vector<uint8_t> src(maxSize + 64);
		for (size_t i = 0; i < src.size(); ++i)
			src[i] = static_cast<uint8_t>(i * 131 + (i >> 8) + 1);
		std::vector<uint8_t> dst(maxSize + 64 + 2 * Guard);

		for (size_t size : CopySizes)
		{
			for (size_t srcOff = 0; srcOff < 8; ++srcOff)
			{
				for (size_t dstOff = 0; dstOff < 8; ++dstOff)
				{
					std::memset(dst.data(), Canary, dst.size());
					uint8_t* d = dst.data() + Guard + dstOff;
					const uint8_t* s = src.data() + srcOff;
					FastMemcpy(d, s, size);

					SCOPED_TRACE(testing::Message() << "size " << size << " src+" << srcOff << " dst+" << dstOff);
					ASSERT_EQ(0, std::memcmp(d, s, size));
					for (size_t g = 0; g < Guard; ++g)
					{
						ASSERT_EQ(Canary, d[-1 - static_cast<ptrdiff_t>(g)]) << "written before the block";
						ASSERT_EQ(Canary, d[size + g]) << "written past the block";
					}
				}
			}
		}
	}

	struct CompareCase
	{
		size_t size;
		size_t compared; // leading bytes whose change must be seen
	};

	// 8-byte lanes: 32 first, then 64 at a time, then 32, then a rest of
	// exactly 8, 16 or 24. Other rests are not looked at.
	const CompareCase CompareCases[] = {
		{0, 0},
		{8, 8},
		{12, 0},
		{16, 16},
		{24, 24},
		{28, 0},
		{32, 32},
		{36, 32},
		{40, 40},
		{56, 56},
		{60, 32},
		{64, 64},
		{88, 88},
		{96, 96},
		{100, 96},
		{120, 120},
		{128, 128},
		{152, 152},
		{160, 160},
		{164, 160},
	};

	TEST(MemBlocksDiffer, SeesChangesInComparedLanesOnly)
	{
		for (const CompareCase& c : CompareCases)
		{
			std::vector<uint8_t> a(c.size + 8), b;
			for (size_t i = 0; i < a.size(); ++i)
				a[i] = static_cast<uint8_t>(i * 7 + 3);
			b = a;

			SCOPED_TRACE(testing::Message() << "size " << c.size);
			EXPECT_FALSE(MemBlocksDiffer(a.data(), b.data(), c.size)) << "equal blocks";

			for (size_t pos = 0; pos < c.size; ++pos)
			{
				b[pos] ^= 0x10;
				EXPECT_EQ(pos < c.compared, MemBlocksDiffer(a.data(), b.data(), c.size)) << "byte " << pos;
				b[pos] = a[pos];
			}
			// A difference just past the count is never seen.
			b[c.size] ^= 0xFF;
			EXPECT_FALSE(MemBlocksDiffer(a.data(), b.data(), c.size));
		}
	}

	TEST(MemBlocksDiffer, UnalignedBlocks)
	{
		std::vector<uint8_t> a(200, 0x11), b(200, 0x11);
		EXPECT_FALSE(MemBlocksDiffer(a.data() + 3, b.data() + 5, 128));
		b[5 + 127] = 0x12;
		EXPECT_TRUE(MemBlocksDiffer(a.data() + 3, b.data() + 5, 128));
	}
} // namespace
