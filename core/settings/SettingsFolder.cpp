/*
 * Finds the settings folder through an atomic function pointer, so the rule can be replaced while
 * other threads ask; every query runs the current rule afresh.
 */
#include "settings/SettingsFolder.h"

#include <atomic>
#include <cstdlib>

namespace
{
	wxString UserSettingsFolder()
	{
		const char* config = std::getenv("XDG_CONFIG_HOME");
		// An empty variable counts as unset.
		if (config && *config)
			return wxString::FromUTF8(config) + L"/kolvo";
		const char* home = std::getenv("HOME");
		return wxString::FromUTF8(home ? home : ".") + L"/.config/kolvo";
	}

	std::atomic<SettingsFolderProvider*> s_provider(&UserSettingsFolder);
} // namespace

void SetSettingsFolderProvider(SettingsFolderProvider* provider)
{
	s_provider = provider ? provider : &UserSettingsFolder;
}

wxString GetSettingsFolder() { return s_provider.load()(); }
