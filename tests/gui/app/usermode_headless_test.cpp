// The user-mode step without a window: portable or installed mode from the
// program folder and the switch, the folder test, and when the first-time
// wizard runs (a stand-in counts the runs). A temporary folder is the program
// folder; HOME and XDG_CONFIG_HOME are empty temporary folders.
#include "gui/app/AppConfig.h"
#include "gui/app/AppSettingsFiles.h"
#include "gui/app/UserMode.h"

#include "settings/SettingsFolder.h"
#include "settings/TraceLog.h"

#include "Utilities/Exceptions.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <wx/fileconf.h>

namespace
{
	using KvTest::TempDir;

	class UserModeTest : public ::testing::Test
	{
	protected:
		TempDir home{"kv_usermode_home"};
		TempDir program{"kv_usermode_prog"};
		wxDirName programFolder{wxString::FromUTF8(program.path())};

		void SetUp() override
		{
			setenv("HOME", home.path().c_str(), 1);
			setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
			unsetenv("XDG_DOCUMENTS_DIR");
			CurrentUserMode = UserMode_Installed;
			DocumentsFolderMode = DocsFolder_User;
			CustomDocumentsFolder = wxDirName();
			UseDefaultSettingsFolder = true;
			g_SettingsOverrides = SettingsFileOverrides();
			delete g_AppConfig;
			g_AppConfig = new AppConfig();
			InstallSettingsFiles();
			// As before any settings were read.
			ConsoleLogs.EEout.Enabled = false;
			ConsoleLogs.IOPout.Enabled = false;
			m_savedScreen = SetScreenSizeProvider([] { return wxSize(1024, 768); });
		}

		void TearDown() override
		{
			delete wxConfigBase::Set(nullptr);
			SetSettingsFolderProvider(nullptr);
			delete g_AppConfig;
			g_AppConfig = nullptr;
			CurrentUserMode = UserMode_Installed;
			DocumentsFolderMode = DocsFolder_User;
			CustomDocumentsFolder = wxDirName();
			SetScreenSizeProvider(m_savedScreen);
		}

		ScreenSizeFn* m_savedScreen = nullptr;

		// A start in folder whose wizard only counts its runs.
		static UserModeRequest CountingRequest(const wxDirName& folder, int& runs)
		{
			UserModeRequest request;
			request.programFolder = folder;
			request.runWizard = [&runs] { ++runs; };
			return request;
		}

		std::string UserModeIni() const { return home / ".config/kolvo/usermode.ini"; }
	};

