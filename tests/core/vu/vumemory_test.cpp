// The VU register files, the one reserve holding the four VU memories, the
// register reset and the "vuMicroRegs" savestate section.

#include "vu/VUmicro.h"

#include "pluginhost/PluginExceptions.h"
#include "system/SaveState.h"

#include "support/ProcMaps.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

using KvTest::ProtectionAt;
using KvTest::RangeIsFree;

namespace
{
	// Checks where the VU state lives and what resetting, releasing, saving and loading do to it.
	// VU0 and VU1 are globals shared by the tests, so Scribble fills a unit with a pattern that
	// depends on the seed; a field that is cleared, kept or reloaded can then be told apart, and
	// stopping short of the memory pointers keeps those intact. The reserve must go through
	// Reserve before Reset makes its memory usable. The savestate tests write a buffer and read it
	// back through vuMicroFreeze.
	void Scribble(VuRegisters& vu, uint32_t seed)
	{
		uint8_t* bytes = reinterpret_cast<uint8_t*>(&vu);
		// Everything up to the memory pointers: registers, countdowns, flags.
		for (size_t i = 0; i < offsetof(VuRegisters, dataMemory); ++i)
			bytes[i] = (uint8_t)(seed + i * 13);
	}
} // namespace

TEST(VuRegistersTest, RecordLayout)
{
	EXPECT_EQ(offsetof(VuRegisters, VF), 0u);
	// 32 VF slots of 16 bytes fill the first 512 bytes and 32 VI slots the next 512, which puts
	// ACC at 1024.
	EXPECT_EQ(offsetof(VuRegisters, VI), 512u);
	EXPECT_EQ(offsetof(VuRegisters, ACC), 1024u);
	EXPECT_EQ(offsetof(VuRegisters, pendingQ), 1040u);
	EXPECT_EQ(offsetof(VuRegisters, pendingP), 1056u);
	EXPECT_EQ(offsetof(VuRegisters, cycleCount), 1072u);
	EXPECT_EQ(sizeof(VuRegisterSlot), 16u);
	EXPECT_LT(offsetof(VuRegisters, code), offsetof(VuRegisters, branchCountdown));
	// Scribble and the bad-tag comparison stop at dataMemory, so they cover a field only if it
	// lies before it.
	EXPECT_LT(offsetof(VuRegisters, clipAccum), offsetof(VuRegisters, dataMemory));
	EXPECT_LT(offsetof(VuRegisters, dataMemory), offsetof(VuRegisters, microMemory));
	EXPECT_LT(offsetof(VuRegisters, viBackupReg), offsetof(VuRegisters, fmacPipe));
	EXPECT_LT(offsetof(VuRegisters, fdivPipe), offsetof(VuRegisters, efuPipe));
	EXPECT_EQ(sizeof(FmacPipeEntry), 32u);
}

class VuMemoryReserveTest : public ::testing::Test
{
protected:
	// Runs after a failed ASSERT too, so the global pointers don't outlive the mapping.
	void TearDown() override { reserve.Release(); }
	VuMemoryReserve reserve;
};

