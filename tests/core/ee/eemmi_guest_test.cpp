// The parallel (MMI) instructions as a guest program run by guestrun: the
// program prints each 128-bit result as two doublewords, recomputed here
// lane by lane with plain integer arithmetic.

#include "support/GuestRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace
{
	using Quad = std::array<uint32_t, 4>; // w0 first

	// i counts lanes of T's width from the low end, so lane<uint16_t>(q, 4) is the low half of w2.
	// The byte copy relies on a little-endian host.
	template <typename T>
	T lane(const Quad& q, unsigned i)
	{
		T v;
		std::memcpy(&v, reinterpret_cast<const uint8_t*>(q.data()) + i * sizeof(T), sizeof(T));
		return v;
	}
	template <typename T>
	void setLane(Quad& q, unsigned i, T v)
	{
		std::memcpy(reinterpret_cast<uint8_t*>(q.data()) + i * sizeof(T), &v, sizeof(T));
	}

	// Per-lane results of f(rs lane, rt lane, lane index).
	template <typename T, typename F>
	Quad lanes(const Quad& s, const Quad& t, F f)
	{
		// The lanes widen to f's parameter types before the arithmetic, and the cast to T cuts the
		// result back to lane width, so f can work without overflow and clamp by itself.
		Quad d{};
		for (unsigned i = 0; i < 16 / sizeof(T); ++i)
			setLane<T>(d, i, T(f(lane<T>(s, i), lane<T>(t, i), i)));
		return d;
	}

	int64_t clampTo(int64_t v, int64_t lo, int64_t hi) { return std::min(std::max(v, lo), hi); }

	void expectQuad(const std::map<std::string, uint64_t>& r, const std::string& label, const Quad& want)
	{
		// The program reports doublewords, so w1 is the upper half of LO and w3 the upper half of
		// HI.
		const uint64_t lo = uint64_t(want[1]) << 32 | want[0], hi = uint64_t(want[3]) << 32 | want[2];
		// Checking both keys first keeps at() from throwing. The assertion leaves only this
		// helper; the calling test carries on with its next instruction.
		ASSERT_TRUE(r.count(label + "_LO") && r.count(label + "_HI")) << label << " missing";
		EXPECT_EQ(r.at(label + "_LO"), lo) << label;
		EXPECT_EQ(r.at(label + "_HI"), hi) << label;
	}
} // namespace

