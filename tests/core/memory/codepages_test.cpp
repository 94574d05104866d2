// Write protection of recompiled EE RAM pages, checked against the host's
// own view of the pages in /proc/self/maps.

#include "support/MemmapMachine.h"
#include "support/ConsoleCapture.h"
#include "support/ProcMaps.h"

#include "memory/RecompiledCodePages.h"
#include "settings/TraceLog.h"

#include <string>

using namespace MemmapTest;

namespace
{
	// "rw-"-style permissions of the host mapping that holds the address.
	std::string HostPermissions(const void* p) { return KvTest::ProtectionAt(p).substr(0, 3); }

	const uint8_t* RamPage(uint32_t offset) { return eeMemBase->Main + offset; }

	struct ClearCall
	{
		uint32_t addr, size;
	};
	std::vector<ClearCall> clears;
	void RecordClear(uint32_t addr, uint32_t size) { clears.push_back({addr, size}); }

	class CodePages : public ::testing::Test
	{
	protected:
		R5900CpuTable m_recordingCpu;
		R5900CpuTable* m_oldCpu = nullptr;

		void SetUp() override
		{
			Machine::Get().Reset();
			m_oldCpu = eeCpu;
			m_recordingCpu = *eeCpu;
			m_recordingCpu.Clear = RecordClear;
			eeCpu = &m_recordingCpu;
			clears.clear();
		}
		void TearDown() override
		{
			eeResetCodePageProtection();
			eeCpu = m_oldCpu;
			ConsoleLogs.EErecPerf.Enabled = false;
		}
	};

	TEST_F(CodePages, FirstWriteFaultsOnceThenThePageIsManual)
	{
		eeProtectCodePage(0x80100040);
		EXPECT_EQ(eeCodePageTable[0x100].mode, (uint32_t)CodePage_Protected);
		EXPECT_EQ(eeCodePageTable[0x100].address, 0x80100000u);
		EXPECT_EQ(HostPermissions(RamPage(0x100000)), "r--");
		EXPECT_EQ(HostPermissions(RamPage(0x101000)), "rw-"); // only the one page
		EXPECT_EQ(eeGetRamPageInfo(0x00100000), 0);

		vtlbWrite32(0xA0100010, 0xABCD1234);
		ASSERT_EQ(clears.size(), 1u);
		EXPECT_EQ(clears[0].addr, 0x80100000u);
		EXPECT_EQ(clears[0].size, 0x400u);
		EXPECT_EQ(vtlbRead32(0x00100010), 0xABCD1234u); // the write landed
		EXPECT_EQ(eeGetRamPageInfo(0x00100FFF), 1);
		EXPECT_EQ(HostPermissions(RamPage(0x100000)), "rw-");

		vtlbWrite32(0x80100020, 1);
		EXPECT_EQ(clears.size(), 1u); // no second fault
	}

	TEST_F(CodePages, PageInfoOutsideRamIsMinusOne)
	{
		struct Row
		{
			uint32_t addr;
			int info;
		};
		const Row rows[] = {
			{0xBFC00000, -1}, {0x1FC00100, -1}, {0x9E000000, -1}, // boot ROM, ROM1
			{0x02000000, -1}, {0xBC000000, -1}, {0x11004000, -1}, // null range, IOP RAM, VU0 data
			{0x10000000, -1}, {0x30000000, -1},                   // hardware page, and again with bits 29-31 dropped
			{0x00000000, 0}, {0x81FFF000, 0}, {0xA1FFFFFF, 0},    // RAM, never protected
			{0x20000000, 0},                                      // bits 29-31 are not looked at
		};
		for (const Row& r : rows)
			EXPECT_EQ(eeGetRamPageInfo(r.addr), r.info) << std::hex << r.addr;

		eeProtectCodePage(0xBFC00000); // not RAM: nothing happens
		EXPECT_EQ(HostPermissions(eeMemBase->ROM), "rw-");
	}

	TEST_F(CodePages, ReprotectingChangesOnlyTheRecordedAddressAndLogsOnlyRealChanges)
	{
		ConsoleLogs.EErecPerf.Enabled = true;
		KvTest::ConsoleCapture capture;

		eeProtectCodePage(0x00200000);
		eeProtectCodePage(0x80200000); // already protected
		ASSERT_EQ(capture.lines().size(), 1u);
		EXPECT_TRUE(capture.saw(L"Protected page @ 0x00200"));
		EXPECT_EQ(eeCodePageTable[0x200].address, 0x80200000u);

		vtlbWrite8(0x00200001, 1);
		ASSERT_EQ(clears.size(), 1u);
		EXPECT_EQ(clears[0].addr, 0x80200000u);

		eeProtectCodePage(0x00200000);
		EXPECT_TRUE(capture.saw(L"Re-protecting page @ 0x00200"));
		EXPECT_EQ(eeGetRamPageInfo(0x00200000), 0);
		EXPECT_EQ(HostPermissions(RamPage(0x200000)), "r--");
	}

	TEST_F(CodePages, ResetsMakeEveryPageWritable)
	{
		for (uint32_t page : {0x0u, 0x1000u, 0x1FFF000u})
			eeProtectCodePage(page);
		vtlbWrite32(0x1000, 5); // one page manual
		eeResetCodePageProtection();
		for (uint32_t i = 0; i < EeCodePageCount; ++i)
			ASSERT_EQ(eeCodePageTable[i].mode, 0u) << i;
		for (uint32_t page : {0x0u, 0x1000u, 0x1FFF000u})
			EXPECT_EQ(HostPermissions(RamPage(page)), "rw-");

		// The memory reset zero-fills RAM without faulting on protected pages.
		eeProtectCodePage(0x3000);
		vtlbWrite32(0x4000, 9);
		clears.clear();
		Machine::Get().Reset();
		EXPECT_TRUE(clears.empty());
		EXPECT_EQ(HostPermissions(RamPage(0x3000)), "rw-");
		EXPECT_EQ(vtlbRead32(0x4000), 0u);
	}

	TEST_F(CodePages, FaultsOutsideRamAreLeftForOthers)
	{
		ScopedLock lock(PageFaultMutex);
		const uint8_t* outside[] = {eeMemBase->Scratch, eeMemBase->ROM, (const uint8_t*)eeMemBase - 1};
		for (const uint8_t* p : outside)
		{
			Source_PageFault->Dispatch(PageFaultEvent((uintptr_t)p));
			EXPECT_FALSE(Source_PageFault->WasHandled());
		}
		EXPECT_TRUE(clears.empty());
	}
} // namespace