TEST_F(VuMemoryReserveTest, LayoutAndProtectionOfTheFourMemories)
{
	EXPECT_EQ(VU0.microMemory, nullptr);
	EXPECT_EQ(VU1.dataMemory, nullptr);

	// Asked before Reserve, since afterwards the range is taken by the reserve itself. A taken
	// range lets the base differ, though the reserve must still end below 2 GB.
	const bool preferredFree = RangeIsFree(VuMemoryReserve::PreferredBase, 0xA000);
	uint8_t* base = static_cast<uint8_t*>(reserve.Reserve());
	ASSERT_NE(base, nullptr);
	if (preferredFree)
		EXPECT_EQ((uintptr_t)base, 0x28000000u);
	EXPECT_LT((uintptr_t)base + 0xA000, 0x80000000u);
	// VU0 has 4 KB of each kind and VU1 16 KB: 0x1000 + 0x1000 + 0x4000 + 0x4000 = 0xA000.
	EXPECT_EQ(VU0.microMemory, base);
	EXPECT_EQ(VU0.dataMemory, base + 0x1000);
	EXPECT_EQ(VU1.microMemory, base + 0x2000);
	EXPECT_EQ(VU1.dataMemory, base + 0x6000);
	// Reserve only claims the addresses; touching them before Reset would fault.
	EXPECT_EQ(ProtectionAt(base), "---p");

	reserve.Reset();
	for (uint32_t offset : {0x0000u, 0x1FFFu, 0x2000u, 0x5FFFu, 0x6000u, 0x9FFFu})
		EXPECT_EQ(ProtectionAt(base + offset), "rw-p") << std::hex << offset;
	// Some other mapping may lie right behind, so the page after need only be free or not
	// read-write.
	EXPECT_TRUE(RangeIsFree((uintptr_t)base + 0xA000, 1) || ProtectionAt(base + 0xA000) != "rw-p")
		<< "the reserve is 40960 bytes, no more";

	// Last bytes of each block are writable and reset back to zero.
	for (uint8_t* p : {VU0.microMemory + 0xFFF, VU0.dataMemory + 0xFFF, VU1.microMemory + 0x3FFF, VU1.dataMemory + 0x3FFF})
		*p = 0xEE;
	reserve.Reset();
	for (uint32_t i = 0; i < 0xA000; ++i)
		ASSERT_EQ(base[i], 0u) << std::hex << i;

	reserve.Release();
	EXPECT_EQ(VU0.microMemory, nullptr);
	EXPECT_EQ(VU0.dataMemory, nullptr);
	EXPECT_EQ(VU1.microMemory, nullptr);
	EXPECT_EQ(VU1.dataMemory, nullptr);

	uint8_t* again = static_cast<uint8_t*>(reserve.Reserve());
	ASSERT_NE(again, nullptr);
	EXPECT_EQ(VU1.dataMemory, again + 0x6000);
}

TEST_F(VuMemoryReserveTest, ResetClearsRegistersAndKeepsTheExecutionState)
{
	reserve.Reserve();
	for (unsigned unit = 0; unit < 2; ++unit)
		Scribble(vuUnitRegs(unit), 0x40 + unit);
	VU1.fmacPipe[7].busy = 1;
	const VuRegisters before1 = VU1;

	reserve.Reset();
	for (unsigned unit = 0; unit < 2; ++unit)
	{
		SCOPED_TRACE(unit);
		const VuRegisters& vu = vuUnitRegs(unit);
		EXPECT_EQ(vu.VF[0].UL[0], 0u);
		EXPECT_EQ(vu.VF[0].UL[1], 0u);
		EXPECT_EQ(vu.VF[0].UL[2], 0u);
		EXPECT_EQ(vu.VF[0].F[3], 1.0f);
		for (int r = 1; r < 32; ++r)
			for (int f = 0; f < 4; ++f)
				ASSERT_EQ(vu.VF[r].UL[f], 0u) << r;
		// Reset clears the whole 16-byte slot, not just its first word.
		for (int r = 0; r < 32; ++r)
			for (int w = 0; w < 4; ++w)
				ASSERT_EQ(vu.VI[r].words[w], 0u) << r;
		for (int f = 0; f < 4; ++f)
			EXPECT_EQ(vu.ACC.UL[f], 0u);
	}
	// The execution state stays.
	EXPECT_EQ(VU1.cycleCount, before1.cycleCount);
	EXPECT_EQ(VU1.code, before1.code);
	EXPECT_EQ(VU1.branchCountdown, before1.branchCountdown);
	EXPECT_EQ(VU1.macAccum, before1.macAccum);
	EXPECT_EQ(VU1.pendingQ.UL, before1.pendingQ.UL);
	EXPECT_EQ(VU1.fmacPipe[7].busy, 1u);
}