TEST(GuestMmi, ParallelInstructionsAsAGuestProgram)
{
	const char* const rom = "mmi";
	// The guest program is a separate build product, so its absence skips the test instead of
	// failing it.
	if (!KvTest::GuestRomBuilt(rom))
		GTEST_SKIP() << KvTest::GuestRomPath(rom) << " is not built";
	int exitCode;
	const auto r = KvTest::RunGuestProgram(rom, exitCode);
	ASSERT_EQ(exitCode, 0);

	// The program's operands (w0 first).
	const Quad sat1 = {0x7FFFFFFF, 0x80000000, 5, 0xFFFFFFFF}, sat2 = {1, 0xFFFFFFFF, 0xFFFFFFF9, 1};
	const Quad b3 = {0xFF00FF00, 0x01020304, 0x00017F80, 0x80FF7F01}, b4 = {0x0101FFFF, 0x04030201, 0x02808001, 0x017F80FF};

	// Lane 0 adds 1 to 0x7FFFFFFF and stays there, lane 1 adds -1 to 0x80000000 and stays there,
	// and lane 2 gives 5 - 7 = -2 unclamped.
	expectQuad(r, "PADDSW", lanes<int32_t>(sat1, sat2, [](int64_t a, int64_t b, unsigned) { return clampTo(a + b, INT32_MIN, INT32_MAX); }));
	expectQuad(r, "PSUBSW", lanes<int32_t>(sat1, sat2, [](int64_t a, int64_t b, unsigned) { return clampTo(a - b, INT32_MIN, INT32_MAX); }));
	expectQuad(r, "PSUBUB", lanes<uint8_t>(b3, b4, [](int a, int b, unsigned) { return a > b ? a - b : 0; }));
	expectQuad(r, "PCGTB", lanes<int8_t>(b3, b4, [](int a, int b, unsigned) { return a > b ? -1 : 0; }));
	expectQuad(r, "PADDSB", lanes<int8_t>(b3, b4, [](int a, int b, unsigned) { return clampTo(a + b, -128, 127); }));
	expectQuad(r, "PEXTLW_SAME", Quad{b3[0], b3[0], b3[1], b3[1]});
	// Even halfwords come from the low half of rt and odd ones from the upper half of rs: lane 1
	// is halfword 4 of b3.
	expectQuad(r, "PINTH", lanes<uint16_t>(b3, b4, [&](int, int, unsigned i) {
		return i % 2 ? lane<uint16_t>(b3, 4 + i / 2) : lane<uint16_t>(b4, i / 2);
	}));
	const unsigned exeh[8] = {2, 1, 0, 3, 6, 5, 4, 7};
	expectQuad(r, "PEXEH", lanes<uint16_t>(b3, b3, [&](int, int, unsigned i) { return lane<uint16_t>(b3, exeh[i]); }));
	expectQuad(r, "PPAC5", lanes<uint32_t>(b3, b3, [](uint32_t, uint32_t v, unsigned) {
		// For 0xFF00FF00 only the middle field and bit 31 are set, giving 31 << 5 | 1 << 15 =
		// 0x83E0.
		return (v >> 3 & 31) | (v >> 11 & 31) << 5 | (v >> 19 & 31) << 10 | (v >> 31) << 15;
	}));
	// w0 = 0xFF00FF00: 7 more ones after bit 31; w1 = 0x01020304: 6 more zeros.
	EXPECT_EQ(r.at("PLZCW"), 0x0000000600000007ull);

	Quad qfsrv{};
	// A shift by 5 bytes takes bytes 5 to 15 of b4 for the low eleven places and bytes 0 to 4 of
	// b3 for the top five.
	for (unsigned i = 0; i < 16; ++i)
		setLane<uint8_t>(qfsrv, i, i + 5 < 16 ? lane<uint8_t>(b4, i + 5) : lane<uint8_t>(b3, i + 5 - 16));
	expectQuad(r, "QFSRV_5", qfsrv);

	// Halfword products: LO.w0 LO.w1 HI.w0 HI.w1 LO.w2 LO.w3 HI.w2 HI.w3.
	const Quad h1 = {0x00030002, 0x80008000, 0x0002FFFF, 0x80007FFF}, h2 = {0xFFFF0004, 0x7FFF8000, 0x00030001, 0x80007FFF};
	int32_t p[8];
	// Halfwords are multiplied as signed values: product 0 is 2 * 4 = 8 and product 1 is 3 * -1 =
	// -3. The largest possible product, 0x40000000, still fits in 32 bits.
	for (unsigned j = 0; j < 8; ++j)
		p[j] = int32_t(lane<int16_t>(h1, j)) * lane<int16_t>(h2, j);
	const Quad lo = {uint32_t(p[0]), uint32_t(p[1]), uint32_t(p[4]), uint32_t(p[5])};
	const Quad hi = {uint32_t(p[2]), uint32_t(p[3]), uint32_t(p[6]), uint32_t(p[7])};
	expectQuad(r, "PMULTH_LO", lo);
	expectQuad(r, "PMULTH_HI", hi);
	// rd receives only the even words of LO and HI, so products 1, 3, 5 and 7 are visible in LO
	// and HI alone.
	expectQuad(r, "PMULTH_RD", Quad{lo[0], hi[0], lo[2], hi[2]});
	Quad sh{};
	const uint32_t order[8] = {lo[0], lo[1], hi[0], hi[1], lo[2], lo[3], hi[2], hi[3]};
	for (unsigned j = 0; j < 8; ++j)
		setLane<int16_t>(sh, j, int16_t(clampTo(int32_t(order[j]), -32768, 32767)));
	expectQuad(r, "PMFHL_SH", sh);

	// Accumulators HI.w(2i):LO.w(2i) = 0:0x80000000 and 0xFFFFFFFF:0x80000000.
	const int64_t acc0 = 0x80000000ll, acc1 = -0x80000000ll;
	// m0 is 0x3FFFFFFF80000001, and m1 is -0x80000000 + 0x100000000 = 0x80000000.
	const uint64_t m0 = uint64_t(acc0 + int64_t(0x7FFFFFFF) * 0x7FFFFFFF), m1 = uint64_t(acc1 + int64_t(0x10000) * 0x10000);
	expectQuad(r, "PMADDW_RD", Quad{uint32_t(m0), uint32_t(m0 >> 32), uint32_t(m1), uint32_t(m1 >> 32)});
	// Both sums lie above INT32_MAX, m1 by just one, so both doublewords clamp to 0x7FFFFFFF.
	auto slw = [](uint64_t v) { return uint64_t(clampTo(int64_t(v), INT32_MIN, INT32_MAX)); };
	expectQuad(r, "PMADDW_SLW", Quad{uint32_t(slw(m0)), uint32_t(slw(m0) >> 32), uint32_t(slw(m1)), uint32_t(slw(m1) >> 32)});

	// Words divided by -1; 0x80000000 / -1 stays 0x80000000.
	const int32_t n[4] = {INT32_MIN, 0x7FFFFFFF, -7, 7};
	Quad q{}, rem{};
	// Negating INT32_MIN would overflow a signed int, so that quotient is written out. Division by
	// -1 leaves no remainder, hence the zero rem.
	for (unsigned j = 0; j < 4; ++j)
		q[j] = n[j] == INT32_MIN ? 0x80000000u : uint32_t(-n[j]);
	expectQuad(r, "PDIVBW_LO", q);
	expectQuad(r, "PDIVBW_HI", rem);
}
