#include "gui/settings/BiosSelectorDialog.h"

#include "gui/settings/BiosSelectorPanel.h"
#include "gui/settings/DialogNames.h"
#include "gui/toolkit/GuiUtilities.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/utils.h>

namespace
{
	DialogCreationOptions BiosSelectorOptions() { return MakeStandardDialogOptions().SetResize(false); }
} // namespace

wxString BiosSelectorDialog::GetNameStatic() { return DialogNames::BiosSelector; }

BiosSelectorDialog::BiosSelectorDialog(wxWindow*)
	// Shown when no main window may exist yet: it never takes a parent.
	: BaseApplicableDialog(nullptr, _("BIOS Selector"), BiosSelectorOptions())
{
	m_selpan = new BiosSelectorPanel(this);
	GetSizer()->Add(m_selpan, wxSizerFlags().Expand().Border(wxALL, 4));
	AddOkCancelButtons();

	Bind(wxEVT_BUTTON, &BiosSelectorDialog::OnOkButton, this, wxID_OK);
	Bind(wxEVT_LISTBOX_DCLICK, &BiosSelectorDialog::OnListDoubleClicked, this);
}

bool BiosSelectorDialog::Show(bool show)
{
	if (show && m_selpan)
	{
		m_selpan->OnShown();
		Fit();
	}
	return BaseApplicableDialog::Show(show);
}

int BiosSelectorDialog::ShowModal()
{
	if (m_selpan)
		m_selpan->OnShown();
	return BaseApplicableDialog::ShowModal();
}

void BiosSelectorDialog::OnOkButton(wxCommandEvent& evt)
{
	wxWindow* ok = FindWindow(wxID_OK);
	wxWindowDisabler disabler(ok);
	// Accepted: the base's OK handling closes the dialog and ends its modal
	// loop with OK. Refused: it stays open on the panel that refused.
	if (m_ApplyState.ApplyAll())
		evt.Skip();
}

void BiosSelectorDialog::OnListDoubleClicked(wxCommandEvent&) { kvPressButton(*this, wxID_OK); }
