// The EE data cache model over a vtlb-mapped buffer: fills and their
// alternation, the dirty victim served from memory, cached reads and writes,
// and the CACHE instruction's operations, including tags written by the guest
// that name memory the line never came from.

#include "support/EeTestMachine.h"

#include "support/ConsoleCapture.h"
#include "ee/EeDataCache.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace EeTest;
using KvTest::ConsoleCapture;

namespace
{
	constexpr unsigned RS = 8;

	// Three guest pages whose lines share every set.
	constexpr uint32_t PageA = RamBase, PageB = RamBase + 0x1000, PageC = RamBase + 0x2000;
	constexpr uint32_t LineOffset = 0x0C0; // set 3
	// LineOffset divided by the 64-byte line size, 0xC0 / 64 = 3, so the two constants have to
	// change together.
	constexpr unsigned Set = 3;

	// Builds the instruction word with op in the second register field. The cast through uint16_t
	// stops a negative offset from sign-extending over the fields above it.
	uint32_t cacheWord(uint32_t rs, uint32_t op, int16_t imm)
	{
		return I(47, rs, op, uint32_t(uint16_t(imm)));
	}

	// Tests reach the model in two ways: directly through dcacheRead, dcacheWrite and
	// dcacheLookup, or by executing a CACHE instruction with cacheOp. Results are judged against
	// the tags and data in eeDataCache, and against RAM compared with the ramBefore snapshot.
	class EeDcache : public Machine
	{
	protected:
		// Table-driven tests call this again between rows, so it has to rebuild the whole starting
		// state and not rely on running once per test.
		void SetUp() override
		{
			Machine::SetUp();
			// Zeroed tags leave both ways invalid with equal toggles, which is why the first fill
			// in a test lands in way 0.
			std::memset(eeDataCache, 0, sizeof(eeDataCache));
			// Every byte of RAM tells its offset, so a line shows where it came from.
			for (uint32_t i = 0; i < RamSize; ++i)
				ram[i] = uint8_t(i * 7 + (i >> 8));
			// The snapshot has to follow the pattern. The i >> 8 term tells pages apart, because i
			// * 7 alone repeats every 256 bytes: the first byte at LineOffset is 0x40 in PageA,
			// 0x50 in PageB and 0x60 in PageC.
			std::memcpy(ramBefore, ram, RamSize);
		}

		// The guest address must lie within RAM, from RamBase up to RamBase + RamSize; there is no
		// range check.
		static uint8_t* host(uint32_t guest) { return ram + (guest - RamBase); }
		// Computes the page part of the tag expected for a line filled from this guest address. It
		// comes from the low 32 bits of the host address, not from the guest address: a host
		// address ending in 0x923450C0 gives 0x12345000. The low 12 bits are cleared because the
		// tag keeps its flags there.
		static uint32_t identityOf(uint32_t guest)
		{
			return (uint32_t(uintptr_t(host(guest))) - 0x80000000u) & 0xFFFFF000u;
		}
		static EeDataCacheSet& set() { return eeDataCache[Set]; }
		static uint32_t tag(unsigned way) { return set().tag[way]; }

		static void cacheOp(uint32_t op, uint32_t addr)
		{
			// The subtraction wraps for small addresses: addr 0 puts 0xFFFFFFF0 in the register,
			// and adding 0x10 in 32 bits brings it back to 0.
			gpr(RS).UD[0] = addr - 0x10; // the offset is added
			exec(cacheWord(RS, op, 0x10), "CACHE");
		}

		// Reads RAM behind the cache's back, so a dirty line's newer value does not show here.
		static uint32_t memWord(uint32_t guest)
		{
			uint32_t v;
			std::memcpy(&v, host(guest), 4);
			return v;
		}
		static uint32_t originalWord(uint32_t guest)
		{
			uint32_t v;
			std::memcpy(&v, ramBefore + (guest - RamBase), 4);
			return v;
		}
		static bool ramUnchanged() { return std::memcmp(ram, ramBefore, RamSize) == 0; }

