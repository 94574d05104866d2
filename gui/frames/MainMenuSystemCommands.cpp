// The main window's commands that boot, pause and restart the machine and
// change its disc.
#include "gui/frames/MainFrame.h"

#include "gui/app/App.h"
#include "gui/app/AppConfig.h"
#include "gui/app/AppCoreThread.h"
#include "gui/app/AppSettingsFiles.h"
#include "gui/app/SaveSlots.h"
#include "gui/app/ScopedCoreThread.h"
#include "gui/frames/MainMenuIds.h"
#include "gui/frames/SwapOrBootIso.h"
#include "gui/frames/SystemActions.h"
#include "gui/frames/ToggleSuspendResume.h"
#include "gui/toolkit/DialogWithHelpers.h"
#include "gui/toolkit/FileChooser.h"
#include "gui/toolkit/MessageButtonPanel.h"
#include "gui/toolkit/StaticText.h"
#include "gui/toolkit/SysExecutor.h"

#include <wx/filename.h>
#include <wx/menu.h>

namespace
{
	// Shared by the filter's visible labels and its match patterns, so an extension added here
	// reaches both. The order is the order shown to the user.
	const wxChar* const DiscImageExtensions[] = {L"iso", L"mdf", L"nrg", L"bin", L"img"};

	// The format must hold exactly one %s, filled with each extension in turn. The separator goes
	// in only once something has been joined, so none leads or trails: "%s" with a space gives
	// "iso mdf nrg bin img".
	wxString JoinExtensions(const wxString& format, const wxString& separator)
	{
		wxString joined;
		for (const wxChar* extension : DiscImageExtensions)
		{
			if (!joined.IsEmpty())
				joined += separator;
			joined += wxString::Format(format, extension);
		}
		return joined;
	}

	// The file's folder, volume included.
	wxDirName FolderOf(const wxString& path) { return wxDirName(wxFileName(path).GetPath(wxPATH_GET_VOLUME)); }

	// Callers take an empty result as a cancelled choice.
	wxString ChooseFileToOpen(wxWindow* parent, const wxString& message, const wxDirName& folder, const wxString& wildcard)
	{
		FileChooserRequest request;
		request.kind = FileChooserKind::OpenFile;
		request.parent = parent;
		request.message = message;
		request.defaultFolder = folder.ToString();
		request.wildcard = wildcard;
		return ChooseFileOrFolder(request);
	}

	// "*.iso;*.mdf;*.nrg;*.bin;*.img".
	wxString MakeIsoFilterPatterns() { return JoinExtensions(L"*.%s", L";"); }

	// FileExists is false for a folder, so a path to a directory is refused as well.
	bool IsUsableFile(const wxString& path) { return !path.IsEmpty() && wxFileName::FileExists(path); }
} // namespace

void MainFrame::BindSystemCommands()
{
	Bind(wxEVT_MENU, &MainFrame::OnBootFull, this, ID_BOOT_FULL);
	Bind(wxEVT_MENU, &MainFrame::OnBootFast, this, ID_BOOT_FAST);
	Bind(wxEVT_MENU, &MainFrame::OnRunElf, this, ID_RUN_ELF);
	Bind(wxEVT_MENU, &MainFrame::OnBrowseIso, this, ID_ISO_BROWSE);
	// Covers ids 22 to 25. The handler maps 22 to Iso, 23 to Plugin and the rest to NoDisc.
	Bind(wxEVT_MENU, &MainFrame::OnCdvdSourceChosen, this, ID_SRC_ISO, ID_SRC_NODISC + 1);
	Bind(wxEVT_MENU, &MainFrame::OnSuspendResume, this, ID_SUSPEND_RESUME);
	Bind(wxEVT_MENU, &MainFrame::OnRestart, this, ID_RESTART);
	Bind(wxEVT_MENU, &MainFrame::OnLoadSlot, this, ID_LOAD_SLOT_FIRST, ID_LOAD_SLOT_FIRST + 9);
	// The backup id, 163, lies outside the slot range 144 to 153 and needs its own binding.
	Bind(wxEVT_MENU, &MainFrame::OnLoadSlot, this, ID_LOAD_BACKUP);
	Bind(wxEVT_MENU, &MainFrame::OnSaveSlot, this, ID_SAVE_SLOT_FIRST, ID_SAVE_SLOT_FIRST + 9);
}

