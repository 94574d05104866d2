#pragma once

// Lists the valid BIOS images of the BIOS folder by their descriptions and
// stores the chosen one as the configured BIOS.

#include "gui/settings/BaseFolderScanPanel.h"

#include <memory>

#include <wx/arrstr.h>

class DirPickerPanel;
class wxListBox;

class BiosSelectorPanel : public BaseFolderScanPanel
{
public:
	explicit BiosSelectorPanel(wxWindow* parent);
	~BiosSelectorPanel() override;

	void Apply() override;
	// Nothing: the list follows the folder, not the settings.
	void ReloadFromSettings() override {}
	void RebuildList() override;
	bool RescanFolder() override;

	wxListBox* GetListBox() const { return m_ComboBox; }
	DirPickerPanel* GetFolderPicker() const { return m_FolderPicker; }

protected:
	// The files of the last scan; null before the first one.
	std::unique_ptr<wxArrayString> m_BiosList;
	wxListBox* m_ComboBox;
	DirPickerPanel* m_FolderPicker;
};
