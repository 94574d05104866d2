/*
 * Finds out which interface languages can be offered and switches between them through wxLocale.
 * Availability is tested by setting up a temporary locale and trying to load the main catalogue.
 * SetLanguage resolves an id or canonical name to a language, applies the regional fallback and
 * installs a new locale, which is kept for good only once the switch has succeeded.
 * AddLanguageSearchPath has to come first, or catalogues under the working folder are not found.
 */
#include "gui/app/Language.h"

#include "Utilities/Console.h"
#include "Utilities/StringHelpers.h"

#include <wx/filefn.h>
#include <wx/log.h>

#include <memory>

namespace
{
	// The first domain decides whether a language is available, so the main catalogue has to stay
	// in front.
	const wxChar* const CatalogueDomains[] = {L"kolvo_Main", L"kolvo_Iconized"};

	// Duplicates of other rows of the table, which the list leaves out.
	bool NeverOffered(int id)
	{
		switch (id)
		{
			case wxLANGUAGE_CHINESE:
			case wxLANGUAGE_ENGLISH:
			case wxLANGUAGE_SERBIAN:
				return true;
			default:
				return false;
		}
	}

	// Regional variants without their own catalogue, and the language they use.
	struct LanguageFallbackRow
	{
		int from;
		int to;
	};
	// Consulted only for a language without a usable catalogue. The lookup takes a single step and
	// does not look the result up again, so each row has to name the final language directly.
	const LanguageFallbackRow LanguageFallbacks[] = {
		{wxLANGUAGE_AFRIKAANS, wxLANGUAGE_DUTCH},
		{wxLANGUAGE_DUTCH_BELGIAN, wxLANGUAGE_DUTCH},

		{wxLANGUAGE_ARABIC_ALGERIA, wxLANGUAGE_ARABIC_SAUDI_ARABIA},
		{wxLANGUAGE_ARABIC_BAHRAIN, wxLANGUAGE_ARABIC_SAUDI_ARABIA},
		{wxLANGUAGE_ARABIC_EGYPT, wxLANGUAGE_ARABIC_SAUDI_ARABIA},
		{wxLANGUAGE_ARABIC_IRAQ, wxLANGUAGE_ARABIC_SAUDI_ARABIA},
		{wxLANGUAGE_ARABIC_JORDAN, wxLANGUAGE_ARABIC_SAUDI_ARABIA},
		{wxLANGUAGE_ARABIC_KUWAIT, wxLANGUAGE_ARABIC_SAUDI_ARABIA},
		{wxLANGUAGE_ARABIC_LEBANON, wxLANGUAGE_ARABIC_SAUDI_ARABIA},
		{wxLANGUAGE_ARABIC_LIBYA, wxLANGUAGE_ARABIC_SAUDI_ARABIA},
		{wxLANGUAGE_ARABIC_MOROCCO, wxLANGUAGE_ARABIC_SAUDI_ARABIA},
		{wxLANGUAGE_ARABIC_OMAN, wxLANGUAGE_ARABIC_SAUDI_ARABIA},
		{wxLANGUAGE_ARABIC_QATAR, wxLANGUAGE_ARABIC_SAUDI_ARABIA},
		{wxLANGUAGE_ARABIC_SUDAN, wxLANGUAGE_ARABIC_SAUDI_ARABIA},
		{wxLANGUAGE_ARABIC_SYRIA, wxLANGUAGE_ARABIC_SAUDI_ARABIA},
		{wxLANGUAGE_ARABIC_TUNISIA, wxLANGUAGE_ARABIC_SAUDI_ARABIA},
		{wxLANGUAGE_ARABIC_UAE, wxLANGUAGE_ARABIC_SAUDI_ARABIA},
		{wxLANGUAGE_ARABIC_YEMEN, wxLANGUAGE_ARABIC_SAUDI_ARABIA},

		// Spanish (U.S.) keeps its own.
		{wxLANGUAGE_BASQUE, wxLANGUAGE_SPANISH},
		{wxLANGUAGE_CATALAN, wxLANGUAGE_SPANISH},
		{wxLANGUAGE_SPANISH_ARGENTINA, wxLANGUAGE_SPANISH},
		{wxLANGUAGE_SPANISH_BOLIVIA, wxLANGUAGE_SPANISH},
		{wxLANGUAGE_SPANISH_CHILE, wxLANGUAGE_SPANISH},
		{wxLANGUAGE_SPANISH_COLOMBIA, wxLANGUAGE_SPANISH},
		{wxLANGUAGE_SPANISH_COSTA_RICA, wxLANGUAGE_SPANISH},
		{wxLANGUAGE_SPANISH_DOMINICAN_REPUBLIC, wxLANGUAGE_SPANISH},
		{wxLANGUAGE_SPANISH_ECUADOR, wxLANGUAGE_SPANISH},
		{wxLANGUAGE_SPANISH_EL_SALVADOR, wxLANGUAGE_SPANISH},
		{wxLANGUAGE_SPANISH_GUATEMALA, wxLANGUAGE_SPANISH},
		{wxLANGUAGE_SPANISH_HONDURAS, wxLANGUAGE_SPANISH},
		{wxLANGUAGE_SPANISH_MEXICAN, wxLANGUAGE_SPANISH},
		{wxLANGUAGE_SPANISH_NICARAGUA, wxLANGUAGE_SPANISH},
		{wxLANGUAGE_SPANISH_PANAMA, wxLANGUAGE_SPANISH},
		{wxLANGUAGE_SPANISH_PARAGUAY, wxLANGUAGE_SPANISH},
		{wxLANGUAGE_SPANISH_PERU, wxLANGUAGE_SPANISH},
		{wxLANGUAGE_SPANISH_PUERTO_RICO, wxLANGUAGE_SPANISH},
		{wxLANGUAGE_SPANISH_URUGUAY, wxLANGUAGE_SPANISH},
		{wxLANGUAGE_SPANISH_VENEZUELA, wxLANGUAGE_SPANISH},

		{wxLANGUAGE_CHINESE_HONGKONG, wxLANGUAGE_CHINESE_TRADITIONAL},
		{wxLANGUAGE_CHINESE_MACAU, wxLANGUAGE_CHINESE_TRADITIONAL},
		{wxLANGUAGE_CHINESE_SINGAPORE, wxLANGUAGE_CHINESE_SIMPLIFIED},

		{wxLANGUAGE_CORSICAN, wxLANGUAGE_FRENCH},
		{wxLANGUAGE_FRENCH_BELGIAN, wxLANGUAGE_FRENCH},
		{wxLANGUAGE_FRENCH_CANADIAN, wxLANGUAGE_FRENCH},
		{wxLANGUAGE_FRENCH_LUXEMBOURG, wxLANGUAGE_FRENCH},
		{wxLANGUAGE_FRENCH_MONACO, wxLANGUAGE_FRENCH},
		{wxLANGUAGE_FRENCH_SWISS, wxLANGUAGE_FRENCH},

		{wxLANGUAGE_DANISH, wxLANGUAGE_NORWEGIAN_BOKMAL},
		{wxLANGUAGE_NORWEGIAN_NYNORSK, wxLANGUAGE_NORWEGIAN_BOKMAL},

		{wxLANGUAGE_GERMAN_AUSTRIAN, wxLANGUAGE_GERMAN},
		{wxLANGUAGE_GERMAN_BELGIUM, wxLANGUAGE_GERMAN},
		{wxLANGUAGE_GERMAN_LIECHTENSTEIN, wxLANGUAGE_GERMAN},
		{wxLANGUAGE_GERMAN_LUXEMBOURG, wxLANGUAGE_GERMAN},
		{wxLANGUAGE_GERMAN_SWISS, wxLANGUAGE_GERMAN},

		{wxLANGUAGE_ITALIAN_SWISS, wxLANGUAGE_ITALIAN},
		{wxLANGUAGE_PORTUGUESE, wxLANGUAGE_PORTUGUESE_BRAZILIAN},
		{wxLANGUAGE_SWEDISH_FINLAND, wxLANGUAGE_SWEDISH},
	};

