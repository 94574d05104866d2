/*
 * Builds the log's opening report from the program version, the system and a processor record. The
 * overload without arguments identifies the host processor first and passes the result to the
 * other, which does all the printing. That one gets its feature lines from FormatHostCpuFeatures,
 * which can also be used alone because it only reads the record it is given.
 */
#include "system/HostMachineInfo.h"

#include "savestate/SaveStateStream.h"

#include "Utilities/Console.h"
#include "Utilities/HostSys.h"
#include "x86emitter/CpuDetect.h"

#include <cinttypes>

namespace
{
	struct NamedFeature
	{
		bool present;
		const wxChar* name;
	};

	void appendJoined(wxString& out, const NamedFeature* features, size_t count)
	{
		bool first = true;
		for (size_t i = 0; i < count; ++i)
		{
			if (!features[i].present)
				continue;
			// The separator goes before every present feature except the first, so absent ones
			// leave no gap or stray dots.
			if (!first)
				out += L".. ";
			out += features[i].name;
			first = false;
		}
	}
} // namespace

wxString FormatHostCpuFeatures(const HostCpuCapabilities& caps)
{
	const NamedFeature standard[] = {
		{caps.Has(CpuFeature_MMX), L"MMX"},
		{caps.Has(CpuFeature_SSE), L"SSE"},
		{caps.Has(CpuFeature_SSE2), L"SSE2"},
		{caps.Has(CpuFeature_SSE3), L"SSE3"},
		{caps.Has(CpuFeature_SSSE3), L"SSSE3"},
		{caps.Has(CpuFeature_SSE41), L"SSE4.1"},
		{caps.Has(CpuFeature_SSE42), L"SSE4.2"},
		{caps.Has(CpuExtFeature_AVX), L"AVX"},
		{caps.Has(CpuExtFeature_FMA), L"FMA"},
	};
	const NamedFeature vendor[] = {
		{caps.Has(CpuExtFeature_AmdMmx), L"MMX2  "},
		{caps.Has(CpuExtFeature_3DNow), L"3DNOW "},
		{caps.Has(CpuExtFeature_3DNowExt), L"3DNOW2"},
		{caps.Has(CpuExtFeature_SSE4a), L"SSE4a "},
	};

	wxString text;
	appendJoined(text, standard, sizeof(standard) / sizeof(standard[0]));
	wxString vendorText;
	appendJoined(vendorText, vendor, sizeof(vendor) / sizeof(vendor[0]));
	// The line break is added only with vendor features present, so other processors get a single
	// line.
	if (!vendorText.IsEmpty())
		text += L"\n" + vendorText;
	return text;
}

const ProgramVersion& GetProgramVersion()
{
	// The date is the day this source file was compiled, so a build that does not recompile it
	// keeps the older date.
	static const ProgramVersion version = {0, 9, 7, 0, L"", __DATE__};
	return version;
}

void LogHostMachineInfo()
{
	// Must run before the record is passed on, because the other overload expects a processor that
	// is already identified.
	DetectHostCpu();
	LogHostMachineInfo(HostCpuCaps);
}

void LogHostMachineInfo(const HostCpuCapabilities& caps)
{
	const ProgramVersion& version = GetProgramVersion();
	Console.WriteLn(ConsoleColor::BoldGreen, L"KOLVO %u.%u.%u-%lld %s - compiled on %s", version.majorNumber, version.minorNumber,
		version.patchNumber, version.revision, version.label, wxString(version.buildDate).wc_str());
	Console.WriteLn(L"Savestate version: 0x%x", SaveStateVersion);
	Console.WriteLn(L"");

	Console.WriteLn(ConsoleColor::BoldBlack, L"Host Machine Init:");
	{
		ConsoleIndentScope indent;
		// The shift by 20 turns bytes into megabytes: 8589934592 becomes 8192.
		Console.WriteLn(L"Operating System =  %s\nPhysical RAM     =  %u MB", GetOSVersionString().wc_str(),
			unsigned(GetPhysicalMemory() >> 20));

		const uint32_t mhz = caps.CalculateMHz();
		const uint32_t threads = caps.LogicalCores;
		// The speed is printed from whole numbers, with the remainder padded to three digits: 3050
		// MHz gives 3 and 50, shown as "3.050".
		Console.WriteLn(L"CPU name         =  %s\n"
						L"Vendor/Model     =  %s (stepping %02X)\n"
						L"CPU speed        =  %u.%03u ghz (%u logical thread%s)\n"
						L"x86PType         =  %s\n"
						L"x86Flags         =  %08x %08x\n"
						L"x86EFlags        =  %08x",
			wxString::FromUTF8(caps.BrandName).Trim(true).Trim(false).wc_str(), wxString::FromUTF8(caps.VendorName).wc_str(),
			caps.Stepping, mhz / 1000, mhz % 1000, threads, threads == 1 ? L"" : L"s",
			wxString::FromUTF8(caps.GetTypeName()).wc_str(), caps.FeatureEdx, caps.FeatureEcx, caps.ExtendedEdx);
	}
	Console.WriteLn(L"");

	Console.WriteLn(ConsoleColor::BoldBlack, L"x86 Features Detected:");
	{
		ConsoleIndentScope indent;
		Console.WriteLn(FormatHostCpuFeatures(caps));
	}
	Console.WriteLn(L"");
}
