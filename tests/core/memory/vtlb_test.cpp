// The virtual TLB over real low reserves: map encodings, handler dispatch,
// mirroring, the miss and bus-error paths with their logs, the Goemon fix's
// tables and the memory reserves, checked against /proc/self/maps.

#include "settings/Config.h"
#include "ee/R5900.h"
#include "system/VmHostMemory.h"
#include "memory/vtlb.h"

#include "Utilities/Assertions.h"
#include "Utilities/Exceptions.h"

#include "support/ConsoleCapture.h"
#include "support/ProcMaps.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
	// Host memory must lie wholly below this address: a map entry with bit 31 set means a handler,
	// so a host pointer at or above 2 GB could not be told from one.
	constexpr uintptr_t LowLimit = 0x80000000u;

	using KvTest::ProtectionAt;
	using KvTest::RangeIsFree;

	// ---- assertion capture -----------------------------------------------
	int g_assertions = 0;
	// Counting instead of stopping lets a test carry on after a refused call, then check both the
	// number of assertions and what the call left in the maps.
	bool CountAssertion(const AssertionOrigin&, const wxChar*)
	{
		++g_assertions;
		return false;
	}

	// ---- guest TLB-refill observer ---------------------------------------
	struct GuestMiss
	{
		uint32_t addr;
		int32_t inDelaySlot;
		uint32_t code;
	};
	std::vector<GuestMiss> g_guestMisses;
	void RecordGuestMiss(uint32_t addr, int32_t bd, uint32_t code) { g_guestMisses.push_back({addr, bd, code}); }

	// ---- recording handlers ----------------------------------------------
	struct HandlerCall
	{
		int tag;
		int width;
		bool write;
		uint32_t addr;
		uint64_t value;
	};
	std::vector<HandlerCall> g_calls;

	// Each Tag yields its own set of functions and stamps its calls, so g_calls shows which
	// registration an access reached. Narrow reads return 0xA0 + Tag, for example 0xA1 for tag 1,
	// whatever their width.
	template <int Tag>
	struct Recorder
	{
		template <typename T>
		static T KV_FASTCALL Read(uint32_t addr)
		{
			g_calls.push_back({Tag, (int)sizeof(T) * 8, false, addr, 0});
			return (T)(0xA0 + Tag);
		}
		// Wide reads hand back their result through a pointer. Every byte is set to 0xA0 + Tag, so
		// a 64-bit read from tag 1 gives 0xA1A1A1A1A1A1A1A1, whereas a 32-bit read gives just
		// 0xA1.
		template <typename T>
		static void KV_FASTCALL ReadInto(uint32_t addr, T* data)
		{
			g_calls.push_back({Tag, (int)sizeof(T) * 8, false, addr, 0});
			std::memset(data, 0xA0 + Tag, sizeof(T));
		}
		template <typename T>
		static void KV_FASTCALL Write(uint32_t addr, T value)
		{
			g_calls.push_back({Tag, (int)sizeof(T) * 8, true, addr, value});
		}
		// The log has room for 64 bits, so a 128-bit write records only its first eight bytes,
		// which the tests compare with UD[0]. A fault in the upper half would not show here.
		template <typename T>
		static void KV_FASTCALL WriteFrom(uint32_t addr, const T* data)
		{
			uint64_t first = 0;
			std::memcpy(&first, data, sizeof(first));
			g_calls.push_back({Tag, (int)sizeof(T) * 8, true, addr, first});
		}
		// The order is fixed: reads from 8 to 128 bits, then writes from 8 to 128 bits. The 64 and
		// 128 bit slots take the pointer forms, the narrower ones pass values.
		static vtlbHandler Register()
		{
			return vtlbRegisterHandler(Read<uint8_t>, Read<uint16_t>, Read<uint32_t>, ReadInto<uint64_t>,
				ReadInto<EeReg128>, Write<uint8_t>, Write<uint16_t>, Write<uint32_t>, WriteFrom<uint64_t>,
				WriteFrom<EeReg128>);
		}
	};

	R5900CpuTable g_fakeRecompiler; // any table that is not the interpreter's

	// A fresh vtlb with a committed low reserve to map.
	class VtlbTest : public ::testing::Test
	{
	protected:
		static constexpr uint32_t RamSize = 0x40000; // 256 KB
		VtlbMemoryReserve m_ram{L"vtlb test memory", RamSize};
		uint8_t* ram = nullptr;
		EmuCoreSettings m_savedConfig;
		KvTest::ConsoleCapture console;

		// The settings are saved before a test can alter them, and the hooks are in place before
		// vtlbInit runs. The logs and counters are cleared last, so nothing printed or asserted
		// during setup counts in a test.
		void SetUp() override
		{
			m_savedConfig = EmuConfig;
			ram = (uint8_t*)m_ram.Reserve(nullptr);
			// Reset also commits the pages, and no separate Commit is made here. Without it ram
			// would be reserved address space that faults on the first access.
			m_ram.Reset();
			eeClearRegisterFiles();
			eeCpu = &eeInterpreterCpu;
			vtlbGuestTlbMiss = RecordGuestMiss;
			AssertionHandler = CountAssertion;
			vtlbAllocVirtualMap();
			vtlbInit();
			console.clear();
			g_calls.clear();
			g_guestMisses.clear();
			g_assertions = 0;
			vtlbMissCount = 0;
		}

		// These globals outlive the fixture object, so what a test changed, such as eeCpu or the
		// Goemon setting, has to be put back for the next one.
		void TearDown() override
		{
			vtlbFreeMaps();
			AssertionHandler = AssertionFailedDefault;
			vtlbGuestTlbMiss = cpuTlbMiss;
			eeCpu = &eeInterpreterCpu;
			EmuConfig = m_savedConfig;
		}

		// An entry is a bias: adding the full virtual address gives a host pointer or, if the sum
		// is negative, a handler id in the low byte with the physical page above it. For physical
		// 0x10001000 and id 5 seen at 0x90001000, the entry is 0x90001005 - 0x90001000 = 5.
		static int32_t VirtualEntry(uint32_t v) { return vtlbRecord.vtlbVirtualMap[v >> 12]; }
		// Unlike a virtual entry, this holds the host pointer itself, or 0x80000000 plus the id,
		// with no address subtracted. Keep p below 0x20000000, where the physical space ends.
		static int32_t PhysicalEntry(uint32_t p) { return vtlbRecord.vtlbPhysicalSpaceMap[p >> 12]; }
	};
} // namespace

