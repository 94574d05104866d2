// The interface language with catalogues compiled by msgfmt in the test's
// own working folder. Each test is a process of its own, so the locales one
// switches to do not reach the others.
#include "gui/app/AppConfig.h"
#include "gui/app/Language.h"

#include "support/ConsoleCapture.h"
#include "support/TempDir.h"

#include "Utilities/IniInterface.h"
#include "Utilities/StringHelpers.h"

#include <wx/fileconf.h>
#include <wx/sstream.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace KvTest;

namespace
{
	// A working folder holding catalogues, which SetLanguage looks up from there.
	struct CatalogueFolder
	{
		TempDir dir{"kv_langs"};
		std::string before;

		CatalogueFolder()
		{
			char cwd[4096];
			before = getcwd(cwd, sizeof(cwd)) ? cwd : "/";
			EXPECT_EQ(chdir(dir.path().c_str()), 0);
		}
		~CatalogueFolder() { (void)chdir(before.c_str()); }

		// <canonical>/LC_MESSAGES/<domain>.mo translating "Browse..." as given.
		void Add(const std::string& canonical, const std::string& domain, const std::string& browse)
		{
			const std::string po = dir.write(canonical + "/" + domain + ".po",
				"msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
				"msgid \"Browse...\"\nmsgstr \"" +
					browse + "\"\n");
			dir.write(canonical + "/LC_MESSAGES/.keep", "");
			const std::string mo = dir / (canonical + "/LC_MESSAGES/" + domain + ".mo");
			ASSERT_EQ(std::system(("msgfmt -o '" + mo + "' '" + po + "'").c_str()), 0);
		}
	};

	int CurrentLanguage() { return wxGetLocale() ? wxGetLocale()->GetLanguage() : wxLANGUAGE_UNKNOWN; }

	bool Lists(const LanguageList& langs, int id)
	{
		return std::any_of(langs.begin(), langs.end(), [id](const LanguageEntry& e) { return e.Id == id; });
	}
} // namespace

// French (Canada) has no catalogue of its own: the French one is loaded.
TEST(SetLanguage, ARegionWithoutItsCatalogueFallsBackToItsLanguage)
{
	CatalogueFolder langs;
	langs.Add("fr_FR", "kolvo_Main", "Parcourir...");
	AddLanguageSearchPath();

	ConsoleCapture console;
	ASSERT_TRUE(SetLanguage(wxLANGUAGE_FRENCH_CANADIAN));
	EXPECT_EQ(CurrentLanguage(), wxLANGUAGE_FRENCH);
	EXPECT_EQ(GetTranslatedString(L"Browse..."), L"Parcourir...");
	EXPECT_TRUE(console.saw(L"Loading language translation databases for 'French' [fr_FR]"));
	// The second domain is missing: reported indented, in bold yellow.
	bool reported = false;
	for (const ConsoleCapture::Line& line : console.lines())
		if (line.text.Contains(L"kolvo_Iconized not found -- translation dictionary may be incomplete."))
			reported = line.color == ConsoleColor::BoldYellow && line.text.StartsWith(L"\t");
	EXPECT_TRUE(reported);

	// The language in force again: success, nothing loaded.
	console.clear();
	EXPECT_TRUE(SetLanguage(wxLANGUAGE_FRENCH, L"fr"));
	EXPECT_FALSE(console.saw(L"Loading language translation databases"));
	EXPECT_EQ(CurrentLanguage(), wxLANGUAGE_FRENCH);
}

TEST(SetLanguage, DefaultWithAValidIdUsesTheIdAndNamesWin)
{
	CatalogueFolder langs;
	langs.Add("fr_FR", "kolvo_Main", "Parcourir...");
	langs.Add("de_DE", "kolvo_Iconized", "Durchsuchen...");
	AddLanguageSearchPath();

	EXPECT_TRUE(SetLanguage(wxLANGUAGE_FRENCH, L"default"));
	EXPECT_EQ(CurrentLanguage(), wxLANGUAGE_FRENCH);
	// A canonical name that is not the id's own picks the language.
	EXPECT_TRUE(SetLanguage(wxLANGUAGE_FRENCH, L"de_DE"));
	EXPECT_EQ(CurrentLanguage(), wxLANGUAGE_GERMAN_GERMANY);
	EXPECT_EQ(GetTranslatedString(L"Browse..."), L"Durchsuchen...");
}

