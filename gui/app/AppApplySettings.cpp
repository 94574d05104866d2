#include "gui/app/AppApplySettings.h"

#include "gui/app/App.h"
#include "gui/app/AppConfig.h"
#include "gui/app/AppCorePlugins.h"
#include "gui/app/AppSettingsFiles.h"
#include "gui/app/Language.h"
#include "gui/app/ScopedCoreThread.h"

#include "iop/FileMcd.h"
#include "settings/Config.h"
#include "settings/SettingsFolder.h"
#include "x86/iop/IopRecCompiler.h"

#include <wx/log.h>

void AppApplySettings(const AppConfig* previous)
{
	if (!g_AppConfig)
		return;
	AppConfig& conf = *g_AppConfig;
	ScopedCoreThreadPause paused;

	conf.Folders.ApplyDefaults();
	for (FolderId id : {FolderId_MemoryCards, FolderId_Savestates, FolderId_Snapshots, FolderId_CheatsWS})
		conf.Folders[id].Mkdir();

	// The live record too: the machine is paused, and a BIOS load before the
	// next resume reads it there.
	conf.EmuSettings.BiosFilename = conf.GetBiosFilePath();
	EmuConfig.BiosFilename = conf.EmuSettings.BiosFilename;

	RelocateLogfile();

	if (!previous || previous->LanguageCode.CmpNoCase(conf.LanguageCode) != 0)
	{
		// A missing catalogue is no error to show here.
		wxLogNull noLog;
		SetLanguage(conf.LanguageId, conf.LanguageCode);
	}

	VmPlugins.SetSettingsFolder(GetSettingsFolder());
	VmPlugins.SetLogFolder(conf.Folders.Logs.ToString());

	SetNtfsCompression(conf.Folders.MemoryCards.ToString().ToStdString(), conf.McdCompressNTFS);
	iopRecDumpFolder = conf.Folders.Logs.ToString();

	if (KolvoApp* app = wxDynamicCast(wxTheApp, KolvoApp))
		app->DispatchAppStatusEvent(AppStatus_SettingsApplied);
	paused.AllowResume();
}
