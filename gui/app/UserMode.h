#pragma once

// Where the user's files live this run and whether the first-time wizard runs:
// portable mode keeps everything beside the program ("portable.ini" there, or
// "--portable"), installed mode keeps the user-mode keys in the user-mode ini
// and the data under the documents folder. Decided once per start-up, before
// any settings are read; then the settings folder is opened.

#include "Utilities/Path.h"

#include <wx/confbase.h>

#include <functional>
#include <memory>

// The "portable.ini" that asks for portable mode.
wxString GetPortableIniPath(const wxDirName& programFolder);

// Whether the six folders the program writes below root ("inis", "memcards",
// "sstates", "snaps", "logs", "cheats_ws") exist or could be made, and are
// writable. The texts list the folders that fail, empty when none does.
bool TestFolderPermissions(const wxDirName& root, wxString& missing, wxString& notWritable);

// Portable mode's configuration ("portable.ini" in programFolder, a new empty
// one when only the switch asked for it), or null for installed mode. Sets
// CurrentUserMode, and in portable mode the documents folder to programFolder.
// Unwritable folders show the error loop: Retry tests again, Cancel throws
// Exception::StartupAborted, "Switch to User Documents Mode" answers null
// (and leaves "portable.ini" in place).
std::unique_ptr<wxConfigBase> DetectUserMode(const wxDirName& programFolder, bool portableRequested);

// What the user-mode step needs of this run.
struct UserModeRequest
{
	wxDirName programFolder;
	bool portableRequested = false;
	bool wizardForced = false;
	// Leads the user through the first-time configuration; throws
	// Exception::StartupAborted when the user cancels.
	std::function<void()> runWizard;
};

// The user mode, the user-mode settings, the wizard when "RunWizard" is
// missing or true (or the run forces it), then the settings folder opened
// and its settings loaded (started afresh after the wizard).
void EstablishUserMode(const UserModeRequest& request);

// The wizard loop of start-up: a new wizard after the language panel's
// restart; Exception::StartupAborted when the user cancels it.
void RunFirstTimeWizard();

// "RunWizard" = true in this run's user-mode configuration.
void ForceWizardOnNextRun();
// Deletes "RunWizard", so the next start runs the wizard.
void ClearRunWizardFlag();
