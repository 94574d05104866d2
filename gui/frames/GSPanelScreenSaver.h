#pragma once

// While a game runs in the GS window and the user asked for it, the X screen
// saver and monitor blanking are held off: the title timer resets the saver's
// idle time on every tick while the guard holds.

// The panel has the focus, the option is on and the machine runs.
bool GsScreenSaverGuardHolds(bool panelHasFocus, bool disableScreenSaver, bool machineRunning);

// Resets the X screen saver's idle time (XResetScreenSaver on the panel's
// display); the tests record the call here instead.
extern void (*GsResetScreenSaverHook)();
