/*
 * Shows the memory card manager and keeps the emulated machine suspended while it is on screen.
 * The dialog stacks a heading, a card list panel made by a replaceable factory, and
 * McdOptionsPanel with the dialog buttons below it. Show suspends a running machine and notes that
 * in m_needs_suspending, and hiding resumes it only if the note is set. The list is refreshed each
 * time the dialog is about to appear.
 */
#include "gui/settings/McdConfigDialog.h"

#include "gui/app/AppConfig.h"
#include "gui/app/AppCoreThread.h"
#include "gui/settings/DialogNames.h"
#include "gui/settings/McdListItem.h"
#include "gui/settings/MemoryCardListPanel.h"
#include "gui/toolkit/CheckBox.h"
#include "gui/toolkit/StaticText.h"

#include <wx/intl.h>
#include <wx/statline.h>

namespace
{
	McdListPanelFactory& ListPanelFactory()
	{
		// Created on first use and shared by every dialog; the default makes a
		// MemoryCardListPanel.
		static McdListPanelFactory factory = [](wxWindow* parent) { return new MemoryCardListPanel(parent); };
		return factory;
	}
} // namespace

// Affects only dialogs constructed afterwards. An empty factory is allowed and gives a dialog
// without a card list.
void SetMcdListPanelFactory(McdListPanelFactory factory)
{
	ListPanelFactory() = std::move(factory);
}

// --------------------------------------------------------------------------------------
//  McdOptionsPanel
// --------------------------------------------------------------------------------------

McdOptionsPanel::McdOptionsPanel(wxWindow* parent)
	: BaseApplicableConfigPanel(parent)
{
	m_check_Ejection = new kvCheckBox(this, _("Auto-eject memory cards when loading savestates"),
		_("Avoids memory card corruption by forcing games to re-index card contents after loading from savestates.  May not be compatible with all games (Guitar Hero)."));

	wxSizer& sizer = *GetSizer();
	sizer.AddSpacer(4);
	sizer.Add(new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL, wxT("staticLine")),
		wxSizerFlags().Expand().Border(wxALL, 4));
	sizer.Add(m_check_Ejection, wxSizerFlags().Expand());
}

void McdOptionsPanel::Apply()
{
	g_AppConfig->EmuSettings.McdEnableEjection = m_check_Ejection->GetValue();
}

void McdOptionsPanel::ReloadFromSettings()
{
	m_check_Ejection->SetValue(g_AppConfig->EmuSettings.McdEnableEjection);
}

// --------------------------------------------------------------------------------------
//  McdConfigDialog
// --------------------------------------------------------------------------------------

McdConfigDialog::McdConfigDialog(wxWindow* parent)
	: PagedSettingsDialog(parent, _("MemoryCard Manager"), 600)
	, m_panel_mcdlist(ListPanelFactory() ? ListPanelFactory()(this) : nullptr)
	, m_panel_options(nullptr)
	, m_needs_suspending(false)
{
	wxFlexGridSizer* grid = new wxFlexGridSizer(3, 1, 0, 0);
	grid->AddGrowableCol(0);
	grid->AddGrowableRow(1);
	// Drops the sizer the dialog base made.
	SetSizer(grid);

	wxBoxSizer* heading = new wxBoxSizer(wxVERTICAL);
	heading->Add(NewHeading(wxString(_("Drag cards to or from PS2-ports")) + _("\nNote: Duplicate/Rename/Create/Delete will NOT be reverted with 'Cancel'.")),
		wxSizerFlags().Expand().Border(wxALL, 4));
	heading->AddSpacer(4);
	grid->Add(heading, wxSizerFlags().Expand().Border(wxALL, 4));

	// The second row is the one that grows. Without a list the spacer takes that cell, so that the
	// options and buttons still land in the third row.
	if (m_panel_mcdlist)
		grid->Add(m_panel_mcdlist, wxSizerFlags().Expand().Border(wxALL, 4));
	else
		grid->AddSpacer(4);

	m_panel_options = new McdOptionsPanel(this);
	wxBoxSizer* bottom = new wxBoxSizer(wxVERTICAL);
	bottom->AddSpacer(4);
	bottom->Add(m_panel_options, wxSizerFlags().Expand().Border(wxALL, 4));
	grid->Add(bottom, wxSizerFlags().Expand().Border(wxALL, 4));
	AddDialogButtons(bottom);

	// The grid is already the dialog's sizer; this call is here to fit the window to the finished
	// contents.
	SetSizerAndFit(grid);
}

wxString McdConfigDialog::GetNameStatic()
{
	return DialogNames::McdConfig;
}

wxString& McdConfigDialog::GetRememberedPageSetting()
{
	return g_AppConfig->McdSettingsTabName;
}

void McdConfigDialog::RefreshListPanel()
{
	// The cast gives null both for a dialog without a list panel and for a panel that does not
	// implement IMcdList, and either is passed over.
	if (auto* list = dynamic_cast<IMcdList*>(m_panel_mcdlist))
		list->RefreshMcds();
}

int McdConfigDialog::ShowModal()
{
	RefreshListPanel();
	return PagedSettingsDialog::ShowModal();
}

bool McdConfigDialog::Show(bool show)
{
	if (show)
	{
		// Only a machine that runs is suspended: resuming on hide must not
		// start one that was not running.
		if (VmCoreThread.IsRunning() && VmCoreThread.GetExecutionMode() > SysCoreThread::ExecMode_Suspended)
		{
			// Set only when this dialog did the suspending. A further Show(true) finds the machine
			// suspended and leaves the note as it is.
			m_needs_suspending = true;
			VmCoreThread.Suspend(false);
		}
		RefreshListPanel();
	}
	else if (m_needs_suspending)
	{
		// Cleared along with the resume, so that hiding the dialog twice does not resume the
		// machine a second time.
		m_needs_suspending = false;
		VmCoreThread.Resume();
	}
	return PagedSettingsDialog::Show(show);
}
