/*
 * Leads a direct Show, a show event and a changed folder alike to OnShown, where the derived
 * panel's scan decides whether the list is rebuilt.
 */
#include "gui/settings/BaseFolderScanPanel.h"

#include <wx/filepicker.h>

BaseFolderScanPanel::BaseFolderScanPanel(wxWindow* parent)
	: BaseApplicableConfigPanel(parent, wxVERTICAL)
{
	// The picker's change travels up from the DirPickerPanel inside.
	Bind(wxEVT_DIRPICKER_CHANGED, &BaseFolderScanPanel::OnFolderPathChanged, this);
	Bind(wxEVT_SHOW, &BaseFolderScanPanel::OnShowEvent, this);
}

void BaseFolderScanPanel::RescanAndRefresh()
{
	RescanFolder();
	RebuildList();
}

void BaseFolderScanPanel::OnShown()
{
	// A first scan has to return false even for an empty folder, or the list would not be built.
	if (!RescanFolder())
		RebuildList();
}

void BaseFolderScanPanel::OnFolderPathChanged(wxFileDirPickerEvent& evt)
{
	evt.Skip();
	OnShown();
}

void BaseFolderScanPanel::OnShowEvent(wxShowEvent& evt)
{
	evt.Skip();
	if (evt.IsShown())
		OnShown();
}

bool BaseFolderScanPanel::Show(bool show)
{
	// Scanning first means the list is current when the window appears. A show event that follows
	// scans again, but finds the same files and skips the rebuild.
	if (show)
		OnShown();
	return BaseApplicableConfigPanel::Show(show);
}
