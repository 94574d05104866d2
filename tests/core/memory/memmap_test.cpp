// The EE memory map after a reset: which physical pages reach which handler
// id or host memory, what the device handlers do, and the EE-to-IOP window.

#include "support/MemmapMachine.h"
#include "support/NullVuProvider.h"
#include "support/Vu1ThreadProgram.h"

#include "settings/Config.h"
#include "vu/MTVU.h"
#include "ee/R5900CpuException.h"
#include "pluginhost/PluginTables.h"
#include "support/ConsoleCapture.h"

#include <cstring>
#include <fstream>

using namespace MemmapTest;

namespace
{
	// Each test starts from a fresh machine reset. The tests that overwrite handlers or memory
	// have no clean-up for it, and the fixed handler ids expected below hold in any test order
	// only because a reset starts the numbering over.
	class MemmapTestBase : public ::testing::Test
	{
	protected:
		void SetUp() override { Machine::Get().Reset(); }
	};

	// --------------------------------------------------------------------------------------
	//  Handler routing
	// --------------------------------------------------------------------------------------
	struct HandlerRow
	{
		const char* name;
		// A pointer, not a copy, so the check reads the id that the latest reset stored in the
		// variable.
		const vtlbHandler* id;
		vtlbHandler expectedId;
		std::vector<uint32_t> pages; // physical addresses
	};

	// The expected ids follow registration order, so adding or moving a registration shifts the
	// later rows. The table covers id 5 and ids 7 to 38; id 6 is the fallback, which the routing
	// test checks by itself.
	std::vector<HandlerRow> HandlerRows()
	{
		std::vector<HandlerRow> rows = {
			{"null", &eeMemNullHandler, 5, {0x02000000, 0x08000000, 0x0FFFF000}},
			{"cdvd", &eeMemCdvdHandler, 7, {0x1F400000, 0x1F40F000}},
			{"page18", &eeMemPage18Handler, 8, {0x18000000, 0x1800F000}},
			{"page1A", &eeMemPage1AHandler, 9, {0x1A000000, 0x1A00F000}},
			{"dev9", &eeMemDev9Handler, 10, {0x14000000, 0x1400F000}},
			{"spu2", &eeMemSpu2Handler, 11, {0x1F000000, 0x1F00F000, 0x1F900000, 0x1F90F000}},
			{"vu0 micro", &eeMemVu0MicroHandler, 12, {0x11000000, 0x11003000}},
			{"vu1 micro", &eeMemVu1MicroHandler, 13, {0x11008000, 0x1100B000}},
			{"vu1 data", &eeMemVu1DataHandler, 14, {0x1100C000, 0x1100F000}},
			{"iop hw", &eeMemIopHwHandler, 15, {0x1F800000, 0x1F802000, 0x1F807000, 0x1F80F000}},
			{"iop hw page 1", &eeMemIopHwPageHandler[0], 16, {0x1F801000}},
			{"iop hw page 3", &eeMemIopHwPageHandler[1], 17, {0x1F803000}},
			{"iop hw page 8", &eeMemIopHwPageHandler[2], 18, {0x1F808000}},
			{"gs", &eeMemGsHandler, 35, {0x12002000, 0x1200F000}},
			{"gs page 0", &eeMemGsPage0Handler, 36, {0x12000000}},
			{"gs page 1", &eeMemGsPage1Handler, 37, {0x12001000}},
			{"iop ram", &eeMemIopRamHandler, 38, {0x1C000000, 0x1C1FF000, 0x1C7FF000}},
		};
		// Each of the sixteen hardware pages has its own id: page 3, for instance, is id 22 at
		// EeHwBase + 0x3000.
		for (unsigned page = 0; page < 16; ++page)
			rows.push_back({"ee hw page", &eeMemHwPageHandler[page], 19 + page, {EeHwBase + page * 0x1000}});
		return rows;
	}

	// Records the physical address of every access of any width.
	std::vector<uint32_t> recorded;
	// The template gives one recorder per narrow width, all feeding the same list. A read always
	// yields 0, so tests using it can check addresses but not data.
	template <typename T>
	T KV_FASTCALL recRead(uint32_t a)
	{
		recorded.push_back(a);
		return 0;
	}
	// The wide forms pass data by pointer. This one leaves the caller's buffer untouched, so the
	// buffer says nothing about whether the read arrived; only the list does.
	template <typename T>
	void KV_FASTCALL recReadWide(uint32_t a, T*) { recorded.push_back(a); }
	template <typename T>
	void KV_FASTCALL recWrite(uint32_t a, T) { recorded.push_back(a); }
	template <typename T>
	void KV_FASTCALL recWriteWide(uint32_t a, const T*) { recorded.push_back(a); }

