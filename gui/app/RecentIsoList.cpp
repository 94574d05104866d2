/*
 * Keeps a bounded list of image paths in step with a block of radio items in a menu and with a
 * settings group. The entries run oldest first, while the menu shows them newest first. Item ids
 * come from entry positions, so adding a new path takes all items out, changes the entries and
 * builds the items again. A menu choice is traced back by its id to an entry, whose path goes on
 * to SwapOrBootIso.
 */
#include "gui/app/RecentIsoList.h"

#include "gui/app/App.h"
#include "gui/app/AppConfig.h"
#include "gui/app/AppFolders.h"
#include "gui/app/AppSettingsFiles.h"
#include "gui/app/ScopedCoreThread.h"
#include "gui/frames/SwapOrBootIso.h"

#include "Utilities/FastFormatString.h"
#include "Utilities/IniInterface.h"
#include "Utilities/Path.h"

#include <wx/confbase.h>
#include <wx/control.h>
#include <wx/filename.h>
#include <wx/menu.h>

#include <algorithm>

namespace
{
	const wxChar* const RecentIsoGroup = L"RecentIso";

	// Index 3 gives "Filename03".
	wxString EntryKey(int index) { return FormatText(L"Filename%02d", index); }

	// Defaults are not written into the file while the list reads or writes it.
	class ScopedNoRecordDefaults
	{
	public:
		explicit ScopedNoRecordDefaults(wxConfigBase& config)
			: m_config(config)
			, m_before(config.IsRecordingDefaults())
		{
			config.SetRecordDefaults(false);
		}
		~ScopedNoRecordDefaults() { m_config.SetRecordDefaults(m_before); }

	private:
		wxConfigBase& m_config;
		bool m_before;
	};
} // namespace

RecentIsoList::RecentIsoList(wxMenu* menu)
	: m_menu(menu)
	, m_maxCount(0)
	, m_currentIndex(0)
	, m_separator(nullptr)
{
	TakeMaxCountFromSettings();
	{
		GlobalIniLoader loader;
		LoadFromIni(loader);
	}
	Bind(wxEVT_MENU, &RecentIsoList::OnChangedSelection, this);
}

RecentIsoList::~RecentIsoList()
{
	Unbind(wxEVT_MENU, &RecentIsoList::OnChangedSelection, this);
	// The menu keeps and owns the items it holds.
}

void RecentIsoList::TakeMaxCountFromSettings()
{
	const int count = g_AppConfig ? g_AppConfig->RecentIsoCount : 12;
	// A setting of 250 becomes 100 and -5 becomes 0. With 100 entries the last id is 27 + 99 =
	// 126, just below the menu commands.
	m_maxCount = std::min(std::max(count, 0), LargestCount);
}

void RecentIsoList::RemoveAllFromMenu()
{
	if (!m_menu)
		return;
	for (Entry& entry : m_entries)
	{
		if (entry.item)
			m_menu->Destroy(entry.item);
		// Destroy deletes the item, so the pointer is cleared at once; Add and OnChangedSelection
		// test it before use.
		entry.item = nullptr;
	}
	if (m_separator)
		m_menu->Destroy(m_separator);
	m_separator = nullptr;
}

void RecentIsoList::Repopulate()
{
	if (!m_menu || m_entries.empty())
		return;
	m_separator = m_menu->AppendSeparator();
	// Counting down appends the newest entry first. The items follow each other without a break,
	// which makes them one radio group.
	for (int i = int(m_entries.size()) - 1; i >= 0; --i)
		InsertIntoMenu(i);
}

void RecentIsoList::InsertIntoMenu(int index)
{
	Entry& entry = m_entries[index];
	// A "&" in a file name is no mnemonic.
	entry.item = m_menu->AppendRadioItem(FirstMenuId + index, wxControl::EscapeMnemonics(Path::GetFilename(entry.path)),
		entry.path);
	// A folder is no image either.
	const bool exists = wxFileName::FileExists(entry.path);
	entry.item->Enable(exists);
	if (index == m_currentIndex && exists)
		entry.item->Check();
}

