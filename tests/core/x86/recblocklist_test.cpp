// The block list: find, link, insert order and growth.

#include "x86/RecBlockList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace
{
	int32_t FieldValue(const uint8_t* site)
	{
		int32_t v;
		std::memcpy(&v, site, 4);
		return v;
	}

	// Where a rel32 field at site leads.
	uintptr_t TargetOf(const uint8_t* site)
	{
		return reinterpret_cast<uintptr_t>(site + 4) + FieldValue(site);
	}
} // namespace

TEST(RecBlockList, FindIndex)
{
	RecBlockList list(0x5000);
	EXPECT_EQ(list.FindIndex(0x100), -1);
	list.Add(0x200, 0x9000);
	// One entry: index 0 whatever the address.
	EXPECT_EQ(list.FindIndex(0x100), 0);
	EXPECT_EQ(list.FindIndex(0xFFFFFFFF), 0);
	list.Add(0x100, 0x9100);
	list.Add(0x400, 0x9200);
	list.Add(0x300, 0x9300);
	struct Case
	{
		uint32_t address;
		int32_t index;
	};
	const Case cases[] = {{0x0, 0}, {0x100, 0}, {0x1FC, 0}, {0x200, 1}, {0x2FF, 1}, {0x300, 2}, {0x400, 3}, {0xFFFFFFFC, 3}};
	for (const Case& c : cases)
		EXPECT_EQ(list.FindIndex(c.address), c.index) << std::hex << c.address;
	for (int32_t i = 1; i < list.Count(); ++i)
		EXPECT_LT(list[i - 1].startpc, list[i].startpc);
}

TEST(RecBlockList, LinkJumpAndAdd)
{
	std::vector<uint8_t> code(64, 0);
	uint8_t* siteA = code.data() + 4;
	uint8_t* siteB = code.data() + 20;
	uint8_t* siteC = code.data() + 40;
	const uintptr_t compileStub = 0x10000000;
	RecBlockList list(compileStub);

	// Nothing compiled: every link goes to the default target.
	list.LinkJump(0x1000, siteA);
	list.LinkJump(0x1000, siteB);
	EXPECT_EQ(TargetOf(siteA), compileStub);
	EXPECT_EQ(TargetOf(siteB), compileStub);
	EXPECT_EQ(list.Links().count(0x1000), 2u);

	// Compiling the block re-points both sites.
	RecBlockEntry* block = list.Add(0x1000, 0x20000000);
	EXPECT_EQ(TargetOf(siteA), 0x20000000u);
	EXPECT_EQ(TargetOf(siteB), 0x20000000u);
	EXPECT_EQ(block->size, 0);

	// A new link to a known block start goes straight to it.
	list.LinkJump(0x1000, siteC);
	EXPECT_EQ(TargetOf(siteC), 0x20000000u);

	// Inside a block but not at its start: the default target, sized or not.
	list.LinkJump(0x1008, siteC);
	EXPECT_EQ(TargetOf(siteC), compileStub);
	block->size = 4;
	list.LinkJump(0x1000, siteC);
	EXPECT_EQ(TargetOf(siteC), 0x20000000u);
	list.LinkJump(0x100C, siteC);
	EXPECT_EQ(TargetOf(siteC), compileStub);
}

TEST(RecBlockList, EqualStartsGoAfterExistingOnes)
{
	RecBlockArray blocks;
	blocks.Insert(0x10, 1);
	blocks.Insert(0x20, 2);
	blocks.Insert(0x10, 3);
	blocks.Insert(0x05, 4);
	const uint32_t order[] = {4, 1, 3, 2};
	ASSERT_EQ(blocks.Count(), 4);
	for (int i = 0; i < 4; ++i)
		EXPECT_EQ(blocks[i].x86ptr, order[i]);
}

// Inserts at descending, ascending and random starts (equal ones too) and
// erased ranges across chunk borders keep the order of a sorted model, and
// lookups between them find what the model finds; so do a million
// descending ones.
TEST(RecBlockList, KeepsOrderAcrossChunksWhateverTheInsertOrder)
{
	std::mt19937 rng(144);
	RecBlockArray blocks;
	std::vector<std::pair<uint32_t, uint32_t>> model; // start, code; equal starts in insert order
	auto insert = [&](uint32_t start, uint32_t code) {
		blocks.Insert(start, code);
		const auto at = std::upper_bound(model.begin(), model.end(), start,
			[](uint32_t s, const std::pair<uint32_t, uint32_t>& e) { return s < e.first; });
		model.insert(at, {start, code});
		// Lookups between inserts see the chunks' starts brought up to date.
		if (code % 97 == 0)
		{
			const uint32_t probe = 4 * (rng() % 0x80000) * 2;
			const auto upper = std::upper_bound(model.begin(), model.end(), probe,
				[](uint32_t s, const std::pair<uint32_t, uint32_t>& e) { return s < e.first; });
			const int32_t want = int32_t(upper - model.begin()) - 1;
			ASSERT_EQ(blocks.FindLast(probe), want) << std::hex << probe;
			if (want >= 0)
				ASSERT_EQ(blocks[want].x86ptr, model[size_t(want)].second);
		}
	};
	uint32_t code = 0;
	for (int i = 0; i < 3000; ++i)
		insert(0x100000 - 4 * uint32_t(i), code++);
	for (int i = 0; i < 3000; ++i)
		insert(0x200000 + 4 * uint32_t(i), code++);
	for (int i = 0; i < 3000; ++i)
		insert(4 * (rng() % 0x100000), code++);
	for (int round = 0; round < 50; ++round)
	{
		const int32_t first = int32_t(rng() % model.size());
		const int32_t last = std::min<int32_t>(int32_t(model.size()), first + int32_t(rng() % 1200));
		blocks.Erase(first, last);
		model.erase(model.begin() + first, model.begin() + last);
		insert(4 * (rng() % 0x100000), code++);
	}
	ASSERT_EQ(blocks.Count(), int32_t(model.size()));
	for (int32_t i = 0; i < blocks.Count(); ++i)
	{
		ASSERT_EQ(blocks[i].startpc, model[size_t(i)].first) << i;
		ASSERT_EQ(blocks[i].x86ptr, model[size_t(i)].second) << i;
	}
	for (int32_t i = blocks.Count() - 1; i >= 0; i -= 7)
		ASSERT_EQ(blocks[i].startpc, model[size_t(i)].first) << "walking down, " << i;
	blocks.Erase(0, blocks.Count());
	EXPECT_EQ(blocks.Count(), 0);

	for (uint32_t i = 0; i < 1000000; ++i)
		blocks.Insert(0x01000000 - 4 * i, i);
	EXPECT_EQ(blocks.Count(), 1000000);
	EXPECT_EQ(blocks[0].x86ptr, 999999u);
	EXPECT_EQ(blocks[999999].x86ptr, 0u);
}