	// Swaps the functions behind an existing id and leaves the page map alone, so every page
	// already routed to that id now reaches the recorder. The swap lasts beyond the calling loop,
	// until the handlers are registered again.
	void InstallRecorder(vtlbHandler id)
	{
		// The order is fixed: five reads from 8 to 128 bits, then five writes in the same widths.
		vtlbReassignHandler(id, recRead<uint8_t>, recRead<uint16_t>, recRead<uint32_t>, recReadWide<uint64_t>,
			recReadWide<EeReg128>, recWrite<uint8_t>, recWrite<uint16_t>, recWrite<uint32_t>,
			recWriteWide<uint64_t>, recWriteWide<EeReg128>);
	}

	using MemmapRouting = MemmapTestBase;

	TEST_F(MemmapRouting, EveryDeviceRangeReachesItsHandlerId)
	{
		EXPECT_EQ(eeMemFallbackHandler, 6u);
		// Ids count from 0, so 39 handlers means the last id is 38, the IOP RAM row.
		EXPECT_EQ(vtlbHandlerCount, 39u);
		for (const HandlerRow& row : HandlerRows())
		{
			SCOPED_TRACE(row.name);
			// Fatal on purpose: with a wrong id, every page comparison below would fail too and
			// hide the real cause.
			ASSERT_EQ(*row.id, row.expectedId);
			for (uint32_t page : row.pages)
				EXPECT_EQ(PhysicalEntry(page), HandlerEntry(row.expectedId)) << std::hex << page;
		}
		// The fallback id is never mapped.
		for (uint32_t i = 0; i < VtlbPhysicalPages; ++i)
			ASSERT_NE(vtlbRecord.vtlbPhysicalSpaceMap[i], HandlerEntry(eeMemFallbackHandler)) << i;
	}

	TEST_F(MemmapRouting, AccessesThroughEachSegmentCallTheHandlerWithThePhysicalAddress)
	{
		for (const HandlerRow& row : HandlerRows())
		{
			SCOPED_TRACE(row.name);
			InstallRecorder(*row.id);
			for (uint32_t page : row.pages)
			{
				// The offset shows that the handler gets the full address and not just the page
				// base. As a multiple of 16 it also keeps the 128-bit access aligned.
				const uint32_t paddr = page + 0x40;
				recorded.clear();
				uint64_t d64 = 0;
				EeReg128 d128 = {};
				// The five accesses mix widths, directions and segments. For the cdvd page
				// 0x1F400000 they use 0x9F400040, 0xBF400040 and 0x1F400040, and each must arrive
				// as 0x1F400040.
				vtlbRead8(0x80000000 | paddr);
				vtlbRead32(0xA0000000 | paddr);
				vtlbWrite16(paddr, 0);
				vtlbRead64(0xA0000000 | paddr, &d64);
				vtlbWrite128(0x80000000 | paddr, &d128);
				// Exactly one call per access: a wide access must not be split into several narrow
				// ones.
				ASSERT_EQ(recorded.size(), 5u) << std::hex << paddr;
				for (uint32_t a : recorded)
					EXPECT_EQ(a, paddr);
			}
		}
	}

