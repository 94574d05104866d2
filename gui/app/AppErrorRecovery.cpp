/*
 * Turns an exception that escapes a GUI event handler into a recovery. Both dispatch overrides of
 * KolvoApp pass their call through RunWithErrorRecovery, whose catch list picks the answer by
 * type: a dialog at once, a log line, or a plug-in event queued for idle time. The queued events
 * carry the exception and, when invoked, question the user and lead on to the settings. The dialog
 * builder and the boot function are handed in from outside and looked up only when a recovery
 * needs them, so either may still be empty.
 */
#include "gui/app/AppErrorRecovery.h"

#include "gui/app/App.h"
#include "gui/app/AppConfig.h"
#include "gui/app/AppCoreThread.h"
#include "gui/app/PluginCommands.h"
#include "gui/frames/MainMenuIds.h"
#include "gui/settings/BiosSelectorDialog.h"
#include "gui/settings/DialogNames.h"
#include "gui/toolkit/DialogWithHelpers.h"
#include "gui/toolkit/MessageBoxes.h"
#include "gui/toolkit/MessageButtonPanel.h"
#include "gui/toolkit/StaticText.h"

#include "cdvd/CdvdSource.h"
#include "pluginhost/PluginExceptions.h"
#include "pluginhost/PluginTables.h"

#include "Utilities/Console.h"
#include "Utilities/Exceptions.h"

#include <memory>

#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/sizer.h>

namespace
{
	// Built at the first call, so a setter that runs during static initialisation already finds it
	// constructed.
	DialogMaker& AppSettingsMaker()
	{
		static DialogMaker maker;
		return maker;
	}

	std::function<void()>& RecoveryBoot()
	{
		static std::function<void()> boot;
		return boot;
	}

	wxString MessageTitle() { return _("KOLVO Message"); }

	// The window the settings dialogs' names give it, when one is open.
	wxWindow* FindOpenDialog(const wxString& name)
	{
		// By window name, then by label.
		wxWindow* found = wxWindow::FindWindowByName(wxT("Dialog:") + name);
		// A window on its way out can still be found by name; it counts as closed.
		return found && !found->IsBeingDeleted() ? found : nullptr;
	}

	// Either Cancel ends the recovery with a log line and no boot. A selector that is already
	// modal also answers Cancel, so the machine is not booted a second time behind it.
	void RecoverFromBiosError(const Exception::BaseException& ex)
	{
		wxDialogWithHelpers dialog(nullptr, _("PS2 BIOS Error"));
		dialog.GetSizer()->Add(dialog.NewHeading(ex.FormatDisplayMessage() + L"\n\n" + BiosRequiredMessage() + L"\n\n" +
			_("Press Ok to go to the BIOS Configuration Panel.")));

		if (AddMessageButtons(dialog, MsgButtons(MsgButtons::OK | MsgButtons::Cancel)) == wxID_CANCEL)
		{
			Console.Warning(L"User denied option to re-configure BIOS.");
			return;
		}
		if (OpenModalDialogByName(DialogNames::BiosSelector, [] { return new BiosSelectorDialog(); }) == wxID_CANCEL)
		{
			Console.Warning(L"User canceled BIOS configuration.");
			return;
		}
		// Calling an empty std::function would throw, hence the test.
		if (RecoveryBoot())
			RecoveryBoot()();
	}

} // namespace

// The event and its clones keep only the pointer to this line, so the text must outlive them, as a
// literal does.
PluginInitFailureEvent::PluginInitFailureEvent(const Exception::PluginError& ex)
	: PluginRecoveryEvent(ex, L"User-canceled plugin configuration after plugin initialization failure.  Plugins unloaded.")
{
}

PluginLoadFailureEvent::PluginLoadFailureEvent(const Exception::PluginError& ex)
	: PluginRecoveryEvent(ex, L"User-canceled plugin configuration; Plugins not loaded!")
{
}

void PluginRecoveryEvent::DoInvoke()
{
	// Only the invoked copy owns the exception.
	std::unique_ptr<Exception::BaseException> ex(m_except);
	m_except = nullptr;
	// False covers both a declined question and cancelled settings; the user is told the same
	// either way.
	if (ex && !HandlePluginError(*ex))
	{
		Console.Error(wxString(m_cancelledLine));
		ShowAlertBox(MessageTitle(), _("Warning!  System plugins have not been loaded.  KOLVO may be inoperable."));
	}
}

bool IsMissingDiscImage(const Exception::PluginError& ex)
{
	// With the image source and an empty CurrentIso this is true. An image that is named but
	// cannot be read gives false and takes the general plug-in recovery.
	return ex.PluginId == PluginId_CDVD && g_AppConfig && g_AppConfig->CdvdSource == CDVDsrc_Iso &&
		g_AppConfig->CurrentIso.IsEmpty();
}

wxString NoDiscImageMessage()
{
	return _("No disc image is selected: choose one in CD/VD > Iso Selector, or choose No disc");
}

void NoDiscImageEvent::DoInvoke()
{
	// Only the invoked copy owns the exception.
	std::unique_ptr<Exception::BaseException> ex(m_except);
	// The exception is taken over only to be freed; the text shown is NoDiscImageMessage.
	m_except = nullptr;
	if (!ShowOkCancelBox(MessageTitle(), NoDiscImageMessage() + _("\n\nPress Ok to choose a disc image.")))
		return;
	if (wxFrame* frame = wxGetApp().GetMainFrame())
	{
		// Sent as the menu command, so the chooser runs through the same handler as the menu
		// entry.
		wxCommandEvent browse(wxEVT_MENU, ID_ISO_BROWSE);
		frame->GetEventHandler()->ProcessEvent(browse);
	}
}