// Every failure is reported and leaves the language in force.
TEST(SetLanguage, FailuresKeepTheLanguageInForce)
{
	CatalogueFolder langs;
	langs.Add("fr_FR", "kolvo_Main", "Parcourir...");
	AddLanguageSearchPath();
	ASSERT_TRUE(SetLanguage(wxLANGUAGE_FRENCH));

	struct
	{
		int id;
		const wchar_t* name;
		const wchar_t* line;
	} const failures[] = {
		{100000, L"", L"Invalid language identifier (wxID=100000)"},
		{100000, L"default", L"Invalid language identifier (wxID=100000)"},
		{wxLANGUAGE_FRENCH_SWISS, L"xx_YY", L"Unrecognized language canonical name 'xx_YY'"},
		{wxLANGUAGE_ITALIAN, L"", L"SetLanguage: Requested translation is not implemented yet."},
	};
	for (const auto& failure : failures)
	{
		ConsoleCapture console;
		EXPECT_FALSE(SetLanguage(failure.id, failure.name)) << failure.id;
		EXPECT_TRUE(console.saw(failure.line)) << failure.id;
		EXPECT_EQ(CurrentLanguage(), wxLANGUAGE_FRENCH) << failure.id;
		EXPECT_EQ(GetTranslatedString(L"Browse..."), L"Parcourir...") << failure.id;
	}

	// English needs no catalogue.
	EXPECT_TRUE(SetLanguage(wxLANGUAGE_ENGLISH_US));
	EXPECT_EQ(CurrentLanguage(), wxLANGUAGE_ENGLISH_US);
	EXPECT_EQ(GetTranslatedString(L"Browse..."), L"Browse...");
}

TEST(EnumerateLanguages, TheDefaultFirstAndEnglishAlways)
{
	{
		CatalogueFolder none;
		AddLanguageSearchPath();
		LanguageList langs;
		EnumerateLanguages(langs);
		ASSERT_FALSE(langs.empty());
		EXPECT_EQ(langs[0].Id, wxLANGUAGE_DEFAULT);
		EXPECT_EQ(langs[0].CanonicalName, L"default");
		EXPECT_EQ(langs[0].DisplayName, L" System Default (default)");
		EXPECT_TRUE(Lists(langs, wxLANGUAGE_ENGLISH_US));
		EXPECT_FALSE(Lists(langs, wxLANGUAGE_FRENCH));
	}

	CatalogueFolder langs;
	langs.Add("fr_FR", "kolvo_Main", "Parcourir...");
	langs.Add("zh_TW", "kolvo_Main", "Browse");
	langs.Add("zh", "kolvo_Main", "Browse");
	AddLanguageSearchPath();
	LanguageList found;
	EnumerateLanguages(found);
	EXPECT_EQ(found[0].Id, wxLANGUAGE_DEFAULT);
	EXPECT_TRUE(Lists(found, wxLANGUAGE_ENGLISH_US));
	EXPECT_TRUE(Lists(found, wxLANGUAGE_FRENCH));
	// One row for the traditional Chinese of Taiwan, under its display name;
	// the plain duplicates of the table stay out.
	EXPECT_TRUE(Lists(found, wxLANGUAGE_CHINESE_TRADITIONAL));
	EXPECT_FALSE(Lists(found, wxLANGUAGE_CHINESE));
	EXPECT_FALSE(Lists(found, wxLANGUAGE_ENGLISH));
	for (const LanguageEntry& entry : found)
		if (entry.Id == wxLANGUAGE_CHINESE_TRADITIONAL)
			EXPECT_EQ(entry.DisplayName, L"Chinese (Traditional)");
}