	TEST_F(MemmapRouting, DirectPagesAndUnclaimedPages)
	{
		struct DirectRow
		{
			uint32_t paddr;
			const void* host;
		};
		// First and last pages are listed to catch a range that is mapped short or shifted. For
		// EROM, 0x1E040000 + 0x1BF000 gives the last page, 0x1E1FF000.
		const DirectRow rows[] = {
			{0x00000000, eeMemBase->Main},
			{0x01FFF000, eeMemBase->Main + 0x1FFF000},
			{0x1FC00000, eeMemBase->ROM},
			{0x1FFFF000, eeMemBase->ROM + 0x3FF000},
			{0x1E000000, eeMemBase->ROM1},
			{0x1E400000, eeMemBase->ROM2},
			{0x1E040000, eeMemBase->EROM},
			{0x1E1FF000, eeMemBase->EROM + 0x1BF000},
			{0x11004000, VU0.dataMemory},
			{0x11007000, VU0.dataMemory}, // VU0 data repeats on each of its four pages
		};
		for (const DirectRow& row : rows)
			EXPECT_EQ(vtlbGetPhysicalPointer(row.paddr), row.host) << std::hex << row.paddr;

		// Pages no device claims keep the default physical handler, which is a different entry
		// from the null handler that covers 0x02000000 and up.
		for (uint32_t unclaimed : {0x10010000u, 0x11010000u, 0x16000000u, 0x1D000000u, 0x1F410000u})
			EXPECT_EQ(PhysicalEntry(unclaimed), HandlerEntry(vtlbDefaultPhysicalHandler)) << std::hex << unclaimed;
	}

	// --------------------------------------------------------------------------------------
	//  Segments and the null / TLB-miss pages
	// --------------------------------------------------------------------------------------
	using MemmapSegments = MemmapTestBase;

	TEST_F(MemmapSegments, KernelSegmentsReachRamAndRomAndUserSpaceAboveIsUnmapped)
	{
		// Written through the low user address and read back through both kernel segments, so all
		// three must resolve to the same RAM word.
		vtlbWrite32(0x00001230, 0x11223344);
		EXPECT_EQ(vtlbRead32(0x80001230), 0x11223344u);
		EXPECT_EQ(vtlbRead32(0xA0001230), 0x11223344u);

		// The test BIOS: byte i is i * 7 + 1.
		EXPECT_EQ(vtlbRead8(0x9FC00003), (uint8_t)(3 * 7 + 1));
		// 0xFFF * 7 + 1 is 0x6FFA, so the cast leaves 0xFA. This is the last byte of the file's 4
		// KB.
		EXPECT_EQ(vtlbRead8(0xBFC00FFF), (uint8_t)(0xFFF * 7 + 1));
		EXPECT_EQ(vtlbRead8(0xBFC01000), 0u); // past the file

		// An unmapped virtual address is reported as the guest used it, and the read still returns
		// 0. Misses raised by a device handler carry the physical address instead, as the device
		// test below expects.
		TlbMissRecorder misses;
		EXPECT_EQ(vtlbRead32(0x20000000), 0u);
		ASSERT_EQ(misses.misses.size(), 1u);
		EXPECT_EQ(misses.misses[0].addr, 0x20000000u);
	}

	TEST_F(MemmapSegments, NullRangeReadsZeroAndDropsWrites)
	{
		EXPECT_EQ(vtlbRead32(0xA2000000), 0u);
		// The buffers start as all ones, so a zero result proves that the null handler wrote them
		// and did not merely return.
		uint64_t d64 = ~0ull;
		vtlbRead64(0xA2000000, &d64);
		EXPECT_EQ(d64, 0u);
		EeReg128 d128;
		std::memset(&d128, 0xFF, sizeof(d128));
		vtlbRead128(0xA2000010, &d128);
		EXPECT_EQ(d128.UD[0] | d128.UD[1], 0u);
		vtlbWrite32(0xA2000000, 0xDEADBEEF);
		EXPECT_EQ(vtlbRead32(0xA2000000), 0u);
	}

	struct MissRow
	{
		const char* what;
		uint32_t paddr;
		int width; // 8, 16, 32, 64, 128
		bool write;
	};

	// Performs one access of the row's width through the 0xA0000000 segment. Written data is 1 for
	// the narrow widths and 0 for the wide ones; only the routing matters here.
	void Access(const MissRow& row)
	{
		const uint32_t va = 0xA0000000 | row.paddr;
		uint64_t d64 = 0;
		EeReg128 d128 = {};
		switch (row.width)
		{
			// The cast to void gives both arms of the conditional the same type, since the read
			// returns a value and the write does not.
			case 8: row.write ? vtlbWrite8(va, 1) : (void)vtlbRead8(va); break;
			case 16: row.write ? vtlbWrite16(va, 1) : (void)vtlbRead16(va); break;
			case 32: row.write ? vtlbWrite32(va, 1) : (void)vtlbRead32(va); break;
			case 64: row.write ? vtlbWrite64(va, &d64) : vtlbRead64(va, &d64); break;
			default: row.write ? vtlbWrite128(va, &d128) : vtlbRead128(va, &d128); break;
		}
	}