TEST_F(VtlbTest, ReservedMemoryLiesBelowTwoGigabytes)
{
	EXPECT_LT((uintptr_t)ram + RamSize, LowLimit);
	EXPECT_EQ(ProtectionAt(ram), "rw-p");
	EXPECT_EQ(ProtectionAt((uint8_t*)ram + RamSize - 1), "rw-p");
}

TEST_F(VtlbTest, InitialMapsHoldTheFixedIds)
{
	// The unmapped handlers come in pairs, with index 0 for addresses below 2 GB and index 1 for
	// those above. Registered handlers therefore start at id 5.
	EXPECT_EQ(vtlbHandlerCount, 5u);
	EXPECT_EQ(vtlbUnmappedVirtualHandler[0], 0u);
	EXPECT_EQ(vtlbUnmappedVirtualHandler[1], 1u);
	EXPECT_EQ(vtlbUnmappedPhysicalHandler[0], 2u);
	EXPECT_EQ(vtlbUnmappedPhysicalHandler[1], 3u);
	EXPECT_EQ(vtlbDefaultPhysicalHandler, 4u);
	for (uint32_t p : {0u, 0x1000000u, 0x1FFFF000u})
		EXPECT_EQ((uint32_t)PhysicalEntry(p), 0x80000004u);
	// Unmapped pages below 2 GB read exactly 0x80000000; above, the entry is id 1
	// (bit 31 comes from the address itself).
	for (uint32_t v : {0u, 0x00400000u, 0x7FFFE000u})
		EXPECT_EQ((uint32_t)VirtualEntry(v), 0x80000000u) << std::hex << v;
	for (uint32_t v : {0x80000000u, 0xC0001000u, 0xFFFFE000u})
		EXPECT_EQ((uint32_t)VirtualEntry(v), 1u) << std::hex << v;
}

// The last page below and above 2 GB, unmapped or mapped to the last physical
// page below or above 2 GB: the entry plus any offset must stay negative (a
// carry past 2^32 would read host memory near 0), and the report names the
// address of the access.
TEST_F(VtlbTest, TopPagesNeverPassForDirectPages)
{
	// These physical pages are outside the physical space, so they get an unmapped physical
	// handler. The ordinary encoding would break here: 0xFFFFF000 with id 2 gives 0xFFFFF002, and
	// offset 0xFFE carries that to 2^32, which leaves 0 and looks like a direct page.
	vtlbMapVirtual(0x00010000, 0x7FFFF000, 0x1000);
	vtlbMapVirtual(0x00011000, 0xFFFFF000, 0x1000);
	for (uint32_t page : {0x7FFFF000u, 0xFFFFF000u, 0x00010000u, 0x00011000u})
	{
		for (uint32_t off : {0u, 0xFFEu, 0xFFFu})
			EXPECT_LT((int32_t)(page + off + (uint32_t)VirtualEntry(page)), 0) << std::hex << page << "+" << off;
	}

	struct Case
	{
		uint32_t addr;
		int width;
		bool write;
		const wchar_t* log;
		bool guestMiss;
	};
	// The first four hit unmapped virtual pages and raise a guest miss with the virtual address.
	// The last three go through a mapping to a missing physical page, so the log names the
	// physical address, 0x7ffffffe for an access to 0x00010FFE, and the guest sees nothing.
	const Case cases[] = {
		{0xFFFFFFFF, 8, false, L"TLB Miss, addr=0xffffffff [load]", true},
		{0xFFFFFFFF, 8, true, L"TLB Miss, addr=0xffffffff [store]", true},
		{0x7FFFFFFF, 8, false, L"TLB Miss, addr=0x7fffffff [load]", true},
		{0xFFFFFFFC, 32, true, L"TLB Miss, addr=0xfffffffc [store]", true},
		{0x00010FFE, 16, false, L"TLB Miss, addr=0x7ffffffe [load]", false},
		{0x00011FFE, 16, false, L"TLB Miss, addr=0xfffffffe [load]", false},
		{0x00011FFE, 16, true, L"TLB Miss, addr=0xfffffffe [store]", false},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(std::to_string(c.addr));
		console.clear();
		g_guestMisses.clear();
		uint32_t read = 0;
		if (c.width == 8 && c.write)
			vtlbWrite8(c.addr, 0x5A);
		else if (c.width == 8)
			read = vtlbRead8(c.addr);
		else if (c.width == 16 && c.write)
			vtlbWrite16(c.addr, 0x5A5A);
		else if (c.width == 16)
			read = vtlbRead16(c.addr);
		else
			vtlbWrite32(c.addr, 0x5A5A5A5A);
		EXPECT_EQ(read, 0u);
		ASSERT_EQ(console.lines().size(), 1u);
		// Only part of the line is compared, because the program counter printed before it is not
		// set by this test.
		EXPECT_NE(console.texts()[0].find(c.log), std::wstring::npos) << console.texts()[0];
		ASSERT_EQ(g_guestMisses.size(), c.guestMiss ? 1u : 0u);
		if (c.guestMiss)
		{
			EXPECT_EQ(g_guestMisses[0].addr, c.addr);
		}
	}
	// Unmapping the top pages again keeps the safe entries.
	vtlbUnmapVirtual(0x7FFFF000, 0x1000);
	vtlbUnmapVirtual(0xFFFFF000, 0x1000);
	// The last byte of each page is the worst case for a carry. With the usual entry of 1,
	// 0xFFFFFFFF + 1 would wrap to 0 and pass for a host address.
	EXPECT_LT((int32_t)(0xFFFFFFFFu + (uint32_t)VirtualEntry(0xFFFFF000)), 0);
	EXPECT_LT((int32_t)(0x7FFFFFFFu + (uint32_t)VirtualEntry(0x7FFFF000)), 0);
}

