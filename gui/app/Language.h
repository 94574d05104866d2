#pragma once

// The interface language: the languages a translation can be loaded for,
// the switch by toolkit language id (wxLANGUAGE_*) or canonical name
// ("fr_FR"), and the fall-back from regional variants to a language with its
// own catalogue. The catalogues are "kolvo_Main" and "kolvo_Iconized", looked
// up under the working folder (<folder>/<canonical name>/[LC_MESSAGES/]<domain>.mo).

#include <wx/intl.h>
#include <wx/string.h>

#include <vector>

struct LanguageEntry
{
	int Id = wxLANGUAGE_DEFAULT;
	wxString CanonicalName;
	wxString DisplayName;

	LanguageEntry() = default;
	// Names from the toolkit's table; both empty for an id it does not know.
	explicit LanguageEntry(int id);
	LanguageEntry(int id, const wxString& canonicalName, const wxString& displayName)
		: Id(id)
		, CanonicalName(canonicalName)
		, DisplayName(displayName)
	{}
};

typedef std::vector<LanguageEntry> LanguageList;

// The working folder joins the catalogue lookup; once, before the first SetLanguage.
void AddLanguageSearchPath();

// The system-default entry first, then every language a translation loads
// for; English (U.S.) always, as it needs none.
void EnumerateLanguages(LanguageList& langs);
// Appends the language's entry to langs when it is available.
bool IsLanguagePackAvailable(int id, LanguageList& langs);

wxString LanguageDisplayName(const wxLanguageInfo& info);
// The id itself when its catalogue is there, else the language it falls back to.
int LanguageFallback(int id);

// Switches the interface language; false (logged) leaves the old one in force.
bool SetLanguage(int id, const wxString& canonicalName = wxEmptyString);

// The id a settings file stored beside its code: kept only when the code is
// that id's canonical name (or the pair is the system default); anything
// else, such as an id of an older toolkit table, reads as wxLANGUAGE_UNKNOWN.
int StoredLanguageId(int storedId, const wxString& storedCode);
