#pragma once

// The folder the settings files live in. The application installs its own
// rule (a command-line folder, the user-mode choice, portable mode); without
// one, as in guestrun and the tests, it is the user's settings folder:
// $XDG_CONFIG_HOME/kolvo, else ~/.config/kolvo.

#include <wx/string.h>

typedef wxString SettingsFolderProvider();

// Null puts the default back.
void SetSettingsFolderProvider(SettingsFolderProvider* provider);
wxString GetSettingsFolder();