	TEST_F(MemmapSegments, UnimplementedDeviceAccessesRaiseTheGuestTlbMiss)
	{
		const MissRow misses[] = {
			{"spu2 read32", 0x1F000000, 32, false},
			{"spu2 write8", 0x1F900010, 8, true},
			{"cdvd read16", 0x1F402004, 16, false},
			{"cdvd write64", 0x1F402008, 64, true},
			{"page18 write16", 0x18000000, 16, true},
			{"page18 read8", 0x18000004, 8, false},
			{"page1A read32", 0x1A000004, 32, false},
			{"dev9 read64", 0x14000000, 64, false},
			{"dev9 write128", 0x14000010, 128, true},
			{"iop hw read128", 0x1F801070, 128, false},
			{"iop hw page 8 write64", 0x1F808000, 64, true},
		};
		for (const MissRow& row : misses)
		{
			SCOPED_TRACE(row.what);
			// A new recorder for each row, so the count starts at zero and a miss cannot be
			// credited to the wrong access.
			TlbMissRecorder recorder;
			Access(row);
			ASSERT_EQ(recorder.misses.size(), 1u);
			EXPECT_EQ(recorder.misses[0].addr, row.paddr);
			EXPECT_EQ(recorder.misses[0].code, row.write ? EeExc_TlbStore : EeExc_TlbLoad);
		}

		// Counterparts of the rows above: mostly the same devices, with a width or direction they
		// do implement. Page 18, for example, takes a 16-bit read but misses on a 16-bit write and
		// an 8-bit read.
		const MissRow quiet[] = {
			{"page18 read16", 0x18000000, 16, false},
			{"page1A write16", 0x1A000006, 16, true},
			{"spu2 read16", 0x1F000000, 16, false},
			{"cdvd read8", 0x1F402004, 8, false},
			{"iop hw write32", 0x1F801070, 32, true},
			{"null write128", 0x03000000, 128, true},
		};
		for (const MissRow& row : quiet)
		{
			SCOPED_TRACE(row.what);
			TlbMissRecorder recorder;
			Access(row);
			EXPECT_TRUE(recorder.misses.empty());
		}
	}

	TEST_F(MemmapSegments, Page1ACounterCyclesThroughOneTwoZero)
	{
		// The starting value is read, not assumed, so the test depends only on the step: after 2
		// comes (2 + 1) % 3 = 0.
		uint16_t previous = vtlbRead16(0xBA000006);
		for (int i = 0; i < 6; ++i)
		{
			const uint16_t next = vtlbRead16(0xBA000006);
			EXPECT_EQ(next, (previous + 1) % 3);
			previous = next;
		}
		// Placed between two counter reads: if this address advanced the counter too, the next
		// line would be one step off.
		EXPECT_EQ(vtlbRead16(0xBA000004), 0u); // other addresses read 0 and do not count
		EXPECT_EQ(vtlbRead16(0xBA000006), (previous + 1) % 3);
	}

	// The DEV9 page hands the plug-in the address with bits 31, 29 and 26
	// cleared, and logs every access with it.
	std::vector<std::pair<uint32_t, uint32_t>> dev9Calls;
	// Reads are logged with value 0, so that reads and writes share one list and their order can
	// be compared as a whole.
	uint8_t KV_PLUGIN_CALL dev9Read8Rec(uint32_t a)
	{
		dev9Calls.push_back({a, 0});
		return 0xAB;
	}
	uint16_t KV_PLUGIN_CALL dev9Read16Rec(uint32_t a)
	{
		dev9Calls.push_back({a, 0});
		return 0xABCD;
	}
	void KV_PLUGIN_CALL dev9Write32Rec(uint32_t a, uint32_t v) { dev9Calls.push_back({a, v}); }