TEST(VuMicroFreezeTest, SectionLayoutAndRoundTrip)
{
	for (unsigned unit = 0; unit < 2; ++unit)
		Scribble(vuUnitRegs(unit), 0x11 * (unit + 1));
	VU0.branchCountdown = 2;
	VU1.VI[5].words[3] = 0xDEADBEEF; // the hidden part of a slot travels too
	const VuRegisters saved0 = VU0, saved1 = VU1;

	VmStateBuffer buffer(L"vu freeze test");
	{
		SaveStateWriter writer(buffer);
		vuMicroFreeze(writer);
		// 32 bytes of tag, then 16 + 4 + 512 + 512 = 1044 per unit for ACC, code, VF and VI: 32 +
		// 2 * 1044 = 2120.
		EXPECT_EQ(writer.GetCurrentPos(), 2120);
		EXPECT_EQ(VuMicroFreezeSize, 2120);
	}
	EXPECT_STREQ(reinterpret_cast<const char*>(buffer.GetPtr(0)), "vuMicroRegs");
	EXPECT_EQ(std::memcmp(buffer.GetPtr(32), &saved0.ACC, 16), 0);
	EXPECT_EQ(std::memcmp(buffer.GetPtr(48), &saved0.code, 4), 0);
	EXPECT_EQ(std::memcmp(buffer.GetPtr(52), saved0.VF, 512), 0);
	EXPECT_EQ(std::memcmp(buffer.GetPtr(564), saved0.VI, 512), 0);
	EXPECT_EQ(std::memcmp(buffer.GetPtr(32 + 1044), &saved1.ACC, 16), 0) << "VU1's ACC follows VU0's block";

	// Different seeds from the saved ones, so a field that loading skipped would not match.
	for (unsigned unit = 0; unit < 2; ++unit)
		Scribble(vuUnitRegs(unit), 0x77 + unit);
	VU0.branchCountdown = 1;
	{
		SaveStateReader reader(buffer);
		vuMicroFreeze(reader);
		EXPECT_EQ(reader.GetCurrentPos(), 2120);
	}
	for (const auto& pair : {std::make_pair(&VU0, &saved0), std::make_pair(&VU1, &saved1)})
	{
		EXPECT_EQ(std::memcmp(&pair.first->ACC, &pair.second->ACC, 16), 0);
		EXPECT_EQ(pair.first->code, pair.second->code);
		EXPECT_EQ(std::memcmp(pair.first->VF, pair.second->VF, 512), 0);
		EXPECT_EQ(std::memcmp(pair.first->VI, pair.second->VI, 512), 0);
	}
	EXPECT_EQ(VU1.VI[5].words[3], 0xDEADBEEFu);
	EXPECT_EQ(VU0.branchCountdown, 1) << "loading leaves the branch state of the running machine";
}

TEST(VuMicroFreezeTest, WrongTagFailsBeforeAnyRegisterChanges)
{
	VmStateBuffer buffer(L"vu freeze bad tag");
	{
		SaveStateWriter writer(buffer);
		writer.FreezeTag("vuMicroRegz");
		// 2088 = 2 * 1044 is the full payload, which leaves the tag's last letter as the one cause
		// of failure.
		uint8_t junk[2088] = {0x55};
		writer.FreezeMem(junk, sizeof(junk));
	}
	Scribble(VU0, 3);
	const VuRegisters before = VU0;
	SaveStateReader reader(buffer);
	EXPECT_THROW(vuMicroFreeze(reader), Exception::SaveStateLoadError);
	EXPECT_EQ(std::memcmp(&before, &VU0, offsetof(VuRegisters, dataMemory)), 0);
}

TEST(VuMicroFreezeTest, ShortSectionIsAnErrorNotAnOverrun)
{
	VmStateBuffer buffer(L"vu freeze short");
	{
		SaveStateWriter writer(buffer);
		writer.FreezeTag("vuMicroRegs");
		// The tag is right, but 100 bytes end inside VU0's VF block, after 16 for ACC and 4 for
		// code, so the read must throw instead of running past the data.
		uint8_t part[100] = {};
		writer.FreezeMem(part, sizeof(part));
	}
	SaveStateReader reader(buffer);
	EXPECT_THROW(vuMicroFreeze(reader), Exception::SaveStateLoadError);
}
