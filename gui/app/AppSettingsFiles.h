#pragma once

// The settings files: where they live (the settings folder and the UI, VM
// and key-binding files in it), the configuration objects over them, and
// their load and save. Loads run on the GUI thread; a save may be asked for
// from any thread and is then queued once to the GUI thread.

#include "gui/app/AppFolders.h"
#include "gui/app/SettingsFileConfig.h"

#include "Utilities/IniInterface.h"

#include <wx/confbase.h>
#include <wx/string.h>

// Folders and files given on the command line; empty when none was given.
struct SettingsFileOverrides
{
	wxDirName SettingsFolder;  // "cfgpath"
	wxFileName VmSettingsFile; // "cfg": absolute, or relative to the settings folder
};
extern SettingsFileOverrides g_SettingsOverrides;

wxDirName GetDocsFolder();
wxDirName GetLogFolder();

wxString GetUiSettingsFilenameDefault();
wxString GetVmSettingsFilenameDefault();
wxString GetKeysSettingsFilenameDefault();
wxString GetUiSettingsFilename();
wxString GetVmSettingsFilename();
wxString GetKeysSettingsFilename();

// The installed mode's user-mode keys: $XDG_CONFIG_HOME/kolvo/usermode.ini,
// else ~/.config/kolvo/usermode.ini. The caller owns the object.
wxString GetUserModeFilename();
wxConfigBase* OpenUserConfiguration();

// A file configuration over the path (see SettingsFileConfig); the caller
// owns it.
SettingsFileConfig* OpenFileConfig(const wxString& filename);

// Holds nothing: reads fail (entries take their defaults), writes are dropped.
class NullConfig : public wxConfigBase
{
public:
	void SetPath(const wxString&) override {}
	const wxString& GetPath() const override { return m_path; }

	bool GetFirstGroup(wxString&, long&) const override { return false; }
	bool GetNextGroup(wxString&, long&) const override { return false; }
	bool GetFirstEntry(wxString&, long&) const override { return false; }
	bool GetNextEntry(wxString&, long&) const override { return false; }
	size_t GetNumberOfEntries(bool = false) const override { return 0; }
	size_t GetNumberOfGroups(bool = false) const override { return 0; }
	bool HasGroup(const wxString&) const override { return false; }
	bool HasEntry(const wxString&) const override { return false; }

	bool Flush(bool = false) override { return false; }
	bool RenameEntry(const wxString&, const wxString&) override { return false; }
	bool RenameGroup(const wxString&, const wxString&) override { return false; }
	bool DeleteEntry(const wxString&, bool = true) override { return false; }
	bool DeleteGroup(const wxString&) override { return false; }
	bool DeleteAll() override { return false; }

	// The one instance the global loaders and savers fall back on.
	static NullConfig& Instance();

protected:
	bool DoReadString(const wxString&, wxString*) const override { return false; }
	bool DoReadLong(const wxString&, long*) const override { return false; }
#if wxUSE_BASE64
	bool DoReadBinary(const wxString&, wxMemoryBuffer*) const override
	{
		return false;
	}
#endif
	bool DoWriteString(const wxString&, const wxString&) override
	{
		return false;
	}
	bool DoWriteLong(const wxString&, long) override { return false; }
#if wxUSE_BASE64
	bool DoWriteBinary(const wxString&, const wxMemoryBuffer&) override
	{
		return false;
	}
#endif

private:
	wxString m_path;
};

// A loader and a saver over the global configuration object (the UI file),
// or over NullConfig when there is none; destroying them flushes it.
class GlobalIniLoader : public IniLoader
{
public:
	GlobalIniLoader();
	~GlobalIniLoader() override;
};

class GlobalIniSaver : public IniSaver
{
public:
	GlobalIniSaver();
	~GlobalIniSaver() override;
};

void LoadUserModeSettings(wxConfigBase* config);
void SaveUserModeSettings(wxConfigBase* config);

// Drops the global configuration unwritten and deletes the UI and VM files
// (a missing one is no error); no save writes a settings file for the rest
// of the run.
void DeleteSettingsFilesForThisRun();

// While a settings window applies its panels one by one the record is half
// written (and may yet be rolled back): a save asked for meanwhile, by a
// resume say, is made once the scope ends.
class ScopedSettingsSavesHeld
{
public:
	ScopedSettingsSavesHeld();
	~ScopedSettingsSavesHeld();
};

void AppLoadSettings();
void AppLoadUiSettings();
void AppLoadVmSettings();
void AppSaveSettings();
void AppSaveUiSettings();
void AppSaveVmSettings();
void AppSaveUserModeSettings();

// After the settings folder was chosen or confirmed: makes the documents and
// settings folders, deletes the old files when overwriting (AccessDenied
// when one cannot be removed, the old configuration left in place), makes
// the UI file the global configuration, imports it unless overwriting,
// then applies the settings and saves.
void OnSettingsFolderChanged(bool overwrite);

// Opens the trace log file "emuLog.txt" in the logs folder of the live
// settings; a file already open there is kept, one open elsewhere is closed
// after the console was moved off it.
void RelocateLogfile();

// Installs the settings folder, the dialog positions and the settings save
// into the layers below; the application calls it once at start-up.
void InstallSettingsFiles();