		// Fills a line of addr's page into the model and writes a word to it.
		static void dirtyLine(uint32_t addr, uint32_t value)
		{
			// The value must differ from the pattern word at addr, or the check below could not
			// tell a cached write from one that reached memory.
			dcacheWrite<uint32_t>(addr, value);
			ASSERT_EQ(memWord(addr), originalWord(addr)) << "cached writes stay in the line";
		}

		static inline uint8_t ramBefore[RamSize];
	};
} // namespace

TEST_F(EeDcache, MissesFillTheWaysAlternately)
{
	// The last read of PageA misses again: PageC replaced it in way 0, so it now replaces PageB in
	// way 1.
	const uint32_t pages[] = {PageA, PageB, PageC, PageA};
	const int expectedWay[] = {0, 1, 0, 1};
	for (unsigned i = 0; i < 4; ++i)
	{
		const uint32_t addr = pages[i] + LineOffset + 4;
		EXPECT_EQ(dcacheRead<uint32_t>(addr), originalWord(addr));
		// The lookup has to come after the read, which is what fills the line.
		const EeDcacheLine line = dcacheLookup(addr); // now a hit
		EXPECT_EQ(line.set, int(Set));
		EXPECT_EQ(line.way, expectedWay[i]) << "read " << i;
		EXPECT_EQ(tag(line.way) & 0xFFFFF000u, identityOf(addr));
		EXPECT_TRUE(tag(line.way) & EeDcacheValid);
		EXPECT_EQ(std::memcmp(set().data[line.way], host(pages[i] + LineOffset), 64), 0) << "read " << i;
	}
	// Three pages passed through two ways, so lines were replaced; being clean, they wrote nothing
	// back.
	EXPECT_TRUE(ramUnchanged());
}

TEST_F(EeDcache, ReadsAndWritesUseTheAlignedOffsetInTheLine)
{
	const uint32_t addr = PageA + LineOffset;
	dcacheRead<uint8_t>(addr);
	// Memory changing under a clean line is not seen: the line serves.
	std::memset(host(addr), 0xEE, 64);

	struct Row
	{
		unsigned size;
		uint32_t offset;  // of the access within the line
		uint32_t aligned; // where it lands
	};
	// The aligned column is offset & ~(size - 1): a doubleword at 0x3D lands at 0x38, a quadword
	// at 0x2F at 0x20.
	const Row rows[] = {{1, 0x3F, 0x3F}, {2, 0x3F, 0x3E}, {4, 0x23, 0x20}, {8, 0x3D, 0x38}, {16, 0x2F, 0x20}};
	for (const Row& r : rows)
	{
		uint8_t want[16];
		// The expected bytes come from the snapshot because RAM now holds 0xEE here; a read that
		// bypassed the line would return 0xEE and fail.
		std::memcpy(want, ramBefore + (addr - RamBase) + r.aligned, r.size);
		uint8_t got[16] = {};
		switch (r.size)
		{
			case 1:
			{
				const uint8_t v = dcacheRead<uint8_t>(addr + r.offset);
				std::memcpy(got, &v, 1);
				break;
			}
			case 2:
			{
				const uint16_t v = dcacheRead<uint16_t>(addr + r.offset);
				std::memcpy(got, &v, 2);
				break;
			}
			case 4:
			{
				const uint32_t v = dcacheRead<uint32_t>(addr + r.offset);
				std::memcpy(got, &v, 4);
				break;
			}
			case 8:
			{
				const uint64_t v = dcacheRead<uint64_t>(addr + r.offset);
				std::memcpy(got, &v, 8);
				break;
			}
			// The continue applies to the row loop, so the comparison after the switch is skipped
			// as well.
			case 16: continue; // quadword reads are two doubleword reads
		}
		EXPECT_EQ(std::memcmp(got, want, r.size), 0) << "read of " << r.size << " at +" << r.offset;
	}
	EXPECT_FALSE(tag(0) & EeDcacheDirty) << "reads never dirty a line";

	for (const Row& r : rows)
	{
		// Restores the line and then clears its dirty bit, so each row proves on its own that its
		// write lands correctly and marks the line dirty.
		std::memcpy(set().data[0], ramBefore + (addr - RamBase), 64);
		set().tag[0] &= ~EeDcacheDirty;
		uint8_t bytes[16];
		for (unsigned i = 0; i < 16; ++i)
			bytes[i] = uint8_t(0xA0 + i);
		switch (r.size)
		{
			case 1: dcacheWrite<uint8_t>(addr + r.offset, bytes[0]); break;
			case 2:
			{
				uint16_t v;
				std::memcpy(&v, bytes, 2);
				dcacheWrite(addr + r.offset, v);
				break;
			}
			case 4:
			{
				uint32_t v;
				std::memcpy(&v, bytes, 4);
				dcacheWrite(addr + r.offset, v);
				break;
			}
			case 8:
			{
				uint64_t v;
				std::memcpy(&v, bytes, 8);
				dcacheWrite(addr + r.offset, v);
				break;
			}
			case 16:
			{
				EeReg128 v;
				std::memcpy(&v, bytes, 16);
				dcacheWrite(addr + r.offset, v);
				break;
			}
		}
		// Comparing the whole line, not just the written bytes, also catches a write that spills
		// past its aligned place.
		uint8_t want[64];
		std::memcpy(want, ramBefore + (addr - RamBase), 64);
		std::memcpy(want + r.aligned, bytes, r.size);
		EXPECT_EQ(std::memcmp(set().data[0], want, 64), 0) << "write of " << r.size << " at +" << r.offset;
		EXPECT_TRUE(tag(0) & EeDcacheDirty) << "write of " << r.size;
	}
	EXPECT_EQ(memWord(addr), 0xEEEEEEEEu) << "cached writes leave memory alone";
}