TEST(LanguageTable, DisplayNamesAndFallbacks)
{
	const struct
	{
		int id;
		const wchar_t* name;
	} names[] = {
		{wxLANGUAGE_CHINESE_TRADITIONAL, L"Chinese (Traditional)"},
		{wxLANGUAGE_CHINESE, L"Chinese (Traditional)"},
		{wxLANGUAGE_CHINESE_HONGKONG, L"Chinese (Traditional, Hong Kong)"},
		{wxLANGUAGE_CHINESE_MACAU, L"Chinese (Traditional, Macau)"},
		{wxLANGUAGE_GERMAN, L"German"},
	};
	for (const auto& row : names)
		EXPECT_EQ(LanguageDisplayName(*wxLocale::GetLanguageInfo(row.id)), row.name) << row.id;
	EXPECT_EQ(LanguageEntry(wxLANGUAGE_GERMAN_GERMANY).CanonicalName, L"de_DE");
	EXPECT_TRUE(LanguageEntry(100000).CanonicalName.IsEmpty());
	EXPECT_TRUE(LanguageEntry(100000).DisplayName.IsEmpty());

	// No catalogues: every variant maps to its language; Spanish (U.S.) and
	// languages outside the table keep their own id.
	const int fallbacks[][2] = {
		{wxLANGUAGE_FRENCH_CANADIAN, wxLANGUAGE_FRENCH},
		{wxLANGUAGE_CORSICAN, wxLANGUAGE_FRENCH},
		{wxLANGUAGE_AFRIKAANS, wxLANGUAGE_DUTCH},
		{wxLANGUAGE_ARABIC_YEMEN, wxLANGUAGE_ARABIC_SAUDI_ARABIA},
		{wxLANGUAGE_CATALAN, wxLANGUAGE_SPANISH},
		{wxLANGUAGE_SPANISH_MEXICAN, wxLANGUAGE_SPANISH},
		{wxLANGUAGE_SPANISH_US, wxLANGUAGE_SPANISH_US},
		{wxLANGUAGE_CHINESE_MACAU, wxLANGUAGE_CHINESE_TRADITIONAL},
		{wxLANGUAGE_CHINESE_SINGAPORE, wxLANGUAGE_CHINESE_SIMPLIFIED},
		{wxLANGUAGE_NORWEGIAN_NYNORSK, wxLANGUAGE_NORWEGIAN_BOKMAL},
		{wxLANGUAGE_GERMAN_SWISS, wxLANGUAGE_GERMAN},
		{wxLANGUAGE_ITALIAN_SWISS, wxLANGUAGE_ITALIAN},
		{wxLANGUAGE_PORTUGUESE, wxLANGUAGE_PORTUGUESE_BRAZILIAN},
		{wxLANGUAGE_SWEDISH_FINLAND, wxLANGUAGE_SWEDISH},
		{wxLANGUAGE_JAPANESE, wxLANGUAGE_JAPANESE},
	};
	for (const auto& row : fallbacks)
		EXPECT_EQ(LanguageFallback(row[0]), row[1]) << row[0];
}

// A stored id is taken only with its own canonical name: an id of the older
// toolkit table (58 was English (U.S.) there) reads as unknown, and the
// language switch keeps the default.
TEST(StoredLanguageId, AnOlderTablesIdIsNotTakenForAnotherLanguage)
{
	const struct
	{
		int id;
		const wchar_t* code;
		int read;
	} rows[] = {
		{wxLANGUAGE_DEFAULT, L"default", wxLANGUAGE_DEFAULT},
		{wxLANGUAGE_FRENCH, L"fr", wxLANGUAGE_FRENCH},
		{wxLANGUAGE_GERMAN_GERMANY, L"DE_de", wxLANGUAGE_GERMAN_GERMANY},
		{wxLANGUAGE_FRENCH, L"fr_FR", wxLANGUAGE_UNKNOWN},
		{58, L"en_US", wxLANGUAGE_UNKNOWN},
		{58, L"default", wxLANGUAGE_UNKNOWN},
		{100000, L"xx", wxLANGUAGE_UNKNOWN},
	};
	ASSERT_NE(wxLocale::GetLanguageInfo(58)->CanonicalName, L"en_US");
	for (const auto& row : rows)
		EXPECT_EQ(StoredLanguageId(row.id, row.code), row.read) << row.id << " " << wxString(row.code);

	wxStringInputStream text(L"LanguageId=58\nLanguageCode=default\n");
	wxFileConfig file(text);
	AppConfig config;
	IniLoader loader(file);
	config.LoadSaveRootItems(loader);
	EXPECT_EQ(config.LanguageId, wxLANGUAGE_UNKNOWN);
	const int before = CurrentLanguage();
	EXPECT_FALSE(SetLanguage(config.LanguageId, config.LanguageCode));
	EXPECT_EQ(CurrentLanguage(), before);
}
