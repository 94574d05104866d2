/*
 * Connects the memory-card model to real windows: the list view shows the model's rows, and the
 * buttons, the context menu and row events turn the list's selection into a model entry and run a
 * card command on it. Where a command needs a prompt, a dialog or a scope, the model calls back
 * into the overrides at the end. A rebuild probes the files, attaches the model to the view and
 * then updates the buttons. The row number is the shared key, with -1 for no selection. The
 * derived constructor must create the list view before it calls BuildLayout.
 */
#include "gui/settings/MemoryCardListPanel.h"

#include "gui/app/AppConfig.h"
#include "gui/app/ScopedCoreThread.h"
#include "gui/settings/CreateMemoryCardDialog.h"
#include "gui/settings/DirPickerPanel.h"
#include "gui/settings/McdDragDrop.h"
#include "gui/settings/McdListView.h"
#include "gui/toolkit/BusyCursor.h"
#include "gui/toolkit/DialogPositions.h"
#include "gui/toolkit/MessageBoxes.h"
#include "gui/toolkit/ToolTips.h"

#include "Utilities/IniInterface.h"

#include <wx/button.h>
#include <wx/choicdlg.h>
#include <wx/config.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textdlg.h>

namespace
{
	// Not owning. The panel's constructor sets it and the destructor clears it, so
	// NotifyCardListChanged can reach the panel without being handed a pointer.
	MemoryCardListPanel* s_livePanel = nullptr;

	// Loading and saving must use the same group; widths stored under another name would not be
	// found again.
	const wxChar* const ColumnsGroup = wxT("MemoryCardListPanel");
} // namespace

// --------------------------------------------------------------------------------------
//  BaseCardListPanel
// --------------------------------------------------------------------------------------

BaseCardListPanel::BaseCardListPanel(wxWindow* parent)
	: BaseFolderScanPanel(parent)
	, m_FolderPicker(new DirPickerPanel(this, FolderId_MemoryCards, _("Select folder with PS2 memory cards")))
	, m_listview(nullptr)
	, m_btn_Refresh(new wxButton(this, wxID_ANY, _("Refresh list"), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, wxT("button")))
	, s_leftside_buttons(nullptr)
	, s_rightside_buttons(nullptr)
{
	m_btn_Refresh->Bind(wxEVT_BUTTON, &BaseCardListPanel::OnRefreshSelections, this);
}

void BaseCardListPanel::OnRefreshSelections(wxCommandEvent& evt)
{
	// Skipped so that the click also travels on to handlers further up, such as a parent window
	// that watches button events.
	evt.Skip();
	RescanAndRefresh();
}

void BaseCardListPanel::RequestRefresh()
{
	// The event carries the button's own id and object, so it is handled just like a real click.
	// AddPendingEvent queues a copy, so this local may go out of scope, and the caller returns
	// before the folder is rescanned.
	wxCommandEvent click(wxEVT_BUTTON, m_btn_Refresh->GetId());
	click.SetEventObject(m_btn_Refresh);
	m_btn_Refresh->GetEventHandler()->AddPendingEvent(click);
}

wxDirName BaseCardListPanel::GetCardFolder() const
{
	return m_FolderPicker->GetPath();
}

void BaseCardListPanel::LoadSaveColumns(bool loading)
{
	wxConfigBase* settings = kvGetDialogSettings();
	// Without a view or a settings store the widths keep their defaults and nothing is written.
	if (!m_listview || !settings)
		return;
	if (loading)
	{
		IniLoader loader(settings);
		// Declared after the loader, so the group is left while the loader still exists; the saver
		// below needs the same order.
		ScopedIniGroup group(loader, ColumnsGroup);
		m_listview->LoadSaveColumns(loader);
	}
	else
	{
		IniSaver saver(settings);
		ScopedIniGroup group(saver, ColumnsGroup);
		m_listview->LoadSaveColumns(saver);
	}
	// Placed after the block so that the saver and its group are already destroyed; it also runs
	// after a load.
	settings->Flush();
}

void BaseCardListPanel::Apply()
{
	LoadSaveColumns(false);
}