TEST_F(EeDcache, ADirtyVictimIsServedFromMemoryAndStays)
{
	dirtyLine(PageA + LineOffset, 0x11111111); // way 0, dirty
	dcacheRead<uint32_t>(PageB + LineOffset);  // way 1; toggles now equal again: victim way 0
	EeDataCacheSet before = set();

	const uint32_t c = PageC + LineOffset + 8;
	EXPECT_EQ(dcacheRead<uint32_t>(c), originalWord(c));
	// The miss did not evict the dirty line, so PageC has no line of its own and its accesses go
	// straight to RAM.
	EXPECT_FALSE(dcacheLookup(c).cached());
	dcacheWrite<uint32_t>(c, 0xCAFEF00D);
	EXPECT_EQ(memWord(c), 0xCAFEF00Du) << "the write goes to memory";
	EXPECT_EQ(std::memcmp(&before, &set(), sizeof(before)), 0) << "both ways unchanged";
	EXPECT_EQ(dcacheRead<uint32_t>(PageA + LineOffset), 0x11111111u) << "the dirty line still serves its page";
}

TEST_F(EeDcache, DevicePagesAreNeverFilled)
{
	// The counter is compared relative to this value, so the test requires exactly one handler
	// call whatever the count was before.
	const uint32_t before = readCount;
	EXPECT_EQ(dcacheRead<uint32_t>(CountingPageBase + LineOffset), 0x5A5A5A5Au);
	EXPECT_EQ(readCount, before + 1) << "read through the handler";
	EXPECT_FALSE(tag(0) & EeDcacheValid);
	EXPECT_FALSE(tag(1) & EeDcacheValid);
}

