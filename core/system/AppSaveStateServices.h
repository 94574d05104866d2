#pragma once

// What savestates need of the application: the savestate folder and the
// current slot, the pending-save counter that postpones the exit, the
// deletion of ended compress threads, the alert box and the menu items (the
// scoped pause: CoreThreadScope.h).
// A headless host (guestrun, the tests) is the "GUI thread" here: it calls
// AppWaitForPendingSaves before it ends.

#include "Utilities/kvThread.h"

#include <wx/string.h>

// The savestate folder and the current save slot; unset, the folder is the
// working folder and the slot 0.
extern wxString (*AppSavestateFolderHook)();
extern int (*AppCurrentSaveSlotHook)();

// The pending-save counter: a compress thread raises it when it starts and
// lowers it when its object is destroyed. An application that keeps the
// count itself sets the three hooks; without them the counter here serves.
void AppStartPendingSave();
void AppClearPendingSave();
int AppPendingSaveCount();
extern void (*AppStartPendingSaveHook)();
extern void (*AppClearPendingSaveHook)();
extern int (*AppPendingSaveCountHook)();

// Takes an ended thread object. The GUI sets the hook to delete it on the GUI
// thread; without one it is deleted by AppWaitForPendingSaves (or
// AppDeleteEndedThreads), on the headless host's side.
void AppDeleteThreadLater(Threading::kvThread* thread);
extern void (*AppDeleteThreadLaterHook)(Threading::kvThread* thread);
void AppDeleteEndedThreads();
// Deletes the ended threads until no save is pending (headless hosts only: with
// the hook set, the GUI's exit waits on its own timer).
void AppWaitForPendingSaves();

// Shows a message box through the hook (the GUI sets its alert box there) and
// waits until it is closed; without a GUI the hook is empty and the text goes
// to the console as an error.
void AppShowAlert(const wxString& text, const wxString& caption);
extern void (*AppShowAlertBoxHook)(const wxString& text, const wxString& caption);

// The main window's menu items; without a GUI these do nothing.
void EnableSaveLoadStateMenuItems(bool enable);
void DisableSystemActions();
extern void (*AppEnableSaveLoadStateMenuItemsHook)(bool enable);
extern void (*AppDisableSystemActionsHook)();