	TEST_F(MemmapSegments, Dev9PageMasksTheAddressAndLogsEachAccess)
	{
		// These plug-in pointers are global. They are put back before the list is compared, and
		// the checks made in between are non-fatal, so a failure cannot leave the recorders
		// installed.
		const auto savedRead8 = DEV9read8;
		const auto savedRead16 = DEV9read16;
		const auto savedWrite32 = DEV9write32;
		DEV9read8 = dev9Read8Rec;
		DEV9read16 = dev9Read16Rec;
		DEV9write32 = dev9Write32Rec;
		dev9Calls.clear();
		KvTest::ConsoleCapture console;
		EXPECT_EQ(vtlbRead8(0xB4000010), 0xAB);
		EXPECT_EQ(vtlbRead16(0x14000F02), 0xABCD);
		vtlbWrite32(0xB400FFFC, 0x12345678);
		DEV9read8 = savedRead8;
		DEV9read16 = savedRead16;
		DEV9write32 = savedWrite32;
		// 0xB4000010 loses bits 31, 29 and 26 and becomes 0x10000010. 0x14000F02 has only bit 26
		// of these set and becomes 0x10000F02.
		const std::vector<std::pair<uint32_t, uint32_t>> want = {
			{0x10000010, 0}, {0x10000F02, 0}, {0x1000FFFC, 0x12345678}};
		EXPECT_EQ(dev9Calls, want);
		EXPECT_TRUE(console.saw(L"DEV9 read8 10000010: ab"));
		EXPECT_TRUE(console.saw(L"DEV9 read16 10000f02: abcd"));
		EXPECT_TRUE(console.saw(L"DEV9 write32 1000fffc: 12345678"));
	}

	// The modules beside the image "x.bin": "x.bin.rom1", else "x.rom2" (the
	// extension replaced); a missing one is reported and its area stays zero.
	TEST_F(MemmapSegments, BiosModulesBesideTheImageFillTheirAreas)
	{
		// mkstemp creates an empty file to reserve a unique stem; the image and module names are
		// built from it, and the stem file is removed with them.
		char stem[] = "/tmp/kv_bios_modules_XXXXXX";
		const int fd = mkstemp(stem);
		ASSERT_GE(fd, 0);
		close(fd);
		const std::string image = std::string(stem) + ".bin";
		const auto writeFile = [](const std::string& path, char fill, size_t size) {
			std::ofstream(path, std::ios::binary) << std::string(size, fill);
		};
		const std::vector<uint8_t> bios = KvTest::StandardBiosImage(std::vector<uint8_t>(0x100, 'I'));
		std::ofstream(image, std::ios::binary).write((const char*)bios.data(), bios.size());
		// This module uses the appended name and the next two the replaced extension, so both ways
		// of finding a module are exercised.
		writeFile(image + ".rom1", 'A', 0x50000); // longer than ROM1: cut to its size
		writeFile(std::string(stem) + ".rom2", 'B', 0x100);
		writeFile(std::string(stem) + ".erom", 'C', 0); // empty: as missing
		eeBiosPathOverride = wxFileName(wxString::FromUTF8(image.c_str()));
		KvTest::ConsoleCapture console;
		Machine::Get().Reset();
		for (const std::string& f : {image, image + ".rom1", std::string(stem) + ".rom2", std::string(stem) + ".erom",
				 std::string(stem)})
			std::remove(f.c_str());
		// Must come before the next reset, because the image the override pointed to has just been
		// deleted.
		eeBiosPathOverride = wxFileName(wxString::FromUTF8(WriteTestBios().c_str()));

		EXPECT_EQ(eeMemBase->ROM[0], 'I');
		EXPECT_EQ(eeMemBase->ROM1[0], 'A');
		// The file is longer than the area, so its fill must reach the very last byte.
		EXPECT_EQ(eeMemBase->ROM1[sizeof(eeMemBase->ROM1) - 1], 'A');
		EXPECT_EQ(eeMemBase->ROM2[0xFF], 'B');
		EXPECT_EQ(eeMemBase->ROM2[0x100], 0);
		EXPECT_EQ(eeMemBase->EROM[0], 0);
		EXPECT_TRUE(console.saw(L"BIOS erom module not found, skipping..."));
		// The appended name was found, so the lookup must not report rom1 as missing.
		EXPECT_FALSE(console.saw(L"BIOS rom1 module not found"));
		Machine::Get().Reset();
		EXPECT_EQ(eeMemBase->ROM1[0], 0) << "a reset without the module clears its area";
	}

