/*
 * Finds, reads, writes and deletes the program's settings files and opens the log file. The UI
 * file is the process-wide wxConfig object, the VM file is opened anew for each load or save, and
 * the user-mode file lies outside the settings folder because it names that folder. Loading makes
 * a new g_AppConfig from the UI file and then fills its EmuSettings from the VM file, so that
 * order is fixed. AppSaveSettings gathers save requests on the GUI thread and writes nothing while
 * saves are held or dropped.
 */
#include "gui/app/AppSettingsFiles.h"
#include "gui/app/SettingsFileConfig.h"

#include "gui/app/App.h"
#include "gui/app/AppApplySettings.h"
#include "gui/app/AppConfig.h"
#include "gui/frames/ConsoleLogSources.h"
#include "gui/app/RecentIsoList.h"
#include "gui/app/SettingsFileConfig.h"
#include "gui/app/LogSourceSettings.h"
#include "gui/toolkit/AppWithHelpers.h"
#include "gui/toolkit/DialogPositions.h"

#include "settings/SettingsFolder.h"

#include "Utilities/Console.h"
#include "Utilities/Exceptions.h"
#include "Utilities/HostFiles.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/thread.h>
#include <wx/utils.h>

SettingsFileOverrides g_SettingsOverrides;

namespace
{
	const wxChar* const ApplicationName = L"KOLVO";
	const wxChar* const DocsModeNames[] = {L"User", L"Custom", nullptr};

	// Set by a save asked for off the GUI thread, cleared when that save starts.
	std::atomic<bool> s_savePending(false);
	// Set once the settings files were deleted for good in this run.
	bool s_savesDropped = false;
	// GUI thread only: the holds open, and whether a save waits for their end.
	int s_savesHeld = 0;
	bool s_saveDeferred = false;

	// Get(false) does not create a configuration; without one the callers get NullConfig, so a
	// loader or saver can be built at any time.
	wxConfigBase& GlobalConfig()
	{
		wxConfigBase* config = wxConfigBase::Get(false);
		return config ? *config : NullConfig::Instance();
	}

	wxAppWithHelpers* HelperApp() { return wxDynamicCast(wxApp::GetInstance(), wxAppWithHelpers); }
	// KolvoApp has no class info of its own: wxDynamicCast would accept any helper app.
	KolvoApp* TheKolvoApp() { return dynamic_cast<KolvoApp*>(wxApp::GetInstance()); }

	wxString SettingsFile(const wxString& bareName)
	{
		return wxDirName(GetSettingsFolder()).Combine(wxFileName(bareName)).GetFullPath();
	}

	void DropVanishedIso()
	{
		if (!g_AppConfig->CurrentIso.IsEmpty() && !wxFileName::FileExists(g_AppConfig->CurrentIso))
			g_AppConfig->CurrentIso.clear();
	}

	// A folder given for this run wins over the user-mode settings; SettingsFolder counts only
	// while UseDefaultSettingsFolder is off.
	wxString AppSettingsFolder()
	{
		if (!g_SettingsOverrides.SettingsFolder.ToString().IsEmpty())
			return g_SettingsOverrides.SettingsFolder.ToString();
		return (UseDefaultSettingsFolder ? GetDefaultFolder(FolderId_Settings) : SettingsFolder).ToString();
	}

	// The path the open log file was opened under.
	wxString s_logFilePath;

	wxConfigBase* UiSettingsConfig() { return wxConfigBase::Get(false); }
} // namespace

// --------------------------------------------------------------------------------------
//  Folders and file names
// --------------------------------------------------------------------------------------
wxDirName GetDocsFolder() { return GetProgramFolder().CombineDir(wxDirName(L"docs")); }

// Works before the settings are loaded: without a record the default folder is the answer.
wxDirName GetLogFolder()
{
	if (!g_AppConfig || g_AppConfig->Folders.IsDefault(FolderId_Logs))
		return GetDefaultFolder(FolderId_Logs);
	return g_AppConfig->Folders.Logs;
}

wxString GetUiSettingsFilenameDefault() { return wxString(ApplicationName) + L"_ui.ini"; }
wxString GetVmSettingsFilenameDefault() { return wxString(ApplicationName) + L"_vm.ini"; }
wxString GetKeysSettingsFilenameDefault() { return wxString(ApplicationName) + L"_keys.ini"; }

