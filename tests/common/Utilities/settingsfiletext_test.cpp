// Hand-edited settings text made readable: every line the toolkit's ini
// reader asserts on or rejects is dropped or merged with a warning naming
// its line, the rest reads as written, and an editor's UTF-16 decodes.
#include "Utilities/SettingsFileText.h"

#include <gtest/gtest.h>

#include <wx/debug.h>
#include <wx/fileconf.h>
#include <wx/log.h>
#include <wx/mstream.h>

namespace
{
	// A wx assert handler is a plain function pointer and carries no state of its own, so the
	// count lives in this global.
	int s_toolkitAssertions = 0;
	void CountAssertion(const wxString&, int, const wxString&, const wxString&, const wxString&) { ++s_toolkitAssertions; }

	struct CleanCase
	{
		const char* name;
		std::string text;
		std::string cleaned;
		// Only the start of each warning is listed, so the rest of its wording may change without
		// breaking a case.
		std::vector<std::string> warnings; // beginnings, in order
	};
} // namespace

TEST(SettingsFileText, HandEditedLinesBecomeWarningsAndTheReaderNeverAsserts)
{
	const CleanCase cases[] = {
		{"untouched", "; note\nTop=1\n[A]\nK=v\n\n[A/B]\nX = y\n", "; note\nTop=1\n[A]\nK=v\n\n[A/B]\nX = y\n", {}},
		{"nameless entry", "[A]\n=orphan\n  = spaced\nK=v\n", "[A]\nK=v\n",
			{"line 2: an entry without a name", "line 3: an entry without a name"}},
		{"group twice", "[Filenames]\nGS=a.so\n[Other]\nO=1\n[Filenames]\nPAD=b.so\n",
			"[Filenames]\nGS=a.so\nPAD=b.so\n[Other]\nO=1\n", {"line 5: the group [Filenames] was already given"}},
		{"group twice by another spelling", "[EmuCore/GS]\nA=1\n[/EmuCore//GS/]\nB=2\n", "[EmuCore/GS]\nA=1\nB=2\n",
			{"line 3: the group [/EmuCore//GS/] was already given"}},
		{"key twice", "[A]\nK=first\n[A]\nK=second\n", "[A]\nK=first\n",
			{"line 3: the group [A] was already given", "line 4: 'K' was already given on line 2"}},
		{"no equals", "[A]\njunk\nK=v\n", "[A]\nK=v\n", {"line 2: '=' expected"}},
		{"unclosed group", "[A\nK=v\n", "K=v\n", {"line 1: a group name without its closing ']'"}},
		{"root group again", "Top=1\n[]\nMore=2\n", "Top=1\nMore=2\n", {"line 2: the group [] was already given"}},
		{"carriage returns", "[A]\r\nK=v\r\n", "[A]\nK=v\n", {}},
	};
	// While the table runs, a failed wx assertion only raises the counter. The previous handler is
	// kept because the setting is process-wide and is put back after the loop.
	wxAssertHandler_t before = wxSetAssertHandler(&CountAssertion);
	for (const CleanCase& c : cases)
	{
		SCOPED_TRACE(c.name);
		std::vector<std::string> warnings;
		const std::string cleaned = CleanSettingsText(c.text, warnings);
		EXPECT_EQ(cleaned, c.cleaned);
		// Stops here on a different count, since the loop below indexes both lists with the same
		// i.
		ASSERT_EQ(warnings.size(), c.warnings.size());
		// With a start position of 0, rfind can match only at the very beginning, so a result of 0
		// means the warning has the expected prefix.
		for (size_t i = 0; i < warnings.size(); ++i)
			EXPECT_EQ(warnings[i].rfind(c.warnings[i], 0), 0u) << warnings[i];

		// Zeroed for each case, so that a count above zero belongs to the text named in the trace.
		s_toolkitAssertions = 0;
		// Mutes wx log output for the rest of the loop body; assertions don't go through the log
		// and are still counted.
		wxLogNull quiet;
		wxMemoryInputStream in(cleaned.data(), cleaned.size());
		wxFileConfig config(in, wxConvUTF8);
		EXPECT_EQ(s_toolkitAssertions, 0);
	}
	wxSetAssertHandler(before);

	// The merged group reads both entries; the first value of a repeated key stands.
	std::vector<std::string> warnings;
	// K=second is dropped and L=2 moves up under the first [A], ahead of [B], so the reader meets
	// each group once.
	const std::string merged = CleanSettingsText("[A]\nK=first\n[B]\n[A]\nK=second\nL=2\n", warnings);
	wxMemoryInputStream in(merged.data(), merged.size());
	wxFileConfig config(in, wxConvUTF8);
	EXPECT_EQ(config.Read(L"/A/K", L""), L"first");
	EXPECT_EQ(config.Read(L"/A/L", L""), L"2");
}

TEST(SettingsFileText, ByteOrderMarksNameTheEncoding)
{
	const std::string text = "[A]\nName=K\xC3\xB6nig \xF0\x9F\x8E\xAE\n";
	std::string le = "\xFF\xFE", be = "\xFE\xFF";
	// The last character lies above U+FFFF, so it takes two units here, 0xD83C and 0xDFAE. The
	// decoder has to join them into the four UTF-8 bytes at the end of the expected name.
	const char16_t units[] = u"[A]\nName=K\u00F6nig \U0001F3AE\n";
	for (const char16_t* u = units; *u; ++u)
	{
		// The same units feed both strings: low byte first for the FF FE mark, high byte first for
		// FE FF. U+00F6 gives F6 00 in one and 00 F6 in the other.
		le += char(*u & 0xFF);
		le += char(*u >> 8);
		be += char(*u >> 8);
		be += char(*u & 0xFF);
	}
	EXPECT_EQ(SettingsTextAsUtf8(le), text);
	EXPECT_EQ(SettingsTextAsUtf8(be), text);
	EXPECT_EQ(SettingsTextAsUtf8("\xEF\xBB\xBF" + text), text);
	EXPECT_EQ(SettingsTextAsUtf8(text), text);
	// A lone surrogate and an odd last byte become replacement characters.
	EXPECT_EQ(SettingsTextAsUtf8(std::string("\xFF\xFE\x00\xD8\x41\x00\x42", 7)), "\xEF\xBF\xBD"
																				  "A\xEF\xBF\xBD");
}
