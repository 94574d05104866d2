// The profiler's registry, hit counting and report.

#include "x86/SamplingProfiler.h"

#include "settings/Config.h"
#include "support/ConsoleCapture.h"

#include <gtest/gtest.h>

namespace
{
	class SamplingProfilerTest : public ::testing::Test
	{
	protected:
		void SetUp() override { m_saved = EmuConfig.Cpu.Recompiler; }
		void TearDown() override
		{
			EmuConfig.Cpu.Recompiler = m_saved;
			for (const ProfilerRange& r : ProfilerRanges())
				ProfilerUnregisterSource(r.Name);
		}

		RecompilerSettings m_saved;
	};

	uint32_t HitsOf(const wxString& name)
	{
		for (const ProfilerRange& r : ProfilerRanges())
			if (r.Name == name)
				return r.Hits;
		return ~0u;
	}
} // namespace

TEST_F(SamplingProfilerTest, RegistryAndHits)
{
	ProfilerRegisterSource(L"EErec", reinterpret_cast<void*>(0x30000000), 0x1000);
	ProfilerRegisterSource(L"EErec", reinterpret_cast<void*>(0x40000000), 0x1000);
	ProfilerRegisterSource(L"IOPrec", reinterpret_cast<void*>(0x31000000), 0x100);
	ASSERT_EQ(ProfilerRanges().size(), 2u);
	EXPECT_EQ(ProfilerRanges()[0].Start, 0x30000000u);

	EXPECT_TRUE(ProfilerCountHit(0x30000000));
	EXPECT_TRUE(ProfilerCountHit(0x30000FFF));
	EXPECT_FALSE(ProfilerCountHit(0x30001000));
	EXPECT_TRUE(ProfilerCountHit(0x310000FF));
	EXPECT_FALSE(ProfilerCountHit(0x40000000));
	EXPECT_EQ(HitsOf(L"EErec"), 2u);
	EXPECT_EQ(HitsOf(L"IOPrec"), 1u);

	ProfilerUnregisterSource(L"EErec");
	ASSERT_EQ(ProfilerRanges().size(), 1u);
	EXPECT_EQ(ProfilerRanges()[0].Name, wxString(L"IOPrec"));
}

TEST_F(SamplingProfilerTest, ModuleHits)
{
	KvTest::ConsoleCapture capture;
	ProfilerReport(1); // starts from an empty module map
	ProfilerModuleName(0x10);
	ProfilerModuleName(0x20);
	const uint32_t here = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&HitsOf));
	ProfilerModuleName(here);
	const auto modules = ProfilerModules();
	ASSERT_EQ(modules.size(), 2u);
	bool unknown = false, own = false;
	for (const ProfilerModule& m : modules)
	{
		if (m.Name == L"[Unknown]")
		{
			unknown = true;
			EXPECT_EQ(m.Hits, 2u);
		}
		else
		{
			own = true;
			EXPECT_EQ(m.Hits, 1u);
			EXPECT_LE(m.Base, here);
			EXPECT_GE(m.End, here);
			EXPECT_FALSE(m.Name.Contains(L"/"));
		}
	}
	EXPECT_TRUE(unknown);
	EXPECT_TRUE(own);
}

TEST_F(SamplingProfilerTest, ReportAfter501Samples)
{
	EmuConfig.Cpu.Recompiler.UseZavedER0 = true;
	EmuConfig.Cpu.Recompiler.UseZavedER1 = true;
	ProfilerRegisterSource(L"EErec", reinterpret_cast<void*>(0x30000000), 0x1000);
	ProfilerRegisterSource(L"sVU0rec", reinterpret_cast<void*>(0x32000000), 0x1000);
	{
		KvTest::ConsoleCapture quiet;
		ProfilerReport(1); // empty module map, zero hits
	}

	KvTest::ConsoleCapture capture;
	const uint32_t second = 0x32000010;
	for (int i = 0; i < 501; ++i)
	{
		const uint32_t ip = i < 167 ? 0x30000100 : 0x10; // a third in EErec, the rest unknown
		ProfilerRecordSample(ip, i < 50 ? &second : nullptr);
	}
	const auto lines = capture.lines();
	ASSERT_EQ(lines.size(), 1u);
	const wxString text = lines[0].text;
	EXPECT_TRUE(text.StartsWith(L"Sampling Profiler Results:\n")) << text;
	EXPECT_TRUE(text.Contains(L"| EErec: 33.33% |")) << text;
	EXPECT_FALSE(text.Contains(L"sVU0rec")) << text;
	// The left-out range still counts in the total: (167 + 50) / 501.
	EXPECT_TRUE(text.Contains(L"| Recs Total: 43.31% |")) << text;
	EXPECT_TRUE(text.Contains(L"| [Unknown]: 66.67% |")) << text;
	EXPECT_EQ(HitsOf(L"EErec"), 0u);
	EXPECT_EQ(HitsOf(L"sVU0rec"), 0u);
	EXPECT_TRUE(ProfilerModules().empty());
}

TEST_F(SamplingProfilerTest, InactiveVuMark)
{
	struct Case
	{
		bool vu0, vu1;
		const wchar_t* mark;
	};
	const Case cases[] = {{true, true, L"sVU"}, {true, false, L"dOV1"}, {false, true, L"dOV0"}, {false, false, L"dOV"}};
	for (const Case& c : cases)
	{
		EmuConfig.Cpu.Recompiler.UseZavedER0 = c.vu0;
		EmuConfig.Cpu.Recompiler.UseZavedER1 = c.vu1;
		EXPECT_EQ(ProfilerInactiveVuMark(), wxString(c.mark));
	}
}