TEST_F(VtlbTest, DirectAndHandlerPagesAreToldApartBySign)
{
	// The physical pages are mapped before the virtual ones because a virtual entry already
	// contains the host address or handler id found behind it, as the checks below show.
	const vtlbHandler h = Recorder<1>::Register();
	vtlbMapBlock(ram, 0x00000000, RamSize);
	vtlbMapHandler(h, 0x10000000, 0x2000);
	vtlbMapVirtual(0x00100000, 0x00000000, RamSize);
	vtlbMapVirtual(0x90000000, 0x10000000, 0x2000);

	EXPECT_EQ((uint32_t)PhysicalEntry(0x3000), (uint32_t)(uintptr_t)ram + 0x3000);
	EXPECT_GE(PhysicalEntry(0x3000), 0);
	EXPECT_EQ((uint32_t)PhysicalEntry(0x10001000), 0x80000000u | h);
	// Subtracting the virtual page lets one addition do the whole translation: 0x00103010 plus
	// this entry is ram + 0x3010. The cast to 32 bits loses nothing because ram lies below 2 GB.
	EXPECT_EQ((uint32_t)VirtualEntry(0x00103000), (uint32_t)(uintptr_t)ram + 0x3000 - 0x00103000);
	EXPECT_EQ((uint32_t)VirtualEntry(0x90001000), (0x80000000u | 0x10001000 | h) - 0x90001000);
	EXPECT_EQ((uint32_t)VirtualEntry(0x90001000) & 0xFF, h);

	// Direct pages: every width lands in host memory at the page offset.
	vtlbWrite8(0x00100010, 0x11);
	vtlbWrite16(0x00100012, 0x2233);
	vtlbWrite32(0x00100014, 0x44556677);
	const uint64_t d = 0x8899AABBCCDDEEFFull;
	vtlbWrite64(0x00100018, &d);
	EeReg128 q;
	q.UD[0] = 0x0102030405060708ull;
	q.UD[1] = 0x1112131415161718ull;
	vtlbWrite128(0x00100020, &q);
	EXPECT_EQ(ram[0x10], 0x11);
	uint16_t h16;
	std::memcpy(&h16, ram + 0x12, 2);
	EXPECT_EQ(h16, 0x2233);
	EXPECT_EQ(vtlbRead32(0x00100014), 0x44556677u);
	uint64_t r64 = 0;
	vtlbRead64(0x00100018, &r64);
	EXPECT_EQ(r64, d);
	EeReg128 r128 = {};
	vtlbRead128(0x00100020, &r128);
	EXPECT_EQ(r128.UD[0], q.UD[0]);
	EXPECT_EQ(r128.UD[1], q.UD[1]);
	EXPECT_EQ(vtlbRead8(0x00100010), 0x11);
	EXPECT_EQ(vtlbRead16(0x00100012), 0x2233);
	EXPECT_TRUE(g_calls.empty());

	// Handler pages: every width reaches the handler with the physical address.
	EXPECT_EQ(vtlbRead8(0x90000001), 0xA1);
	EXPECT_EQ(vtlbRead16(0x90000002), 0xA1);
	EXPECT_EQ(vtlbRead32(0x90001FFC), 0xA1u);
	vtlbRead64(0x90000008, &r64);
	vtlbRead128(0x90000010, &r128);
	vtlbWrite8(0x90000020, 0x5A);
	vtlbWrite16(0x90000022, 0x5A5A);
	vtlbWrite32(0x90000024, 0x12345678);
	vtlbWrite64(0x90000028, &d);
	vtlbWrite128(0x90000030, &q);
	struct Expected
	{
		int width;
		bool write;
		uint32_t addr;
		uint64_t value;
	};
	const Expected expected[] = {
		{8, false, 0x10000001, 0},
		{16, false, 0x10000002, 0},
		{32, false, 0x10001FFC, 0},
		{64, false, 0x10000008, 0},
		{128, false, 0x10000010, 0},
		{8, true, 0x10000020, 0x5A},
		{16, true, 0x10000022, 0x5A5A},
		{32, true, 0x10000024, 0x12345678},
		{64, true, 0x10000028, d},
		{128, true, 0x10000030, q.UD[0]},
	};
	ASSERT_EQ(g_calls.size(), sizeof(expected) / sizeof(expected[0]));
	for (size_t i = 0; i < g_calls.size(); ++i)
	{
		SCOPED_TRACE(i);
		EXPECT_EQ(g_calls[i].tag, 1);
		EXPECT_EQ(g_calls[i].width, expected[i].width);
		EXPECT_EQ(g_calls[i].write, expected[i].write);
		EXPECT_EQ(g_calls[i].addr, expected[i].addr);
		EXPECT_EQ(g_calls[i].value, expected[i].value);
	}
	// Both buffers held the data from the direct reads before, so these patterns can only come
	// from the handler.
	EXPECT_EQ(r64, 0xA1A1A1A1A1A1A1A1ull);
	EXPECT_EQ(r128.UD[1], 0xA1A1A1A1A1A1A1A1ull);
}

