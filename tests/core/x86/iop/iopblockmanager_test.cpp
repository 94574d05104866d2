// The IOP recompiler's block manager: the code reserve's halving, the slot
// and page tables with the RAM and ROM mirrors and the shared slots behind
// pages without memory, the high-water mark, Clear and Reset, and jumps from
// generated code to addresses without IOP memory.

#include "support/ConsoleCapture.h"
#include "support/IopDifferential.h"
#include "support/R3000Assembler.h"

#include "system/SysCpuProviderPack.h"
#include "x86/iop/IopRecCompiler.h"

#include <algorithm>
#include <vector>

namespace
{
	using namespace IopTest;

	std::vector<size_t> triedSizes;
	size_t largestGranted = 0;
	void* fakeReserve(RecompiledCodeReserve& reserve, size_t size, void* base)
	{
		triedSizes.push_back(size);
		return size <= largestGranted ? reserve.Reserve(size, base) : nullptr;
	}

	uint32_t code(const void* p) { return iopRecCodeAddress(p); }

	class IopBlockManagerTest : public IopRecMachine
	{
	protected:
		void SetUp() override
		{
			IopRecMachine::SetUp();
			iopCpu = &iopRecompilerCpu;
		}

		void TearDown() override
		{
			iopRecReserveHook = nullptr;
			iopRecCacheMegabytes = 32;
			if (!iopRecCodeReserve || !iopRecCodeReserve->IsOk())
			{
				iopRecShutdown();
				iopRecReserve();
			}
			IopRecMachine::TearDown();
		}

		void assemble(const std::string& source, uint32_t base = DiffProgramBase)
		{
			const std::vector<uint32_t> words = AssembleR3000(source, base);
			ASSERT_FALSE(words.empty()) << source;
			loadProgram(words, base);
			iopRegs.pc = base;
		}

		// The host address a linked rel32 jump site goes to.
		static uint32_t siteTarget(uint8_t* site)
		{
			uint32_t rel;
			std::memcpy(&rel, site, 4);
			return code(site + 4) + rel;
		}
	};
} // namespace

TEST_F(IopBlockManagerTest, ReserveHalvesUntilItFits)
{
	struct Case
	{
		size_t granted;
		std::vector<size_t> tried;
		uint32_t word;
		bool throws;
	} cases[] = {
		{32 << 20, {32 << 20}, 32, false},
		{4 << 20, {32 << 20, 16 << 20, 8 << 20, 4 << 20}, 4, false},
		{2 << 20, {32 << 20, 16 << 20, 8 << 20, 4 << 20, 2 << 20}, 2, false},
		{1 << 20, {32 << 20, 16 << 20, 8 << 20, 4 << 20, 2 << 20}, 2, true},
	};
	for (const Case& t : cases)
	{
		iopRecShutdown();
		iopRecCacheMegabytes = 32;
		triedSizes.clear();
		largestGranted = t.granted;
		iopRecReserveHook = fakeReserve;
		if (t.throws)
			EXPECT_THROW(iopRecReserve(), Exception::OutOfMemory);
		else
		{
			iopRecReserve();
			EXPECT_EQ(iopRecCodeReserve->GetReserveSizeInBytes(), t.tried.back());
		}
		EXPECT_EQ(triedSizes, t.tried);
		EXPECT_EQ(iopRecGetCacheReserve(), t.word);
	}
	iopRecReserveHook = nullptr;
	iopRecShutdown();
	iopRecCacheMegabytes = 32;
	iopRecReserve();
	EXPECT_TRUE(iopRecCodeReserve->IsOk());
	EXPECT_EQ(iopRecCodeReserve->GetName(), L"R3000A Recompiler Cache");
}

// The CPU provider pack reserves this recompiler and selects it when the
// IOP recompiler is enabled.
TEST_F(IopBlockManagerTest, RegisteredInTheProviderPack)
{
	EXPECT_EQ(GetCpuRecompilerRegistry().iopRecompiler, &iopRecompilerCpu);
	iopRecShutdown();
	{
		SysCpuProviderPack pack;
		EXPECT_TRUE(pack.IsRecAvailable_IOP());
		EXPECT_TRUE(iopRecCodeReserve && iopRecCodeReserve->IsOk());
		RecompilerSettings options;
		options.EnableIOP = true;
		pack.ApplyConfig(options);
		EXPECT_EQ(iopCpu, &iopRecompilerCpu);
		options.EnableIOP = false;
		pack.ApplyConfig(options);
		EXPECT_EQ(iopCpu, &iopInterpreterCpu);
	}
	EXPECT_EQ(iopRecCodeReserve, nullptr) << "the pack's cleanup shut the recompiler down";
}

