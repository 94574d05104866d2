/*
 * Computes 32-bit hashes of byte ranges and strings. A wxString is first written out as UTF-16
 * little-endian bytes, so its hash does not depend on the width of wchar_t. Each route ends in
 * SuperFastHash, which mixes four bytes a step, then the one to three left over.
 */
#include "Utilities/HashMap.h"

namespace
{
	inline uint32_t Get16(const uint8_t* p)
	{
		return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8);
	}

	// Tail bytes enter the hash sign-extended.
	inline uint32_t SignedByte(uint8_t b)
	{
		// 0x80 becomes 0xFFFFFF80, while 0x7F stays 0x7F.
		return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(b)));
	}
} // namespace

uint32_t HashTools::SuperFastHash(const void* data, int len)
{
	if (data == nullptr || len <= 0)
		return 0;

	const uint8_t* p = static_cast<const uint8_t*>(data);
	uint32_t hash = static_cast<uint32_t>(len);
	const int rem = len & 3;

	// Leaves p at the first tail byte: a length of 7 makes one step and leaves three bytes.
	for (int steps = len >> 2; steps > 0; --steps, p += 4)
	{
		hash += Get16(p);
		const uint32_t tmp = (Get16(p + 2) << 11) ^ hash;
		hash = (hash << 16) ^ tmp;
		hash += hash >> 11;
	}

	switch (rem)
	{
		case 3:
			hash += Get16(p);
			hash ^= hash << 16;
			hash ^= SignedByte(p[2]) << 18;
			hash += hash >> 11;
			break;
		case 2:
			hash += Get16(p);
			hash ^= hash << 11;
			hash += hash >> 17;
			break;
		case 1:
			hash += SignedByte(p[0]);
			hash ^= hash << 10;
			hash += hash >> 1;
			break;
	}

	// Final avalanche.
	hash ^= hash << 3;
	hash += hash >> 5;
	hash ^= hash << 4;
	hash += hash >> 17;
	hash ^= hash << 25;
	hash += hash >> 6;
	return hash;
}

std::string HashTools::ToUtf16LE(const wxString& src)
{
	std::string out;
	out.reserve(src.length() * 2);
	auto put = [&out](uint32_t unit) {
		out.push_back(static_cast<char>(unit & 0xFF));
		out.push_back(static_cast<char>((unit >> 8) & 0xFF));
	};
	for (wxString::const_iterator it = src.begin(); it != src.end(); ++it)
	{
		uint32_t cp = static_cast<uint32_t>(static_cast<wxUniChar>(*it).GetValue());
		// Values above 16 bits become a surrogate pair: 0x1F600 less 0x10000 is 0xF600, which
		// gives 0xD83D and 0xDE00.
		if (cp >= 0x10000 && cp <= 0x10FFFF)
		{
			cp -= 0x10000;
			put(0xD800 | (cp >> 10));
			put(0xDC00 | (cp & 0x3FF));
		}
		else
			put(cp);
	}
	return out;
}

uint32_t HashTools::Hash(const std::string& src)
{
	return SuperFastHash(src.data(), static_cast<int>(src.size()));
}

uint32_t HashTools::Hash(const wxString& src)
{
	return Hash(ToUtf16LE(src));
}

uint32_t HashTools::HashNoCase(const wxString& src)
{
	return Hash(ToUtf16LE(src.Lower()));
}
