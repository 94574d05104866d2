#pragma once

// The memory-card manager's panel: the card folder's picker, the list of the
// console's card slots and the folder's card files, and the card command
// buttons. Nothing reaches the emulator until Apply writes the slot records;
// the card commands that change files apply at once.

#include "gui/settings/BaseFolderScanPanel.h"
#include "gui/settings/MemoryCardList.h"

#include <wx/listbase.h>

class BaseMcdListView;
class DirPickerPanel;
class McdDataObject;
class wxButton;
class wxBoxSizer;

// The folder picker, the list view, "Refresh list" and the layout.
class BaseCardListPanel : public BaseFolderScanPanel
{
public:
	explicit BaseCardListPanel(wxWindow* parent);
	~BaseCardListPanel() override = default;

	// Queues a click of "Refresh list", handled by the event loop later.
	void RequestRefresh();
	// The picker's folder.
	wxDirName GetCardFolder() const;
	void ApplyNow() { Apply(); }
	// Saves the column widths (ini group "MemoryCardListPanel").
	void Apply() override;

	BaseMcdListView* GetListView() const { return m_listview; }
	DirPickerPanel* GetFolderPicker() const { return m_FolderPicker; }
	wxButton* GetRefreshButton() const { return m_btn_Refresh; }

protected:
	// The grid of picker, list and button row; loads the column widths.
	void BuildLayout();
	void LoadSaveColumns(bool loading);
	void OnRefreshSelections(wxCommandEvent& evt);

	DirPickerPanel* m_FolderPicker;
	BaseMcdListView* m_listview;
	wxButton* m_btn_Refresh;
	wxBoxSizer* s_leftside_buttons;
	wxBoxSizer* s_rightside_buttons;
};

class MemoryCardListPanel : public BaseCardListPanel, public MemoryCardList
{
public:
	// The context menu's commands.
	enum
	{
		McdMenuId_Create = 2184,
		McdMenuId_Rename = 2185,
		McdMenuId_RefreshList = 2186,
		McdMenuId_Insert = 2187,
		McdMenuId_Duplicate = 2188,
	};

	explicit MemoryCardListPanel(wxWindow* parent);
	~MemoryCardListPanel() override;

	// IMcdList: the parts that need the panel.
	void RefreshMcds() override { RequestRefresh(); }
	wxDirName GetMcdPath() const override { return GetCardFolder(); }
	void PublicApply() override { ApplyNow(); }

	void Apply() override;
	// The slots from the settings, the rows, then the multitap check.
	void ReloadFromSettings() override;
	void RebuildList() override;
	// Detaches the view, so every refresh rebuilds the rows.
	bool RescanFolder() override;
	void RescanAndRefresh() override { BaseCardListPanel::RescanAndRefresh(); }

	// Labels, tool tips and enabled states after the selection.
	void UpdateButtons();
	// The context menu of a row (-1 for none), as it pops up.
	wxMenu* BuildContextMenu(int row);

	wxButton* GetEjectButton() const { return m_button_Mount; }
	wxButton* GetDuplicateButton() const { return m_button_Duplicate; }
	wxButton* GetRenameButton() const { return m_button_Rename; }
	wxButton* GetCreateButton() const { return m_button_Create; }

	// The manager panel alive now, or null.
	static MemoryCardListPanel* GetLivePanel();

protected:
	int GetSelection() const;

	void OnRowSelectionChanged(wxListEvent& evt);
	void OnRowActivated(wxListEvent& evt);
	void OnRowContextMenu(wxListEvent& evt);
	void OnRowDragStart(wxListEvent& evt);
	void OnCreateDeleteCommand(wxCommandEvent& evt);
	void OnRenameCommand(wxCommandEvent& evt);
	void OnEjectCommand(wxCommandEvent& evt);
	void OnDuplicateCommand(wxCommandEvent& evt);

	// Runs the drag of a row's data (copy and move allowed).
	virtual void DoRowDrag(McdDataObject& data);
	// Pops the menu up at the mouse.
	virtual void PopupRowMenu(wxMenu& menu);

	wxString AskText(const wxString& message, const wxString& caption) override;
	int AskChoice(const wxString& message, const wxString& caption, const wxArrayString& choices) override;
	bool AskYesNo(const wxString& caption, const wxString& text) override;
	void ShowAlert(const wxString& caption, const wxString& text) override;
	bool RunCreateDialog(const wxString& suggestedName, wxString& createdName) override;
	std::unique_ptr<ICoreThreadScope> CloseCoreThread() override;
	std::unique_ptr<BusyCursorScope> ShowBusyCursor(int level) override;

	wxButton* m_button_Create;
	wxButton* m_button_Mount;
	wxButton* m_button_Rename;
	wxButton* m_button_Duplicate;
};

// The live manager panel's buttons follow a change the list view made
// itself (a drop).
void NotifyCardListChanged();