void MainFrame::OnBootFull(wxCommandEvent&)
{
	// Set before the shared boot routine runs; this flag is all that differs between the two boot
	// commands.
	g_AppConfig->EmuSettings.UseFastBoot = false;
	StartCdvdBoot();
}

void MainFrame::OnBootFast(wxCommandEvent&)
{
	g_AppConfig->EmuSettings.UseFastBoot = true;
	StartCdvdBoot();
}

void MainFrame::StartCdvdBoot()
{
	// Holds the machine paused through all the dialogs below. Each path on which the user cancels
	// must call AllowResume before it returns.
	ScopedCoreThreadPause paused;
	AppConfig& config = *g_AppConfig;

	// Only the Iso source depends on a file; Plugin and NoDisc go straight on to the reset
	// question.
	if (config.CdvdSource == CDVDsrc_Iso && !IsUsableFile(config.CurrentIso))
	{
		// With no image configured there is no failed path to report, so the chooser opens without
		// the error message.
		if (!config.CurrentIso.IsEmpty())
		{
			wxDialogWithHelpers dialog(this, _("ISO file not found!"));
			dialog.GetSizer()->Add(dialog.NewHeading(_("An error occurred while trying to open the file:") + L"\n\n" +
									   config.CurrentIso + L"\n\n" +
									   _("Error: The configured ISO file does not exist.  Click OK to select a new ISO source for CDVD.")),
				wxSizerFlags().Expand());
			AddMessageButtons(dialog, MsgButtons(MsgButtons::OK));
		}

		wxString path;
		if (!SelectIsoFile(path))
		{
			paused.AllowResume();
			return;
		}
		// Reached only with a chosen path, so a cancelled chooser leaves the configured image as
		// it was. The menu is refreshed after the store.
		config.CurrentIso = path;
		ApplyCdvdSourceToMenu();
	}

	// Asked after the image has been settled, so a cancel here keeps a newly chosen image in the
	// settings.
	if (VmCoreThread.HasActiveMachine())
	{
		wxDialogWithHelpers dialog(this, _("Confirm PS2 Reset"));
		dialog.GetSizer()->Add(dialog.NewHeading(MakeResetWarningText()), wxSizerFlags().Expand());
		if (ShowDialogWithDisabler(dialog, MsgButtons(MsgButtons::Yes | MsgButtons::Cancel), L"BootCdvd.ConfirmReset") ==
			wxID_CANCEL)
		{
			paused.AllowResume();
			return;
		}
	}

	// The boot restarts the machine: the pause ends without resuming it.
	wxGetApp().SysExecute(config.CdvdSource);
}

bool MainFrame::SelectElfFile()
{
	// Both spellings of the extension are listed because file names can be case-sensitive.
	const wxString path = ChooseFileToOpen(this, _("Select ELF file..."), g_AppConfig->Folders.RunELF,
		L"ELF Files (.elf)|*.elf;*.ELF|" + _("All Files (*.*)") + L"|*.*");
	if (path.IsEmpty())
		return false;
	g_AppConfig->Folders.RunELF = FolderOf(path);
	g_AppConfig->CurrentELF = path;
	return true;
}