TEST_F(VtlbTest, EachHandlerIdReachesItsOwnHandler)
{
	const vtlbHandler a = Recorder<2>::Register();
	const vtlbHandler b = Recorder<3>::Register();
	// Fill the table to its last id, which must work like any other.
	vtlbHandler last = b;
	// Stops one short so that the next vtlbNewHandler call hands out the last id. That call only
	// allocates the id; vtlbReassignHandler then supplies its functions.
	while (vtlbHandlerCount < VtlbHandlerIdCount - 1)
		last = vtlbNewHandler();
	last = vtlbNewHandler();
	vtlbReassignHandler(last, Recorder<4>::Read<uint8_t>, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
		nullptr, nullptr, nullptr);
	EXPECT_EQ(last, 127u);

	vtlbMapHandler(a, 0x12000000, 0x1000);
	vtlbMapHandler(b, 0x12001000, 0x1000);
	vtlbMapHandler(last, 0x12002000, 0x1000);
	vtlbMapVirtual(0x12000000, 0x12000000, 0x3000);
	// Virtual pages are 4 KB aligned, so subtracting one leaves the low 12 bits of the entry alone
	// and the id can be read from the low byte.
	EXPECT_EQ((uint32_t)VirtualEntry(0x12000000) & 0xFF, a);
	EXPECT_EQ((uint32_t)VirtualEntry(0x12001000) & 0xFF, b);
	EXPECT_EQ((uint32_t)VirtualEntry(0x12002000) & 0xFF, 127u);

	// This byte and the next one are neighbours across a page boundary, yet they must reach
	// different handlers.
	EXPECT_EQ(vtlbRead8(0x12000FFF), 0xA2);
	EXPECT_EQ(vtlbRead8(0x12001000), 0xA3);
	EXPECT_EQ(vtlbRead8(0x12002ABC), 0xA4);
	ASSERT_EQ(g_calls.size(), 3u);
	EXPECT_EQ(g_calls[2].addr, 0x12002ABCu);
	// Slots given as null fall back to the do-nothing handler.
	EXPECT_EQ(vtlbRead32(0x12002000), 0u);
	vtlbWrite32(0x12002000, 7);
	EXPECT_EQ(g_calls.size(), 3u);
}

TEST_F(VtlbTest, RegisteringPastTheLastIdFailsClearly)
{
	while (vtlbHandlerCount < VtlbHandlerIdCount)
		Recorder<5>::Register();
	EXPECT_EQ(g_assertions, 0);
	// A copy by value, taken when the table is full, so the comparison at the end proves that
	// neither failed call overwrote a slot before it threw.
	const VtlbHandlerTable before = vtlbRecord.vtlbHandlerTable;
	EXPECT_THROW(Recorder<6>::Register(), Exception::RuntimeError);
	EXPECT_THROW(vtlbNewHandler(), Exception::RuntimeError);
	EXPECT_EQ(g_assertions, 2);
	EXPECT_EQ(vtlbHandlerCount, VtlbHandlerIdCount);
	EXPECT_EQ(std::memcmp(&before, &vtlbRecord.vtlbHandlerTable, sizeof(before)), 0);
}

TEST_F(VtlbTest, BlocksMirrorAcrossTheRange)
{
	struct Case
	{
		uint32_t start, size, block;
	};
	// In the second case the block does not divide the range, so the host pages run 0, 1, 2, 0: at
	// offset 0x3000, off % block is 0 and the last page starts the block again.
	const Case cases[] = {
		{0x11004000, 0x4000, 0x1000}, // one page four times
		{0x11010000, 0x4000, 0x3000}, // a three-page block over four pages
		{0x11020000, 0x3000, 0},      // block size 0 = the whole range
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(std::to_string(c.start));
		vtlbMapBlock(ram, c.start, c.size, c.block);
		const uint32_t block = c.block ? c.block : c.size;
		for (uint32_t off = 0; off < c.size; off += 0x1000)
			EXPECT_EQ(vtlbGetPhysicalPointer(c.start + off + 8), ram + (off % block) + 8) << off;
		// The page after the range keeps the default handler.
		EXPECT_EQ((uint32_t)PhysicalEntry(c.start + c.size), 0x80000004u);
	}
	// Mirrors share the bytes through the virtual map too.
	vtlbMapVirtual(0x00004000, 0x11004000, 0x4000);
	// Both addresses belong to the one-page block, so the write through the first mirror must be
	// visible 0x3000 higher, in the fourth.
	vtlbWrite32(0x00004010, 0xCAFEF00D);
	EXPECT_EQ(vtlbRead32(0x00007010), 0xCAFEF00Du);
	EXPECT_EQ(g_assertions, 0);
}

