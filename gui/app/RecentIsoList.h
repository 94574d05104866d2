#pragma once

// The disc images the user booted or selected, newest first, as radio items
// at the end of a menu (ids FirstMenuId + entry index) under one separator.
// The current image carries the check mark, images whose file is gone are
// greyed out, choosing one swaps to it or boots it. The list loads and saves
// itself with the UI settings, in the group "RecentIso" ("Filename00" is the
// oldest entry).

#include "gui/app/AppEventListeners.h"

#include <wx/event.h>
#include <wx/string.h>

#include <vector>

class IniInterface;
class wxMenu;
class wxMenuItem;

class RecentIsoList : public wxEvtHandler, public EventListener_AppStatus
{
public:
	static constexpr int FirstMenuId = 27;
	// More entries would reach the ids of the menu commands (127 "Browse..." on).
	static constexpr int LargestCount = 100;

	// Reads the stored list at once.
	explicit RecentIsoList(wxMenu* menu);
	~RecentIsoList() override;

	// A use of the image: an entry already holding exactly this path only
	// takes the check mark; otherwise the path becomes the newest entry and
	// the oldest ones beyond the largest count are dropped.
	void Add(const wxString& src);
	// Empties the list and takes its items out of the menu.
	void Clear();
	// The stored list replaces the held one; the current image ends checked.
	void LoadFromIni(IniInterface& ini);
	// Writes the whole group anew, so keys of a longer old list do not survive.
	void SaveToIni(IniInterface& ini) const;

	size_t GetCount() const { return m_entries.size(); }
	// Oldest first.
	const wxString& GetPath(size_t index) const { return m_entries[index].path; }
	int GetCurrentIndex() const { return m_currentIndex; }
	int GetMaxCount() const { return m_maxCount; }

protected:
	void OnUiSettingsLoadSave(const SettingsEventRecord& evt) override;
	void OnChangedSelection(wxCommandEvent& evt);

	void RemoveAllFromMenu();
	void Repopulate();
	void InsertIntoMenu(int index);
	void TakeMaxCountFromSettings();

	struct Entry
	{
		wxString path;
		wxMenuItem* item = nullptr; // null while it is not in the menu
	};

	std::vector<Entry> m_entries;
	wxMenu* m_menu;
	int m_maxCount;
	int m_currentIndex;
	wxMenuItem* m_separator;
};
