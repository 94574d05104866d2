/*
 * Ties a settings panel to the apply list of the dialog or wizard page around it and fills its
 * controls from the settings. On construction the panel enters the list, notes the book and page
 * being built, and queues a reload event to itself; on destruction it takes itself off again. The
 * list is found by walking up the parents, and a panel outside both kinds of window simply has
 * none.
 */
#include "gui/settings/ApplicableConfigPanel.h"

#include "gui/app/AppConfig.h"
#include "gui/settings/ApplicableDialog.h"
#include "gui/settings/ApplicableWizardPage.h"
#include "gui/settings/PanelApplyList.h"

#include <wx/bookctrl.h>

wxDEFINE_EVENT(kvEvt_SettingsReload, wxCommandEvent);

BaseApplicableConfigPanel::BaseApplicableConfigPanel(wxWindow* parent, wxOrientation orient)
	: wxPanelWithHelpers(parent, orient)
	, OwnerPage(wxID_NONE)
	, OwnerBook(nullptr)
	, m_AppStatusHelper(this)
{
	Init();
}

BaseApplicableConfigPanel::BaseApplicableConfigPanel(wxWindow* parent, wxOrientation orient, const wxString& staticBoxLabel)
	: wxPanelWithHelpers(parent, orient)
	, OwnerPage(wxID_NONE)
	, OwnerBook(nullptr)
	, m_AppStatusHelper(this)
{
	AddStaticBox(staticBoxLabel);
	Init();
}

BaseApplicableConfigPanel::~BaseApplicableConfigPanel()
{
	// Once the dialog's own destructor has finished, IsKindOf no longer recognises it, so panels
	// deleted later by the wxWindow base find no holder and leave the gone list alone.
	if (ApplyListHolder* holder = FindApplyList())
		holder->GetApplyList().Remove(this);
}

void BaseApplicableConfigPanel::Init()
{
	Bind(kvEvt_SettingsReload, &BaseApplicableConfigPanel::OnSettingsReloadEvent, this);

	if (ApplyListHolder* holder = FindApplyList())
	{
		PanelApplyList& list = holder->GetApplyList();
		// Copied once, so whoever builds the pages has to set both in the list before creating the
		// panel.
		OwnerPage = list.CurrentPage;
		OwnerBook = list.CurrentBook;
		list.Add(this);
	}

	// Handled once the derived panel's constructor has built its controls.
	wxCommandEvent reload(kvEvt_SettingsReload, GetId());
	GetEventHandler()->AddPendingEvent(reload);
}

void BaseApplicableConfigPanel::OnSettingsReloadEvent(wxCommandEvent& evt)
{
	// Command events climb to the parent windows, so a nested panel's reload arrives here too; the
	// id check keeps it from reloading this panel.
	evt.Skip();
	if (evt.GetId() == GetId())
		ReloadFromSettings();
}

ApplyListHolder* BaseApplicableConfigPanel::FindApplyList() const
{
	for (wxWindow* window = GetParent(); window; window = window->GetParent())
	{
		if (window->IsKindOf(wxCLASSINFO(BaseApplicableDialog)))
			return static_cast<BaseApplicableDialog*>(window);
		if (window->IsKindOf(wxCLASSINFO(ApplicableWizardPage)))
			return static_cast<ApplicableWizardPage*>(window);
	}
	return nullptr;
}

void BaseApplicableConfigPanel::ShowOwnerPage()
{
	if (OwnerBook && OwnerPage != wxID_NONE)
		OwnerBook->SetSelection(OwnerPage);
}

BaseApplicableConfigPanel_WithConfig::BaseApplicableConfigPanel_WithConfig(wxWindow* parent, wxOrientation orient)
	: BaseApplicableConfigPanel(parent, orient)
{
}

// The pointer is read at each reload, so a replaced g_AppConfig is picked up.
void BaseApplicableConfigPanel_WithConfig::ReloadFromSettings() { LoadFromConfig(*g_AppConfig, 0); }
