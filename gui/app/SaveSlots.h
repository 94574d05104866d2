#pragma once

// The ten savestate slots: the current one, the check that lets one save or
// load run at a time, and the main menu's item that loads the slot's backup.

#include "gui/toolkit/SysExecEvent.h"

#include <atomic>

class wxMenuItem;

extern int CurrentSaveSlot;
// True from an accepted save or load until "ClearSavingLoadingFlag" ran.
extern std::atomic<bool> SaveLoadPending;

void States_SaveCurrentSlot();
void States_LoadCurrentSlot(bool fromBackup);
// The savestate code's folder and slot: the settings' savestate folder and
// CurrentSaveSlot, set at start-up and removed at exit.
void InstallSaveSlotHooks();
void RemoveSaveSlotHooks();
// Clamps the slot into 0-9.
void States_SelectSlot(int slot);
void States_OnSlotSelected();
int States_GetCurrentSlot();
void States_SetBackupMenuItem(wxMenuItem* item);
// Forgets the item when it is the registered one (its menu is going).
void States_ForgetBackupMenuItem(wxMenuItem* item);
// beforeSave: the slot file is about to become the backup (when backups are on).
void States_RefreshBackupMenuItem(bool beforeSave);

// Posted as an idle command after a save or load: it runs once the savestate
// commands before it are done.
class SysExecEvent_ClearSavingLoadingFlag : public SysExecEvent
{
public:
	SysExecEvent_ClearSavingLoadingFlag* Clone() const override { return new SysExecEvent_ClearSavingLoadingFlag(*this); }
	wxString GetEventName() const override { return L"ClearSavingLoadingFlag"; }

protected:
	void InvokeEvent() override;
};
