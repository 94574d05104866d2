/*
 * Copies memory and tells whether two blocks differ, using MMX and SSE2. A copy of 64 bytes or
 * more goes through single bytes that align the destination (skipped for one range of sizes), then
 * whole 64-byte blocks, then the tail. The size left after the first step picks cached or
 * streaming stores. The comparison stops at the first step that finds a difference.
 */
#include "Utilities/MemcpyFast.h"

#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <mmintrin.h>
#include <xmmintrin.h>

namespace
{
	// Prefetch distance ahead of the source, in bytes.
	constexpr size_t PrefetchAhead = 568;
	// From this many bytes (after alignment) the stores bypass the cache.
	constexpr size_t NonTemporalFrom = 2048;

	// Below one 64-byte block: words, then the last 0-3 bytes.
	inline void CopySmall(uint8_t* d, const uint8_t* s, size_t size)
	{
		for (size_t words = size / 4; words != 0; --words, d += 4, s += 4)
			std::memcpy(d, s, 4);
		for (size_t bytes = size % 4; bytes != 0; --bytes)
			*d++ = *s++;
	}

	inline __m64 Load8(const uint8_t* s)
	{
		__m64 v;
		std::memcpy(&v, s, 8);
		return v;
	}

	void CopyBlocksCached(uint8_t* d, const uint8_t* s, size_t blocks)
	{
		for (; blocks != 0; --blocks, d += 64, s += 64)
		{
			_mm_prefetch(reinterpret_cast<const char*>(s + PrefetchAhead), _MM_HINT_NTA);
			for (int lane = 0; lane < 64; lane += 8)
				std::memcpy(d + lane, s + lane, 8);
		}
	}

	// The destination is 8-byte aligned here (movntq needs no more).
	void CopyBlocksStreaming(uint8_t* d, const uint8_t* s, size_t blocks)
	{
		for (; blocks != 0; --blocks, d += 64, s += 64)
		{
			_mm_prefetch(reinterpret_cast<const char*>(s + PrefetchAhead), _MM_HINT_NTA);
			__m64* out = reinterpret_cast<__m64*>(d);
			for (int lane = 0; lane < 8; ++lane)
				_mm_stream_pi(out + lane, Load8(s + lane * 8));
		}
	}

	inline bool Differ8(const uint8_t* a, const uint8_t* b)
	{
		__m128i x = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a));
		__m128i y = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b));
		// The 8-byte loads zero the upper halves, which therefore compare equal; the mask keeps
		// the 8 bits that belong to loaded bytes.
		return (_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)) & 0xFF) != 0xFF;
	}

	inline bool Differ16(const uint8_t* a, const uint8_t* b)
	{
		__m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
		__m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
		return _mm_movemask_epi8(_mm_cmpeq_epi8(x, y)) != 0xFFFF;
	}

	inline bool Differ32(const uint8_t* a, const uint8_t* b)
	{
		__m128i x0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
		__m128i y0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
		__m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 16));
		__m128i y1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 16));
		// Merging both halves first lets one mask test cover 32 bytes: a bit stays set only if its
		// byte matches in both.
		__m128i eq = _mm_and_si128(_mm_cmpeq_epi8(x0, y0), _mm_cmpeq_epi8(x1, y1));
		return _mm_movemask_epi8(eq) != 0xFFFF;
	}
} // namespace

void FastMemcpy(void* dest, const void* src, size_t size)
{
	uint8_t* d = static_cast<uint8_t*>(dest);
	const uint8_t* s = static_cast<const uint8_t*>(src);

	if (size < 64)
	{
		// This path uses neither streaming stores nor MMX registers, so it may return without the
		// fence and _mm_empty below.
		CopySmall(d, s, size);
		return;
	}

	// Sizes of 32K+1 to 64K are copied as they lie.
	if (size <= 32768 || size > 65536)
	{
		// Size is at least 64 here, so taking off up to 7 cannot underflow. A destination with low
		// bits 5 gives 3 lead bytes; an aligned one gives 8, which the outer mask turns into 0.
		size_t lead = (8 - (reinterpret_cast<uintptr_t>(d) & 7)) & 7;
		for (size -= lead; lead != 0; --lead)
			*d++ = *s++;
	}

	// The lead can bring size below 64, as 64 - 7 = 57 does; blocks is then 0 and CopySmall copies
	// the rest.
	const size_t blocks = size / 64;
	if (size >= NonTemporalFrom)
		CopyBlocksStreaming(d, s, blocks);
	else
		CopyBlocksCached(d, s, blocks);
	d += blocks * 64;
	s += blocks * 64;

	CopySmall(d, s, size % 64);

	// Make the streamed stores visible, and hand the MMX registers back to
	// the x87 unit.
	_mm_sfence();
	_mm_empty();
}

bool MemBlocksDiffer(const void* a, const void* b, size_t size)
{
	const uint8_t* x = static_cast<const uint8_t*>(a);
	const uint8_t* y = static_cast<const uint8_t*>(b);

	if (size >= 32)
	{
		if (Differ32(x, y))
			return true;
		x += 32;
		y += 32;
		size -= 32;

		for (; size >= 64; size -= 64, x += 64, y += 64)
		{
			if (Differ32(x, y) || Differ32(x + 32, y + 32))
				return true;
		}
		if (size >= 32)
		{
			if (Differ32(x, y))
				return true;
			x += 32;
			y += 32;
			size -= 32;
		}
	}

	// A size that is a multiple of 8 leaves 0, 8, 16 or 24 here; 0 takes the default, as nothing
	// is left to compare. For 120 bytes: 32, then 64, then case 24.
	switch (size)
	{
		case 24: return Differ16(x, y) || Differ8(x + 16, y + 16);
		case 16: return Differ16(x, y);
		case 8: return Differ8(x, y);
		default: return false;
	}
}
