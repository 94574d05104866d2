#pragma once

// The settings object in which dialogs remember their rectangles (the group
// "DialogPositions"). The settings files set the UI file here; until then,
// and by default, it is the application's current configuration object.
// Without one dialogs are centred and nothing is remembered.

class wxConfigBase;

typedef wxConfigBase* (*kvDialogSettingsProvider)();

// Null puts the default back.
void kvSetDialogSettingsProvider(kvDialogSettingsProvider provider);
wxConfigBase* kvGetDialogSettings();