TEST_F(VtlbTest, MappingOutsideThePhysicalSpaceIsRefused)
{
	// The range ends at 0x20002000. The assertion fires once for the call rather than once for
	// each page outside, and the first page is still mapped.
	vtlbMapBlock(ram, 0x1FFFF000, 0x3000); // two pages past the end
	EXPECT_EQ(g_assertions, 1);
	EXPECT_EQ(vtlbGetPhysicalPointer(0x1FFFF000), ram); // the part inside is mapped
	vtlbMapHandler(vtlbDefaultPhysicalHandler, 0x20000000, 0x1000);
	EXPECT_EQ(g_assertions, 2);
	// Host memory at or above 2 GB cannot be told from a handler entry.
	vtlbMapBlock((void*)0x80000000u, 0x01000000, 0x1000);
	// Each of these two calls adds one assertion and changes no entry, so the pages checked below
	// still have their default and unmapped handlers.
	vtlbMapBuffer(0x70000000, (void*)0xFFFFC000u);
	EXPECT_EQ(g_assertions, 4);
	EXPECT_EQ((uint32_t)PhysicalEntry(0x01000000), 0x80000004u);
	EXPECT_EQ((uint32_t)VirtualEntry(0x70000000), 0x80000000u);
}

TEST_F(VtlbTest, PhysicalPointerIsNullOutsideDirectMemory)
{
	const vtlbHandler h = Recorder<1>::Register();
	vtlbMapBlock(ram, 0x00000000, 0x10000);
	vtlbMapHandler(h, 0x10000000, 0x1000);
	struct Case
	{
		uint32_t paddr;
		bool direct;
	};
	// Addresses from 0x20000000 up have no physical entry at all, so they must give null just like
	// pages that belong to a handler. Callers can take null to mean that there is no host memory
	// to use directly.
	const Case cases[] = {
		{0x00000000, true},
		{0x0000FFFF, true},
		{0x00010000, false}, // default handler page
		{0x10000000, false},
		{0x10000FFF, false},
		{0x20000000, false},
		{0xFFFFFFFF, false},
	};
	for (const Case& c : cases)
	{
		void* p = vtlbGetPhysicalPointer(c.paddr);
		EXPECT_EQ(p, c.direct ? ram + c.paddr : nullptr) << std::hex << c.paddr;
	}
}

TEST_F(VtlbTest, MissRaisesTheGuestExceptionOnlyUnderTheInterpreter)
{
	struct Case
	{
		bool interpreter;
		bool write;
		uint32_t addr;
		int32_t inDelaySlot;
		const wchar_t* log;
	};
	const Case cases[] = {
		{true, false, 0x20000000, 0, L"(EE pc:00001234) TLB Miss, addr=0x20000000 [load]"},
		{true, true, 0x20000010, 1, L"(EE pc:00001234) TLB Miss, addr=0x20000010 [store]"},
		{true, false, 0xC0001000, 0, L"(EE pc:00001234) TLB Miss, addr=0xc0001000 [load]"},
		{false, false, 0x20000000, 0, L"(EE pc:00001234) TLB Miss, addr=0x20000000 [load]"},
		{false, true, 0xC0001004, 0, L"(EE pc:00001234) TLB Miss, addr=0xc0001004 [store]"},
	};
	vtlbMissCount = 0;
	cpuRegs.pc = 0x1234;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(std::to_string(c.addr));
		console.clear();
		g_guestMisses.clear();
		// The choice depends on which CPU table is active. Both kinds log the miss, but only the
		// interpreter's table leads to a call of vtlbGuestTlbMiss.
		eeCpu = c.interpreter ? &eeInterpreterCpu : &g_fakeRecompiler;
		cpuRegs.inDelaySlot = c.inDelaySlot;
		if (c.write)
			vtlbWrite32(c.addr, 0xFFFFFFFF);
		else
			EXPECT_EQ(vtlbRead32(c.addr), 0u);
		ASSERT_EQ(console.lines().size(), 1u);
		EXPECT_EQ(console.texts()[0], c.log);
		if (c.interpreter)
		{
			ASSERT_EQ(g_guestMisses.size(), 1u);
			EXPECT_EQ(g_guestMisses[0].addr, c.addr);
			// These are the MIPS exception codes 2 for a load miss and 3 for a store miss, shifted
			// left by two to their place in the Cause register: 8 and 12.
			EXPECT_EQ(g_guestMisses[0].code, c.write ? 12u : 8u);
			EXPECT_EQ(g_guestMisses[0].inDelaySlot, c.inDelaySlot);
		}
		else
			EXPECT_TRUE(g_guestMisses.empty());
	}
	// Wide reads of an unmapped page leave the caller's buffer alone.
	eeCpu = &eeInterpreterCpu;
	// The non-zero patterns tell an untouched buffer from a zeroed one. This differs from the
	// narrow reads, which return 0 on a miss, so a caller of a wide read must not count on zeros.
	uint64_t d = 0x1111111111111111ull;
	vtlbRead64(0x30000000, &d);
	EeReg128 q;
	q.UD[0] = q.UD[1] = 0x2222222222222222ull;
	vtlbRead128(0x30000000, &q);
	EXPECT_EQ(d, 0x1111111111111111ull);
	EXPECT_EQ(q.UD[0], 0x2222222222222222ull);
	EXPECT_EQ(q.UD[1], 0x2222222222222222ull);
}

