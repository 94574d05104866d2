// The settings files without an application: where the folders and files
// lie, the user-mode keys, the UI and VM files through load and save, and the
// null configuration. Each test runs in an empty HOME and XDG_CONFIG_HOME.
#include "gui/app/AppConfig.h"
#include "gui/app/AppSettingsFiles.h"
#include "gui/app/LogSourceSettings.h"
#include "gui/frames/ConsoleLogSources.h"
#include "gui/toolkit/DialogPositions.h"
#include "gui/toolkit/SysExecutor.h"

#include "settings/SettingsFolder.h"
#include "settings/TraceLog.h"

#include "Utilities/Console.h"
#include "Utilities/kvThread.h"

#include "support/ConsoleCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>
#include <wx/fileconf.h>
#include <wx/log.h>
#include <wx/sstream.h>

namespace
{
	using KvTest::TempDir;

	// Checks the settings files with no application object running: folder choice, user-mode keys,
	// load and save, log switches and the log file. The fixture redirects the environment to a
	// temporary home, then gives the process-wide settings known values before each test, since
	// the code under test works on those globals. Tests that need the application's folder choice
	// install it first, then open or create the files and compare the records in memory with the
	// text on disk. The tear-down removes the global configuration and the installed providers
	// again. A last test, outside the fixture, covers a file that cannot be written.
	class ScopedEnv
	{
	public:
		ScopedEnv(const char* name, const std::string* value)
			: m_name(name)
		{
			const char* old = std::getenv(name);
			// An unset variable and an empty one are different states, so the flag is kept apart
			// from the text.
			m_had = old != nullptr;
			if (old)
				m_old = old;
			if (value)
				setenv(name, value->c_str(), 1);
			else
				unsetenv(name);
		}
		~ScopedEnv()
		{
			if (m_had)
				setenv(m_name, m_old.c_str(), 1);
			else
				unsetenv(m_name);
		}

	private:
		// Only the pointer is kept, so the name must outlive the object; the callers pass string
		// literals.
		const char* m_name;
		bool m_had = false;
		std::string m_old;
	};

	class SettingsFilesTest : public ::testing::Test
	{
	protected:
		// The order of these members matters: the path strings must exist before the guards that
		// point to them, and destruction in reverse restores the environment before the folder
		// object goes.
		TempDir home{"kv_settings_home"};
		std::string config = home / ".cfg";
		ScopedEnv envHome{"HOME", &home.path()};
		ScopedEnv envConfig{"XDG_CONFIG_HOME", &config};
		ScopedEnv envDocs{"XDG_DOCUMENTS_DIR", nullptr};

		void SetUp() override
		{
			CurrentUserMode = UserMode_Installed;
			DocumentsFolderMode = DocsFolder_User;
			CustomDocumentsFolder = wxDirName();
			UseDefaultSettingsFolder = true;
			SettingsFolder = wxDirName();
			Install_Dir = GetProgramFolder();
			// Follows Install_Dir, so it has to be set after it.
			RelativePathBase = Install_Dir;
			g_SettingsOverrides = SettingsFileOverrides();
			delete g_AppConfig;
			g_AppConfig = new AppConfig();
			// A fixed size keeps the tests independent of a display; the previous provider is
			// returned and put back in TearDown.
			m_savedScreen = SetScreenSizeProvider([] { return wxSize(1024, 768); });
		}

		void TearDown() override
		{
			// The configuration goes while the record and the temporary home still exist, since
			// wxFileConfig may write to its file on destruction.
			delete wxConfigBase::Set(nullptr);
			SetSettingsFolderProvider(nullptr);
			kvSetDialogSettingsProvider(nullptr);
			delete g_AppConfig;
			g_AppConfig = nullptr;
			g_SettingsOverrides = SettingsFileOverrides();
			CurrentUserMode = UserMode_Installed;
			DocumentsFolderMode = DocsFolder_User;
			UseDefaultSettingsFolder = true;
			SetScreenSizeProvider(m_savedScreen);
		}

		ScreenSizeFn* m_savedScreen = nullptr;

