/*
 * Handles saving, loading and choosing among numbered savestate slots, and keeps the GS plug-in
 * and the backup menu item informed of the current one. A save or load first claims
 * SaveLoadPending, then queues its work, then queues the command that releases the claim. The
 * savestate code gets the folder and slot through hooks installed here.
 */
#include "gui/app/SaveSlots.h"

#include "gui/app/AppConfig.h"
#include "gui/app/AppCoreThread.h"
#include "gui/toolkit/SysExecutor.h"

#include "pluginhost/Plugins.h"
#include "system/AppSaveStateServices.h"
#include "system/ZippedSaveState.h"

#include "Utilities/Console.h"
#include "Utilities/StringHelpers.h"

#include <wx/filename.h>
#include <wx/menuitem.h>

int CurrentSaveSlot = 0;
std::atomic<bool> SaveLoadPending{false};

namespace
{
	// Not owned: the menu's side registers it and must have it forgotten before it is deleted.
	wxMenuItem* s_backupMenuItem = nullptr;

	wxString CurrentSlotFile() { return GetSaveStateFilename(CurrentSaveSlot); }
	wxString SavestateFolder() { return g_AppConfig ? g_AppConfig->Folders.Savestates.ToString() : wxString(); }

	void TellGsOfSlot()
	{
		// The plug-in's entry point may be null, and is then left out. The converted file name
		// lives only until the call returns.
		if (GSchangeSaveState != nullptr)
			GSchangeSaveState(CurrentSaveSlot, CurrentSlotFile().mb_str());
	}

	void PostClearFlag() { GetSysExecutorThread().PostIdleEvent(new SysExecEvent_ClearSavingLoadingFlag); }
} // namespace

void SysExecEvent_ClearSavingLoadingFlag::InvokeEvent() { SaveLoadPending.exchange(false); }

void States_SaveCurrentSlot()
{
	if (!VmCoreThread.HasActiveMachine())
	{
		Console.WriteLn(L"Save state: Aborting (VM is not active).");
		return;
	}
	// The exchange sets the flag and reads its old value in one step, so two callers cannot both
	// get through. The count is tested first, so a refusal on that ground leaves the flag
	// untouched.
	if (AppPendingSaveCount() > 0 || SaveLoadPending.exchange(true))
	{
		Console.WriteLn(L"Load or save action is already pending.");
		return;
	}
	// Must come before the save is queued, because it looks at the slot file as it is now.
	States_RefreshBackupMenuItem(true);
	TellGsOfSlot();
	SaveStateToSlot();
	// Queued after the save, so the flag stays set until the save is done.
	PostClearFlag();
}

void States_LoadCurrentSlot(bool fromBackup)
{
	if (!VmCoreThread.HasActiveMachine())
	{
		Console.WriteLn(L"Load state: Aborting (VM is not active).");
		return;
	}
	if (SaveLoadPending.exchange(true))
	{
		Console.WriteLn(L"Load or save action is already pending.");
		return;
	}
	TellGsOfSlot();
	LoadStateFromSlot(fromBackup);
	PostClearFlag();
	States_RefreshBackupMenuItem(false);
}

void States_SelectSlot(int slot)
{
	// Slot -3 becomes 0 and slot 12 becomes 9.
	CurrentSaveSlot = slot < 0 ? 0 : (slot > 9 ? 9 : slot);
	States_OnSlotSelected();
}

void States_OnSlotSelected()
{
	Console.WriteLn(L" > Selected savestate slot %d", CurrentSaveSlot);
	TellGsOfSlot();
	States_RefreshBackupMenuItem(false);
}

int States_GetCurrentSlot() { return CurrentSaveSlot; }

void InstallSaveSlotHooks()
{
	AppSavestateFolderHook = &SavestateFolder;
	AppCurrentSaveSlotHook = &States_GetCurrentSlot;
}

void RemoveSaveSlotHooks()
{
	// A hook that has since been pointed elsewhere is left alone.
	if (AppSavestateFolderHook == &SavestateFolder)
		AppSavestateFolderHook = nullptr;
	if (AppCurrentSaveSlotHook == &States_GetCurrentSlot)
		AppCurrentSaveSlotHook = nullptr;
}

void States_SetBackupMenuItem(wxMenuItem* item) { s_backupMenuItem = item; }

void States_ForgetBackupMenuItem(wxMenuItem* item)
{
	// A menu that goes late must not clear an item registered after its own.
	if (s_backupMenuItem == item)
		s_backupMenuItem = nullptr;
}

void States_RefreshBackupMenuItem(bool beforeSave)
{
	if (s_backupMenuItem == nullptr)
		return;
	const bool backupsOn = g_AppConfig != nullptr && g_AppConfig->EmuSettings.BackupSavestate;
	wxString file = CurrentSlotFile();
	// Before a save with backups on, the present slot file decides, as it will be the backup
	// afterwards. In every other case the ".backup" file itself must exist.
	if (!(beforeSave && backupsOn))
		file += L".backup";
	s_backupMenuItem->Enable(wxFileName::FileExists(file));
	s_backupMenuItem->SetItemLabel(wxString::Format(L"%s %d", GetTranslatedString(L"Backup"), CurrentSaveSlot));
}
