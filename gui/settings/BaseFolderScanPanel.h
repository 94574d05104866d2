#pragma once

// The base of the panels that list what a folder picker's folder holds (the
// BIOS images, the plug-ins, the memory cards): they rescan the folder each
// time they are shown or the folder changes, and rebuild their list only when
// the set of files differs from the last scan.

#include "gui/settings/ApplicableConfigPanel.h"

class wxFileDirPickerEvent;
class wxShowEvent;

class BaseFolderScanPanel : public BaseApplicableConfigPanel
{
public:
	explicit BaseFolderScanPanel(wxWindow* parent);

	// Rescans and rebuilds, whatever the rescan found.
	virtual void RescanAndRefresh();
	// Rescans; rebuilds when the files changed or the folder was never scanned.
	virtual void OnShown();
	virtual void OnFolderPathChanged(wxFileDirPickerEvent& evt);
	// Refills the list from the last scan.
	virtual void RebuildList() = 0;
	// Scans the folder again: true when the files are the same as last time.
	virtual bool RescanFolder() = 0;

	bool Show(bool show = true) override;

protected:
	void OnShowEvent(wxShowEvent& evt);
};