wxString GetUiSettingsFilename() { return SettingsFile(GetUiSettingsFilenameDefault()); }
wxString GetKeysSettingsFilename() { return SettingsFile(GetKeysSettingsFilenameDefault()); }

wxString GetVmSettingsFilename()
{
	// A bare name such as test.ini lands in the settings folder, an absolute path is used as
	// given, and an empty name means the default KOLVO_vm.ini.
	const wxFileName& given = g_SettingsOverrides.VmSettingsFile;
	if (given.GetFullName().IsEmpty())
		return SettingsFile(GetVmSettingsFilenameDefault());
	if (given.IsAbsolute())
		return given.GetFullPath();
	return SettingsFile(given.GetFullPath());
}

wxString GetUserModeFilename()
{
	// An empty XDG_CONFIG_HOME counts as unset. With HOME=/home/u the result is then
	// /home/u/.config/kolvo/usermode.ini; without HOME it starts at the current folder.
	const char* config = std::getenv("XDG_CONFIG_HOME");
	wxString base;
	if (config && *config)
		base = wxString::FromUTF8(config);
	else
	{
		const char* home = std::getenv("HOME");
		base = wxString::FromUTF8(home ? home : ".") + L"/.config";
	}
	return base + L"/kolvo/usermode.ini";
}