void BaseCardListPanel::BuildLayout()
{
	// Rows count from 0: the picker is 0, the list 1 and the buttons 2, so growable row 1 gives
	// spare height to the list. A missing picker or list is replaced by a spacer, which keeps the
	// other rows at their numbers.
	wxFlexGridSizer* grid = new wxFlexGridSizer(3, 1, 0, 0);
	grid->AddGrowableCol(0);
	grid->AddGrowableRow(1);
	SetSizer(grid); // deletes the old one

	wxBoxSizer* buttonRow = new wxBoxSizer(wxHORIZONTAL);
	s_leftside_buttons = new wxBoxSizer(wxHORIZONTAL);
	s_rightside_buttons = new wxBoxSizer(wxHORIZONTAL);
	// The stretching gap keeps the right group at the right edge.
	buttonRow->Add(s_leftside_buttons);
	buttonRow->AddStretchSpacer();
	buttonRow->Add(s_rightside_buttons);

	if (m_FolderPicker)
		grid->Add(m_FolderPicker, wxSizerFlags().Expand());
	else
		grid->AddSpacer(4);
	if (m_listview)
		grid->Add(m_listview, wxSizerFlags().Expand());
	else
		grid->AddSpacer(4);
	grid->Add(buttonRow, wxSizerFlags().Expand());

	s_leftside_buttons->Add(m_btn_Refresh);
	// Has an effect only if the derived constructor has already set m_listview, since
	// LoadSaveColumns returns early without a view.
	LoadSaveColumns(true);
}

// --------------------------------------------------------------------------------------
//  MemoryCardListPanel
// --------------------------------------------------------------------------------------

MemoryCardListPanel::MemoryCardListPanel(wxWindow* parent)
	: BaseCardListPanel(parent)
{
	McdSimpleListView* view = new McdSimpleListView(this);
	// Room for about thirteen text lines: a character height of 16 gives a minimum height of 208
	// pixels.
	view->SetMinSize(wxSize(620, view->GetCharHeight() * 13));
	// The window takes ownership of the drop target, so it is not deleted here.
	view->SetDropTarget(new McdDropTarget(view));
	m_listview = view;

	const auto button = [this](const wxString& label) {
		return new wxButton(this, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, wxT("button"));
	};
	m_button_Mount = button(_("Eject"));
	m_button_Duplicate = button(_("Duplicate ..."));
	m_button_Rename = button(_("Rename ..."));
	m_button_Create = button(_("Create ..."));

	// Must follow the assignment of m_listview, which it places in the grid, and precede the lines
	// below, because it creates s_leftside_buttons.
	BuildLayout();
	s_leftside_buttons->AddSpacer(20);
	s_leftside_buttons->Add(new wxStaticText(this, wxID_ANY, _("Card: ")), wxSizerFlags().Centre());
	s_leftside_buttons->Add(m_button_Mount);
	s_leftside_buttons->AddSpacer(20);
	s_leftside_buttons->Add(m_button_Duplicate);
	s_leftside_buttons->AddSpacer(2);
	s_leftside_buttons->Add(m_button_Rename);
	s_leftside_buttons->AddSpacer(2);
	s_leftside_buttons->Add(m_button_Create);
	// Comes after the last button is added, so that the minimum size covers the whole button row.
	GetSizer()->SetSizeHints(this);

	// Binding by id keeps events from any other list control inside the panel away from these
	// handlers.
	const int listId = m_listview->GetId();
	Bind(wxEVT_LIST_BEGIN_DRAG, &MemoryCardListPanel::OnRowDragStart, this, listId);
	Bind(wxEVT_LIST_ITEM_SELECTED, &MemoryCardListPanel::OnRowSelectionChanged, this, listId);
	Bind(wxEVT_LIST_ITEM_DESELECTED, &MemoryCardListPanel::OnRowSelectionChanged, this, listId);
	Bind(wxEVT_LIST_ITEM_ACTIVATED, &MemoryCardListPanel::OnRowActivated, this, listId);
	Bind(wxEVT_LIST_ITEM_RIGHT_CLICK, &MemoryCardListPanel::OnRowContextMenu, this, listId);

	m_button_Create->Bind(wxEVT_BUTTON, &MemoryCardListPanel::OnCreateDeleteCommand, this);
	m_button_Rename->Bind(wxEVT_BUTTON, &MemoryCardListPanel::OnRenameCommand, this);
	m_button_Duplicate->Bind(wxEVT_BUTTON, &MemoryCardListPanel::OnDuplicateCommand, this);
	m_button_Mount->Bind(wxEVT_BUTTON, &MemoryCardListPanel::OnEjectCommand, this);

	// The menu commands share the buttons' handlers. These read the selection and not the event,
	// so either source can call them.
	Bind(wxEVT_MENU, &MemoryCardListPanel::OnCreateDeleteCommand, this, McdMenuId_Create);
	Bind(wxEVT_MENU, &MemoryCardListPanel::OnRenameCommand, this, McdMenuId_Rename);
	Bind(wxEVT_MENU, &MemoryCardListPanel::OnEjectCommand, this, McdMenuId_Insert);
	Bind(wxEVT_MENU, &MemoryCardListPanel::OnDuplicateCommand, this, McdMenuId_Duplicate);
	Bind(wxEVT_MENU, &MemoryCardListPanel::OnRefreshSelections, this, McdMenuId_RefreshList);

	s_livePanel = this;
	// A drop changes the rows without the panel: its buttons follow.
	m_listview->SetLeftUpCallback([](wxMouseEvent&) { NotifyCardListChanged(); });
}

