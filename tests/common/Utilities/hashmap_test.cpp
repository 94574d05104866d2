/*
 * Checks the hash function against fixed vectors, then the hash map built around it. The map is
 * tried with narrow text, integer and case-insensitive wide keys. Each map is constructed with two
 * reserved keys that mark empty and deleted slots, so these must never be used as real keys.
 */
#include "Utilities/HashMap.h"

#include <gtest/gtest.h>
#include <map>
#include <string>

namespace
{
	// The length is passed separately, so the hash covers exactly len bytes and does not look for
	// a terminator.
	struct HashVector
	{
		const char* bytes;
		int len;
		uint32_t expected;
	};

	// Computed with an independent port of the published algorithm.
	const HashVector Vectors[] = {
		{"a", 1, 0x115ea782},
		{"ab", 2, 0x516b8b44},
		{"abc", 3, 0xd2be198a},
		{"abcd", 4, 0xdad8b8db},
		{"abcde", 5, 0x51ed072e},
		{"\xff", 1, 0x00000000}, // the tail byte is signed: -1 cancels the length
		{"ab\xff", 3, 0xc25f0954},
		{"\x80\x81\x82", 3, 0x134071ed},
		{"Hello, world!", 13, 0x5ff295a7},
		{"@@-EMPTY-@@", 11, 0xa2f2fd88},
	};

	TEST(SuperFastHash, MatchesReferenceVectors)
	{
		for (const HashVector& v : Vectors)
			EXPECT_EQ(v.expected, HashTools::SuperFastHash(v.bytes, v.len)) << "input '" << v.bytes << "'";
	}

	TEST(SuperFastHash, EmptyOrNullGivesZero)
	{
		EXPECT_EQ(0u, HashTools::SuperFastHash("abc", 0));
		EXPECT_EQ(0u, HashTools::SuperFastHash("abc", -3));
		// Null comes with a positive length here, so the pointer has to be checked on its own
		// before any byte is read.
		EXPECT_EQ(0u, HashTools::SuperFastHash(nullptr, 4));
	}

	TEST(SuperFastHash, WideTextHashesItsUtf16Bytes)
	{
		// "Ünïcode" and lower-cased "SLUS-20312", as UTF-16LE.
		EXPECT_EQ(0x87b6d960u, HashTools::Hash(wxString(L"\u00dcn\u00efcode")));
		EXPECT_EQ(0x656dd3d3u, HashTools::HashNoCase(wxString(L"SLUS-20312")));
		EXPECT_EQ(HashTools::Hash(wxString(L"slus-20312")), HashTools::HashNoCase(wxString(L"SlUs-20312")));
	}

	TEST(SuperFastHash, Utf16OfCharactersOutsideTheBasicPlaneUsesSurrogates)
	{
		// U+1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, give D83D and its lower ten,
		// 0x200, give DE00, each stored low byte first.
		const std::string bytes = HashTools::ToUtf16LE(wxString(L"A\U0001F600"));
		// The explicit length 6 is needed because the bytes contain zeros, which would end a plain
		// literal early.
		EXPECT_EQ(std::string("A\0\x3D\xD8\x00\xDE", 6), bytes);
	}

	typedef HashMap<std::string, int> CommandMap;

	TEST(HashMap, TextKeysLookupInsertAndIterate)
	{
		CommandMap map("@@-EMPTY-@@", "@@-DELETED-@@", 33);
		int value = 123;
		EXPECT_FALSE(map.TryGetValue("Sys_Suspend", value));
		EXPECT_EQ(123, value) << "a failed lookup leaves the output alone";

		int& inserted = map.GetOrInsert("Sys_Suspend");
		EXPECT_EQ(0, inserted) << "absent keys are inserted with a zero value";
		EXPECT_TRUE(map.TryGetValue("Sys_Suspend", value));
		EXPECT_EQ(0, value);

		// Enough keys to make the table grow more than once.
		std::map<std::string, int> expected;
		// With Sys_Suspend this makes 501 entries. Iteration has to return each of them and skip
		// the unused slots; collecting into a std::map makes its order irrelevant.
		for (int i = 0; i < 500; ++i)
		{
			const std::string key = "Command" + std::to_string(i);
			map.GetOrInsert(key) = i;
			expected[key] = i;
		}
		expected["Sys_Suspend"] = 0;

		std::map<std::string, int> seen;
		for (const auto& entry : map)
			seen[entry.first] = entry.second;
		EXPECT_EQ(expected, seen);

		EXPECT_TRUE(map.Erase("Command7"));
		EXPECT_FALSE(map.TryGetValue("Command7", value));
		map.GetOrInsert("Command7") = 77; // reuses a deleted slot
		EXPECT_TRUE(map.TryGetValue("Command7", value));
		EXPECT_EQ(77, value);
		// Command7 was erased and inserted again, so the size is back at 501 although its value is
		// now 77.
		EXPECT_EQ(expected.size(), map.size());
	}

	TEST(HashMap, KeyCombinationsHashAsThemselves)
	{
		// 0 and -1 are the reserved keys here. The sign-bit key below is negative too, but differs
		// from -1.
		HashMap<int, const char*> accel(0, -1, 33);
		struct Combo
		{
			int key;
			const char* command;
		};
		const Combo combos[] = {
			{'S' | (1 << 16), "Sys_Suspend"}, // a key with a modifier bit
			{'S', "Sys_Resume"},
			{0x7FFFFFFF, "Highest"},
			{static_cast<int>(0x80000000), "SignBit"},
		};
		for (const Combo& c : combos)
			accel.GetOrInsert(c.key) = c.command;

		for (const Combo& c : combos)
		{
			const char* found = nullptr;
			ASSERT_TRUE(accel.TryGetValue(c.key, found)) << c.command;
			EXPECT_STREQ(c.command, found);
		}
		EXPECT_EQ(4u, accel.size());
		EXPECT_EQ(static_cast<size_t>(12345), HashTools::CommonHashClass()(12345));
	}

	TEST(HashMap, CaseInsensitiveWideKeys)
	{
		// Hash and equality have to ignore case together. Keys that compare equal but hash
		// differently would be searched for in different slots.
		HashMap<wxString, int, HashTools::NoCaseHash, HashTools::NoCaseEqual> db(
			L"@@-EMPTY-@@", L"@@-DELETED-@@", 9400);
		db.GetOrInsert(L"SLUS-20312") = 5;
		int value = 0;
		EXPECT_TRUE(db.TryGetValue(L"slus-20312", value));
		EXPECT_EQ(5, value);
		EXPECT_FALSE(db.TryGetValue(L"SLUS-20313", value));
	}
} // namespace