// The caller owns the result. Missing parent folders are made first, so the file can be written on
// a first run.
wxConfigBase* OpenUserConfiguration()
{
	const wxFileName file(GetUserModeFilename());
	wxFileName::Mkdir(file.GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
	return OpenFileConfig(file.GetFullPath());
}

SettingsFileConfig* OpenFileConfig(const wxString& filename)
{
	return new SettingsFileConfig(filename);
}

// --------------------------------------------------------------------------------------
//  Configuration objects
// --------------------------------------------------------------------------------------
NullConfig& NullConfig::Instance()
{
	static NullConfig instance;
	return instance;
}

GlobalIniLoader::GlobalIniLoader()
	: IniLoader(GlobalConfig())
{}
GlobalIniLoader::~GlobalIniLoader() { Flush(); }
GlobalIniSaver::GlobalIniSaver()
	: IniSaver(GlobalConfig())
{}
GlobalIniSaver::~GlobalIniSaver() { Flush(); }

// --------------------------------------------------------------------------------------
//  User-mode settings
// --------------------------------------------------------------------------------------
void AppConfig::LoadSaveUserMode(IniInterface& ini)
{
	// Portable mode reads these values but does not write them back.
	if (ini.IsSaving() && IsPortable())
		return;

	ini.EnumEntry(L"DocumentsFolderMode", DocumentsFolderMode, DocsModeNames,
		IsPortable() ? DocsFolder_Custom : DocsFolder_User);
	ini.Entry(L"CustomDocumentsFolder", CustomDocumentsFolder, GetProgramFolder());
	ini.Entry(L"UseDefaultSettingsFolder", UseDefaultSettingsFolder, true);
	ini.Entry(L"SettingsFolder", SettingsFolder, GetDefaultFolder(FolderId_Settings));
	// Read before ThemesFolder, whose default is built from it and whose relative form is resolved
	// against it.
	ini.Entry(L"Install_Dir", Install_Dir, GetProgramFolder());
	// Every relative folder or file read from here on lies in the install folder.
	RelativePathBase = Install_Dir;
	ini.Entry(L"ThemesFolder", ThemesFolder, Install_Dir.CombineDir(wxDirName(L"themes")));

	ini.Flush();
}

void LoadUserModeSettings(wxConfigBase* config)
{
	IniLoader loader(config);
	AppConfig::LoadSaveUserMode(loader);
	loader.Flush();
}

void SaveUserModeSettings(wxConfigBase* config)
{
	IniSaver saver(config);
	AppConfig::LoadSaveUserMode(saver);
	saver.Flush();
}

// --------------------------------------------------------------------------------------
//  Load
// --------------------------------------------------------------------------------------
void AppLoadSettings()
{
	wxAppWithHelpers* app = HelperApp();
	if (app && app->TryRunOnGuiThreadAndWait(&AppLoadSettings))
		return;
	AppLoadUiSettings();
	AppLoadVmSettings();
}

void AppLoadUiSettings()
{
	GlobalIniLoader loader;
	LoadSaveConsoleLogSources(loader);
	LoadSaveTraceLogSources(loader);

	// A fresh record: nothing of the old one survives a key the file lacks.
	AppConfig* old = g_AppConfig;
	// Cleared before the delete, so code that looks at g_AppConfig meanwhile finds no record
	// instead of a dying one.
	g_AppConfig = nullptr;
	delete old;
	g_AppConfig = new AppConfig();

	g_AppConfig->LoadSave(loader);
	DropVanishedIso();

	if (KolvoApp* app = TheKolvoApp())
		app->DispatchUiSettingsEvent(loader);
	loader.Flush();
}

void AppLoadVmSettings()
{
	if (!g_AppConfig)
		return;
	std::unique_ptr<wxFileConfig> file(OpenFileConfig(GetVmSettingsFilename()));
	IniLoader loader(*file);
	g_AppConfig->EmuSettings.LoadSave(loader);
	// The limiter's rate comes from the UI file's framerate options and replaces whatever the VM
	// file held.
	g_AppConfig->EmuSettings.Gs.LimitScalar = g_AppConfig->Framerate.NominalScalar;
	// After the VM file, so the preset wins over the values just read; an index out of range
	// leaves them as they are.
	if (g_AppConfig->EnablePresets)
		g_AppConfig->ApplyPreset(g_AppConfig->PresetIndex);

	if (KolvoApp* app = TheKolvoApp())
		app->DispatchVmSettingsEvent(loader);
	loader.Flush();
}

// --------------------------------------------------------------------------------------
//  Save
// --------------------------------------------------------------------------------------
void AppSaveSettings()
{
	wxAppWithHelpers* app = HelperApp();
	if (app && !wxThread::IsMain())
	{
		// Requests pile up into one: of three made before the posted save starts, the first finds
		// false and posts, the other two find true and do nothing.
		if (!s_savePending.exchange(true))
			app->PostIdleMethod(&AppSaveSettings);
		return;
	}

	// Cleared before writing, so a request made while this save runs is
	// queued again and writes the newer record afterwards.
	s_savePending.exchange(false);
	if (s_savesHeld > 0)
	{
		s_saveDeferred = true;
		return;
	}
	if (!g_AppConfig || s_savesDropped)
		return;
	AppSaveUiSettings();
	AppSaveVmSettings();
	AppSaveUserModeSettings();
}

ScopedSettingsSavesHeld::ScopedSettingsSavesHeld() { ++s_savesHeld; }

ScopedSettingsSavesHeld::~ScopedSettingsSavesHeld()
{
	// With two holds open, the inner end takes the count from 2 to 1 and returns; only the outer
	// one posts, and then a single save however many were deferred.
	if (--s_savesHeld > 0 || !s_saveDeferred)
		return;
	s_saveDeferred = false;
	// Posted: the caller rolls the record back or puts it into effect first.
	if (wxAppWithHelpers* app = HelperApp())
		app->PostIdleMethod(&AppSaveSettings);
}

void DeleteSettingsFilesForThisRun()
{
	// Set before anything is removed, since a later save would bring the files back.
	s_savesDropped = true;
	// The open UI file would write itself back when deleted, and a lookup
	// must not make a new default configuration in its place.
	wxConfigBase::DontCreateOnDemand();
	wxConfigBase* ui = wxConfigBase::Set(nullptr);
	if (SettingsFileConfig* file = dynamic_cast<SettingsFileConfig*>(ui))
		file->DisableAutoSave();
	delete ui;
	for (const wxString& file : {GetUiSettingsFilename(), GetVmSettingsFilename()})
		if (wxFileName::FileExists(file))
			wxRemoveFile(file);
}

namespace
{
	// The command line's disc source for this run is not the user's setting.
	template <typename Save>
	void SaveWithUserValues(Save save)
	{
		KolvoApp* app = TheKolvoApp();
		if (!app)
		{
			save();
			return;
		}
		// Lasts for the call to save, so the record holds the user's values only while it is
		// written.
		CommandLineRunValues::ScopedUserValues userValues(app->Overrides.runValues, *g_AppConfig);
		save();
	}
} // namespace

void AppSaveUiSettings()
{
	// Before the recent list takes CurrentIso, so a file that is gone is not added.
	DropVanishedIso();
	if (KolvoApp* app = TheKolvoApp())
		app->GetRecentIsoList().Add(g_AppConfig->CurrentIso);

	GlobalIniSaver saver;
	SaveWithUserValues([&] { g_AppConfig->LoadSave(saver); });
	LoadSaveConsoleLogSources(saver);
	LoadSaveTraceLogSources(saver);
	if (KolvoApp* app = TheKolvoApp())
		app->DispatchUiSettingsEvent(saver);
	saver.Flush();
}

void AppSaveVmSettings()
{
	// Checked again for callers that come past AppSaveSettings: writing would recreate the deleted
	// file.
	if (s_savesDropped)
		return;
	std::unique_ptr<wxFileConfig> file(OpenFileConfig(GetVmSettingsFilename()));
	IniSaver saver(*file);
	SaveWithUserValues([&] { g_AppConfig->EmuSettings.LoadSave(saver); });
	if (KolvoApp* app = TheKolvoApp())
		app->DispatchVmSettingsEvent(saver);
	saver.Flush();
}

void AppSaveUserModeSettings()
{
	if (IsPortable() || !TheKolvoApp())
		return;
	std::unique_ptr<wxConfigBase> config(OpenUserConfiguration());
	config->SetRecordDefaults(false);
	SaveUserModeSettings(config.get());
}

// With overwrite, the UI and VM files in the new folder are deleted and the record in memory is
// written there; without it, that folder's settings are loaded and replace the record. The folder
// settings must already name the new place. A file that cannot be deleted throws before the
// configuration is exchanged.
void OnSettingsFolderChanged(bool overwrite)
{
	GetDocumentsFolder().Mkdir();
	wxDirName(GetSettingsFolder()).Mkdir();

	if (overwrite)
	{
		for (const wxString& file : {GetUiSettingsFilename(), GetVmSettingsFilename()})
			if (wxFileName::FileExists(file) && !wxRemoveFile(file))
				throw Exception::AccessDenied(file).SetBothMessages(
					L"Failed to overwrite existing settings file; permission was denied.");
	}

	wxFileConfig* ui = OpenFileConfig(GetUiSettingsFilename());
	// Set hands back the old configuration; deleting it writes out its pending changes under its
	// own file name.
	delete wxConfigBase::Set(ui);
	ui->SetRecordDefaults(true);

	if (!overwrite)
		AppLoadSettings();
	AppApplySettings();
	AppSaveSettings();
}

void RelocateLogfile()
{
	if (!g_AppConfig)
		return;
	const wxDirName& folder = g_AppConfig->Folders.Logs;
	folder.Mkdir();
	const wxString path = folder.Combine(wxFileName(L"emuLog.txt")).GetFullPath();

	// A null emuLog passes even with an unchanged path, so a file that could not be opened is
	// tried again at the next call.
	if (!emuLog || path != s_logFilePath)
	{
		if (emuLog)
		{
			Console.WriteLn(L"\nRelocating Logfile...\n\tFrom: %s\n\tTo  : %s\n", s_logFilePath.wc_str(), path.wc_str());
			// Nothing may write to the file while it closes.
			FILE* old = emuLog;
			// Nulled first because SelectConsoleWriter leaves the file writers only when emuLog is
			// null. The short sleep gives a write already begun on another thread time to finish
			// before fclose.
			emuLog = nullptr;
			KolvoApp::SelectConsoleWriter();
			wxMilliSleep(5);
			std::fclose(old);
		}
		s_logFilePath = path;
		// A FIFO or device at the log's name would block start-up or swallow the log.
		emuLog = HostFiles::CreateOrTruncateRegularFile(std::string(path.fn_str()));
		if (!emuLog)
			Console.Error(L"The log file '%s' cannot be written: %s.", path.wc_str(),
				wxString::FromUTF8(HostFiles::ErrorText(errno).c_str()).wc_str());
	}
	KolvoApp::SelectConsoleWriter();
}

// Belongs before the first path lookup or save request: these hooks are how the settings folder,
// the dialogs and the save requests reach the functions above.
void InstallSettingsFiles()
{
	SetSettingsFolderProvider(&AppSettingsFolder);
	kvSetDialogSettingsProvider(&UiSettingsConfig);
	SetAppSaveSettings(&AppSaveSettings);
}
