/*
 * Changes the configured disc image or disc source and carries the change into a machine that is
 * already active. Both entry points leave early when the choice equals the current one, ask only
 * while a machine is active, and write the configuration after the answer. The core scope settles
 * the last step: AllowResume goes with a swap or a cancel, DisallowResume with a reset, where
 * SysExecute takes over. The main window may be absent, so each menu update looks it up first.
 */
#include "gui/frames/SwapOrBootIso.h"

#include "gui/app/App.h"
#include "gui/app/AppConfig.h"
#include "gui/app/AppCoreThread.h"
#include "gui/app/ScopedCoreThread.h"
#include "gui/frames/MainFrame.h"
#include "gui/toolkit/DialogWithHelpers.h"
#include "gui/toolkit/MessageButtonPanel.h"
#include "gui/toolkit/StaticText.h"

#include "system/CoreThreadScope.h"

#include "Utilities/Console.h"
#include "Utilities/StringHelpers.h"

namespace
{
	// The wxTheApp test comes first because wxGetApp dereferences it; the cast yields null when
	// there is no main window or it is of another type.
	MainFrame* FindMainFrame() { return wxTheApp ? dynamic_cast<MainFrame*>(wxGetApp().GetMainFrame()) : nullptr; }

	void ApplySourceToMainFrame()
	{
		if (MainFrame* frame = FindMainFrame())
			frame->ApplyCdvdSourceToMenu();
	}

	// Reset, Cancel and "Swap Disc"; a stored answer is kept under one key for
	// both questions.
	int AskSwapOrReset(wxDialogWithHelpers& dialog)
	{
		MsgButtons buttons(MsgButtons::Reset | MsgButtons::Cancel);
		buttons.customLabel = _("Swap Disc");
		buttons.customId = L"swap";
		return ShowDialogWithDisabler(dialog, buttons, L"DragDrop.BootSwapIso");
	}
} // namespace

wxString MakeIsoSelectedMessage()
{
	return GetTranslatedString(L"You have selected the following ISO image into KOLVO:\n\n");
}

wxString MakeResetWarningText()
{
	return GetTranslatedString(
		L"This action will reset the existing PS2 virtual machine state; all current progress will be lost.  Are you sure?");
}

wxWindowID SwapOrBootIso(wxWindow* parent, ICoreThreadScope& scope, const wxString& path, const wxString& message)
{
	AppConfig& config = *g_AppConfig;
	// Both tests are needed: the remembered path picked again while another source is configured
	// still has to switch the source to ISO.
	if (config.CdvdSource == CDVDsrc_Iso && path == config.CurrentIso)
	{
		scope.AllowResume();
		return wxID_CANCEL;
	}

	wxWindowID result = wxID_CANCEL;
	// Without an active machine there is nothing to ask: the path is stored and the branch without
	// a reset runs.
	if (VmCoreThread.HasActiveMachine())
	{
		// Resuming is barred while the question is open; each way out below settles it again by
		// the answer.
		scope.DisallowResume();
		wxDialogWithHelpers dialog(parent, _("Confirm ISO image change"));
		wxSizer& sizer = *dialog.GetSizer();
		sizer.Add(dialog.NewHeading(message), wxSizerFlags().Expand());
		sizer.AddSpacer(dialog.GetCharHeight());
		sizer.Add(dialog.NewText(path), wxSizerFlags().Expand());
		sizer.AddSpacer(dialog.GetCharHeight());
		sizer.Add(dialog.NewHeading(_("Do you want to swap discs or boot the new image (via system reset)?")),
			wxSizerFlags().Expand());
		result = AskSwapOrReset(dialog);
		if (result == wxID_CANCEL)
		{
			scope.AllowResume();
			return wxID_CANCEL;
		}
	}

	// Written only now, so a cancelled question leaves the configuration untouched.
	config.CdvdSource = CDVDsrc_Iso;
	config.CurrentIso = path;
	ApplySourceToMainFrame();

	if (result == wxID_RESET)
	{
		scope.DisallowResume();
		wxGetApp().SysExecute(CDVDsrc_Iso);
	}
	else
	{
		Console.WriteLn(L"HotSwapping to new ISO src image!");
		scope.AllowResume();
	}

	if (MainFrame* frame = FindMainFrame())
		frame->EnableCdvdPluginMenu(config.CdvdSource == CDVDsrc_Plugin);
	return result;
}

wxWindowID SwitchCdvdSource(CdvdSourceType source)
{
	AppConfig& config = *g_AppConfig;
	const CdvdSourceType oldSource = config.CdvdSource;
	if (source == oldSource)
		return wxID_CANCEL;

	// Created after the check above, so picking the current source again opens no scope at all.
	ScopedCoreThreadPopup scope;
	wxWindowID result = wxID_CANCEL;
	if (VmCoreThread.HasActiveMachine())
	{
		wxDialogWithHelpers dialog(FindMainFrame(), _("Confirm CDVD source change"));
		const wxString change =
			wxString::Format(_("You've selected to switch the CDVD source from %s to %s."), CdvdSourceName(oldSource), CdvdSourceName(source));
		dialog.GetSizer()->Add(
			dialog.NewHeading(change + L"\n\n" + _("Do you want to swap discs or boot the new image (system reset)?")),
			wxSizerFlags().Expand());
		result = AskSwapOrReset(dialog);
		if (result == wxID_CANCEL)
		{
			scope.AllowResume();
			// Sets the menu again from the unchanged configuration, since the click may already
			// have moved its check mark.
			ApplySourceToMainFrame();
			return wxID_CANCEL;
		}
	}

	config.CdvdSource = source;
	if (result == wxID_RESET)
	{
		scope.DisallowResume();
		wxGetApp().SysExecute(source);
	}
	else
	{
		Console.WriteLn(wxString::Format(L"(CdvdSource) HotSwapping CDVD source types from %s to %s.",
			CdvdSourceName(oldSource), CdvdSourceName(source)));
		ApplySourceToMainFrame();
		scope.AllowResume();
	}

	if (MainFrame* frame = FindMainFrame())
		frame->EnableCdvdPluginMenu(source == CDVDsrc_Plugin);
	return result;
}
