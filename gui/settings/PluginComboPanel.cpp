/*
 * Builds one grid row per plug-in type from PluginInfoTable and stores its controls under the
 * plug-in id, so a caller goes from an id straight to its combo box and button. The boxes start
 * empty and the panel's owner fills them; Reset empties them again before a new fill.
 */
#include "gui/settings/PluginComboPanel.h"

#include "gui/settings/DirPickerPanel.h"
#include "gui/toolkit/StaticText.h"

#include "pluginhost/PluginTables.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

PluginComboPanel::PluginComboPanel(wxWindow* parent)
	: wxPanelWithHelpers(parent, wxVERTICAL)
{
	wxFlexGridSizer* grid = new wxFlexGridSizer(PluginId_Count, 3, 16, 10);
	grid->SetFlexibleDirection(wxHORIZONTAL);
	grid->AddGrowableCol(1);

	// The table ends at a null shortname. Reset visits every id below PluginId_Count, so each
	// needs a row here: nothing else sets the pointer arrays.
	for (const PluginInfo* row = PluginInfoTable; row->shortname != nullptr; ++row)
	{
		const int id = row->id;
		m_combobox[id] = new wxComboBox(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, nullptr,
			wxCB_READONLY, wxDefaultValidator, wxT("comboBox"));
		m_configButton[id] = new wxButton(this, PluginConfigureButtonId, _("Configure..."), wxDefaultPosition, wxDefaultSize,
			0, wxDefaultValidator, wxT("button"));
		// The buttons share one window id, so a click handler tells them apart by this number.
		m_configButton[id]->SetClientData((void*)(intptr_t)id);

		grid->Add(NewStaticText(row->GetShortname()), wxSizerFlags().Border(wxLEFT | wxTOP, 2));
		grid->Add(m_combobox[id], wxSizerFlags().Expand());
		grid->Add(m_configButton[id]);
	}

	m_FolderPicker = new DirPickerPanel(this, FolderId_Plugins, _("Plugins Search Path:"), _("Select a folder with Kolvo plugins"));
	m_FolderPicker->GetSizer()->Insert(0,
		m_FolderPicker->NewHeading(_("Click the Browse button to select a different folder for Kolvo plugins.")),
		wxSizerFlags().Expand());

	wxSizer* sizer = GetSizer();
	sizer->Add(grid, wxSizerFlags().Expand());
	sizer->AddSpacer(6);
	sizer->Add(m_FolderPicker, wxSizerFlags().Expand().Border(wxALL, 4));
}

void PluginComboPanel::Reset()
{
	for (int id = 0; id < PluginId_Count; ++id)
	{
		// Items, selection and text alike.
		m_combobox[id]->Clear();
		m_configButton[id]->Disable();
	}
}