	// --------------------------------------------------------------------------------------
	//  The EE's window onto IOP memory
	// --------------------------------------------------------------------------------------
	TEST_F(MemmapSegments, IopWindowMirrorsIopRamAndNeverReachesPastTheReserve)
	{
		// Handler pages, so that every EE store reaches the IOP CPU.
		for (uint32_t paddr = 0x1C000000; paddr < 0x1C800000; paddr += VtlbPageSize)
			ASSERT_EQ(PhysicalEntry(paddr), HandlerEntry(eeMemIopRamHandler)) << std::hex << paddr;

		// The last word of the 2 MB of IOP RAM. The window repeats every 0x200000 bytes, so
		// 0x1C3FFFFC, 0x1C5FFFFC and 0x1C7FFFFC all come back to offset 0x1FFFFC.
		vtlbWrite32(0xBC1FFFFC, 0xCAFEF00D);
		EXPECT_EQ(*reinterpret_cast<const uint32_t*>(iopMem->Main + 0x1FFFFC), 0xCAFEF00Du);
		for (uint32_t mirror : {0xBC3FFFFCu, 0xBC5FFFFCu, 0xBC7FFFFCu})
			EXPECT_EQ(vtlbRead32(mirror), 0xCAFEF00Du) << std::hex << mirror;
	}

	// --------------------------------------------------------------------------------------
	//  VU memories
	// --------------------------------------------------------------------------------------
	class RecordingVuProvider : public KvTest::NullVuProvider
	{
	public:
		struct Clear
		{
			uint32_t offset, size;
		};
		std::vector<Clear> clears;
		const char* GetShortName() const override { return "recording"; }
		// Programs do nothing under this provider, so a test that needs VU code to run must put
		// the real provider back.
		void ExecuteBlock(bool) override {}
		void Clear(uint32_t offset, uint32_t size) override { clears.push_back({offset, size}); }
	};

	// Replaces both VU providers with recorders, after the base reset has run with the real ones.
	class MemmapVu : public MemmapTestBase
	{
	protected:
		RecordingVuProvider vu0Rec, vu1Rec;
		BaseVuCpuProvider* m_old0 = nullptr;
		BaseVuCpuProvider* m_old1 = nullptr;
		EmuCoreSettings m_oldConfig;

		void SetUp() override
		{
			MemmapTestBase::SetUp();
			m_old0 = vu0Provider;
			m_old1 = vu1Provider;
			m_oldConfig = EmuConfig;
			vu0Provider = &vu0Rec;
			vu1Provider = &vu1Rec;
		}
		void TearDown() override
		{
			// The recorders are members of the fixture and die with it, so the global pointers
			// must be restored here or they would dangle.
			vu0Provider = m_old0;
			vu1Provider = m_old1;
			EmuConfig = m_oldConfig;
		}
	};

	// A clear is expected only when the stored bytes change. Its offset is the address within the
	// 4 KB memory, not rounded down: 0xB1003012 gives 0x012. The size is 8 for the narrow writes
	// and 16 for the 128-bit one.
	TEST_F(MemmapVu, MicroWritesClearRecompiledCodeOnlyWhenTheyChangeMemory)
	{
		struct Step
		{
			uint32_t vaddr;
			int width;
			uint32_t value;
			size_t clearsAfter;
			uint32_t lastOffset, lastSize;
		};
		const Step steps[] = {
			{0xB1000010, 32, 0x12345678, 1, 0x010, 8},
			{0xB1000010, 32, 0x12345678, 1, 0x010, 8}, // same value: nothing
			{0xB1001010, 32, 0x12345678, 1, 0x010, 8}, // the 4 KB mirror holds the same word
			{0xB1003012, 16, 0x9999, 2, 0x012, 8},     // mirror, new value
			{0xB1000021, 8, 0x00, 2, 0x012, 8},        // zero over zero
			{0xB1000021, 8, 0x7F, 3, 0x021, 8},
			{0xB1000040, 128, 0xAB, 4, 0x040, 16},
			{0xB1000048, 64, 0xAB, 4, 0x040, 16}, // the high half already holds it
		};
		for (const Step& s : steps)
		{
			EeReg128 q = {};
			// Both halves get the value, so the 128-bit step at 0x40 also puts 0xAB at 0x48. That
			// is why the 64-bit step there changes nothing.
			q.UD[0] = q.UD[1] = s.value;
			uint64_t d = s.value;
			switch (s.width)
			{
				case 8: vtlbWrite8(s.vaddr, (uint8_t)s.value); break;
				case 16: vtlbWrite16(s.vaddr, (uint16_t)s.value); break;
				case 32: vtlbWrite32(s.vaddr, s.value); break;
				case 64: vtlbWrite64(s.vaddr, &d); break;
				default: vtlbWrite128(s.vaddr, &q); break;
			}
			// Fatal, so that back() below is never called on an empty list if the first step fails
			// to clear.
			ASSERT_EQ(vu0Rec.clears.size(), s.clearsAfter) << std::hex << s.vaddr;
			EXPECT_EQ(vu0Rec.clears.back().offset, s.lastOffset);
			EXPECT_EQ(vu0Rec.clears.back().size, s.lastSize);
		}
		EXPECT_EQ(vtlbRead32(0xB1002010), 0x99995678u); // the halfword at 0x12 landed in the same word
		EXPECT_EQ(*reinterpret_cast<uint32_t*>(VU0.microMemory + 0x10), 0x99995678u);
		EXPECT_TRUE(vu1Rec.clears.empty());
	}