TEST_F(EeDcache, WriteBackAndInvalidateOperations)
{
	const uint32_t a = PageA + LineOffset;
	struct Row
	{
		const char* what;
		uint32_t op;
		bool dirty;
		bool memoryGetsLine;
		bool lineStaysValid;
	};
	// The IXIN and BFH rows start dirty and expect the line to stay valid and dirty with RAM
	// untouched, which shows that these operations leave the data cache alone.
	const Row rows[] = {
		{"DHWBIN clean", EeCacheOp_DHWBIN, false, false, false},
		{"DHWBIN dirty", EeCacheOp_DHWBIN, true, true, false},
		{"DHIN dirty", EeCacheOp_DHIN, true, false, false},
		{"DXWBIN clean", EeCacheOp_DXWBIN, false, false, false},
		{"DXWBIN dirty", EeCacheOp_DXWBIN, true, true, false},
		{"DXIN dirty", EeCacheOp_DXIN, true, false, false},
		{"DHWOIN dirty", EeCacheOp_DHWOIN, true, true, true},
		{"DHWOIN clean", EeCacheOp_DHWOIN, false, false, true},
		{"IXIN", EeCacheOp_IXIN, true, false, true},
		{"BFH", EeCacheOp_BFH, true, false, true},
	};
	for (const Row& r : rows)
	{
		SetUp();
		if (r.dirty)
			dirtyLine(a + 4, 0x600DDA7A);
		else
			dcacheRead<uint32_t>(a + 4);
		// The index operations below select way 0 through address bit 0, so the line must really
		// be there.
		ASSERT_EQ(dcacheLookup(a).way, 0);
		// Saved before the operation, since invalidation clears the rest of the tag.
		const uint32_t toggle = tag(0) & EeDcacheToggle;

		cacheOp(r.op, a + 0x20); // way bit 0 = 0, any offset in the line

		EXPECT_EQ(memWord(a + 4), r.memoryGetsLine ? 0x600DDA7Au : originalWord(a + 4)) << r.what;
		// RAM is checked on both sides of the line: offsets 0 to 0xBF, then 0x100 to the end.
		const uint32_t lineStart = a - RamBase, lineEnd = lineStart + 64;
		EXPECT_EQ(std::memcmp(ram, ramBefore, lineStart), 0) << r.what << ": nothing else written";
		EXPECT_EQ(std::memcmp(ram + lineEnd, ramBefore + lineEnd, RamSize - lineEnd), 0) << r.what;
		if (r.lineStaysValid)
		{
			EXPECT_TRUE(tag(0) & EeDcacheValid) << r.what;
			// DHWOIN writes the line back but keeps it, so it alone among these rows turns a dirty
			// line clean without invalidating it.
			EXPECT_EQ(bool(tag(0) & EeDcacheDirty), r.dirty && r.op != EeCacheOp_DHWOIN) << r.what;
		}
		else
		{
			EXPECT_EQ(tag(0), toggle) << r.what << ": only the toggle survives";
			const uint8_t zeros[64] = {};
			EXPECT_EQ(std::memcmp(set().data[0], zeros, 64), 0) << r.what << ": line zeroed";
		}
	}
}

TEST_F(EeDcache, HitOperationsOnAMissChangeNothing)
{
	dirtyLine(PageA + LineOffset, 0x600DDA7A);
	const EeDataCacheSet before = set();
	for (uint32_t op : {EeCacheOp_DHWBIN, EeCacheOp_DHIN})
	{
		// PageB maps to the same set as the dirty line but has a different tag, so an operation
		// that matched by set alone would disturb it.
		cacheOp(op, PageB + LineOffset);
		EXPECT_EQ(std::memcmp(&before, &set(), sizeof(before)), 0) << "op " << op;
	}
	EXPECT_TRUE(ramUnchanged());
}

