#pragma once

// The folder the settings files live in. The application's own rules (a
// command-line folder, portable mode) come with the application shell;
// until then it is the user's settings folder: $XDG_CONFIG_HOME/kolvo, else
// ~/.config/kolvo.

#include <wx/string.h>

wxString GetSettingsFolder();