	TEST_F(UserModeTest, PortableIniOrSwitchChoosesTheModeAndTheDocumentsFolder)
	{
		struct Case
		{
			const char* name;
			bool iniPresent, switchGiven, portable;
		} cases[] = {
			{"portable.ini and writable folders", true, false, true},
			{"the switch without portable.ini", false, true, true},
			{"neither", false, false, false},
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.name);
			TempDir folder("kv_usermode_case");
			const wxDirName root(wxString::FromUTF8(folder.path()));
			if (c.iniPresent)
				folder.write("portable.ini", "");
			CurrentUserMode = UserMode_Portable;
			DocumentsFolderMode = DocsFolder_User;

			std::unique_ptr<wxConfigBase> conf = DetectUserMode(root, c.switchGiven);
			EXPECT_EQ(conf != nullptr, c.portable);
			EXPECT_EQ(IsPortable(), c.portable);
			if (!c.portable)
				continue;
			EXPECT_EQ(DocumentsFolderMode, DocsFolder_Custom);
			EXPECT_TRUE(GetDocumentsFolder().SameAs(root));
			EXPECT_EQ(conf->GetNumberOfEntries(), 0u); // a new, empty configuration
			for (const char* sub : {"inis", "memcards", "sstates", "snaps", "logs", "cheats_ws"})
				EXPECT_TRUE(wxDirExists(wxString::FromUTF8(folder / sub))) << sub;
		}
	}

	TEST_F(UserModeTest, FolderPermissionsListTheFoldersThatCannotBeMade)
	{
		// A file where a folder should be: not even root can make the folder.
		program.write("logs", "");
		program.write("snaps", "");
		wxString missing, notWritable;
		EXPECT_FALSE(TestFolderPermissions(programFolder, missing, notWritable));
		const wxString base = wxString::FromUTF8(program.path());
		EXPECT_EQ(missing, L"The following folders are missing and cannot be created:\n" + base + L"/snaps\n" + base + L"/logs\n");
		EXPECT_EQ(notWritable, L"The following folders exist, but are not writable:\n" + base + L"/snaps\n" + base + L"/logs\n");

		TempDir clean("kv_usermode_clean");
		EXPECT_TRUE(TestFolderPermissions(wxDirName(wxString::FromUTF8(clean.path())), missing, notWritable));
		EXPECT_TRUE(missing.IsEmpty());
		EXPECT_TRUE(notWritable.IsEmpty());
	}

	TEST_F(UserModeTest, TheWizardRunsWhenRunWizardIsMissingOrForced)
	{
		int runs = 0;
		UserModeRequest request = CountingRequest(programFolder, runs);

		// A new user: no key, the wizard runs and then the key is false.
		EstablishUserMode(request);
		EXPECT_EQ(runs, 1);
		EXPECT_FALSE(IsPortable());
		EXPECT_NE(TempDir::read(UserModeIni()).find("RunWizard=0"), std::string::npos) << TempDir::read(UserModeIni());
		EXPECT_TRUE(wxFileExists(GetUiSettingsFilename()));
		EXPECT_TRUE(wxFileExists(GetVmSettingsFilename()));
		// Saved without being read first, the log sources still carry their defaults.
		const std::string ui = TempDir::read(std::string(GetUiSettingsFilename().utf8_str()));
		EXPECT_NE(ui.find(".EEout=enabled"), std::string::npos) << ui;
		EXPECT_NE(ui.find(".IOPout=enabled"), std::string::npos) << ui;

		// The next start skips it and loads what the folder holds.
		g_AppConfig->DeskTheme = L"Chosen";
		AppSaveSettings();
		EstablishUserMode(request);
		EXPECT_EQ(runs, 1);
		EXPECT_EQ(g_AppConfig->DeskTheme, L"Chosen");

		// "--forcewiz" runs it although the key is false.
		request.wizardForced = true;
		EstablishUserMode(request);
		EXPECT_EQ(runs, 2);

		// The language command asks for the wizard at the next start.
		request.wizardForced = false;
		ForceWizardOnNextRun();
		EstablishUserMode(request);
		EXPECT_EQ(runs, 3);

		// The reset of all settings deletes the key, so the next start asks again.
		ClearRunWizardFlag();
		EXPECT_EQ(TempDir::read(UserModeIni()).find("RunWizard"), std::string::npos);
		EstablishUserMode(request);
		EXPECT_EQ(runs, 4);
	}

	// The documents folder stays in the temporary program folder, not beside the test program.
	std::string PortableIni(const TempDir& folder)
	{
		return "DocumentsFolderMode=Custom\nCustomDocumentsFolder=" + folder.path() + "\n";
	}

	TEST_F(UserModeTest, RunWizardIsReadAsAPersonWritesIt)
	{
		struct Case
		{
			const char* text;
			bool runs;
		} cases[] = {{"0", false}, {"1", true}, {"false", false}, {" False ", false}, {"disabled", false}, {"no", false},
			{"true", true}, {"enabled", true}, {"", true}, {"maybe", true}};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.text);
			home.write(".config/kolvo/usermode.ini", std::string("RunWizard=") + c.text + "\n");
			int runs = 0;
			EstablishUserMode(CountingRequest(programFolder, runs));
			EXPECT_EQ(runs, c.runs ? 1 : 0);
		}
	}

	TEST_F(UserModeTest, PortableModeKeepsRunWizardInPortableIni)
	{
		program.write("portable.ini", PortableIni(program));
		int runs = 0;
		UserModeRequest request = CountingRequest(programFolder, runs);

		EstablishUserMode(request);
		EXPECT_EQ(runs, 1);
		EXPECT_TRUE(IsPortable());
		EXPECT_NE(TempDir::read(program / "portable.ini").find("RunWizard=0"), std::string::npos);
		EXPECT_FALSE(wxFileExists(wxString::FromUTF8(UserModeIni())));

		// A cancelled wizard ends start-up and leaves the key unset.
		TempDir other("kv_usermode_prog2");
		other.write("portable.ini", PortableIni(other));
		request.programFolder = wxDirName(wxString::FromUTF8(other.path()));
		request.runWizard = [] { throw Exception::StartupAborted(L"User canceled FirstTime Wizard."); };
		EXPECT_THROW(EstablishUserMode(request), Exception::StartupAborted);
		EXPECT_EQ(TempDir::read(other / "portable.ini").find("RunWizard"), std::string::npos);
	}
} // namespace