TEST_F(IopBlockManagerTest, SlotsOfTheMirrors)
{
	const uint32_t ram = code(iopRecSlotBlock);
	const uint32_t rom = ram + IopRecRomSlotsOffset, rom1 = ram + IopRecRom1SlotsOffset;
	struct Case
	{
		uint32_t addr;
		uint32_t slot; // host address of the slot
		uint32_t phys;
	} cases[] = {
		{0x00000000, ram, 0x00000000},
		{0x00001234, ram + 0x1234, 0x00001234},
		{0x00201234, ram + 0x1234, 0x00001234}, // RAM seen four times in 8 MB, folded
		{0x007FFFFC, ram + 0x1FFFFC, 0x001FFFFC},
		{0xA0630000, ram + 0x30000, 0x00030000},
		{0x80001000, ram + 0x1000, 0x00001000},
		{0xA01FFFFC, ram + 0x1FFFFC, 0x001FFFFC},
		{0x1FC00000, rom, 0x1FC00000},
		{0x9FC00010, rom + 0x10, 0x1FC00010},
		{0xBFFFFFFC, rom + 0x3FFFFC, 0x1FFFFFFC},
		{0x1E000000, rom1, 0x1E000000},
		{0x9E010000, rom1 + 0x10000, 0x1E010000},
		{0xBE03FFFC, rom1 + 0x3FFFC, 0x1E03FFFC},
	};
	for (const Case& t : cases)
	{
		EXPECT_EQ(code(iopRecSlot(t.addr)), t.slot) << std::hex << t.addr;
		EXPECT_EQ(iopRecPhysical(t.addr), t.phys) << std::hex << t.addr;
		EXPECT_TRUE(iopRecPageMapped(t.addr)) << std::hex << t.addr;
	}
	// Pages without IOP memory share one slot array of interpreter stubs.
	for (uint32_t addr : {0x00800000u, 0x1E040000u, 0x1F800000u, 0x1F801070u, 0x1FBFFFFCu, 0x20000000u, 0x7FFFFFFCu,
			 0xC0000000u, 0xFFFFFFFCu})
	{
		EXPECT_FALSE(iopRecPageMapped(addr)) << std::hex << addr;
		EXPECT_EQ(code(iopRecSlot(addr)), code(iopRecUnmappedSlots) + (addr & 0xFFFF)) << std::hex << addr;
		EXPECT_EQ(*iopRecSlot(addr), code(iopRecInterpretStub)) << std::hex << addr;
	}
}

// Two blocks jumping to each other: their slots, the high-water mark, a
// Clear inside one of them and the relinking of its jump site.
TEST_F(IopBlockManagerTest, ClearUnlinksTheBlocksItHits)
{
	if (!HaveR3000Assembler())
		GTEST_SKIP() << MipsAs << " is not installed";
	assemble(" addiu $8, $8, 1\n j 0x1020\n nop\n .org 0x20\n addiu $9, $9, 1\n j 0x1000\n nop\n");
	iopRegs.gpr[8] = iopRegs.gpr[9] = 0;
	iopCpu->ExecuteBlock(8 * 60);
	ASSERT_EQ(iopRecBlocks.Count(), 2);
	EXPECT_EQ(iopRecBlocks[0].startpc, 0x1000u);
	EXPECT_EQ(iopRecBlocks[0].size, 3u);
	EXPECT_EQ(iopRecBlocks[1].startpc, 0x1020u);
	EXPECT_EQ(iopRecHighWater, 0x102Cu);
	EXPECT_EQ(*iopRecSlot(0x1000), iopRecBlocks[0].x86ptr);
	EXPECT_EQ(*iopRecSlot(0x1004), code(iopRecCompileInBlockStub));
	EXPECT_EQ(*iopRecSlot(0x1008), code(iopRecCompileInBlockStub));
	const uint32_t rounds = iopRegs.gpr[8];
	EXPECT_GT(rounds, 5u);

	// At or above the high-water mark, in ROM, without memory or wrapping
	// past the top: nothing changes.
	iopRecClear(0x102C, 16);
	iopRecClear(0x1FC00000, 64);
	iopRecClear(0x00800000, 4);
	iopRecClear(0xFFFFFFF0, 16);
	iopRecClear(0x2000, 0x3FFFFFFF);
	EXPECT_EQ(iopRecBlocks.Count(), 2);

	auto sitesOf = [](uint32_t phys) {
		std::vector<uint8_t*> sites;
		const auto range = iopRecBlocks.Links().equal_range(phys);
		for (auto it = range.first; it != range.second; ++it)
			sites.push_back(it->second);
		return sites;
	};
	ASSERT_EQ(sitesOf(0x1000).size(), 1u);
	EXPECT_EQ(siteTarget(sitesOf(0x1000)[0]), iopRecBlocks[0].x86ptr);

	// A one-word write inside the first block (through the IOP store).
	iopMemWrite32(0x80001000, 0x25080002); // addiu $8, $8, 2
	ASSERT_EQ(iopRecBlocks.Count(), 1);
	EXPECT_EQ(iopRecBlocks[0].startpc, 0x1020u);
	for (uint32_t a = 0x1000; a < 0x100C; a += 4)
		EXPECT_EQ(*iopRecSlot(a), code(iopRecCompileStub)) << std::hex << a;
	ASSERT_EQ(sitesOf(0x1000).size(), 1u) << "the site stays recorded";
	EXPECT_EQ(siteTarget(sitesOf(0x1000)[0]), code(iopRecCompileStub));
	EXPECT_EQ(siteTarget(sitesOf(0x1020)[0]), iopRecBlocks[0].x86ptr);

	// The next run recompiles the new code.
	iopRegs.gpr[8] = 0;
	iopRegs.gpr[9] = 0;
	iopCpu->ExecuteBlock(8 * 60);
	EXPECT_TRUE(iopRegs.gpr[8] == 2 * iopRegs.gpr[9] || iopRegs.gpr[8] == 2 * (iopRegs.gpr[9] + 1))
		<< "every round adds 2 now: r8 " << iopRegs.gpr[8] << " r9 " << iopRegs.gpr[9];
	EXPECT_EQ(iopRecBlocks.Count(), 2);
}