TEST_F(VtlbTest, MissLogStopsAfterFiftyButBusErrorsAlwaysLog)
{
	vtlbMissCount = 0;
	// All sixty addresses lie in one page, so the limit counts misses and not pages. The counter
	// goes on to 60 after the log has stopped at 50.
	for (int i = 0; i < 60; ++i)
		vtlbRead8(0x20000000 + i);
	EXPECT_EQ(console.lines().size(), 50u);
	EXPECT_EQ(g_guestMisses.size(), 60u); // the guest sees every miss
	EXPECT_EQ(vtlbMissCount, 60u);

	// Virtual pages mapped outside the physical space: logged every time,
	// no guest exception, reads give 0.
	vtlbMapVirtual(0x70000000, 0x30000000, 0x1000);
	vtlbMapVirtual(0x70001000, 0x90000000, 0x1000);
	EXPECT_EQ((uint32_t)VirtualEntry(0x70000000) & 0xFF, 2u);
	EXPECT_EQ((uint32_t)VirtualEntry(0x70001000) & 0xFF, 3u);
	console.clear();
	g_guestMisses.clear();
	// vtlbMissCount already stands at 60 here, past the log limit, so the 61 lines (60 reads and
	// one write) show that bus errors do not obey it.
	for (int i = 0; i < 60; ++i)
		EXPECT_EQ(vtlbRead32(0x70000000 + 4 * i), 0u);
	vtlbWrite16(0x70001002, 5);
	ASSERT_EQ(console.lines().size(), 61u);
	EXPECT_NE(console.texts()[0].find(L"TLB Miss, addr=0x30000000 [load]"), std::wstring::npos);
	EXPECT_NE(console.texts()[60].find(L"TLB Miss, addr=0x90000002 [store]"), std::wstring::npos);
	EXPECT_TRUE(g_guestMisses.empty());
}

TEST_F(VtlbTest, UnmapAndBufferMappings)
{
	vtlbMapBlock(ram, 0, RamSize);
	vtlbMapVirtual(0x00200000, 0x1000, 0x2000);
	EXPECT_EQ(vtlbRead8(0x00200000), 0);
	vtlbUnmapVirtual(0x00200000, 0x1000);
	EXPECT_EQ((uint32_t)VirtualEntry(0x00200000), 0x80000000u);
	EXPECT_NE((uint32_t)VirtualEntry(0x00201000), 0x80000000u); // only the size given

	// The scratch-pad style buffer: four pages, consecutive bytes.
	uint8_t* buffer = ram + 0x8000;
	// This mapping takes a host pointer and needs no physical address. Its size is fixed at four
	// pages, so 0x70003FFC is the last word and 0x70004000 must stay unmapped.
	vtlbMapBuffer(0x70000000, buffer);
	vtlbWrite32(0x70003FFC, 0x600DF00D);
	std::memcpy(&buffer[0], "ab", 2);
	EXPECT_EQ(vtlbRead8(0x70000001), 'b');
	uint32_t tail;
	std::memcpy(&tail, buffer + 0x3FFC, 4);
	EXPECT_EQ(tail, 0x600DF00Du);
	EXPECT_EQ((uint32_t)VirtualEntry(0x70004000), 0x80000000u);

	// A range wrapping past the top of the address space wraps to page 0.
	vtlbMapVirtual(0xFFFFF000, 0x1000, 0x2000);
	// The sum is taken in 32 bits and wraps as the real lookup does. For page 0 the virtual
	// address is 0, so there the entry is the host address itself.
	EXPECT_EQ((uint32_t)VirtualEntry(0xFFFFF000) + 0xFFFFF000u, (uint32_t)(uintptr_t)(ram + 0x1000));
	EXPECT_EQ((uint32_t)VirtualEntry(0x00000000), (uint32_t)(uintptr_t)(ram + 0x2000));
}

TEST_F(VtlbTest, PhysicalMapExistsOnlyWithTheGoemonFix)
{
	EXPECT_EQ(vtlbRecord.vtlbPhysicalMap, nullptr);
	vtlbMapVirtual(0x00300000, 0x00001000, 0x1000);
	// With no physical map the address comes back unchanged, even though the page is mapped to
	// 0x00001000.
	EXPECT_EQ(vtlbVirtualToPhysical(0x00300123), 0x00300123u);

	// Setting the fix is not enough: vtlbInit has to run again to create the physical map. The new
	// map starts as identity, so the mapping made above is repeated below.
	EmuConfig.Gamefixes.GoemonTlbHack = 1;
	vtlbInit();
	ASSERT_NE(vtlbRecord.vtlbPhysicalMap, nullptr);
	EXPECT_EQ(((uintptr_t)vtlbRecord.vtlbPhysicalMap) % 16, 0u);
	EXPECT_EQ(vtlbRecord.vtlbPhysicalMap[0x12345], 0x12345000u); // identity until mapped
	vtlbMapVirtual(0x00300000, 0x00001000, 0x1000);
	vtlbMapVirtual(0x80300000, 0x00005000, 0x1000); // kernel segment: not recorded
	EXPECT_EQ(vtlbVirtualToPhysical(0x00300123), 0x00001123u);
	EXPECT_EQ(vtlbRecord.vtlbPhysicalMap[0x80300], 0x80300000u);
}