		wxString Docs() const { return wxString::FromUTF8(home.path()) + L"/Documents/KOLVO"; }
		static wxString Program() { return GetProgramFolder().ToString(); }
		static wxString Default(FolderId id) { return GetDefaultFolder(id).ToString(); }

		static wxString Read(const wxString& file)
		{
			return wxString::FromUTF8(TempDir::read(file.ToStdString()).c_str());
		}
	};

	TEST_F(SettingsFilesTest, DefaultFoldersInInstalledModeLieInTheUsersDocuments)
	{
		// underProgram picks the expected parent: plugins, for example, is expected at Program() +
		// "/plugins", but bios at Docs() + "/bios".
		const struct
		{
			FolderId id;
			bool underProgram;
			const wchar_t* name;
		} table[] = {
			{FolderId_Plugins, true, L"plugins"},
			{FolderId_Settings, false, L"inis"},
			{FolderId_Themes, true, L"themes"},
			{FolderId_Bios, false, L"bios"},
			{FolderId_Snapshots, false, L"snaps"},
			{FolderId_Savestates, false, L"sstates"},
			{FolderId_MemoryCards, false, L"memcards"},
			{FolderId_Logs, false, L"logs"},
			{FolderId_Langs, true, L"Langs"},
			{FolderId_Cheats, true, L"cheats"},
			{FolderId_CheatsWS, false, L"cheats_ws"},
		};
		for (const auto& row : table)
			EXPECT_EQ(Default(row.id), (row.underProgram ? Program() : Docs()) + L"/" + row.name) << row.name;

		// The custom folder answers for FolderId_Documents even though the mode is still User; the
		// memory cards below follow the user's documents folder instead.
		CustomDocumentsFolder = wxDirName(L"/elsewhere");
		EXPECT_EQ(Default(FolderId_Documents), L"/elsewhere");
		EXPECT_EQ(GetDocsFolder().ToString(), Program() + L"/docs");

		const std::string xdgDocs = home / "Docs";
		// Overrides the fixture's unset variable until the test ends, when the destructor unsets
		// it again.
		ScopedEnv docs("XDG_DOCUMENTS_DIR", &xdgDocs);
		EXPECT_EQ(Default(FolderId_MemoryCards), wxString::FromUTF8(xdgDocs) + L"/KOLVO/memcards");
	}

	TEST_F(SettingsFilesTest, PortableModeDefaultsKeepTheUsersFilesBesideTheProgram)
	{
		CurrentUserMode = UserMode_Portable;
		// The null configuration holds no keys, so the values checked below are the portable
		// mode's own defaults.
		LoadUserModeSettings(&NullConfig::Instance());
		EXPECT_EQ(DocumentsFolderMode, DocsFolder_Custom);
		EXPECT_EQ(Default(FolderId_Settings), Program() + L"/inis");
		EXPECT_EQ(Default(FolderId_MemoryCards), Program() + L"/memcards");
		EXPECT_EQ(Default(FolderId_Cheats), Program() + L"/cheats");
	}

	TEST_F(SettingsFilesTest, SettingsFolderAndFileNames)
	{
		// Puts the application's folder choice in place; the last check of this test takes it away
		// again.
		InstallSettingsFiles();
		EXPECT_EQ(GetSettingsFolder(), Docs() + L"/inis");
		EXPECT_EQ(GetUiSettingsFilename(), Docs() + L"/inis/KOLVO_ui.ini");
		EXPECT_EQ(GetVmSettingsFilename(), Docs() + L"/inis/KOLVO_vm.ini");
		EXPECT_EQ(GetKeysSettingsFilename(), Docs() + L"/inis/KOLVO_keys.ini");

		// With the default switched off, the folder is used as given, with no KOLVO or inis part
		// added.
		UseDefaultSettingsFolder = false;
		SettingsFolder = wxDirName(L"/chosen");
		EXPECT_EQ(GetSettingsFolder(), L"/chosen");

		// "cfgpath" wins whatever the user-mode choice says.
		g_SettingsOverrides.SettingsFolder = wxDirName(L"/given");
		for (bool useDefault : {true, false})
		{
			UseDefaultSettingsFolder = useDefault;
			EXPECT_EQ(GetSettingsFolder(), L"/given");
		}

		// "cfg": a bare name lies in the settings folder, an absolute one stands.
		g_SettingsOverrides.VmSettingsFile = wxFileName(L"game.ini");
		EXPECT_EQ(GetVmSettingsFilename(), L"/given/game.ini");
		g_SettingsOverrides.VmSettingsFile = wxFileName(L"/abs/vm.ini");
		EXPECT_EQ(GetVmSettingsFilename(), L"/abs/vm.ini");
		EXPECT_EQ(GetUiSettingsFilename(), L"/given/KOLVO_ui.ini");

		// Without the application the core keeps the user's settings folder.
		SetSettingsFolderProvider(nullptr);
		EXPECT_EQ(GetSettingsFolder(), wxString::FromUTF8(config) + L"/kolvo");
	}

