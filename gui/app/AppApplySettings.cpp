#include "gui/app/AppApplySettings.h"

#include "gui/app/App.h"

// STAND-IN until the application shell's settings application lands (it
// replaces this file): only the settings-applied event is sent, so the
// settings dialogs and their panels can already rely on it.
void AppApplySettings(const AppConfig*)
{
	if (wxTheApp)
		wxGetApp().DispatchAppStatusEvent(AppStatus_SettingsApplied);
}