TEST_F(IopBlockManagerTest, ClearOfAnOverlapRemovesEveryBlockItTouches)
{
	if (!HaveR3000Assembler())
		GTEST_SKIP() << MipsAs << " is not installed";
	// A block at 0x1000 and one entered in its middle at 0x1008.
	assemble(" addiu $8, $8, 1\n addiu $8, $8, 1\n addiu $8, $8, 1\n j 0x1008\n nop\n");
	iopCpu->ExecuteBlock(8 * 30);
	ASSERT_EQ(iopRecBlocks.Count(), 2);
	EXPECT_EQ(iopRecBlocks[1].startpc, 0x1008u);
	EXPECT_EQ(iopRecBlocks[0].size, 5u) << "the first block stays whole";
	iopRecClear(0x1010, 1);
	EXPECT_EQ(iopRecBlocks.Count(), 0);
	for (uint32_t a = 0x1000; a < 0x1014; a += 4)
		EXPECT_EQ(*iopRecSlot(a), code(iopRecCompileStub)) << std::hex << a;
}

TEST_F(IopBlockManagerTest, ResetForgetsEverything)
{
	if (!HaveR3000Assembler())
		GTEST_SKIP() << MipsAs << " is not installed";
	assemble("1: addiu $8, $8, 1\n b 1b\n nop\n");
	iopCpu->ExecuteBlock(8 * 20);
	ASSERT_GT(iopRecBlocks.Count(), 0);
	ASSERT_GT(iopRecHighWater, 0u);
	const uint8_t* const stub = iopRecCompileStub;

	iopRecReset();
	EXPECT_EQ(iopRecBlocks.Count(), 0);
	EXPECT_TRUE(iopRecBlocks.Links().empty());
	EXPECT_EQ(iopRecHighWater, 0u);
	EXPECT_EQ(iopRecWritePos, iopRecCodeReserve->GetPtr());
	EXPECT_EQ(iopRecCompileStub, stub) << "the stubs stay where they were";
	uint32_t* const end = iopRecSlotBlock + IopRecSlotBlockSize / 4;
	EXPECT_TRUE(std::all_of(iopRecSlotBlock, end, [](uint32_t s) { return s == code(iopRecCompileStub); }));
	EXPECT_TRUE(std::all_of(std::begin(iopRecUnmappedSlots), std::end(iopRecUnmappedSlots),
		[](uint32_t s) { return s == code(iopRecInterpretStub); }));
}

// Jumps from generated code to every kind of address without a slot of its
// own: the host runs the interpreter there and never crashes.
TEST_F(IopBlockManagerTest, JumpsToAddressesWithoutMemory)
{
	if (!HaveR3000Assembler())
		GTEST_SKIP() << MipsAs << " is not installed";
	const uint32_t targets[] = {
		0x00800000,                         // past the 8 MB RAM window
		0x1E040000,                         // past ROM1
		0x1F800000,                         // the scratch page
		0x1F801070,                         // hardware registers
		0x1FBFFFFC,                         // the last word before ROM
		0x20000000, 0x7FFFFFFC, 0xC0000000, // segments without memory
		0xFFFFFFFC,                         // the top of the address space
		0x00001002, 0x00800001, 0x1FC00003, // misaligned
	};
	for (uint32_t target : targets)
	{
		SCOPED_TRACE(testing::Message() << std::hex << target);
		iopRecReset();
		assemble(" li $8, " + std::to_string(target) + "\n jr $8\n nop\n");
		iopRegs.cp0[IopCop0_Status] = 0;
		const int32_t left = iopCpu->ExecuteBlock(8 * 2000);
		EXPECT_LE(left, 0) << "the slice ran out";
		EXPECT_NE(iopRegs.pc, DiffProgramBase + 4);
	}
	// The same through an immediate jump linked at translation time.
	iopRecReset();
	assemble(" j 0x00800000\n nop\n");
	EXPECT_LE(iopCpu->ExecuteBlock(8 * 2000), 0);
	EXPECT_GE(iopRegs.pc, 0x00800000u);
	EXPECT_FALSE(iopRecPageMapped(iopRegs.pc)) << std::hex << iopRegs.pc;
}
