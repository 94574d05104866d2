#include "settings/SettingsFolder.h"

#include <cstdlib>
#include <wx/filename.h>

wxString GetSettingsFolder()
{
	const char* config = std::getenv("XDG_CONFIG_HOME");
	if (config && *config)
		return wxString::FromUTF8(config) + L"/kolvo";
	const char* home = std::getenv("HOME");
	return wxString::FromUTF8(home ? home : ".") + L"/.config/kolvo";
}