wxString BiosRequiredMessage()
{
	return _("KOLVO requires a PS2 BIOS in order to run.  For legal reasons, you *must* obtain a BIOS from an actual PS2 unit that you own (borrowing doesn't count).  Please consult the FAQs and Guides for further instructions.");
}

void SetAppSettingsDialogMaker(DialogMaker maker) { AppSettingsMaker() = std::move(maker); }

void SetRecoveryBoot(std::function<void()> boot) { RecoveryBoot() = std::move(boot); }

int OpenModalDialogByName(const wxString& name, const DialogMaker& makeDialog)
{
	if (wxWindow* open = FindOpenDialog(name))
	{
		open->SetFocus();
		wxDialog* dialog = dynamic_cast<wxDialog*>(open);
		// A modal dialog is still inside the ShowModal of its first caller and must not enter it
		// again.
		if (!dialog || dialog->IsModal())
			return wxID_CANCEL;
		return dialog->ShowModal();
	}

	wxDialog* dialog = makeDialog ? makeDialog() : nullptr;
	if (!dialog)
		return wxID_CANCEL;
	const int result = dialog->ShowModal();
	// Destroy instead of delete: wxWidgets puts off freeing a top-level window until its pending
	// events are handled.
	dialog->Destroy();
	return result;
}

bool HandlePluginError(const Exception::BaseException& ex)
{
	// An open components dialog is focused without asking.
	if (!FindOpenDialog(DialogNames::AppSettings))
	{
		if (!ShowOkCancelBox(MessageTitle(), ex.FormatDisplayMessage() + _("\n\nPress Ok to go to the Plugin Configuration Panel.")))
			return false;
	}
	// The dialog opens on its plug-in page.
	g_AppConfig->ComponentsTabName = wxT("Plugins");
	// Without an open dialog or a maker the result is Cancel, so the recovery counts as declined.
	return OpenModalDialogByName(DialogNames::AppSettings, AppSettingsMaker()) != wxID_CANCEL;
}

// Clauses are tried from the top. Open and init errors are PluginErrors too, so they must stay
// above that clause or they would never be reached. Types not listed pass through to the caller.
void RunWithErrorRecovery(const std::function<void()>& handler)
{
	try
	{
		handler();
	}
	catch (const Exception::StartupAborted& ex)
	{
		Console.Warning(ex.FormatDiagnosticMessage());
		if (wxTheApp)
			wxTheApp->ExitMainLoop();
	}
	catch (const Exception::BiosLoadFailed& ex)
	{
		RecoverFromBiosError(ex);
	}
	catch (const Exception::SaveStateLoadError& ex)
	{
		// The machine goes on without the state.
		Console.Warning(ex.FormatDiagnosticMessage());
		// Resume posts itself to the executor, so the GUI thread does not wait here.
		VmCoreThread.Resume();
	}
	catch (const Exception::PluginOpenError& ex)
	{
		// The plug-ins stay loaded and initialised.
		Console.Error(ex.FormatDiagnosticMessage());
		if (IsMissingDiscImage(ex))
			wxGetApp().AddIdleEvent(NoDiscImageEvent(ex));
		else
			wxGetApp().AddIdleEvent(PluginInitFailureEvent(ex));
	}
	catch (const Exception::PluginInitError& ex)
	{
		// The plug-in clauses differ in how much they undo: nothing after a failed open, a
		// shutdown here, a full unload for the remaining plug-in errors.
		ShutdownPluginsAsync();
		Console.Error(ex.FormatDiagnosticMessage());
		wxGetApp().AddIdleEvent(PluginInitFailureEvent(ex));
	}
	catch (const Exception::PluginError& ex)
	{
		UnloadPluginsAsync();
		Console.Error(ex.FormatDiagnosticMessage());
		wxGetApp().AddIdleEvent(PluginLoadFailureEvent(ex));
	}
	catch (const Exception::CancelEvent& ex)
	{
		// A cancelled action is no error.
		Console.Warning(ex.FormatDiagnosticMessage());
	}
	catch (const Exception::RuntimeError& ex)
	{
		Console.Error(ex.FormatDiagnosticMessage());
		ShowAlertBox(MessageTitle(), ex.FormatDisplayMessage());
	}
}

void KolvoApp::HandleEvent(wxEvtHandler* handler, wxEventFunction func, wxEvent& event) const
{
	RunWithErrorRecovery([&] { (handler->*func)(event); });
}

// GetEvtMethod gives null for functors that wrap no event-handler method, such as lambdas; those
// are called directly. The others go through HandleEvent, so each call meets the catch list once.
void KolvoApp::CallEventHandler(wxEvtHandler* handler, wxEventFunctor& functor, wxEvent& event) const
{
	// Handlers bound with Bind reach no HandleEvent: the same list covers them here.
	if (wxEventFunction method = functor.GetEvtMethod())
		HandleEvent(handler, method, event);
	else
		RunWithErrorRecovery([&] { functor(handler, event); });
}

// wxWidgets calls this from inside its own catch block, which is what gives the bare throw an
// exception to pass on; the function never returns a value.
bool KolvoApp::OnExceptionInMainLoop()
{
	// Only exceptions outside the program's tree get here: they end the process.
	throw;
}

void KolvoApp::OnUnhandledException() { throw; }