TEST_F(VtlbTest, PreloadMapsTheGamesPageTable)
{
	EmuConfig.Gamefixes.GoemonTlbHack = 1;
	vtlbInit();
	vtlbMapBlock(ram, 0, RamSize);
	// Memory mapped at 0 ends at 0x40000, so the table's address needs a mapping of its own. It
	// makes ram + 0x580 appear at physical 0x003D5580.
	vtlbMapBlock(ram, 0x003D5000, 0x2000); // the table's pages, mirrored onto the same memory
	uint8_t* table = ram + 0x580;
	// Entries are 36 bytes apart and only four fields are written. The reserve starts zeroed, so
	// entries that are never put here read as not valid.
	auto putEntry = [&](int i, uint32_t valid, uint32_t vstart, uint32_t pstart, uint32_t vend) {
		uint8_t* e = table + 36 * i;
		std::memcpy(e + 0x00, &valid, 4);
		std::memcpy(e + 0x0C, &vstart, 4);
		std::memcpy(e + 0x10, &pstart, 4);
		std::memcpy(e + 0x18, &vend, 4);
	};
	putEntry(0, 1, 0x00400000, 0x00010000, 0x00402000); // two pages
	putEntry(1, 0, 0x00500000, 0x00010000, 0x00501000); // not valid
	putEntry(2, 1, 0x00600000, 0x00010000, 0x00600000); // empty
	putEntry(3, 1, 0x00700000, 0x00020000, 0x00701000); // already mapped: kept
	// Mapped before the preload and to a different physical page than entry 3 asks for, so the
	// result tells which won: 0x00030000 if kept, 0x00020000 if replaced.
	vtlbMapVirtual(0x00700000, 0x00030000, 0x1000);

	eeTlbPreload();
	EXPECT_EQ(vtlbVirtualToPhysical(0x00401004), 0x00011004u);
	// The preload also maps each range 0x20000000 higher, so 0x20400004 reaches the same physical
	// page as 0x00400004.
	EXPECT_EQ(vtlbVirtualToPhysical(0x20400004), 0x00010004u);
	EXPECT_EQ((uint32_t)VirtualEntry(0x00500000), 0x80000000u);
	EXPECT_EQ((uint32_t)VirtualEntry(0x00600000), 0x80000000u);
	EXPECT_EQ(vtlbVirtualToPhysical(0x00700000), 0x00030000u);

	// The miss path lists the valid entries while developer output is on.
	const bool dev = DevConsoleEnabled;
	DevConsoleEnabled = true;
	console.clear();
	vtlbRead8(0x00800000);
	// Restored before the assertions, because a failed ASSERT returns from the test at once and
	// would leave developer output on for later tests.
	DevConsoleEnabled = dev;
	ASSERT_GE(console.lines().size(), 3u);
	EXPECT_EQ(console.texts()[0], L"Entry 0 is valid. From V:0x00400000 to V:0x00402000 (P:0x00010000)");
	// Entry 3 comes directly after entry 0, so the listing leaves out entry 2 too: it is marked
	// valid but its range is empty.
	EXPECT_EQ(console.texts()[1], L"Entry 3 is valid. From V:0x00700000 to V:0x00701000 (P:0x00020000)");
}

TEST_F(VtlbTest, CachedAddressNeedsConfigBitAndACachedEntryPastTheFirst)
{
	auto setEntry = [](unsigned i, uint32_t lo0, uint32_t lo1, uint32_t pfn0, uint32_t pfn1, uint32_t mask) {
		eeTlb[i].EntryLo0 = lo0;
		eeTlb[i].EntryLo1 = lo1;
		eeTlb[i].pfn0 = pfn0;
		eeTlb[i].pfn1 = pfn1;
		eeTlb[i].PageMask = mask;
	};
	// The cache mode sits in EntryLo from bit 3 up; 3 means cached and 2 uncached. Each entry maps
	// an even and an odd page, and each half has its own mode.
	const uint32_t cached = 3 << 3, uncached = 2 << 3;
	setEntry(0, cached, cached, 0x00100000, 0x00200000, 0xFFF); // never examined
	setEntry(5, cached, uncached, 0x00300000, 0x00301000, 0xFFF);
	// Index 47 is the last entry, so a loop that ends too early fails here. The mask 0x1FFF makes
	// each half 8 KB, so 0x00501FFF is still inside and 0x00502000 is not.
	setEntry(47, uncached, cached, 0x00400000, 0x00500000, 0x1FFF);

	struct Case
	{
		uint32_t addr;
		bool expected;
	};
	const Case cases[] = {
		{0x00100000, false},
		{0x00200800, false}, // entry 0
		{0x00300000, true},
		{0x00300FFF, true},
		{0x00301000, false}, // even half cached, odd not
		{0x00400000, false},
		{0x00500000, true},
		{0x00501FFF, true},
		{0x00502000, false},
	};
	// With the bit clear no address counts as cached, not even one in a cached entry, so every
	// case must give false first.
	cpuRegs.CP0.Config = 0;
	for (const Case& c : cases)
		EXPECT_FALSE(vtlbIsCachedAddress(c.addr)) << std::hex << c.addr;
	cpuRegs.CP0.Config = 0x10000;
	for (const Case& c : cases)
		EXPECT_EQ(vtlbIsCachedAddress(c.addr), c.expected) << std::hex << c.addr;
}

TEST(VtlbZeroBlock, ZeroesExactlyTheBlock)
{
	alignas(16) uint8_t buf[2048 + 32];
	// The sizes are multiples of 16 that fall on and around multiples of 128, so whole 128-byte
	// steps and leftovers are both exercised, and 0 must write nothing. Sixteen guard bytes on
	// each side of the largest block catch an overrun.
	for (size_t size : {0u, 16u, 112u, 128u, 144u, 240u, 256u, 1072u, 2048u})
	{
		std::memset(buf, 0xEE, sizeof(buf));
		zeroAlignedBlock(buf + 16, size);
		for (size_t i = 0; i < sizeof(buf); ++i)
		{
			const bool inside = i >= 16 && i < 16 + size;
			ASSERT_EQ(buf[i], inside ? 0 : 0xEE) << "size " << size << " byte " << i;
		}
	}
}