void RecentIsoList::Add(const wxString& src)
{
	if (src.IsEmpty())
		return;
	const wxString path = Path::Normalize(src);

	for (size_t i = 0; i < m_entries.size(); ++i)
	{
		if (m_entries[i].path != path)
			continue;
		// A known path keeps its place in the order, so neither the items nor their ids change.
		m_currentIndex = int(i);
		if (m_entries[i].item && wxFileName::FileExists(path))
			m_entries[i].item->Check();
		return;
	}

	// The items must go while the entries still point to them; an entry erased first would leave
	// its item behind in the menu.
	RemoveAllFromMenu();
	m_entries.push_back(Entry{path, nullptr});
	const size_t largest = size_t(m_maxCount);
	// With a limit of 12 and 13 entries, one is erased from the front. With a limit of 0 the list
	// ends empty, the index becomes -1 and Repopulate returns early.
	if (m_entries.size() > largest)
		m_entries.erase(m_entries.begin(), m_entries.begin() + (m_entries.size() - largest));
	m_currentIndex = int(m_entries.size()) - 1;
	Repopulate();
}

void RecentIsoList::Clear()
{
	RemoveAllFromMenu();
	m_entries.clear();
	m_currentIndex = 0;
}

void RecentIsoList::LoadFromIni(IniInterface& ini)
{
	wxConfigBase* config = ini.GetConfig();
	if (!config)
		return;
	ScopedNoRecordDefaults noDefaults(*config);

	// The stored list replaces the held one: every stored name gets its item back.
	Clear();
	TakeMaxCountFromSettings();

	{
		ScopedIniGroup group(ini, RecentIsoGroup);
		// Reading upwards from 00 adds the oldest first, which restores the stored order.
		for (int i = 0; i < m_maxCount; ++i)
		{
			wxFileName file;
			ini.Entry(EntryKey(i), file, wxFileName(), true);
			// A missing key yields the empty default and is passed over.
			if (file.HasName())
				Add(file.GetFullPath());
		}
	}

	// Added last so that it ends as the current entry; Add ignores an empty path.
	if (g_AppConfig)
		Add(g_AppConfig->CurrentIso);
}

void RecentIsoList::SaveToIni(IniInterface& ini) const
{
	wxConfigBase* config = ini.GetConfig();
	if (!config)
		return;
	ScopedNoRecordDefaults noDefaults(*config);

	// Deleted by name before the scope below enters the group, since the name is looked up from
	// the current config path.
	config->DeleteGroup(RecentIsoGroup);
	ScopedIniGroup group(ini, RecentIsoGroup);
	for (size_t i = 0; i < m_entries.size(); ++i)
	{
		wxFileName file(m_entries[i].path);
		ini.Entry(EntryKey(int(i)), file, wxFileName(), IsPortable());
	}
}

void RecentIsoList::OnUiSettingsLoadSave(const SettingsEventRecord& evt)
{
	if (evt.ini.IsLoading())
		LoadFromIni(evt.ini);
	else
		SaveToIni(evt.ini);
}

void RecentIsoList::OnChangedSelection(wxCommandEvent& evt)
{
	size_t index = 0;
	while (index < m_entries.size() && !(m_entries[index].item && m_entries[index].item->GetId() == evt.GetId()))
		++index;
	if (index == m_entries.size())
	{
		// The id belongs to no entry, so the event is passed on to other handlers.
		evt.Skip();
		return;
	}

	const wxString path = m_entries[index].path;
	// This image is already the current source, so there is nothing to swap and the core is not
	// stopped.
	if (g_AppConfig->CdvdSource == CDVDsrc_Iso && path == g_AppConfig->CurrentIso)
	{
		evt.Skip();
		return;
	}

	m_currentIndex = int(index);
	ScopedCoreThreadPopup stoppedCore;
	SwapOrBootIso(wxGetApp().GetMainFrame(), stoppedCore, path, MakeIsoSelectedMessage());
}
