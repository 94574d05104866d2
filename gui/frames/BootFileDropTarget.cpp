/*
 * Sorts a single dropped file into an ELF or a disc image and queues the matching event, leaving
 * the dialogs and the boot to the handlers at the bottom. The signature test runs first, and only
 * a file that fails it is probed as a disc image. An ELF's path travels through
 * g_AppConfig->CurrentELF, while an image's path travels inside its event. Each handler holds a
 * ScopedCoreThreadPopup until it returns.
 */
#include "gui/frames/BootFileDropTarget.h"

#include "gui/app/App.h"
#include "gui/app/AppConfig.h"
#include "gui/app/AppCoreThread.h"
#include "gui/app/ScopedCoreThread.h"
#include "gui/frames/SwapOrBootIso.h"
#include "gui/toolkit/DialogWithHelpers.h"
#include "gui/toolkit/MessageButtonPanel.h"
#include "gui/toolkit/StaticText.h"

#include "cdvd/IsoFile.h"

#include "Utilities/Console.h"
#include "Utilities/Exceptions.h"
#include "Utilities/StringHelpers.h"

#include <wx/ffile.h>

#include <cstring>
#include <stdexcept>

namespace
{
	const unsigned char ElfSignature[4] = {0x7F, 0x45, 0x4C, 0x46};

	// Fewer than four bytes read is never an ELF.
	bool StartsWithElfSignature(const wxString& path)
	{
		wxFFile file;
		{
			wxLogNull quiet; // the exception reports a failed open
			// The throw ends up in OnDropFiles, which turns it into an idle event and refuses the
			// drop.
			if (!file.Open(path, L"rb"))
				throw Exception::CannotCreateStream(path);
		}
		unsigned char head[16];
		const size_t got = file.Read(head, sizeof(head));
		// The length test must stay ahead of memcmp: a 3-byte file leaves head[3] unset.
		return got >= sizeof(ElfSignature) && std::memcmp(head, ElfSignature, sizeof(ElfSignature)) == 0;
	}

	bool IsDiscImage(const wxString& path)
	{
		isoFile image;
		return image.Test(path);
	}
} // namespace

bool BootFileDropTarget::OnDropFiles(wxCoord, wxCoord, const wxArrayString& filenames)
{
	const wxWindowID window = m_window->GetId();
	if (filenames.GetCount() > 1)
	{
		wxGetApp().AddIdleEvent(DropErrorEvent(window));
		return false;
	}

	try
	{
		const wxString& path = filenames[0];
		Console.WriteLn(L"(Drag&Drop) Received filename: " + path);

		if (StartsWithElfSignature(path))
		{
			Console.WriteLn(L"(Drag&Drop) Found ELF file type!");
			// Stored before the event is posted, because DropElfEvent carries no path and reads
			// this setting when it runs.
			g_AppConfig->CurrentELF = path;
			wxGetApp().PostAction(DropElfEvent(window));
			return true;
		}

		// A file that is neither kind is refused silently: no event is queued.
		if (!IsDiscImage(path))
			return false;
		if (DevConsoleEnabled)
			DevConsole.WriteLn(L"(Drag&Drop) Found valid ISO file type!");
		wxGetApp().PostAction(DropIsoEvent(window, path));
		return true;
	}
	catch (const Exception::BaseException& ex)
	{
		wxGetApp().AddIdleEvent(kvExceptionEvent(ex));
	}
	catch (const std::exception& ex)
	{
		// A standard exception is wrapped in the program's own type first, keeping only its what()
		// text.
		wxGetApp().AddIdleEvent(kvExceptionEvent(Exception::RuntimeError(std::runtime_error(ex.what()))));
	}
	return false;
}

void DropErrorEvent::DoInvoke()
{
	ScopedCoreThreadPopup stopped;
	wxDialogWithHelpers dialog(DropWindow(), _("Drag and Drop Error"));
	dialog.GetSizer()->Add(
		dialog.NewHeading(AddAppName(_("It is an error to drop multiple files onto a %s window.  One at a time please, thank you."))),
		wxSizerFlags().Expand());
	AddMessageButtons(dialog, MsgButtons(MsgButtons::Cancel));
}

void DropElfEvent::DoInvoke()
{
	ScopedCoreThreadPopup stopped;
	// With no active machine there is nothing to reset, so the boot goes ahead without a question.
	if (VmCoreThread.HasActiveMachine())
	{
		wxDialogWithHelpers dialog(DropWindow(), _("Confirm PS2 Reset"));
		wxSizer& sizer = *dialog.GetSizer();
		sizer.Add(dialog.NewHeading(AddAppName(_("You have dropped the following ELF binary into %s:\n\n"))),
			wxSizerFlags().Expand());
		sizer.AddSpacer(dialog.GetCharHeight());
		sizer.Add(dialog.NewText(g_AppConfig->CurrentELF), wxSizerFlags().Expand());
		sizer.AddSpacer(dialog.GetCharHeight());
		sizer.Add(dialog.NewHeading(MakeResetWarningText()), wxSizerFlags().Expand());
		if (ShowDialogWithDisabler(dialog, MsgButtons(MsgButtons::Reset | MsgButtons::Cancel), L"DragDrop.BootELF") ==
			wxID_CANCEL)
		{
			// Cancelling keeps the current machine, so the scope is told before the return
			// destroys it.
			stopped.AllowResume();
			return;
		}
	}

	// The boot restarts the machine: the scope ends without resuming it.
	g_AppConfig->EmuSettings.UseFastBoot = true;
	wxGetApp().SysExecute(g_AppConfig->CdvdSource, g_AppConfig->CurrentELF);
}

void DropIsoEvent::DoInvoke()
{
	ScopedCoreThreadPopup stopped;
	SwapOrBootIso(DropWindow(), stopped, m_path, AddAppName(_("You have dropped the following ISO image into %s:")));
}
