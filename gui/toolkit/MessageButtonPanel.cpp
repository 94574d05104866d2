#include "gui/toolkit/MessageButtonPanel.h"

#include "gui/toolkit/CheckBox.h"
#include "gui/toolkit/DialogWithHelpers.h"
#include "gui/toolkit/SizerFlags.h"

#include <wx/button.h>
#include <wx/config.h>
#include <wx/intl.h>
#include <wx/tokenzr.h>

namespace
{
	const wxChar* const DisablerPath = L"/PopupDisablers";
} // namespace

MessageButtonPanel::MessageButtonPanel(wxWindow* parent, const MsgButtons& buttons)
	: wxPanelWithHelpers(parent, wxHORIZONTAL)
{
	// The fixed order of the row; the Apply flag has no button here.
	if (!buttons.customLabel.IsEmpty())
		AddCustomButton(kvID_CustomButton, buttons.customLabel);
	if (buttons.Has(MsgButtons::OK))
		AddActionButton(wxID_OK);
	if (buttons.Has(MsgButtons::Yes))
		AddActionButton(wxID_YES);
	if (buttons.Has(MsgButtons::Yes | MsgButtons::AllowToAll))
		AddActionButton(wxID_YESTOALL);
	if (buttons.Has(MsgButtons::Abort))
		AddActionButton(wxID_ABORT);
	if (buttons.Has(MsgButtons::Retry))
		AddActionButton(wxID_RETRY);
	if (buttons.Has(MsgButtons::Reset))
		AddCustomButton(wxID_RESET, _("Reset"));
	if (buttons.Has(MsgButtons::Close))
		AddActionButton(wxID_CLOSE);
	if (buttons.Has(MsgButtons::No))
		AddActionButton(wxID_NO);
	if (buttons.Has(MsgButtons::No | MsgButtons::AllowToAll))
		AddActionButton(wxID_NOTOALL);
	if (buttons.Has(MsgButtons::Ignore))
		AddCustomButton(wxID_IGNORE, _("Ignore"));
	if (buttons.Has(MsgButtons::Cancel))
		AddActionButton(wxID_CANCEL);
}

void MessageButtonPanel::AddActionButton(int id)
{
	AddButton(id, wxEmptyString);
}

void MessageButtonPanel::AddCustomButton(int id, const wxString& label)
{
	AddButton(id, label);
}

void MessageButtonPanel::AddButton(int id, const wxString& label)
{
	// An empty label gives the library's standard one for the identifier.
	wxButton* button = new wxButton(this, id, label, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, L"button");
	GetSizer()->Add(button, kvFitSizerFlags(GetSizer(), wxSizerFlags(6).Border(wxALL, 4).Right()));
	button->Bind(wxEVT_BUTTON, &MessageButtonPanel::OnActionButtonClicked, this);
}

void MessageButtonPanel::OnActionButtonClicked(wxCommandEvent& evt)
{
	wxDialog* dialog = wxDynamicCast(wxGetTopLevelParent(this), wxDialog);
	if (dialog && dialog->IsModal())
	{
		// Handled: passed on, an OK or Cancel click would close the dialog
		// again once it has left its modal loop, and so destroy it under
		// the code that still holds it.
		dialog->EndModal(evt.GetId());
		return;
	}
	evt.Skip();
}

int AddMessageButtons(wxDialogWithHelpers& dialog, const MsgButtons& buttons)
{
	if (dialog.GetMinWidth() <= 0)
		dialog.SetMinWidth(400);
	MessageButtonPanel* row = new MessageButtonPanel(&dialog, buttons);
	dialog.GetSizer()->Add(row, wxSizerFlags().CentreHorizontal().Border(wxTOP, 8));
	buttons.SetBestFocus();
	// The close box answers Cancel, also without a Cancel button (by default
	// the library would press OK then).
	dialog.SetEscapeId(wxID_CANCEL);
	return dialog.ShowModal();
}

int ParsePopupDisablerValue(const wxString& value, const MsgButtons& buttons)
{
	const wxArrayString parts = wxStringTokenize(value.Lower(), L",", wxTOKEN_RET_EMPTY_ALL);
	if (parts.size() < 2)
		return -1;
	if (parts[0] != L"disabled" && parts[0] != L"off" && parts[0] != L"no")
		return -1;
	// A remembered custom answer ("create") answers like the others.
	if (!buttons.customLabel.IsEmpty() && parts[1] == buttons.customId.Lower())
		return kvID_CustomButton;
	// A stale or edited answer that names no button of this set shows the
	// dialog rather than answering what the dialog cannot.
	const int id = ButtonNameToId(parts[1], buttons);
	return buttons.HasButton(id) && id >= 5000 ? id : -1;
}

int ShowDialogWithDisabler(wxDialogWithHelpers& dialog, const MsgButtons& buttons, const wxString& disablerKey)
{
	wxConfigBase* cfg = wxConfigBase::Get(false);
	kvCheckBox* disabler = nullptr;
	if (cfg)
	{
		cfg->SetPath(DisablerPath);
		const bool recordDefaults = cfg->IsRecordingDefaults();
		cfg->SetRecordDefaults(false);
		const wxString value = cfg->Read(disablerKey, L"enabled");
		cfg->SetRecordDefaults(recordDefaults);
		cfg->SetPath(L"/");
		const int stored = ParsePopupDisablerValue(value, buttons);
		if (stored >= 0)
			return stored;

		disabler = new kvCheckBox(&dialog, _("Do not show this dialog again."));
		dialog.GetSizer()->Add(8, 8);
		dialog.GetSizer()->Add(disabler);
		disabler->SetToolTip(buttons == MsgButtons(MsgButtons::OK) ? _("The popup will not be shown again.  This setting can be undone from the settings panels.") : _("Disables this popup and whatever response you select here will be automatically used from now on."));
	}

	const int result = AddMessageButtons(dialog, buttons);

	if (cfg && disabler && disabler->GetValue())
	{
		const wxString name = ButtonIdToName(result, buttons);
		if (!name.IsEmpty())
		{
			cfg->SetPath(DisablerPath);
			cfg->Write(disablerKey, L"disabled," + name);
			cfg->SetPath(L"/");
			cfg->Flush();
		}
	}
	return result;
}
