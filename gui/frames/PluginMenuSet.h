#pragma once

// The menu of one plug-in type: the loaded plug-in's name and version (or
// "No plugin loaded"), the GS-only core and window settings, and the
// plug-in's own "Plugin Settings...". The menu itself is a submenu owned by
// the main window's menu bar; the record keeps a pointer to it.

#include <wx/string.h>

#include <vector>

class wxMenu;
class wxMenuItem;

class PluginMenuSet
{
public:
	// An item added to the menu beside the fixed ones, removed on unload.
	struct ExtraItem
	{
		wxString text;
		wxString help;
		wxMenuItem* item;
	};

	// An empty record with an empty menu.
	PluginMenuSet();

	// Fills the menu for plug-in index (0..6); nothing for any other.
	void Populate(int pluginIndex);
	// The name item shows the loaded plug-in's name and version, and its
	// settings item is enabled; nothing while no plug-in is loaded in the slot.
	void OnLoaded();
	// Drops the extra items, shows "No plugin loaded" and disables the settings item.
	void OnUnloaded();

	wxMenu& GetMenu() const { return *m_menu; }
	int GetPluginIndex() const { return m_pluginIndex; }

private:
	int m_pluginIndex;
	wxMenu* m_menu;
	std::vector<ExtraItem> m_extraItems;
};
