#include "gui/frames/ResetAllSettings.h"

#include "gui/app/App.h"
#include "gui/app/AppConfig.h"
#include "gui/app/AppSettingsFiles.h"
#include "gui/app/RecentIsoList.h"
#include "gui/app/UserMode.h"
#include "gui/frames/MainFrame.h"

void ResetAllSettings()
{
	KolvoApp& app = wxGetApp();
	// The machine, the executor and the idle queue stop; the settings are
	// saved a last time, as at exit.
	app.Cleanup();
	app.CleanupResources();
	DeleteSettingsFilesForThisRun();
	app.GetRecentIsoList().Clear();

	AppConfig* old = g_AppConfig;
	g_AppConfig = new AppConfig();
	delete old;

	// The recent-image submenu belongs to the application, not to the window.
	if (MainFrame* frame = dynamic_cast<MainFrame*>(app.GetMainFrame()))
		frame->DetachIsoSelector();
	ClearRunWizardFlag();
}
