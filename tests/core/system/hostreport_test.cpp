// The host report's text, for a fake processor record, and the host memory's
// log lines.

#include "system/HostMachineInfo.h"
#include "system/VmHostMemory.h"

#include "support/ConsoleCapture.h"
#include "x86emitter/CpuDetect.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
	using KvTest::ConsoleCapture;

	// Each figure is chosen to show its formatting: spaces around the brand to be trimmed, a
	// one-digit stepping to be padded to 0A, and flag words with letters to be printed in
	// lower-case hex.
	HostCpuCapabilities FakeCaps(uint32_t logicalCores)
	{
		HostCpuCapabilities caps;
		caps.Identified = true;
		std::strcpy(caps.VendorName, "GenuineIntel");
		std::strcpy(caps.BrandName, "   Fake CPU @ 1.00GHz  ");
		caps.Stepping = 0xA;
		caps.FeatureEdx = 0x12345678;
		caps.FeatureEcx = 0x9ABCDEF0;
		caps.ExtendedEdx = 0x0F0F0F0F;
		caps.Features = CpuFeature_MMX | CpuFeature_SSE | CpuFeature_SSE2; // no TSC: the clock reads 0
		caps.LogicalCores = logicalCores;
		return caps;
	}
} // namespace

TEST(HostReport, LinesInOrderWithTheProcessorsFigures)
{
	ConsoleCapture console;
	LogHostMachineInfo(FakeCaps(4));
	const std::vector<ConsoleCapture::Line> lines = console.lines();
	// Ten counts writes to the console, not rows of text: lines[4] and lines[5] each hold several
	// rows in a single write.
	ASSERT_EQ(lines.size(), 10u);
	EXPECT_TRUE(lines[0].text.StartsWith(L"KOLVO 0.9.7-0  - compiled on ")) << lines[0].text;
	EXPECT_EQ(lines[0].color, ConsoleColor::BoldGreen);
	// Fixed text: this and the version above have to be changed here when the program's own
	// change.
	EXPECT_EQ(lines[1].text, L"Savestate version: 0x9a0a0000");
	EXPECT_EQ(lines[2].text, L"");
	EXPECT_EQ(lines[3].text, L"Host Machine Init:");
	EXPECT_EQ(lines[3].color, ConsoleColor::BoldBlack);
	// Indented one level, every line of the write.
	EXPECT_TRUE(lines[4].text.StartsWith(L"\tOperating System =  ")) << lines[4].text;
	EXPECT_TRUE(lines[4].text.Contains(L"\n\tPhysical RAM     =  ")) << lines[4].text;
	EXPECT_TRUE(lines[4].text.EndsWith(L" MB")) << lines[4].text;
	EXPECT_EQ(lines[5].text, L"\tCPU name         =  Fake CPU @ 1.00GHz\n" // the brand trimmed
							 L"\tVendor/Model     =  GenuineIntel (stepping 0A)\n"
							 L"\tCPU speed        =  0.000 ghz (4 logical threads)\n"
							 L"\tx86PType         =  Standard OEM\n"
							 L"\tx86Flags         =  12345678 9abcdef0\n"
							 L"\tx86EFlags        =  0f0f0f0f");
	EXPECT_EQ(lines[6].text, L"");
	EXPECT_EQ(lines[7].text, L"x86 Features Detected:");
	EXPECT_EQ(lines[8].text, L"\tMMX.. SSE.. SSE2");
	EXPECT_EQ(lines[9].text, L"");
}

TEST(HostReport, OneLogicalCpuIsOneThread)
{
	ConsoleCapture console;
	LogHostMachineInfo(FakeCaps(1));
	// The closing bracket right after "thread" is what tells the singular from the plural.
	EXPECT_TRUE(console.saw(L"(1 logical thread)\n"));
	EXPECT_FALSE(console.saw(L"logical threads"));
}

TEST(HostReport, FeatureNamesInTheirOrderWithTheVendorOnesOnALineOfTheirOwn)
{
	struct Case
	{
		uint32_t features;
		uint32_t extended;
		const wchar_t* text;
	};
	// The expected order belongs to the report and not to the way the flags are combined: SSE4.2
	// is named first in the second case and still comes after SSE4.1. Vendor names are padded to
	// six characters, so 3DNOW gets one space and MMX2 two, and their line break appears only when
	// there is such a name.
	const Case cases[] = {
		{0, 0, L""},
		{CpuFeature_SSE42 | CpuFeature_SSSE3 | CpuFeature_SSE3 | CpuFeature_SSE41, CpuExtFeature_FMA | CpuExtFeature_AVX,
			L"SSE3.. SSSE3.. SSE4.1.. SSE4.2.. AVX.. FMA"},
		{CpuFeature_SSE, CpuExtFeature_3DNow, L"SSE\n3DNOW "},
		{CpuFeature_MMX, CpuExtFeature_AmdMmx | CpuExtFeature_3DNow | CpuExtFeature_3DNowExt | CpuExtFeature_SSE4a,
			L"MMX\nMMX2  .. 3DNOW .. 3DNOW2.. SSE4a "},
		{0, CpuExtFeature_LongMode, L""}, // not a reported feature
	};
	for (const Case& c : cases)
	{
		HostCpuCapabilities caps;
		caps.Features = c.features;
		caps.ExtendedFeatures = c.extended;
		EXPECT_EQ(FormatHostCpuFeatures(caps), wxString(c.text));
	}
}

TEST(VmHostMemoryLog, AllocateLogsOnlyWhatItCommitsAndDecommitOnlyWhatIsCommitted)
{
	ConsoleCapture console(true);
	VmHostMemory vm;
	vm.DecommitHostMemory();
	EXPECT_TRUE(console.lines().empty()) << "nothing was committed";

	vm.MapHostMemory();
	EXPECT_EQ(console.count(L"Mapping host memory for virtual systems...", ConsoleColor::BoldBlue), 1);
	vm.AllocateHostMemory();
	// The memory is already committed, so this call must log nothing and the count below stays at
	// 1.
	vm.AllocateHostMemory();
	EXPECT_EQ(console.count(L"Allocating host memory for virtual systems...", ConsoleColor::BoldBlue), 1);

	vm.DecommitHostMemory();
	// Nothing is left to decommit, so this one is silent too.
	vm.DecommitHostMemory();
	EXPECT_EQ(console.count(L"Decommitting host memory for virtual systems...", ConsoleColor::Blue), 1);
}

TEST(VmHostMemoryLog, TheProgramsMemoryIsMadeOnceAndCanBeReplaced)
{
	// The reserve is shared by the whole program and an earlier test may have made one, so this
	// test begins by removing it. FindVmReserve only looks, while GetVmReserve makes one when
	// there is none.
	InstallVmReserve(nullptr);
	EXPECT_EQ(FindVmReserve(), nullptr);
	VmHostMemory& made = GetVmReserve();
	EXPECT_EQ(&GetVmReserve(), &made);
	EXPECT_EQ(FindVmReserve(), &made);
	// The plain pointer is kept only to compare addresses, since ownership passes to
	// InstallVmReserve on the next line.
	VmHostMemory* replacement = new VmHostMemory;
	InstallVmReserve(std::unique_ptr<VmHostMemory>(replacement));
	EXPECT_EQ(&GetVmReserve(), replacement);
	// Leaves no reserve behind for the tests that follow.
	InstallVmReserve(nullptr);
	EXPECT_EQ(FindVmReserve(), nullptr);
}