	// A locale that became current stays: each one restores the locale before
	// it when deleted, so deleting any but the newest would undo the newer ones.
	void KeepLocale(std::unique_ptr<wxLocale> locale) { locale.release(); }
} // namespace

LanguageEntry::LanguageEntry(int id)
	: Id(id)
{
	// For wxLANGUAGE_DEFAULT the toolkit describes the system's language, so the names are that
	// language's while Id stays the default.
	if (const wxLanguageInfo* info = wxLocale::GetLanguageInfo(id))
	{
		CanonicalName = info->CanonicalName;
		DisplayName = LanguageDisplayName(*info);
	}
}

// The folder is read once, at this call; changing the working folder later does not move the
// lookup path.
void AddLanguageSearchPath() { wxLocale::AddCatalogLookupPathPrefix(wxGetCwd()); }

void EnumerateLanguages(LanguageList& langs)
{
	wxLogNull quiet;
	langs.push_back(LanguageEntry(wxLANGUAGE_DEFAULT, L"default",
		L" System Default" + GetTranslatedString(L" (default)")));
	// Starts past the default and unknown ids, which are not languages of their own. Gaps in the
	// id range are harmless, as an id the toolkit does not know is turned down. Each candidate
	// sets up a locale, so this is not a cheap call.
	for (int id = wxLANGUAGE_UNKNOWN + 1; id < wxLANGUAGE_USER_DEFINED; ++id)
		IsLanguagePackAvailable(id, langs);
}

bool IsLanguagePackAvailable(int id, LanguageList& langs)
{
	if (NeverOffered(id) || !wxLocale::GetLanguageInfo(id))
		return false;

	bool available;
	{
		// The library's own complaints about a locale the system lacks are not the user's business here.
		wxLogNull quiet;
		// Becomes the current locale while it lives; the end of the block destroys it and brings
		// the previous one back before anything else runs.
		wxLocale trial;
		const bool ok = trial.Init(id, 0);
		// U.S. English is the language of the source strings and needs no catalogue. Any other
		// language needs both a working locale and the main catalogue.
		available = trial.GetLanguage() == wxLANGUAGE_ENGLISH_US || (ok && trial.AddCatalog(CatalogueDomains[0]));
	}
	if (available)
		langs.push_back(LanguageEntry(id));
	return available;
}

