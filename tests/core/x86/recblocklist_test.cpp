// The block list: find, link, insert order and growth.

#include "x86/RecBlockList.h"

#include <gtest/gtest.h>

#include <cstring>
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

TEST(RecBlockList, GrowsBy8192AndKeepsOrder)
{
	RecBlockArray blocks;
	EXPECT_EQ(blocks.Capacity(), 0);
	blocks.Insert(0, 0);
	EXPECT_EQ(blocks.Capacity(), 8192);
	// Descending starts: every insert moves all earlier entries up.
	for (uint32_t i = 1; i < 8192; ++i)
		blocks.Insert(0x100000 - 4 * i, i);
	EXPECT_EQ(blocks.Count(), 8192);
	EXPECT_EQ(blocks.Capacity(), 16384); // grew when the 8192nd entry went in
	blocks.Insert(0x7FFFFFF0, 99999);
	EXPECT_EQ(blocks.Count(), 8193);
	for (int32_t i = 2; i < blocks.Count(); ++i)
		ASSERT_LT(blocks[i - 1].startpc, blocks[i].startpc) << i;
	EXPECT_EQ(blocks[0].startpc, 0u);
	EXPECT_EQ(blocks[8192].x86ptr, 99999u);
}