	TEST_F(SettingsFilesTest, UserModeKeysSurviveSaveAndLoadAndPortableSavesNothing)
	{
		DocumentsFolderMode = DocsFolder_Custom;
		CustomDocumentsFolder = wxDirName(L"/my/docs");
		UseDefaultSettingsFolder = false;
		SettingsFolder = wxDirName(L"/my/inis");
		Install_Dir = wxDirName(L"/opt/kolvo");
		ThemesFolder = wxDirName(L"/my/themes");

		// An empty stream gives a configuration with no file behind it, so the text can be
		// compared whole.
		wxStringInputStream empty(wxEmptyString);
		wxFileConfig file(empty);
		SaveUserModeSettings(&file);
		wxStringOutputStream text;
		file.Save(text);
		// The exact comparison fixes the order of the keys and the spelling of the switch, where
		// false is stored as "disabled".
		EXPECT_EQ(text.GetString(),
			L"DocumentsFolderMode=Custom\nCustomDocumentsFolder=/my/docs\nUseDefaultSettingsFolder=disabled\n"
			L"SettingsFolder=/my/inis\nInstall_Dir=/opt/kolvo\nThemesFolder=/my/themes\n");

		// Everything saved is reset first, so a key that is not read back shows as a default value
		// below.
		DocumentsFolderMode = DocsFolder_User;
		CustomDocumentsFolder = SettingsFolder = Install_Dir = ThemesFolder = wxDirName();
		UseDefaultSettingsFolder = true;
		wxStringInputStream in(text.GetString());
		wxFileConfig reread(in);
		LoadUserModeSettings(&reread);
		EXPECT_EQ(DocumentsFolderMode, DocsFolder_Custom);
		EXPECT_EQ(CustomDocumentsFolder.ToString(), L"/my/docs");
		EXPECT_FALSE(UseDefaultSettingsFolder);
		EXPECT_EQ(SettingsFolder.ToString(), L"/my/inis");
		EXPECT_EQ(Install_Dir.ToString(), L"/opt/kolvo");
		EXPECT_EQ(ThemesFolder.ToString(), L"/my/themes");
		// This has no key in the saved text; loading derives it from Install_Dir.
		EXPECT_EQ(RelativePathBase.ToString(), L"/opt/kolvo");

		CurrentUserMode = UserMode_Portable;
		wxStringInputStream none(wxEmptyString);
		wxFileConfig portable(none);
		SaveUserModeSettings(&portable);
		// The argument true counts the entries of subgroups too.
		EXPECT_EQ(portable.GetNumberOfEntries(true), 0u);
	}

	TEST_F(SettingsFilesTest, UiAndVmFilesAreWrittenInTheSettingsFolderAndReproduced)
	{
		InstallSettingsFiles();
		OnSettingsFolderChanged(false);
		const wxString ui = GetUiSettingsFilename(), vm = GetVmSettingsFilename();
		ASSERT_TRUE(wxFileName::FileExists(ui));
		ASSERT_TRUE(wxFileName::FileExists(vm));
		// The dialogs' positions are kept in the same object as the UI settings, not in a second
		// one on the same file.
		EXPECT_EQ(kvGetDialogSettings(), wxConfigBase::Get(false));

		g_AppConfig->DeskTheme = L"Dark";
		g_AppConfig->EmuSettings.Gs.FramesToDraw = 3;
		AppSaveSettings();
		const wxString uiText = Read(ui), vmText = Read(vm);
		EXPECT_NE(uiText.Find(L"DeskTheme=Dark"), wxNOT_FOUND);

		// Loading builds a new record from the files.
		g_AppConfig->DeskTheme = L"Unsaved";
		// The argument is evaluated first, so the file is opened anew before the old configuration
		// object is deleted.
		delete wxConfigBase::Set(OpenFileConfig(ui));
		AppLoadSettings();
		EXPECT_EQ(g_AppConfig->DeskTheme, L"Dark");
		EXPECT_EQ(g_AppConfig->EmuSettings.Gs.FramesToDraw, 3);

		AppSaveSettings();
		// Saving what was just loaded must give the same text, so repeated load and save does not
		// change the files.
		EXPECT_EQ(Read(ui), uiText);
		EXPECT_EQ(Read(vm), vmText);
	}