wxString LanguageDisplayName(const wxLanguageInfo& info)
{
	switch (info.Language)
	{
		// Both ids share one name; the list shows it once because NeverOffered leaves out the
		// plain Chinese id.
		case wxLANGUAGE_CHINESE:
		case wxLANGUAGE_CHINESE_TRADITIONAL:
			return L"Chinese (Traditional)";
		case wxLANGUAGE_CHINESE_HONGKONG: return L"Chinese (Traditional, Hong Kong)";
		case wxLANGUAGE_CHINESE_MACAU: return L"Chinese (Traditional, Macau)";
		default: return info.Description;
	}
}

int LanguageFallback(int id)
{
	// The availability test insists on a list to append to; only its answer matters here.
	LanguageList unused;
	if (IsLanguagePackAvailable(id, unused))
		return id;
	for (const LanguageFallbackRow& row : LanguageFallbacks)
		if (row.from == id)
			return row.to;
	return id;
}

bool SetLanguage(int id, const wxString& canonicalName)
{
	const wxLanguageInfo* info = wxLocale::GetLanguageInfo(id);
	if (info)
	{
		const int fallback = LanguageFallback(info->Language);
		if (fallback != info->Language)
			info = wxLocale::GetLanguageInfo(fallback);
	}
	if (!info)
		Console.WriteLn(wxString::Format(L"Invalid language identifier (wxID=%d)", id));

	// The id is enough when no name is given or when the name agrees with it, ignoring case.
	// Otherwise the name decides: it is looked up by itself, except for "default", which keeps the
	// language found through the id.
	if (!(info && (canonicalName.IsEmpty() || canonicalName.IsSameAs(info->CanonicalName, false))))
	{
		if (canonicalName.IsEmpty())
			return false;
		if (canonicalName != L"default")
		{
			info = wxLocale::FindLanguageInfo(canonicalName);
			if (!info)
			{
				Console.WriteLn(wxString::Format(L"Unrecognized language canonical name '%s'", canonicalName));
				return false;
			}
		}
		else if (!info)
			return false;
	}

	// Asking for the language already in force succeeds at once, without reloading catalogues or
	// adding another permanent locale.
	if (const wxLocale* current = wxGetLocale())
		if (current->GetLanguage() == info->Language)
			return true;

	std::unique_ptr<wxLocale> locale(new wxLocale);
	bool ok;
	{
		wxLogNull quiet;
		ok = locale->Init(info->Language, wxLOCALE_LOAD_DEFAULT);
	}
	// Returning here and at the missing-catalogue exit below destroys the new locale, which puts
	// the previous one back in force.
	if (!ok)
	{
		Console.Warning(wxString::Format(L"SetLanguage: '%s' [%s] is not supported by the operating system",
			LanguageDisplayName(*info), locale->GetCanonicalName()));
		return false;
	}

	const int language = locale->GetLanguage();
	// No catalogue is loaded on this path or the English one below, so the interface shows its
	// untranslated source strings; both count as success.
	if (language == wxLANGUAGE_UNKNOWN)
	{
		Console.WriteLn(L"System-default language is unknown?  Defaulting back to English/US.");
		KeepLocale(std::move(locale));
		return true;
	}
	if (language == wxLANGUAGE_ENGLISH || language == wxLANGUAGE_ENGLISH_US)
	{
		KeepLocale(std::move(locale));
		return true;
	}

	Console.WriteLn(wxString::Format(L"Loading language translation databases for '%s' [%s]",
		LanguageDisplayName(*info), locale->GetCanonicalName()));
	bool added = false;
	for (const wxChar* domain : CatalogueDomains)
	{
		// The language argument states that the source strings are U.S. English. One catalogue out
		// of two is enough: if only the second is missing, a warning is logged and the switch
		// still succeeds.
		if (locale->AddCatalog(domain, wxLANGUAGE_ENGLISH_US, wxEmptyString))
			added = true;
		else
			Console.Indent().WriteLn(ConsoleColor::BoldYellow,
				wxString::Format(L"%s not found -- translation dictionary may be incomplete.", domain));
	}
	if (!added)
	{
		Console.WriteLn(L"SetLanguage: Requested translation is not implemented yet.");
		return false;
	}
	KeepLocale(std::move(locale));
	return true;
}

int StoredLanguageId(int storedId, const wxString& storedCode)
{
	// The system default names no fixed language, so its stored code is not compared.
	if (storedId == wxLANGUAGE_DEFAULT)
		return storedId;
	const wxLanguageInfo* info = wxLocale::GetLanguageInfo(storedId);
	// Ids can shift between toolkit tables while codes stay put, so the code has to confirm the
	// id. Case is ignored: fr_fr confirms the id of fr_FR.
	if (info && storedCode.IsSameAs(info->CanonicalName, false))
		return storedId;
	return wxLANGUAGE_UNKNOWN;
}