TEST_F(EeDcache, IndexLoadAndStoreOfTagsAndData)
{
	const uint32_t a = PageA + LineOffset;
	dcacheRead<uint32_t>(a);                  // way 0
	dcacheRead<uint32_t>(PageB + LineOffset); // way 1

	// DXLTG of each way.
	cacheOp(EeCacheOp_DXLTG, a | 1);
	EXPECT_EQ(cpuRegs.CP0.TagLo, tag(1));
	cacheOp(EeCacheOp_DXLTG, a);
	EXPECT_EQ(cpuRegs.CP0.TagLo, tag(0));

	// DXLDT / DXSDT: word ((addr >> 4) & 3) * 16 + ((addr >> 2) & 3) * 4.
	struct Row
	{
		uint32_t addrBits;
		unsigned byteOffset;
	};
	// For example 0x34 selects quadword 3 and word 1: 3 * 16 + 1 * 4 = 52.
	const Row rows[] = {{0x00, 0}, {0x04, 4}, {0x0C, 12}, {0x10, 16}, {0x34, 52}, {0x3C, 60}};
	for (const Row& r : rows)
	{
		cacheOp(EeCacheOp_DXLDT, a + r.addrBits);
		uint32_t want;
		std::memcpy(&want, set().data[0] + r.byteOffset, 4);
		EXPECT_EQ(cpuRegs.CP0.TagLo, want) << "DXLDT +" << r.addrBits;
		// A different value per row, so a store to the wrong word cannot pass on a leftover from
		// an earlier row.
		cpuRegs.CP0.TagLo = 0xD00D0000 + r.addrBits;
		cacheOp(EeCacheOp_DXSDT, (a + r.addrBits) | 1);
		std::memcpy(&want, set().data[1] + r.byteOffset, 4);
		EXPECT_EQ(want, 0xD00D0000 + r.addrBits) << "DXSDT +" << r.addrBits;
	}

	// An invalidated way reads back only its toggle.
	cacheOp(EeCacheOp_DXIN, a);
	cacheOp(EeCacheOp_DXLTG, a);
	EXPECT_EQ(cpuRegs.CP0.TagLo, tag(0));
	EXPECT_TRUE(cpuRegs.CP0.TagLo == 0x00 || cpuRegs.CP0.TagLo == 0x10) << std::hex << cpuRegs.CP0.TagLo;

	// DXSTG stores the word as it is, data untouched.
	uint8_t dataBefore[64];
	std::memcpy(dataBefore, set().data[0], 64);
	cpuRegs.CP0.TagLo = 0x12345060;
	cacheOp(EeCacheOp_DXSTG, a);
	EXPECT_EQ(tag(0), 0x12345060u);
	EXPECT_EQ(std::memcmp(dataBefore, set().data[0], 64), 0);
	EXPECT_TRUE(ramUnchanged());
}

TEST_F(EeDcache, RefillKeepsTheMeaninglessTagBits)
{
	// An invalid line with stray bits and a dirty bit left by a tag store.
	set().tag[0] = 0x00000F4F & ~EeDcacheValid;
	dcacheRead<uint32_t>(PageA + LineOffset);
	// The refill replaces the page part, sets valid and flips the toggle, which was clear in the
	// stored tag; the other low bits, dirty included, carry over.
	EXPECT_EQ(tag(0), identityOf(PageA) | 0xF4F | EeDcacheValid | EeDcacheToggle) << std::hex << tag(0);
}