// ---------------------------------------------------------------------------
//  Reserves
// ---------------------------------------------------------------------------
TEST(VtlbMemoryReserveTest, CommitResetAndDecommit)
{
	VtlbMemoryReserve res(L"vtlb reserve test", 0x5000);
	EXPECT_FALSE(res.IsCommitted());
	uint8_t* base = (uint8_t*)res.Reserve(nullptr);
	ASSERT_NE(base, nullptr);
	EXPECT_LT((uintptr_t)base + 0x5000, LowLimit);
	EXPECT_EQ(ProtectionAt(base), "---p");

	res.Commit();
	EXPECT_TRUE(res.IsCommitted());
	EXPECT_EQ(ProtectionAt((uint8_t*)base + 0x4FFF), "rw-p");
	std::memset(base, 0x5A, 0x5000);
	res.Reset();
	// The odd step lands on varying offsets within each page, so all five pages are sampled
	// without testing every byte.
	for (size_t i = 0; i < 0x5000; i += 0x7F)
		ASSERT_EQ(base[i], 0) << i;

	// The memory is dirtied again so that the zero read after the second Commit cannot be left
	// over from Reset.
	std::memset(base, 0x5A, 0x5000);
	res.Decommit();
	EXPECT_FALSE(res.IsCommitted());
	EXPECT_EQ(ProtectionAt(base), "---p");
	res.Commit();
	EXPECT_EQ(base[0x1234], 0); // decommitted pages come back as zeros
	res.Release();
	EXPECT_EQ(ProtectionAt(base), "");
}

TEST(VtlbMemoryReserveTest, PreferredBaseIsUsedWhenFree)
{
	const uintptr_t want = 0x3C000000;
	if (!RangeIsFree(want, 0x10000))
		GTEST_SKIP() << "0x3C000000 is taken in this process";
	VtlbMemoryReserve res(L"vtlb preferred base", 0x10000);
	res.SetBaseAddress((void*)want);
	EXPECT_EQ((uintptr_t)res.Reserve(nullptr), want);
	res.SetBaseAddress((void*)0x3D000000); // ignored once reserved
	// Reserving again returns the existing base and moves nothing, which is why other tests can
	// call Reserve(nullptr) just to learn the address.
	EXPECT_EQ((uintptr_t)res.Reserve(nullptr), want);
}

TEST(VtlbMemoryReserveTest, ImpossibleReserveThrowsOutOfMemory)
{
	// The size is only 64 KB short of 2 GB, so the block would have to start at or below 0x10000.
	// The constructor reserves nothing; the exception comes from Reserve.
	VtlbMemoryReserve res(L"vtlb too big", 0x7FFF0000);
	try
	{
		res.Reserve(nullptr);
		FAIL() << "a reserve of nearly 2 GB below 2 GB cannot succeed";
	}
	catch (const Exception::OutOfMemory& ex)
	{
		EXPECT_EQ(ex.AllocDescription, L"vtlb too big");
		EXPECT_EQ(ex.DiagnosticMessage(), L"Vtlb memory could not be reserved.");
		EXPECT_NE(ex.UserMessage().Find(L"too low on virtual resources"), wxNOT_FOUND);
	}
}

TEST(VmHostMemoryTest, LifecycleKeepsReservesLowAndOwnsTheMaps)
{
	// Must be sampled before MapHostMemory, since afterwards the VM's own reserve would occupy the
	// range. If something else holds it, the EE block may go elsewhere but still has to end below
	// 2 GB.
	const bool eeBaseFree = RangeIsFree(0x20000000, 0x2884000);
	VmHostMemory vm;
	vm.MapHostMemory();
	const uintptr_t ee = (uintptr_t)vm.EeMain->Reserve(nullptr);
	const uintptr_t iop = (uintptr_t)vm.IopMain->Reserve(nullptr);
	const uintptr_t vu = (uintptr_t)vm.VuMemory->Reserve(nullptr);
	if (eeBaseFree)
	{
		EXPECT_EQ(ee, 0x20000000u);
	}
	for (uintptr_t base : {ee, iop, vu})
	{
		EXPECT_LT(base, LowLimit);
		EXPECT_EQ(ProtectionAt((void*)base), "---p");
	}
	EXPECT_LE(ee + 0x2884000, LowLimit);

	// MapHostMemory only claimed address space. This step commits the memory and creates the
	// virtual map, so nothing may touch guest memory before it.
	vm.ResetHostMemory();
	ASSERT_NE(vtlbRecord.vtlbVirtualMap, nullptr);
	EXPECT_EQ(((uintptr_t)vtlbRecord.vtlbVirtualMap) % 16, 0u);
	for (uintptr_t base : {ee, iop, vu})
		EXPECT_EQ(ProtectionAt((void*)base), "rw-p");
	EXPECT_TRUE(vm.EeMain->IsCommitted());

	// Frees both maps and drops the pages but keeps the address range, so the EE block remains
	// reserved without access at the same base.
	vm.DecommitHostMemory();
	EXPECT_EQ(vtlbRecord.vtlbVirtualMap, nullptr);
	EXPECT_EQ(vtlbRecord.vtlbPhysicalMap, nullptr);
	EXPECT_FALSE(vm.EeMain->IsCommitted());
	EXPECT_FALSE(vm.VuMemory->IsCommitted());
	EXPECT_EQ(ProtectionAt((void*)ee), "---p");
}
