/*
 * Turns the recompiler failures recorded in a provider pack into changed settings and a text
 * report, and shows such a report in a dialog. The checks run in a fixed order, and the later
 * SuperVU blocks can overwrite what the zavedER blocks set for the same unit. The two functions
 * share no state; the caller passes the report from one to the other.
 */
#include "gui/app/RecompilerFailures.h"

#include "gui/toolkit/DialogWithHelpers.h"
#include "gui/toolkit/MessageButtonPanel.h"
#include "gui/toolkit/StaticText.h"

#include "system/SysCpuProviderPack.h"

#include "Utilities/StringHelpers.h"

#include <wx/textctrl.h>

namespace
{
	// The prefixes end in a line break and a tab, so the message starts indented under the
	// recompiler's name.
	void AppendFailure(wxString& report, const wxChar* prefix, const Exception::BaseException& failure)
	{
		report += prefix;
		report += failure.FormatDisplayMessage();
		report += L"\n\n";
	}
} // namespace

wxString DisableFailedRecompilers(const SysCpuProviderPack& pack, RecompilerSettings& options)
{
	wxString report;
	if (const Exception::BaseException* ex = pack.GetException_EE())
	{
		AppendFailure(report, L"* R5900 (EE)\n\t", *ex);
		options.EnableEE = false;
	}
	if (const Exception::BaseException* ex = pack.GetException_IOP())
	{
		AppendFailure(report, L"* R3000A (IOP)\n\t", *ex);
		options.EnableIOP = false;
	}
	// A vector unit keeps its recompiler only while the other kind is there.
	if (const Exception::BaseException* ex = pack.GetException_ZavedEr0())
	{
		AppendFailure(report, L"* zavedER0\n\t", *ex);
		options.UseZavedER0 = false;
		// The old value is part of the test, so a unit the user had switched off stays off. If it
		// was on, it stays on only when SuperVU0 is available to take over.
		options.EnableVU0 = options.EnableVU0 && pack.IsRecAvailable_SuperVU0();
	}
	if (const Exception::BaseException* ex = pack.GetException_ZavedEr1())
	{
		AppendFailure(report, L"* zavedER1\n\t", *ex);
		options.UseZavedER1 = false;
		options.EnableVU1 = options.EnableVU1 && pack.IsRecAvailable_SuperVU1();
	}
	if (const Exception::BaseException* ex = pack.GetException_SuperVU0())
	{
		AppendFailure(report, L"* SuperVU0\n\t", *ex);
		// The choice now follows availability alone, so zavedER0 is selected even if the user had
		// picked SuperVU0. If both failed, this gives false and the next line turns the unit off.
		options.UseZavedER0 = pack.IsRecAvailable_ZavedEr0();
		options.EnableVU0 = options.EnableVU0 && options.UseZavedER0;
	}
	if (const Exception::BaseException* ex = pack.GetException_SuperVU1())
	{
		AppendFailure(report, L"* SuperVU1\n\t", *ex);
		options.UseZavedER1 = pack.IsRecAvailable_ZavedEr1();
		options.EnableVU1 = options.EnableVU1 && options.UseZavedER1;
	}
	// Empty when nothing failed.
	return report;
}

void ShowRecompilerFailures(const wxString& report)
{
	wxDialogWithHelpers dialog(nullptr, GetTranslatedString(L"KOLVO Recompiler Error(s)"));
	wxSizer& sizer = *dialog.GetSizer();
	sizer.Add(dialog.NewHeading(GetTranslatedString(
				  L"Warning: Some of the configured PS2 recompilers failed to initialize and have been disabled:")),
		wxSizerFlags().Expand().Border());
	// The dialog is the control's parent and deletes it. Being read-only and scrollable, it takes
	// a report of any length.
	wxTextCtrl* details = new wxTextCtrl(&dialog, wxID_ANY, report, wxDefaultPosition, wxSize(520, 180),
		wxTE_MULTILINE | wxTE_READONLY | wxHSCROLL);
	sizer.Add(details, wxSizerFlags(1).Expand().Border());
	sizer.Add(dialog.NewText(GetTranslatedString(
				  L"Note: Recompilers are not necessary for KOLVO to run, however they typically improve emulation "
				  L"speed substantially. You may have to manually re-enable the recompilers listed above, if you "
				  L"resolve the errors.")),
		wxSizerFlags().Expand().Border());
	AddMessageButtons(dialog, MsgButtons(MsgButtons::OK));
}
