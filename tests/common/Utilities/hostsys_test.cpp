/*
 * Checks the host queries for ticks, memory and system name. The name parser and composer are
 * tested with fixed text, so their results do not depend on the machine, while the live queries
 * are checked only for properties that hold on different Linux hosts.
 */
#include "Utilities/HostSys.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace
{
	TEST(HostSys, TicksAreMonotonicNanoseconds)
	{
		InitTickFrequency();
		EXPECT_EQ(1000000000, GetTickFrequency());
		const int64_t first = GetCPUTicks();
		const int64_t second = GetCPUTicks();
		// Two readings may fall on the same tick, so equality is accepted between them.
		EXPECT_GT(first, 0);
		EXPECT_GE(second, first);
	}

	TEST(HostSys, PhysicalMemoryIsWholePages)
	{
		const uint64_t bytes = GetPhysicalMemory();
		EXPECT_GT(bytes, 16ull << 20);
		EXPECT_EQ(0u, bytes % static_cast<uint64_t>(sysconf(_SC_PAGESIZE)));
	}

	TEST(HostSys, OsReleasePrettyName)
	{
		struct Case
		{
			const char* text;
			const wchar_t* expected;
		};
		// The key must match in full, so a NAME line alone gives empty text. Quotes of either kind
		// are removed, \" becomes a plain quote, and a trailing carriage return is dropped.
		const Case cases[] = {
			{"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n", L"Debian GNU/Linux 12 (bookworm)"},
			{"PRETTY_NAME='Single Quoted'\n", L"Single Quoted"},
			{"PRETTY_NAME=Bare\r\n", L"Bare"},
			{"PRETTY_NAME=\"Say \\\"hi\\\"\"\n", L"Say \"hi\""},
			{"NAME=Other\n", L""},
			{"", L""},
		};
		for (const Case& c : cases)
			EXPECT_EQ(wxString(c.expected), HostSys::ParseOsReleasePrettyName(c.text)) << c.text;
	}

	TEST(HostSys, VersionTextFromItsParts)
	{
		// Kernel details go in parentheses only when a distribution name precedes them; otherwise
		// they stand alone.
		EXPECT_EQ(wxString(L"Debian GNU/Linux 12 (bookworm) (Linux 6.1.0-18-amd64, x86_64)"),
			HostSys::ComposeOSVersionString(L"Debian GNU/Linux 12 (bookworm)", L"Linux", L"6.1.0-18-amd64", L"x86_64"));
		EXPECT_EQ(wxString(L"Linux 5.4.0, i686"), HostSys::ComposeOSVersionString(L"", L"Linux", L"5.4.0", L"i686"));
		EXPECT_EQ(wxString(L"Some Distro"), HostSys::ComposeOSVersionString(L"Some Distro", L"", L"", L""));
		EXPECT_EQ(wxString(L"Unknown operating system"), HostSys::ComposeOSVersionString(L"", L"", L"", L""));
	}

	TEST(HostSys, VersionTextOfThisHostNamesItsKernel)
	{
		const wxString text = GetOSVersionString();
		EXPECT_NE(wxNOT_FOUND, text.Find(L"Linux")) << text.utf8_str().data();
	}
} // namespace