	// Every log-source switch of the run, in one list, put back at the end.
	class LogSwitches
	{
	public:
		LogSwitches()
		{
			// The order of this list is relied on by the tests: position 0 is the "Devel" switch,
			// then come the console sources without their separators, then the trace sources.
			m_flags.push_back(&DevConsoleEnabled);
			for (int i = 0; i < ConsoleLogSourceCount; ++i)
				if (!ConsoleLogSourceList()[i].IsSeparator())
					m_flags.push_back(ConsoleLogSourceList()[i].Enabled);
			for (TraceLogSource* source : TraceLogSourceList)
				m_flags.push_back(&source->Enabled);
			// Copies of the values are stored beside the pointers; position i in one belongs to
			// position i in the other.
			for (bool* flag : m_flags)
				m_saved.push_back(*flag);
		}
		~LogSwitches()
		{
			for (size_t i = 0; i < m_flags.size(); ++i)
				*m_flags[i] = m_saved[i];
		}
		std::vector<bool> get() const
		{
			std::vector<bool> now;
			for (bool* flag : m_flags)
				now.push_back(*flag);
			return now;
		}
		// The list must have at least as many values as there are switches, in the order get()
		// returns; the length is not checked.
		void set(const std::vector<bool>& values)
		{
			for (size_t i = 0; i < m_flags.size(); ++i)
				*m_flags[i] = values[i];
		}

	private:
		std::vector<bool*> m_flags;
		std::vector<bool> m_saved;
	};

	// The switches go to the UI file in their two groups under their stored
	// keys and come back from it; a file without the groups gives the
	// defaults: the EE and IOP consoles on, everything else off.
	TEST_F(SettingsFilesTest, LogSourceSwitchesTravelWithTheUiFile)
	{
		// A local object, so its destructor puts the switches back even when a check ends the test
		// early.
		LogSwitches switches;
		InstallSettingsFiles();
		OnSettingsFolderChanged(false);
		const wxString ui = GetUiSettingsFilename();

		std::vector<bool> chosen = switches.get();
		// Turns on positions 0, 3, 6 and so on: Devel at 0, .EErecPerf at 3 and .kvThread at 6 are
		// enabled, while .ELF at 4 and .SysEvents at 5 are not.
		for (size_t i = 0; i < chosen.size(); ++i)
			chosen[i] = i % 3 == 0;
		switches.set(chosen);
		// The two consoles that default to on get different values, so the file must carry each of
		// them by itself. IOPout, at position 2, would otherwise be off by the pattern.
		ConsoleLogs.EEout.Enabled = false;
		ConsoleLogs.IOPout.Enabled = true;
		// Read again because the line above changed position 2 after the pattern was set.
		chosen = switches.get();
		AppSaveUiSettings();
		const wxString text = Read(ui);
		EXPECT_NE(text.Find(L"[ConsoleLogSources]\nDevel=enabled\n.EEout=disabled\n.IOPout=enabled\n"
							L".EErecPerf=enabled\n.ELF=disabled\n.SysEvents=disabled\n.kvThread=enabled\n"),
			wxNOT_FOUND)
			<< text;
		EXPECT_NE(text.Find(L"[TraceLogSources]\n.SIF=disabled\nEE.Bios=disabled\nEE.Memory=enabled\n"), wxNOT_FOUND) << text;
		EXPECT_NE(text.Find(L"\nIOP.Events.DmaCrl=enabled\n"), wxNOT_FOUND) << text;

		// With every switch inverted before loading, one that the load leaves untouched differs
		// from the chosen list.
		std::vector<bool> flipped = chosen;
		flipped.flip();
		switches.set(flipped);
		delete wxConfigBase::Set(OpenFileConfig(ui));
		AppLoadUiSettings();
		EXPECT_EQ(switches.get(), chosen);

		// Inverted values again, so the defaults below must be assigned by the load and cannot be
		// left over from the previous one.
		switches.set(flipped);
		home.write("Documents/KOLVO/inis/KOLVO_ui.ini", "DeskTheme=Bare\n");
		delete wxConfigBase::Set(OpenFileConfig(ui));
		AppLoadUiSettings();
		std::vector<bool> defaults(chosen.size(), false);
		defaults[1] = defaults[2] = true; // after "Devel": EEout and IOPout
		EXPECT_EQ(switches.get(), defaults);
		// Checks the same switches by name, which would reveal a shifted position that the list
		// comparison takes for granted.
		EXPECT_TRUE(ConsoleLogs.EEout.Enabled && ConsoleLogs.IOPout.Enabled);
		EXPECT_FALSE(DevConsoleEnabled || SysEventsLog.Enabled || ConLog_Threading.Enabled || TraceLogs.SIF.Enabled);
	}