MemoryCardListPanel::~MemoryCardListPanel()
{
	// A panel created later may have taken the pointer over; destroying the older one must not
	// clear it.
	if (s_livePanel == this)
		s_livePanel = nullptr;
}

MemoryCardListPanel* MemoryCardListPanel::GetLivePanel()
{
	return s_livePanel;
}

void NotifyCardListChanged()
{
	if (MemoryCardListPanel* panel = MemoryCardListPanel::GetLivePanel())
		panel->UpdateButtons();
}

// Overrides the Apply of both base classes, so the column widths and the slot records are written
// whichever base the call comes through.
void MemoryCardListPanel::Apply()
{
	BaseCardListPanel::Apply();
	ApplySlotsToSettings(*g_AppConfig);
}

void MemoryCardListPanel::ReloadFromSettings()
{
	LoadSlotsFromSettings(*g_AppConfig);
	RebuildList();
	// The switches are taken after the rows were shown, and they decide which slots are visible,
	// so a change queues another refresh.
	if (TakeMultitapSettings(*g_AppConfig))
		RequestRefresh();
}

void MemoryCardListPanel::RebuildList()
{
	// The probe comes first because the view takes its rows from the model. Attaching also ends
	// the detached state that RescanFolder leaves behind.
	ProbeSlotsAndFolder();
	if (m_listview)
		m_listview->SetInterface(this);
	UpdateButtons();
}

bool MemoryCardListPanel::RescanFolder()
{
	if (m_listview)
		m_listview->SetInterface(nullptr);
	return false;
}

int MemoryCardListPanel::GetSelection() const
{
	// GetFirstSelected gives -1 when nothing is selected; with several rows selected, the commands
	// act on the first.
	return m_listview ? int(static_cast<wxListView*>(m_listview)->GetFirstSelected()) : -1;
}

void MemoryCardListPanel::UpdateButtons()
{
	if (!m_listview)
		return;

	const int sel = GetSelection();
	m_button_Create->Enable();
	// While the view is detached a selected row number has no model behind it, so it is treated
	// like no selection and GetCard is not called.
	if (sel < 0 || !m_listview->HasInterface())
	{
		m_button_Create->SetLabel(_("Create ..."));
		kvSetToolTip(m_button_Create, _("Create a new memory card."));
		m_button_Rename->Disable();
		m_button_Duplicate->Disable();
		m_button_Mount->Disable();
		return;
	}

	const McdListItem& card = GetCard(sel);
	// A negative slot marks an entry outside the console's slots; the mount button then inserts
	// instead of ejecting.
	const bool folderCard = card.Slot < 0;

	m_button_Rename->Enable(card.IsPresent);
	kvSetToolTip(m_button_Rename, _("Rename this memory card ..."));

	m_button_Mount->Enable(card.IsPresent);
	m_button_Mount->SetLabel(folderCard ? _("Insert ...") : _("Eject"));
	kvSetToolTip(m_button_Mount, folderCard ? _("Insert this card to a port ...") : _("Eject the card from this port"));

	m_button_Duplicate->Enable(card.IsPresent);
	kvSetToolTip(m_button_Duplicate, _("Create a duplicate of this memory card ..."));

	m_button_Create->SetLabel(card.IsPresent ? _("Delete") : _("Create ..."));
	if (card.IsPresent)
		kvSetToolTip(m_button_Create, _("Permanently delete this memory card from disk (all contents are lost)"));
	else if (folderCard)
		kvSetToolTip(m_button_Create, _("Create a new memory card."));
	else
		kvSetToolTip(m_button_Create, _("Create a new memory card and assign it to this Port."));
}

void MemoryCardListPanel::OnRowSelectionChanged(wxListEvent& evt)
{
	// Bound to selecting and deselecting alike, so clearing the selection also resets the buttons.
	evt.Skip();
	UpdateButtons();
}

void MemoryCardListPanel::OnRenameCommand(wxCommandEvent&)
{
	const int sel = GetSelection();
	// The test above is needed because GetCard(-1) does not fail: it returns the placeholder,
	// which is no card to rename.
	if (sel >= 0)
		RenameCard(GetCard(sel));
}

void MemoryCardListPanel::OnEjectCommand(wxCommandEvent&)
{
	const int sel = GetSelection();
	if (sel >= 0)
		InsertOrEjectCard(GetCard(sel));
}

void MemoryCardListPanel::OnDuplicateCommand(wxCommandEvent&)
{
	const int sel = GetSelection();
	if (sel < 0)
		return;
	// The button copies into the folder.
	McdListItem folder;
	DuplicateCard(GetCard(sel), folder);
}

