#pragma once

// The working-folders page: savestates, snapshots and logs, one folder
// picker each. The pickers apply and reload their own folders.

#include "gui/settings/VerticalHelperPanel.h"

class DirPickerPanel;

class FolderPathsPanel : public VerticalHelperPanel
{
public:
	enum
	{
		MinWidth = 475
	};

	explicit FolderPathsPanel(wxWindow* parent);
};