	TEST_F(SettingsFilesTest, OverwritingStartsTheFilesAfresh)
	{
		InstallSettingsFiles();
		home.write("Documents/KOLVO/inis/KOLVO_ui.ini", "DeskTheme=Old\nStale=1\n");
		// With true the existing file is not read: neither its theme nor its unknown key survives.
		OnSettingsFolderChanged(true);
		EXPECT_EQ(Read(GetUiSettingsFilename()).Find(L"Stale"), wxNOT_FOUND);
		EXPECT_EQ(g_AppConfig->DeskTheme, AppConfig().DeskTheme);
	}

	TEST_F(SettingsFilesTest, ImportingReadsTheFilesFound)
	{
		InstallSettingsFiles();
		home.write("Documents/KOLVO/inis/KOLVO_ui.ini", "DeskTheme=Imported\n");
		// With false the existing file is read into the record, unlike the overwriting call above.
		OnSettingsFolderChanged(false);
		EXPECT_EQ(g_AppConfig->DeskTheme, L"Imported");
	}

	TEST_F(SettingsFilesTest, WithoutAGlobalConfigurationNothingIsStoredAndNothingCreated)
	{
		ASSERT_EQ(wxConfigBase::Get(false), nullptr);
		g_AppConfig->DeskTheme = L"Kept";
		{
			// The saver takes the null configuration when no global one is set, so the record's
			// values go nowhere.
			GlobalIniSaver saver;
			EXPECT_EQ(saver.GetConfig(), &NullConfig::Instance());
			g_AppConfig->LoadSave(saver);
		}
		AppLoadUiSettings();
		// "Kept" is replaced by the default, which shows both that the save stored nothing and
		// that loading without a configuration still resets the theme.
		EXPECT_EQ(g_AppConfig->DeskTheme, AppConfig().DeskTheme);
		EXPECT_EQ(wxConfigBase::Get(false), nullptr);

		NullConfig& null = NullConfig::Instance();
		wxString name;
		long cookie = 0;
		EXPECT_FALSE(null.GetFirstGroup(name, cookie));
		EXPECT_FALSE(null.GetFirstEntry(name, cookie));
		EXPECT_EQ(null.GetNumberOfEntries(true), 0u);
		// Selecting a group has no effect here; the path stays empty.
		null.SetPath(L"/Group");
		EXPECT_EQ(null.GetPath(), wxEmptyString);
		EXPECT_FALSE(null.Write(L"Key", 1L));
		// A read hands back the caller's default, 7 here, and the refused write before it leaves
		// no trace.
		EXPECT_EQ(null.Read(L"Key", 7L), 7L);

		// Only the fixture's config folder may exist; nothing was written under HOME.
		size_t entries = 0;
		// Only regular files are counted, so empty folders do not fail the check.
		for (const auto& entry : std::filesystem::recursive_directory_iterator(home.path()))
			entries += entry.is_regular_file();
		EXPECT_EQ(entries, 0u);
	}
} // namespace