TEST_F(EeDcache, GuestWrittenTagsNeverRedirectAWriteBack)
{
	// A host page outside guest memory that a tag could name.
	std::vector<uint8_t> outside(2 * VtlbPageSize, 0x77);
	// Rounds up to the next page boundary, then adds LineOffset. Two pages are allocated so that a
	// whole aligned page fits wherever the vector starts; an already aligned buffer uses its
	// second page.
	uint8_t* target = outside.data() + (VtlbPageSize - (uintptr_t(outside.data()) & VtlbPageMask)) + LineOffset;
	// The same arithmetic as identityOf, applied to a host page that is not guest RAM.
	const uint32_t hostileIdentity = (uint32_t(uintptr_t(target)) - 0x80000000u) & 0xFFFFF000u;

	struct Row
	{
		const char* what;
		uint32_t forgedTag;
		uint32_t op;
		bool fillFirst;
	};
	const Row rows[] = {
		{"DXWBIN of a forged host tag", hostileIdentity | 0x60, EeCacheOp_DXWBIN, false},
		{"DXWBIN after a fill, tag moved to the host page", hostileIdentity | 0x60, EeCacheOp_DXWBIN, true},
		{"DXWBIN after a fill, tag moved to another guest page", identityOf(PageB) | 0x60, EeCacheOp_DXWBIN, true},
		{"DHWOIN of a forged host tag", hostileIdentity | 0x60, EeCacheOp_DHWOIN, true},
		{"DHWOIN of a tag with bit 31 clear", 0x7FFFF060, EeCacheOp_DHWOIN, true},
		{"DXWBIN of a tag holding the guest address", 0x00100060, EeCacheOp_DXWBIN, true},
	};
	for (const Row& r : rows)
	{
		SetUp();
		std::fill(outside.begin(), outside.end(), 0x77);
		if (r.fillFirst)
			dcacheRead<uint32_t>(PageA + LineOffset);
		// 0x99 differs from both the RAM pattern and the 0x77 filling, so a stray write-back would
		// show in either place.
		std::memset(set().data[0], 0x99, 64);
		cpuRegs.CP0.TagLo = r.forgedTag;
		// The forged tag must be in place before the operation under test, and DXSTG is how a
		// guest puts it there.
		cacheOp(EeCacheOp_DXSTG, PageA + LineOffset);
		cacheOp(r.op, PageA + LineOffset);
		EXPECT_TRUE(ramUnchanged()) << r.what;
		EXPECT_EQ(std::count(outside.begin(), outside.end(), 0x77), long(outside.size())) << r.what;
	}

	// The same line with its own tag does reach memory.
	SetUp();
	dcacheRead<uint32_t>(PageA + LineOffset);
	std::memset(set().data[0], 0x99, 64);
	// Keeps the current toggle, so the stored tag matches what the fill left apart from the added
	// flag bits. This control case shows that the rows above wrote nothing because of their tags,
	// not because write-back does nothing.
	cpuRegs.CP0.TagLo = identityOf(PageA) | 0x60 | (tag(0) & EeDcacheToggle);
	cacheOp(EeCacheOp_DXSTG, PageA + LineOffset);
	cacheOp(EeCacheOp_DXWBIN, PageA + LineOffset);
	EXPECT_EQ(memWord(PageA + LineOffset), 0x99999999u) << "a dirty-marked line goes back to its own source";
}

TEST_F(EeDcache, OtherOperationsWarnOnlyOnTheDeveloperConsole)
{
	for (bool dev : {false, true})
	{
		ConsoleCapture capture(dev);
		const EeDataCacheSet before = set();
		cacheOp(0x0B, PageA);
		// The text has to match the emitted message exactly, spelling included. Operation 0x0B
		// prints as b, and the message must be absent when the developer console is off.
		EXPECT_EQ(capture.saw(L"Cache mode b not impemented"), dev);
		EXPECT_EQ(std::memcmp(&before, &set(), sizeof(before)), 0);
	}
}

TEST_F(EeDcache, TheInstructionTakesAnyAddressWithoutAGuestException)
{
	for (uint32_t addr : {0u, 0xFFFFFFC0u, CountingPageBase, 0x30000000u, 0x80000000u})
		for (uint32_t op : {EeCacheOp_DHWBIN, EeCacheOp_DHIN, EeCacheOp_DHWOIN, EeCacheOp_DXWBIN, EeCacheOp_DXLTG})
		{
			// Set again before each instruction, so a jump to an exception vector would show as a
			// changed pc.
			cpuRegs.pc = InstrPc + 4;
			cacheOp(op, addr);
			EXPECT_EQ(cpuRegs.pc, InstrPc + 4) << std::hex << addr << " op " << op;
			EXPECT_EQ(cpuRegs.CP0.Cause, 0u);
		}
	EXPECT_TRUE(ramUnchanged());
}
