/*
 * Sorts the toolkit's messages by whether they contain the bracketed positional parameter. A
 * message without it goes to an alert box; one with it is cut in two just behind the parameter,
 * the first part becoming the dialog's heading and the rest its wrapped, read-only option list.
 */
#include "gui/app/CommandLineMessageOutput.h"

#include "gui/toolkit/CharHeight.h"
#include "gui/toolkit/DialogWithHelpers.h"
#include "gui/toolkit/GuiUtilities.h"
#include "gui/toolkit/MessageBoxes.h"
#include "gui/toolkit/MessageButtonPanel.h"
#include "gui/toolkit/SizerFlags.h"
#include "gui/toolkit/StaticText.h"
#include "gui/toolkit/TextWrapper.h"

#include <wx/intl.h>
#include <wx/textctrl.h>
#include <wx/windowptr.h>

void CommandLineMessageOutput::Output(const wxString& text)
{
	// The usage is the one message that names the positional parameter.
	const wxString param = wxString::Format(L"[%s]", _("IsoFile"));
	// The name is looked for in its translated form, so the usage must have been built with the
	// same translation. Untranslated, "[IsoFile]" is 9 characters: found at 20, the split falls at
	// 29 and the heading keeps the closing bracket.
	const size_t pos = text.find(param);
	if (pos == wxString::npos)
	{
		ShowAlertBox(_("KOLVO Message"), text);
		return;
	}
	const size_t split = pos + param.length();
	ShowCommandLineOptions(text.Left(split), text.Mid(split));
}

void ShowCommandLineOptions(const wxString& head, const wxString& options)
{
	wxWindowPtr<wxDialogWithHelpers> dialog(new wxDialogWithHelpers(nullptr, wxString::Format(_("%s Commandline Options"), kvGetAppName())));
	dialog->SetMinWidth(640);
	wxSizer& sizer = *dialog->GetSizer();
	sizer.Add(dialog->NewText(head), kvSizerFlags::StdExpand(&sizer));

	wxTextCtrl* list = new wxTextCtrl(dialog.get(), wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
		wxTE_READONLY | wxTE_MULTILINE | wxTE_RICH2 | wxHSCROLL, wxDefaultValidator, L"text");
	const wxFont fixed = MakeFixedFont(9);
	list->SetDefaultStyle(wxTextAttr(wxNullColour, wxNullColour, fixed));
	// Set before the minimum height and the wrapping below, since both are worked out from the
	// list.
	list->SetFont(fixed);
	list->SetMinSize(wxSize(-1, kvGetCharHeight(list) * 18 + 18));
	// Continued help lines are indented past the option names.
	kvTextWrapper wrapper(wxString(L' ', 18));
	wrapper.Wrap(list, options, 600);
	list->SetValue(wrapper.GetResult());
	list->SetInsertionPoint(0);
	list->ShowPosition(0);
	sizer.Add(list, wxSizerFlags().Expand().Border(wxALL, 12));

	AddMessageButtons(*dialog, MsgButtons(MsgButtons::Close));
}