namespace
{
	TEST_F(SettingsFilesTest, RelocatingTheLogFile)
	{
		// The steps below start from no open log, so a log left open by an earlier test must stop
		// this one.
		ASSERT_EQ(emuLog, nullptr);
		const std::string logs = home / "logs";
		g_AppConfig->Folders.Logs = wxDirName(wxString::FromUTF8(logs));

		// No file open: one is made in the logs folder.
		RelocateLogfile();
		ASSERT_NE(emuLog, nullptr);
		FILE* opened = emuLog;
		WriteToLogFile("kept line\n");

		// The same folder keeps the open file and what it holds.
		RelocateLogfile();
		EXPECT_EQ(emuLog, opened);
		// The stream is still open and buffered; without the flush the file on disk could lack the
		// line.
		std::fflush(emuLog);
		// The log is written with CRLF line ends, so the single "\n" given above comes back as
		// "\r\n".
		EXPECT_EQ(TempDir::read(logs + "/emuLog.txt"), "kept line\r\n");

		// Another folder: the old file ends with the move's note, a new one is opened.
		const std::string moved = home / "moved";
		g_AppConfig->Folders.Logs = wxDirName(wxString::FromUTF8(moved));
		RelocateLogfile();
		ASSERT_NE(emuLog, nullptr);
		EXPECT_TRUE(std::filesystem::is_regular_file(moved + "/emuLog.txt"));
		const std::string old = TempDir::read(logs + "/emuLog.txt");
		// rfind with position 0 can match only at the start, so this checks how the text begins:
		// the kept line, an empty line, then the note.
		EXPECT_EQ(old.rfind("kept line\r\n\r\nRelocating Logfile...", 0), 0u) << old;
		EXPECT_NE(old.find("\tTo  : " + moved + "/emuLog.txt"), std::string::npos) << old;

		// The fixture does not handle the log file, so the test closes it and clears the pointer;
		// a stale one would fail the first check of this test if it were repeated.
		std::fclose(emuLog);
		emuLog = nullptr;
		Console_SetActiveHandler(ConsoleWriter_Debugger);
	}
} // namespace

// A settings file that cannot be written is said once per file, with the
// toolkit's reason, however often it is written; the toolkit's own error
// messages (a box on the display) stay out of it.
TEST(SettingsFileConfigTest, AFailedWriteIsSaidOnceWithTheFileAndTheReason)
{
	KvTest::TempDir dir("kv_settings_unwritable");
	// The folder is not there: its temporary file cannot be made, root or not.
	const wxString file = wxString::FromUTF8(dir.path() + "/missing-folder/KOLVO_ui.ini");
	struct CountToolkitErrors : wxLog
	{
		int errors = 0;
		// Smaller levels are more severe in wxWidgets, so this counts errors and fatal errors but
		// no warnings.
		void DoLogRecord(wxLogLevel level, const wxString&, const wxLogRecordInfo&) override { errors += level <= wxLOG_Error; }
	} toolkit;
	// The counter lives on the stack, so the previous target must be put back before the test
	// returns.
	wxLog* before = wxLog::SetActiveTarget(&toolkit);
	KvTest::ConsoleCapture console;
	{
		// The block makes the configuration end while the console and the toolkit's log are still
		// observed, so a write tried by its destructor counts too.
		std::unique_ptr<wxFileConfig> config(OpenFileConfig(file));
		config->Write(L"Key", L"value");
		EXPECT_FALSE(config->Flush());
		// A further change makes the configuration dirty again; without it wxFileConfig would have
		// nothing to write and the second flush would not try.
		config->Write(L"Other", L"value");
		EXPECT_FALSE(config->Flush());
	}
	wxLog::SetActiveTarget(before);
	EXPECT_EQ(toolkit.errors, 0);
	// Two failed flushes, but one message: the count of 1 is for this file's full path.
	EXPECT_EQ(console.countStartingWith(L"The settings could not be saved to " + file + L": "), 1);
	EXPECT_TRUE(console.saw(L"No such file or directory")) << "the toolkit's reason";
}
