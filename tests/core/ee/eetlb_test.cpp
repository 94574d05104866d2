// The EE TLB: derived entry fields, the TLB instructions and how entries are
// mapped into (and out of) the virtual TLB.

#include "support/ConsoleCapture.h"
#include "support/EeTestMachine.h"
#include "ee/EeTlb.h"
#include "memory/Memory.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
	using namespace EeTest;
	using KvTest::ConsoleCapture;

	// Builds a COP0 word from primary opcode 16, rs 16 and a function number, so c0(2) gives
	// 0x42000002, which is TLBWI.
	uint32_t c0(uint32_t funct) { return (16u << 26) | (16u << 21) | funct; }
	const uint32_t TLBR = c0(1), TLBWI = c0(2), TLBWR = c0(6), TLBP = c0(8);

	// EntryLo for a physical address, valid.
	uint32_t lo(uint32_t paddr, uint32_t flags = 2) { return ((paddr >> 12) << 6) | flags; }

	constexpr uint32_t TestVirtualBase = 0x00400000;
	constexpr uint32_t ScratchWindow = 0x70000000;

	// Lives outside the fixture because recordClear is a free function with no fixture to write
	// to. SetUp empties it, and a test empties it again before a step whose clears it wants to
	// compare alone.
	std::vector<std::pair<uint32_t, uint32_t>> clears;
	void recordClear(uint32_t addr, uint32_t words) { clears.emplace_back(addr, words); }

	class EeTlbTest : public Machine
	{
	protected:
		// Allocated once for the suite and in low memory. hostOf works with 32-bit sums and reads
		// bit 31 as the handler mark, so scratch pages must lie below 0x80000000 to be compared by
		// address.
		static inline EeMemoryLayout* memory = nullptr;
		R5900CpuTable recordingCpu{};

		static void SetUpTestSuite()
		{
			Machine::SetUpTestSuite();
			memory = reinterpret_cast<EeMemoryLayout*>(lowAlloc(sizeof(EeMemoryLayout)));
			ASSERT_NE(memory, nullptr);
		}

		void SetUp() override
		{
			Machine::SetUp();
			// Zeroing the table forgets the entries but leaves their mappings in the virtual map,
			// hence the separate unmapping below. If old entries stayed, the first write to such
			// an index would also unmap and clear the previous test's pages.
			std::memset(eeTlb, 0, sizeof(eeTlb));
			eeMemBase = memory;
			vtlbUnmapVirtual(TestVirtualBase, 0x01000000);
			vtlbUnmapVirtual(ScratchWindow, 0x4000);
			// Every physical RAM page of the machine starts with its own marker.
			for (uint32_t off = 0; off < RamSize; off += VtlbPageSize)
			{
				// The marker is the page's own physical address, so a read through a mapping tells
				// which page it reached.
				const uint32_t marker = RamBase + off;
				std::memcpy(ram + off, &marker, 4);
			}
			// The recorder goes in after the unmapping above and the list is emptied last, so a
			// test body starts with no clears on record.
			recordingCpu.Clear = recordClear;
			eeCpu = &recordingCpu;
			clears.clear();
		}

		void TearDown() override
		{
			// eeCpu points into this fixture object, which is destroyed after the test, so the
			// global must be moved off it here.
			eeCpu = &eeInterpreterCpu;
			eeMemBase = nullptr;
		}

		static void setEntryRegs(uint32_t pageMask, uint32_t hi, uint32_t lo0, uint32_t lo1)
		{
			cpuRegs.CP0.PageMask = pageMask;
			cpuRegs.CP0.EntryHi = hi;
			cpuRegs.CP0.EntryLo0 = lo0;
			cpuRegs.CP0.EntryLo1 = lo1;
		}

		// Writes an entry as a guest program would, through the COP0 registers and TLBWI. The
		// registers keep these values afterwards, and Index still names the entry for a TLBR that
		// follows.
		static void writeIndexed(uint32_t index, uint32_t pageMask, uint32_t hi, uint32_t lo0, uint32_t lo1)
		{
			setEntryRegs(pageMask, hi, lo0, lo1);
			cpuRegs.CP0.Index = index;
			exec(TLBWI, "TLBWI");
		}

		// The host address a virtual page resolves to directly, or 0 for a handler page.
		static uintptr_t hostOf(uint32_t vaddr)
		{
			// The map holds a bias for each page. Adding the virtual address modulo 2^32 gives the
			// host address, or a handler value if bit 31 of the sum is set.
			const uint32_t e = (uint32_t)vtlbRecord.vtlbVirtualMap[vaddr >> VtlbPageBits] + vaddr;
			return (int32_t)e < 0 ? 0 : e;
		}

		static bool isUnmapped(uint32_t vaddr)
		{
			// Pass a page-aligned address: low bits of vaddr would be added into e here, but they
			// are masked out of the value it is compared with.
			const uint32_t e = (uint32_t)vtlbRecord.vtlbVirtualMap[vaddr >> VtlbPageBits] + vaddr;
			return e == (vtlbUnmappedVirtualHandler[vaddr >> 31] | (vaddr & ~VtlbPageMask) | VtlbHandlerFlag);
		}

		static uintptr_t ramPage(uint32_t paddr) { return (uintptr_t)(ram + (paddr - RamBase)); }
		static uintptr_t scratchAt(uint32_t off) { return (uintptr_t)(memory->Scratch + off); }

		static std::vector<std::pair<uint32_t, uint32_t>> pageClears(uint32_t first, unsigned count)
		{
			std::vector<std::pair<uint32_t, uint32_t>> v;
			// 0x400 words of four bytes make one 4 KB page, so a mapping is expected to be cleared
			// page by page in ascending order.
			for (unsigned i = 0; i < count; ++i)
				v.emplace_back(first + i * VtlbPageSize, 0x400u);
			return v;
		}
	};

	TEST_F(EeTlbTest, WriteEntryDerivesItsFields)
	{
		struct Case
		{
			uint32_t pageMask, hi, lo0, lo1;
			EeTlbEntry expected; // fields 5-12 checked
		};
		// In the first case EntryLo0 0x4007 holds frame 0x100 above its six flag bits, hence pfn0
		// 0x00100000. In the second, page mask 0x6000 becomes 3 after a shift by 13, and vpn2
		// loses the low 15 bits. The third has EntryHi bit 12 set but G in only one EntryLo, and
		// is not global.
		const Case cases[] = {
			{0x00000000, 0x00403005, 0x00004007, 0x00004043,
				{0, 0, 0, 0, 0x000, 0xfff, 1, 0x005, 0x00402000, 0x00100000, 0x00101000, 0}},
			{0x00006000, 0x0040e1ff, 0x80004002, 0x00004102,
				{0, 0, 0, 0, 0x003, 0xffc, 0, 0x1ff, 0x00408000, 0x00100000, 0x00104000, 0x80000000}},
			// pfn wraps to 32 bits; bits 26-31 of EntryLo leave the frame
			{0x01ffe000, 0xfedcbfff, 0x83ffffc3, 0x7c000002,
				{0, 0, 0, 0, 0xfff, 0x000, 0, 0xfff, 0xfe000000, 0xff000000, 0x00000000, 0x80000000}},
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.hi);
			setEntryRegs(c.pageMask, c.hi, c.lo0, c.lo1);
			eeTlbWriteEntry(7);
			const EeTlbEntry& e = eeTlb[7];
			EXPECT_EQ(e.PageMask, c.pageMask);
			EXPECT_EQ(e.EntryHi, c.hi);
			EXPECT_EQ(e.EntryLo0, c.lo0);
			EXPECT_EQ(e.EntryLo1, c.lo1);
			EXPECT_EQ(e.maskPages, c.expected.maskPages);
			EXPECT_EQ(e.maskPagesInv, c.expected.maskPagesInv);
			EXPECT_EQ(e.isGlobal, c.expected.isGlobal);
			EXPECT_EQ(e.asid, c.expected.asid);
			EXPECT_EQ(e.vpn2, c.expected.vpn2);
			EXPECT_EQ(e.pfn0, c.expected.pfn0);
			EXPECT_EQ(e.pfn1, c.expected.pfn1);
			EXPECT_EQ(e.scratchPad, c.expected.scratchPad);
			// Without this, a field the next write failed to set could still hold a value from the
			// previous case.
			std::memset(eeTlb, 0, sizeof(eeTlb));
		}
	}

	TEST_F(EeTlbTest, TlbrGivesBackTheGlobalBitOfEntryHi)
	{
		struct Case
		{
			uint32_t pageMask, hi, lo0, lo1;
			uint32_t readHi, readLo0, readLo1;
		};
		const Case cases[] = {
			// G set in both EntryLo words, but EntryHi bit 12 clear: read back clear
			{0, 0x00002000, 0x00000007, 0x00000007, 0x00002000, 0x00000006, 0x00000006},
			// EntryHi bit 12 set: G comes back in both, though neither EntryLo had it
			{0, 0x00401005, 0x00004006, 0x00004046, 0x00400005, 0x00004007, 0x00004047},
			// the page mask and bits 8-12 are cleared from EntryHi
			{0x00006000, 0x0040efff, 0x80004002, 0x00000003, 0x004080ff, 0x80004002, 0x00000002},
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.hi);
			writeIndexed(3, c.pageMask, c.hi, c.lo0, c.lo1);
			// Junk in all four registers shows that TLBR replaces each of them. Index is not
			// touched, so it still selects entry 3.
			setEntryRegs(0xdead, 0xdead, 0xdead, 0xdead);
			exec(TLBR, "TLBR");
			EXPECT_EQ(cpuRegs.CP0.PageMask, c.pageMask);
			EXPECT_EQ(cpuRegs.CP0.EntryHi, c.readHi);
			EXPECT_EQ(cpuRegs.CP0.EntryLo0, c.readLo0);
			EXPECT_EQ(cpuRegs.CP0.EntryLo1, c.readLo1);
		}
	}

	TEST_F(EeTlbTest, TlbpFindsTheFirstMatchingEntry)
	{
		writeIndexed(0, 0, 0x00400001, lo(0x00100000), lo(0x00101000));       // ASID 1
		writeIndexed(1, 0, 0x00400002, lo(0x00102000), lo(0x00103000));       // same VPN2, ASID 2
		writeIndexed(2, 0, 0x00800003, lo(0x00100000, 3), lo(0x00101000, 3)); // global
		writeIndexed(3, 0x6000, 0x01000004, lo(0x00100000), lo(0x00104000));  // 16 KB pages
		writeIndexed(4, 0, 0x00600105, lo(0x00100000), lo(0x00101000));       // ASID bits 8+ ignored
		writeIndexed(5, 0, 0x00400001, lo(0x00100000), lo(0x00101000));       // duplicate of 0

		struct Case
		{
			uint32_t entryHi, index;
		};
		// A miss is reported as bit 31 alone. For entry 3 the pair spans 32 KB, so 0x01006004
		// still falls under 0x01000000 while 0x01008004 is past its end. Entry 5 repeats entry 0,
		// and the lower index wins.
		const Case cases[] = {
			{0x00400001, 0},
			{0x00400002, 1},
			{0x00401001, 0},          // odd page of the pair
			{0x00400003, 0x80000000}, // no ASID matches
			{0x00402001, 0x80000000}, // next pair
			{0x008000ff, 2},          // global: any ASID
			{0x01006004, 3},
			{0x01008004, 0x80000000},
			{0x00600005, 4},
			{0x00a00000, 0x80000000},
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.entryHi);
			cpuRegs.CP0.EntryHi = c.entryHi;
			// 0x3f is neither a hit nor the miss value expected below, so a TLBP that left Index
			// alone would fail each case.
			cpuRegs.CP0.Index = 0x3f;
			exec(TLBP, "TLBP");
			EXPECT_EQ(cpuRegs.CP0.Index, c.index);
		}
	}

	TEST_F(EeTlbTest, SixteenKilobytePairMapsAndClearsEightPages)
	{
		// The two halves are physically adjacent, four 4 KB pages each, so one offset k *
		// VtlbPageSize checks straight across the boundary between them.
		writeIndexed(9, 0x6000, TestVirtualBase, lo(0x00100000), lo(0x00104000));
		for (uint32_t k = 0; k < 8; ++k)
		{
			SCOPED_TRACE(k);
			EXPECT_EQ(hostOf(TestVirtualBase + k * VtlbPageSize), ramPage(0x00100000 + k * VtlbPageSize));
		}
		EXPECT_TRUE(isUnmapped(TestVirtualBase + 8 * VtlbPageSize));
		EXPECT_EQ(vtlbRead32(TestVirtualBase + 0x5000), 0x00105000u) << "through the vtlb";
		EXPECT_EQ(clears, pageClears(TestVirtualBase, 8));

		// Overwriting the entry unmaps its old pages before anything else.
		clears.clear();
		// EntryLo0 is 0 and so not valid: only the odd page at +0x101000 may be mapped and
		// cleared, after the eight clears for the old pair.
		writeIndexed(9, 0, TestVirtualBase + 0x100000, 0, lo(0x00102000));
		for (uint32_t k = 0; k < 8; ++k)
			EXPECT_TRUE(isUnmapped(TestVirtualBase + k * VtlbPageSize)) << k;
		auto expected = pageClears(TestVirtualBase, 8);
		expected.emplace_back(TestVirtualBase + 0x101000, 0x400u); // only the valid odd page
		EXPECT_EQ(clears, expected);
		EXPECT_TRUE(isUnmapped(TestVirtualBase + 0x100000));
		EXPECT_EQ(hostOf(TestVirtualBase + 0x101000), ramPage(0x00102000));
	}

	TEST_F(EeTlbTest, ScratchPadEntries)
	{
		// At the fixed window only the scratch pad is mapped, whatever the halves say.
		writeIndexed(0, 0, ScratchWindow, lo(0x00100000, 0x80000006), lo(0x00101000, 6));
		// The scratch pad is 16 KB, which makes four pages, although page mask 0 describes a pair
		// of only two.
		for (uint32_t k = 0; k < 4; ++k)
			EXPECT_EQ(hostOf(ScratchWindow + k * VtlbPageSize), scratchAt(k * VtlbPageSize)) << k;
		EXPECT_TRUE(clears.empty());
		vtlbWrite32(ScratchWindow + 0x1010, 0x600df00d);
		EXPECT_EQ(*(uint32_t*)(memory->Scratch + 0x1010), 0x600df00du);

		// Elsewhere the valid halves are mapped over the first scratch pages.
		writeIndexed(1, 0, TestVirtualBase, lo(0x00100000, 0x80000002), lo(0x00103000));
		// Pages 0 and 1 come from the two halves and pages 2 and 3 from the scratch pad. Only the
		// two halves produce clears.
		EXPECT_EQ(hostOf(TestVirtualBase), ramPage(0x00100000));
		EXPECT_EQ(hostOf(TestVirtualBase + 0x1000), ramPage(0x00103000));
		EXPECT_EQ(hostOf(TestVirtualBase + 0x2000), scratchAt(0x2000));
		EXPECT_EQ(hostOf(TestVirtualBase + 0x3000), scratchAt(0x3000));
		EXPECT_EQ(clears, pageClears(TestVirtualBase, 2));

		// Unmapping a scratch-pad entry drops its 16 KB without visiting the halves.
		clears.clear();
		writeIndexed(1, 0, 0, 0, 0);
		for (uint32_t k = 0; k < 4; ++k)
			EXPECT_TRUE(isUnmapped(TestVirtualBase + k * VtlbPageSize)) << k;
		EXPECT_TRUE(clears.empty());
	}

	TEST_F(EeTlbTest, TlbwrWritesTheEntryRandomNames)
	{
		setEntryRegs(0, TestVirtualBase, lo(0x00100000), 0);
		// Only the low six bits select the entry: 0x45 & 0x3f is 5. Index names a different entry,
		// so using the wrong register would show up in entry 2.
		cpuRegs.CP0.Random = 0x45; // entry 5
		cpuRegs.CP0.Index = 2;
		exec(TLBWR, "TLBWR");
		EXPECT_EQ(eeTlb[5].EntryHi, TestVirtualBase);
		EXPECT_EQ(eeTlb[2].EntryHi, 0u);
		EXPECT_EQ(hostOf(TestVirtualBase), ramPage(0x00100000));
	}

	TEST_F(EeTlbTest, IndicesBeyondTheTableAreRefused)
	{
		writeIndexed(47, 0, TestVirtualBase, lo(0x00100000), 0);
		// 47 is the last entry. A copy taken now reveals an out-of-range write that gets clamped
		// onto it.
		const EeTlbEntry last = eeTlb[47];
		clears.clear();

		struct Case
		{
			const char* what;
			uint32_t instruction;
			uint32_t index, random;
		};
		// Six bits can name 0 to 63 but the table ends at 47. 0x800000ff masks to 63, and 0x38 is
		// 56.
		const Case cases[] = {
			{"TLBWI 48", TLBWI, 48, 0},
			{"TLBWI 63 after masking", TLBWI, 0x800000ff, 0},
			{"TLBWR 56", TLBWR, 0, 0x38},
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.what);
			ConsoleCapture console(true);
			setEntryRegs(0, TestVirtualBase + 0x10000, lo(0x00102000), lo(0x00103000));
			cpuRegs.CP0.Index = c.index;
			cpuRegs.CP0.Random = c.random;
			exec(c.instruction, c.instruction == TLBWI ? "TLBWI" : "TLBWR");
			EXPECT_TRUE(clears.empty());
			EXPECT_TRUE(isUnmapped(TestVirtualBase + 0x10000));
			EXPECT_EQ(std::memcmp(&eeTlb[47], &last, sizeof(last)), 0);
			EXPECT_TRUE(console.saw(L"names no entry")) << "developer warning";
		}

		ConsoleCapture console(true);
		// The loop left EntryHi and both EntryLo registers nonzero, so their zeros below come from
		// the refused TLBR. PageMask was 0 already.
		cpuRegs.CP0.Index = 50;
		exec(TLBR, "TLBR");
		EXPECT_EQ(cpuRegs.CP0.PageMask, 0u);
		EXPECT_EQ(cpuRegs.CP0.EntryHi, 0u);
		EXPECT_EQ(cpuRegs.CP0.EntryLo0, 0u);
		EXPECT_EQ(cpuRegs.CP0.EntryLo1, 0u);
		EXPECT_TRUE(console.saw(L"COP0_TLBR 50:0,"));
		EXPECT_TRUE(console.saw(L"names no entry"));
	}

	TEST_F(EeTlbTest, TraceLinesOnlyWithTheDeveloperConsole)
	{
		for (bool dev : {false, true})
		{
			SCOPED_TRACE(dev);
			ConsoleCapture console(dev);
			setEntryRegs(0x6000, 0x00402000, 0x7, 0x3);
			// 0x41 selects entry 1, which the TLBR below reads back, yet the trace prints the
			// unmasked Random value, 65 in decimal.
			cpuRegs.CP0.Random = 0x41;
			exec(TLBWR, "TLBWR");
			cpuRegs.CP0.Index = 1;
			exec(TLBR, "TLBR");
			EXPECT_EQ(console.saw(L"COP0_TLBWR 65:6000,402000,7,3"), dev);
			// The trace shows the words as written. The registers themselves would end up with
			// EntryHi 400000 and EntryLo 6 and 2, because EntryHi bit 12 is clear.
			EXPECT_EQ(console.saw(L"COP0_TLBR 1:6000,402000,7,3"), dev);
		}
	}
} // namespace
