#pragma once

// Switching the main window's system actions (restart 132, "Shutdown" 133,
// "Load state" 134, "Save state" 135) on and off at the moments other code
// knows about: the machine starts running, a savestate is written or read, a
// restart or shutdown is asked for. Any thread may call them: off the GUI
// thread each posts itself to it and returns. Without the application or its
// main window (start-up, "--nogui") they do nothing.
//
// The savestate code reaches them through the core's EnableSaveLoadStateMenuItems
// and DisableSystemActions, whose hooks the application points here.

void EnableSaveLoadStates();
void DisableSaveLoadStates();
void EnableSystemActions();
void EnableShutdownActions();
void DisableShutdownActions();
void DisableRestartAndStates();
// Refreshes every core-thread listener (a status event with the value 0 is
// queued) and enables the state items exactly while a machine is active.
void UpdateSystemActions();

// Points the core's menu-item hooks here; the removal restores them to none.
void InstallSystemActionHooks();
void RemoveSystemActionHooks();