	TEST_F(MemmapVu, Vu1MemoriesWithAndWithoutTheVu1Thread)
	{
		for (bool threaded : {false, true})
		{
			SCOPED_TRACE(threaded ? "VU1 thread" : "inline");
			EmuConfig.Cpu.Recompiler.UseZavedER1 = threaded;
			EmuConfig.Speedhacks.vuThread = threaded;
			vu1Rec.clears.clear();
			// A different value for each pass, so the second cannot succeed on data left by the
			// first.
			const uint32_t value = threaded ? 0xA5A5A5A5 : 0x5A5A5A5A;

			vtlbWrite32(0xB100C100, value); // VU1 data
			EXPECT_EQ(vtlbRead32(0xB100C100), value);
			EXPECT_EQ(*reinterpret_cast<uint32_t*>(VU1.dataMemory + 0x100), value);

			vtlbWrite8(0xB100B201, 0x42); // VU1 micro, the last of its 16 KB
			// This read also lets the VU1 thread finish the queued write, so the memory and the
			// clear count can be inspected directly afterwards. Keep it ahead of those checks.
			EXPECT_EQ(vtlbRead8(0xB100B201), 0x42u);
			EXPECT_EQ(VU1.microMemory[0x3201], 0x42u);
			EXPECT_EQ(VU1.microMemory[0x3200], 0u); // a byte store leaves its neighbours alone
			EXPECT_EQ(VU1.microMemory[0x3202], 0u);
			EXPECT_EQ(vu1Rec.clears.size(), 1u) << "the write clears stale code (on the VU1 thread when it runs)";
			// Puts the byte back so the threaded pass does not start with 0x42 already in place.
			VU1.microMemory[0x3201] = 0;
		}
	}

	// A write to VU1 memory queues behind the program the VU1 thread runs; a
	// read waits for both, so it sees the value written.
	TEST_F(MemmapVu, Vu1MemoryReadsWaitForTheVu1Thread)
	{
		vu1Provider = m_old1;                             // the interpreter runs the program
		for (uint32_t vaddr : {0xB1008100u, 0xB100C100u}) // micro, data
		{
			SCOPED_TRACE(vaddr == 0xB1008100u ? "micro" : "data");
			VuTest::StartLongVu1Program();
			// The store is issued while the long program is still meant to be running. The read
			// must then return the new value, and finding the thread idle right after it shows
			// that the read did the waiting.
			vtlbWrite32(vaddr, 0x600DF00D);
			EXPECT_EQ(vtlbRead32(vaddr), 0x600DF00Du);
			EXPECT_TRUE(VuTest::Vu1ThreadIdle());
			mtvuThread.WaitForVu();
		}
	}

	TEST_F(MemmapVu, Vu0DataMemoryRepeatsOverItsFourPages)
	{
		// One store, seen at 0x1000-byte steps: each address keeps only its low 12 bits, 0x010, as
		// the offset into VU0 data memory.
		vtlbWrite32(0xB1004010, 0x01020304);
		for (uint32_t mirror : {0xB1005010u, 0xB1006010u, 0xB1007010u})
			EXPECT_EQ(vtlbRead32(mirror), 0x01020304u);
		EXPECT_EQ(*reinterpret_cast<uint32_t*>(VU0.dataMemory + 0x10), 0x01020304u);
	}
} // namespace