bool MainFrame::SelectIsoFile(wxString& outPath)
{
	// A wildcard is a chain of label and pattern pairs split by "|". The first label reads "All
	// Supported (iso mdf nrg bin img .dump .gz)", and its pattern adds *.dump and *.gz to the disc
	// image patterns. A new pair must keep both halves, or the later ones shift.
	const wxString blankList = JoinExtensions(L"%s", L" ");
	const wxString patterns = MakeIsoFilterPatterns();
	const wxString wildcard = wxString::Format(_("All Supported (%s)"), blankList + L" .dump .gz") + L"|" + patterns +
		L";*.dump;*.gz|" + wxString::Format(_("Disc Images (%s)"), blankList) + L"|" + patterns + L"|" +
		wxString::Format(_("Blockdumps (%s)"), L".dump") + L"|*.dump|" + wxString::Format(_("Compressed (%s)"), L".gz") +
		L"|*.gz|" + _("All Files (*.*)") + L"|*.*";
	const wxString path = ChooseFileToOpen(this, _("Select CDVD source iso..."), g_AppConfig->Folders.RunIso, wildcard);
	if (path.IsEmpty())
		return false;
	// Written only on success, so the caller's string is untouched after a cancel. The folder is
	// remembered here, but storing the image is left to the caller, unlike SelectElfFile, which
	// stores its path itself.
	outPath = path;
	g_AppConfig->Folders.RunIso = FolderOf(path);
	return true;
}

void MainFrame::OnRunElf(wxCommandEvent&)
{
	ScopedCoreThreadClose stopped;
	if (SelectElfFile())
	{
		// An ELF is started with fast boot whatever the last boot command chose. The disc source
		// goes along with the ELF path.
		g_AppConfig->EmuSettings.UseFastBoot = true;
		wxGetApp().SysExecute(g_AppConfig->CdvdSource, g_AppConfig->CurrentELF);
	}
	stopped.AllowResume();
}

void MainFrame::OnBrowseIso(wxCommandEvent&)
{
	ScopedCoreThreadPopup popup;
	wxString path;
	if (SelectIsoFile(path))
	{
		// The popup guard is handed over with the path, so this handler calls AllowResume itself
		// only when the chooser was cancelled.
		SwapOrBootIso(this, popup, path, MakeIsoSelectedMessage());
		AppSaveSettings();
	}
	else
		popup.AllowResume();
}

void MainFrame::OnCdvdSourceChosen(wxCommandEvent& evt)
{
	const int id = evt.GetId();
	SwitchCdvdSource(id == ID_SRC_ISO ? CDVDsrc_Iso : id == ID_SRC_PLUGIN ? CDVDsrc_Plugin
																		  : CDVDsrc_NoDisc);
}

void MainFrame::OnSuspendResume(wxCommandEvent&)
{
	// This check must precede the disabling below: with no machine nothing is posted, and the item
	// would stay grey waiting for an event.
	if (!VmCoreThread.HasActiveMachine())
		return;
	// The core-thread event that follows enables it again with its new label.
	EnableMenuItem(ID_SUSPEND_RESUME, false);
	GetSysExecutorThread().PostEvent(new SysExecEvent_ToggleSuspendResume);
}

void MainFrame::OnRestart(wxCommandEvent&)
{
	DisableRestartAndStates();
	wxGetApp().SysExecuteCurrent();
}

void MainFrame::OnLoadSlot(wxCommandEvent& evt)
{
	// Tested first because the backup id is no slot: 163 - 144 would give 19.
	if (evt.GetId() == ID_LOAD_BACKUP)
	{
		States_LoadCurrentSlot(true);
		return;
	}
	// Id 147 gives slot 3. The slot must be set before the two calls below, which are not told the
	// slot number.
	CurrentSaveSlot = evt.GetId() - ID_LOAD_SLOT_FIRST;
	States_OnSlotSelected();
	States_LoadCurrentSlot(false);
}

void MainFrame::OnSaveSlot(wxCommandEvent& evt)
{
	// Same order as for loading, counted from the save ids: 170 - 167 gives slot 3.
	CurrentSaveSlot = evt.GetId() - ID_SAVE_SLOT_FIRST;
	States_OnSlotSelected();
	States_SaveCurrentSlot();
}
