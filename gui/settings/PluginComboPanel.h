#pragma once

// The plug-in page's choices: per plug-in type its short name, a read-only
// combo box of the libraries that qualify and a "Configure..." button, then
// the folder picker of the plug-ins folder.

#include "gui/toolkit/PanelWithHelpers.h"

#include "pluginhost/PluginApi.h"

class DirPickerPanel;
class wxButton;
class wxComboBox;

// The id every Configure button shares; its client data is the plug-in id.
constexpr int PluginConfigureButtonId = 51;

class PluginComboPanel : public wxPanelWithHelpers
{
public:
	explicit PluginComboPanel(wxWindow* parent);

	// Every combo box emptied, every Configure button disabled.
	void Reset();

	// By plug-in id; each entry's client data is its file's index in the page's list.
	wxComboBox* GetCombo(int id) const { return m_combobox[id]; }
	wxButton* GetConfigureButton(int id) const { return m_configButton[id]; }
	DirPickerPanel* GetDirPicker() const { return m_FolderPicker; }

protected:
	wxComboBox* m_combobox[PluginId_Count];
	wxButton* m_configButton[PluginId_Count];
	DirPickerPanel* m_FolderPicker;
};
