#include "gui/settings/FolderPathsPanel.h"

#include "gui/app/AppFolders.h"
#include "gui/settings/DirPickerPanel.h"
#include "gui/toolkit/ToolTips.h"

#include <wx/intl.h>
#include <wx/sizer.h>

namespace
{
	struct FolderRow
	{
		FolderId id;
		const wxChar* label;
		const wxChar* dialogTitle;
		const wxChar* toolTip;
	};

	// In the page's order, which is not the folder ids' order.
	const FolderRow FolderRows[] = {
		{FolderId_Savestates, wxTRANSLATE(L"Savestates:"), wxTRANSLATE(L"Select folder for Savestates"),
			wxTRANSLATE(L"This folder is where Kolvo records savestates; which are recorded either by using menus/toolbars, or by "
						L"pressing F1/F3 (save/load).")},
		{FolderId_Snapshots, wxTRANSLATE(L"Snapshots:"), wxTRANSLATE(L"Select a folder for Snapshots"),
			wxTRANSLATE(L"This folder is where Kolvo saves screenshots.  Actual screenshot image format and style may vary depending "
						L"on the GS plugin being used.")},
		{FolderId_Logs, wxTRANSLATE(L"Logs/Dumps:"), wxTRANSLATE(L"Select a folder for logs/dumps"),
			wxTRANSLATE(L"This folder is where Kolvo saves its logfiles and diagnostic dumps.  Most plugins will also adhere to this "
						L"folder, however some older plugins may ignore it.")},
	};
} // namespace

FolderPathsPanel::FolderPathsPanel(wxWindow* parent)
	: VerticalHelperPanel(parent)
{
	wxSizer& sizer = *GetSizer();
	sizer.AddSpacer(5);
	for (const FolderRow& row : FolderRows)
	{
		DirPickerPanel* picker = new DirPickerPanel(this, row.id, wxGetTranslation(row.label), wxGetTranslation(row.dialogTitle));
		kvSetToolTip(picker, wxGetTranslation(row.toolTip));
		sizer.Add(picker, wxSizerFlags().Expand().Border(wxLEFT | wxRIGHT | wxBOTTOM, 2));
		sizer.AddSpacer(5);
	}
	sizer.SetMinSize(wxSize(MinWidth, sizer.GetMinSize().GetHeight()));
}