void MemoryCardListPanel::OnCreateDeleteCommand(wxCommandEvent&)
{
	McdListItem& card = GetCard(GetSelection()); // the placeholder for none
	// Must stay the same test that picks the button's label in UpdateButtons, or a button reading
	// "Create ..." could delete a card.
	if (card.IsPresent)
		DeleteCard(card);
	else
		CreateCard(card);
}

// A double-click or Enter renames a present card and creates one in an empty slot. An entry with
// neither card nor slot is left alone, although the Create button accepts it.
void MemoryCardListPanel::OnRowActivated(wxListEvent&)
{
	const int sel = GetSelection();
	if (sel < 0)
		return;
	McdListItem& card = GetCard(sel);
	if (card.IsPresent)
		RenameCard(card);
	else if (card.Slot >= 0)
		CreateCard(card);
}

// The caller owns the returned menu. Its items carry command ids but no row, so the handlers act
// on the list's selection and not on the row passed here.
wxMenu* MemoryCardListPanel::BuildContextMenu(int row)
{
	wxMenu* menu = new wxMenu();
	const McdListItem& card = GetCard(row);
	if (row >= 0 && card.IsPresent)
	{
		menu->Append(McdMenuId_Insert, card.Slot < 0 ? _("Insert card ...") : _("Eject card"));
		menu->Append(McdMenuId_Duplicate, _("Duplicate card ..."));
		menu->Append(McdMenuId_Rename, _("Rename card ..."));
		menu->Append(McdMenuId_Create, _("Delete card"));
	}
	else
		menu->Append(McdMenuId_Create, _("Create a new card ..."));
	menu->AppendSeparator();
	menu->Append(McdMenuId_RefreshList, _("Refresh List"));
	return menu;
}

void MemoryCardListPanel::PopupRowMenu(wxMenu& menu)
{
	// Blocks until the menu is closed and does not take ownership, so the caller's unique_ptr
	// still frees it.
	PopupMenu(&menu);
}

void MemoryCardListPanel::OnRowContextMenu(wxListEvent& evt)
{
	const int row = int(evt.GetIndex());
	// With 2 visible slots and 3 folder cards GetLength is 2 + 1 + 3 = 6, so index 6 is dropped.
	// An index of -1 passes and gets the placeholder's menu.
	if (!m_listview->HasInterface() || row >= GetLength())
		return;
	std::unique_ptr<wxMenu> menu(BuildContextMenu(row));
	PopupRowMenu(*menu);
	if (row >= 0)
		m_listview->RefreshItem(row);
	UpdateButtons();
}

void MemoryCardListPanel::DoRowDrag(McdDataObject& data)
{
	// DoDragDrop returns when the drag is over, so the data object on the caller's stack lives
	// long enough.
	wxDropSource source(data, m_listview);
	source.DoDragDrop(wxDrag_AllowMove);
}

void MemoryCardListPanel::OnRowDragStart(wxListEvent&)
{
	const int sel = GetSelection();
	if (sel < 0)
		return;
	// The drag carries the row number and not the card, so it has meaning only against this list's
	// current rows.
	McdDataObject data(sel);
	DoRowDrag(data);
}

// --------------------------------------------------------------------------------------
//  The windows behind the card commands
// --------------------------------------------------------------------------------------

wxString MemoryCardListPanel::AskText(const wxString& message, const wxString& caption)
{
	return wxGetTextFromUser(message, caption, wxEmptyString, nullptr);
}

int MemoryCardListPanel::AskChoice(const wxString& message, const wxString& caption, const wxArrayString& choices)
{
	return wxGetSingleChoiceIndex(message, caption, choices, this);
}

bool MemoryCardListPanel::AskYesNo(const wxString& caption, const wxString& text)
{
	return ShowYesNoBox(caption, text);
}

void MemoryCardListPanel::ShowAlert(const wxString& caption, const wxString& text)
{
	ShowAlertBox(caption, text);
}

bool MemoryCardListPanel::RunCreateDialog(const wxString& suggestedName, wxString& createdName)
{
	CreateMemoryCardDialog dialog(this, GetCardFolder(), suggestedName);
	// On Cancel createdName is left untouched.
	if (dialog.ShowModal() == wxID_CANCEL)
		return false;
	createdName = dialog.GetResultFilename();
	return true;
}

std::unique_ptr<ICoreThreadScope> MemoryCardListPanel::CloseCoreThread()
{
	// The caller must keep the returned pointer for as long as the core has to stay closed;
	// dropping it ends the scope at once.
	return std::make_unique<ScopedCoreThreadClose>();
}

std::unique_ptr<BusyCursorScope> MemoryCardListPanel::ShowBusyCursor(int level)
{
	return std::make_unique<BusyCursorScope>(level);
}
