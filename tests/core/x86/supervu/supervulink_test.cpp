// SuperVU linking: relative jumps and absolute code-address slots patched to
// the successors' code, one site per successor, no site patching nothing.

#include "x86/supervu/SuperVuLink.h"

#include "x86/supervu/SuperVuAnalysis.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace
{
	// Static, so its address is below 2 GB like the code reserves.
	uint8_t svuLinkArea[256];

	uint32_t AddressOf(size_t offset)
	{
		return (uint32_t)(uintptr_t)(svuLinkArea + offset);
	}

	uint32_t WordAt(size_t offset)
	{
		uint32_t value;
		std::memcpy(&value, svuLinkArea + offset, 4);
		return value;
	}

	SuperVuBlock* NewBlock(size_t codeOffset)
	{
		svuBlocks.push_back(std::make_unique<SuperVuBlock>());
		svuBlocks.back()->codeStart = svuLinkArea + codeOffset;
		return svuBlocks.back().get();
	}
} // namespace

TEST(SuperVuLinkTest, EverySuccessorPatchesItsOwnSite)
{
	svuFreeBlocks();
	std::memset(svuLinkArea, 0xCC, sizeof(svuLinkArea));
	ASSERT_LT(AddressOf(sizeof(svuLinkArea)), SvuRelativeSite);
	SuperVuBlock* from = NewBlock(0);
	SuperVuBlock* taken = NewBlock(128);
	SuperVuBlock* fallThrough = NewBlock(192);
	from->successors = {taken, fallThrough, taken, fallThrough};
	from->jumpPatchSites[0] = AddressOf(16) | SvuRelativeSite;
	from->jumpPatchSites[1] = AddressOf(32);
	from->jumpPatchSites[2] = 0;
	from->jumpPatchSites[3] = SvuNoSite;
	taken->successors = {fallThrough}; // its site left 0: nothing to patch

	svuLinkProgram();
	EXPECT_EQ(WordAt(16), AddressOf(128) - AddressOf(20)) << "rel32 from the end of the field";
	EXPECT_EQ(WordAt(32), AddressOf(192)) << "an absolute code address";
	for (size_t offset : {0u, 4u, 12u, 20u, 28u, 36u, 128u, 192u})
		EXPECT_EQ(WordAt(offset), 0xCCCCCCCCu) << offset;
	svuFreeBlocks();
}
