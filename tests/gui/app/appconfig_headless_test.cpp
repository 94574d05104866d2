/*
 * Checks how the settings record travels to and from ini text, and how it builds paths from its
 * folders and file names. Most tests pass a text through the fixture's Load, a record through its
 * Save, or both in turn, then compare whole texts or single fields. The expected paths and clamped
 * sizes rest on the documents folder, screen size and installed mode that the fixture sets before
 * each test. The last tests leave the ini text aside and ask the record directly for file paths
 * and folders by id. Globals the fixture does not restore must be put back by the test that
 * changes them.
 */
#include "gui/app/AppConfig.h"

#include "tests/gui/app/AppConfigFixture.h"

#include "support/ConsoleCapture.h"

#include <wx/intl.h>

#include <gtest/gtest.h>

namespace
{
	using KvTest::AppConfigTest;

	// A record with something other than the default in every group.
	AppConfig NonDefault()
	{
		// The values must also be ones that a load accepts unchanged, because the round-trip test
		// expects the same text back. A new setting with a key belongs here too, or its loss would
		// go unnoticed.
		AppConfig c;
		c.MainGuiPosition = wxPoint(12, 34);
		c.SysSettingsTabName = L"GS";
		c.GameDatabaseTabName = L"Fixes";
		c.LanguageId = wxLANGUAGE_GERMAN_GERMANY; // with its own canonical name, as stored pairs are
		c.LanguageCode = L"de_DE";
		c.RecentIsoCount = 5;
		c.Toolbar_ShowLabels = false;
		c.McdCompressNTFS = false;
		c.EnableSpeedHacks = false;
		c.EnableGameFixes = true;
		c.EnablePresets = true;
		c.PresetIndex = 4;
		c.CurrentIso = L"/games/disc.iso";
		c.CurrentELF = L"/games/demo.elf";
		c.CdvdSource = CDVDsrc_NoDisc;
		c.McdSlots[1].Enabled = false;
		c.McdSlots[6] = {wxFileName(L"tap.ps2"), true};
		c.ProgramLog.Visible = false;
		// Within the limits the load enforces on this 1024 x 768 screen; below 160 in either
		// direction it would come back enlarged.
		c.ProgramLog.DisplaySize = wxSize(300, 200);
		c.ProgramLog.Theme = L"Dark";
		// The false turns off the folder's use-default flag. With the flag on, the default folder
		// would be saved in place of this one.
		c.Folders.Set(FolderId_Bios, wxDirName(L"/bios/here"), false);
		c.Folders.Set(FolderId_CheatsWS, wxDirName(L"/ws"), false);
		c.Folders.RunIso = wxDirName(L"/games");
		c.Filenames.Bios = wxFileName(L"scph.bin");
		c.Filenames.Plugins[PluginId_SPU2] = wxFileName(L"/opt/libSPU2.so");
		c.GSWindow.CloseOnEsc = false;
		c.GSWindow.AspectRatio = AspectRatio_16_9;
		// FixedInt holds hundredths: 12550 is 125.50, and the 150 given to NominalScalar below is
		// 1.50.
		c.GSWindow.Zoom = FixedInt::FromRaw(12550);
		// Size and position both fit the fixture's screen, so the load leaves them alone.
		c.GSWindow.WindowSize = wxSize(800, 600);
		c.GSWindow.WindowPos = wxPoint(100, 50);
		c.GSWindow.IsMaximized = true;
		c.Framerate.NominalScalar = FixedInt::FromRaw(150);
		c.Framerate.SkipOnTurbo = true;
		return c;
	}

	TEST_F(AppConfigTest, EmptyFileLoadsTheDefaultsAndSavesEveryKeyInOrder)
	{
		// An empty text has no keys, so each value comes from the constructor. Comparing the whole
		// saved text with the golden file also fixes the key names, their order and the number
		// format.
		AppConfig loaded = Load(wxEmptyString);
		EXPECT_EQ(Save(loaded), Golden()) << "the root keys, then MemoryCards, ProgramLog, Folders, Filenames, GSWindow, Framerate";

		// The values no key stores stay as constructed.
		EXPECT_EQ(loaded.GSWindow.VerticalStretch.Raw, 10000);
		EXPECT_EQ(loaded.GSWindow.OffsetX.Raw, 0);
		EXPECT_EQ(loaded.GSWindow.OffsetY.Raw, 0);
		EXPECT_TRUE(loaded.EmuSettings == EmuCoreSettings());
		// One bit for each folder that has a flag, all on: every such folder follows its default.
		EXPECT_EQ(loaded.Folders.UseDefault, 0xFF);
		EXPECT_TRUE(loaded.CurrentIso.IsEmpty()) << "no image is not the install folder";
	}

	TEST_F(AppConfigTest, NonDefaultRecordSurvivesSaveAndLoad)
	{
		AppConfig original = NonDefault();
		const wxString saved = Save(original);
		AppConfig loaded = Load(saved);
		// Equal texts alone would not show a field that Save leaves out or writes wrongly both
		// times, so the fields below are checked as well.
		EXPECT_EQ(Save(loaded), saved);
		EXPECT_EQ(loaded.CdvdSource, CDVDsrc_NoDisc);
		EXPECT_EQ(loaded.GSWindow.AspectRatio, AspectRatio_16_9);
		EXPECT_EQ(loaded.GSWindow.Zoom.Raw, 12550);
		EXPECT_EQ(loaded.Folders.Bios.ToString(), L"/bios/here");
		EXPECT_FALSE(loaded.Folders.IsDefault(FolderId_Bios));
		// Snapshots was not set in NonDefault, so its flag stays on while the one for Bios is off.
		EXPECT_TRUE(loaded.Folders.IsDefault(FolderId_Snapshots));
		EXPECT_EQ(loaded.McdSlots[6].Filename.GetFullPath(), L"tap.ps2");
		EXPECT_TRUE(loaded.McdSlots[6].Enabled);
		EXPECT_EQ(loaded.CurrentIso, L"/games/disc.iso");
		EXPECT_EQ(loaded.Filenames.Plugin(PluginId_SPU2).GetFullPath(), L"/opt/libSPU2.so");
	}

	TEST_F(AppConfigTest, MissingKeysKeepTheConstructorDefaults)
	{
		AppConfig loaded = Load(L"RecentIsoCount=3\n[GSWindow]\nZoom=150.00\n");
		// The expected text is the golden one with just the two given values replaced. If a
		// default in the golden file changes, Replace finds nothing and the comparison fails, so
		// the search texts here must follow it.
		wxString expected = Golden();
		expected.Replace(L"RecentIsoCount=12", L"RecentIsoCount=3");
		expected.Replace(L"Zoom=100.00", L"Zoom=150.00");
		EXPECT_EQ(Save(loaded), expected);
	}

	TEST_F(AppConfigTest, CopiesAreWholeAndIndependent)
	{
		AppConfig original = NonDefault();
		// The core settings have no keys in this ini text, so comparing saved texts cannot see
		// them. They are changed here and compared on their own below.
		original.EmuSettings.Gamefixes.Set(Fix_XGKick);
		original.EmuSettings.Speedhacks.EECycleRate = 2;
		AppConfig copy(original);
		AppConfig assigned;
		assigned = original;
		EXPECT_EQ(Save(copy), Save(original));
		EXPECT_EQ(Save(assigned), Save(original));
		EXPECT_TRUE(copy.EmuSettings == original.EmuSettings);
		EXPECT_TRUE(assigned.EmuSettings == original.EmuSettings);

		// Changes to the copy must not reach the original, neither in a folder nor in the nested
		// core settings.
		copy.Folders.Bios = wxDirName(L"/changed");
		copy.EmuSettings.Gamefixes.DisableAll();
		EXPECT_EQ(original.Folders.Bios.ToString(), L"/bios/here");
		EXPECT_TRUE(original.EmuSettings.Gamefixes.Get(Fix_XGKick));
	}

	// Values the load repairs or refuses, one text each.
	TEST_F(AppConfigTest, LoadCases)
	{
		struct Case
		{
			const wchar_t* ini;
			// A plain function pointer, so the lambdas in the table cannot capture anything.
			void (*check)(const AppConfig&);
			const wchar_t* warning; // a console text the load writes, or null
		};
		// On the 1024 x 768 screen the GS window size is held between 8 x 8 and 1008 x 720, which
		// is the screen less 16 and 48. A position is not moved to the nearest edge but replaced
		// by -1,-1 when it is too far out: 976,720, which is 48 short of each edge, is still kept,
		// while x = 1000 is not. An unrecognized name falls back to the default and writes a
		// warning.
		const Case cases[] = {
			{L"CdvdSource=Bogus\n", [](const AppConfig& c) { EXPECT_EQ(c.CdvdSource, CDVDsrc_Iso); },
				L"(LoadSettings) Warning: Unrecognized value 'Bogus' on key 'CdvdSource'"},
			{L"CdvdSource=Plugin\n", [](const AppConfig& c) { EXPECT_EQ(c.CdvdSource, CDVDsrc_Plugin); }, nullptr},
			{L"[GSWindow]\nAspectRatio=16:9\n", [](const AppConfig& c) { EXPECT_EQ(c.GSWindow.AspectRatio, AspectRatio_16_9); }, nullptr},
			{L"[GSWindow]\nAspectRatio=Stretch\n", [](const AppConfig& c) { EXPECT_EQ(c.GSWindow.AspectRatio, AspectRatio_Stretch); }, nullptr},
			{L"[GSWindow]\nAspectRatio=5:4\n", [](const AppConfig& c) { EXPECT_EQ(c.GSWindow.AspectRatio, AspectRatio_4_3); },
				L"Unrecognized value '5:4' on key 'AspectRatio'"},
			{L"[GSWindow]\nWindowSize=4,4\n", [](const AppConfig& c) { EXPECT_EQ(c.GSWindow.WindowSize, wxSize(8, 8)); }, nullptr},
			{L"[GSWindow]\nWindowSize=5000,5000\n",
				[](const AppConfig& c) { EXPECT_EQ(c.GSWindow.WindowSize, wxSize(1024 - 16, 768 - 48)); }, nullptr},
			{L"[GSWindow]\nWindowSize=1008,720\n", [](const AppConfig& c) { EXPECT_EQ(c.GSWindow.WindowSize, wxSize(1008, 720)); }, nullptr},
			{L"[GSWindow]\nWindowPos=-5000,-5000\n", [](const AppConfig& c) { EXPECT_EQ(c.GSWindow.WindowPos, wxPoint(-1, -1)); }, nullptr},
			{L"[GSWindow]\nWindowPos=1000,100\n", [](const AppConfig& c) { EXPECT_EQ(c.GSWindow.WindowPos, wxPoint(-1, -1)); }, nullptr},
			{L"[GSWindow]\nWindowPos=976,720\n", [](const AppConfig& c) { EXPECT_EQ(c.GSWindow.WindowPos, wxPoint(976, 720)); }, nullptr},
			{L"[GSWindow]\nWindowPos=0,0\n", [](const AppConfig& c) { EXPECT_EQ(c.GSWindow.WindowPos, wxPoint(0, 0)); }, nullptr},
			// The program log's stored size and place fit the screen before its window is built.
			{L"[ProgramLog]\nDisplaySize=30000,30000\n",
				[](const AppConfig& c) { EXPECT_EQ(c.ProgramLog.DisplaySize, wxSize(1024, 768)); }, nullptr},
			{L"[ProgramLog]\nDisplaySize=10,10\n", [](const AppConfig& c) { EXPECT_EQ(c.ProgramLog.DisplaySize, wxSize(160, 160)); },
				nullptr},
			{L"[ProgramLog]\nDisplaySize=700,500\nDisplayPosition=900,100\n",
				[](const AppConfig& c) {
					// The size is kept, but 900 + 700 = 1600 runs past the screen's 1024, so the
					// position falls back to the default. In the next row the window ends at
					// 1000,700 and its position stays.
					EXPECT_EQ(c.ProgramLog.DisplaySize, wxSize(700, 500));
					EXPECT_EQ(c.ProgramLog.DisplayPosition, wxDefaultPosition);
				},
				nullptr},
			{L"[ProgramLog]\nDisplaySize=700,500\nDisplayPosition=300,200\n",
				[](const AppConfig& c) { EXPECT_EQ(c.ProgramLog.DisplayPosition, wxPoint(300, 200)); }, nullptr},
			{L"PresetIndex=5\nEnablePresets=enabled\n", [](const AppConfig& c) { EXPECT_EQ(c.PresetIndex, 5); EXPECT_TRUE(c.EnablePresets); }, nullptr},
			{L"[MemoryCards]\nMultitap2_Slot4_Enable=enabled\nMultitap2_Slot4_Filename=/abs/card.ps2\n",
				[](const AppConfig& c) {
					// The fourth slot of the second multitap is index 7, the last of the eight
					// card slots named by the keys.
					EXPECT_TRUE(c.McdSlots[7].Enabled);
					EXPECT_EQ(c.McdSlots[7].Filename.GetFullPath(), L"/abs/card.ps2");
				},
				nullptr},
			{L"[Filenames]\nGS=libGSnull.so\nBIOS=/roms/bios.bin\n",
				[](const AppConfig& c) {
					// Plugin gives the name as stored; the plugins folder is joined on only by
					// GetPluginFilePath.
					EXPECT_EQ(c.Filenames.Plugin(PluginId_GS).GetFullPath(), L"libGSnull.so");
					EXPECT_EQ(c.Filenames.Bios.GetFullPath(), L"/roms/bios.bin");
				},
				nullptr},
		};
		for (const Case& test : cases)
		{
			SCOPED_TRACE(wxString(test.ini).utf8_str().data());
			// A new capture for each row, so a warning from an earlier row cannot satisfy this
			// one.
			KvTest::ConsoleCapture console;
			test.check(Load(test.ini));
			// A null warning means the console is not checked for that row, not that it must stay
			// silent.
			if (test.warning)
				EXPECT_TRUE(console.saw(test.warning));
		}
	}

	// The load keeps the scalars as stored; the frame-rate panels clamp them.
	TEST_F(AppConfigTest, FramerateScalarsAreClampedBySanityCheck)
	{
		// In hundredths these are 1, 5000 and 5. SanityCheck holds the scalars between 5 and 1000,
		// that is 0.05 to 10.00, so the first rises to 5, the second drops to 1000 and the third
		// already sits on the lower bound.
		AppConfig loaded = Load(L"[Framerate]\nNominalScalar=0.01\nTurboScalar=50.00\nSlomoScalar=0.05\n");
		EXPECT_EQ(loaded.Framerate.NominalScalar.Raw, 1);
		EXPECT_EQ(loaded.Framerate.TurboScalar.Raw, 5000);
		loaded.Framerate.SanityCheck();
		EXPECT_EQ(loaded.Framerate.NominalScalar.Raw, 5);
		EXPECT_EQ(loaded.Framerate.TurboScalar.Raw, 1000);
		EXPECT_EQ(loaded.Framerate.SlomoScalar.Raw, 5);
	}

	TEST_F(AppConfigTest, DefaultBiosFolderWinsOverTheStoredOneOnlyWhenItsFlagIsOn)
	{
		const wxString defaultBios = wxString(Docs) + L"/bios";

		// With the flag on, the stored path is dropped at load, and the next save writes the
		// default in its place. The line breaks around the searched text make it match a whole
		// line, not the end of another key or the start of a longer path.
		AppConfig followed = Load(L"[Folders]\nUseDefaultBios=enabled\nBios=/elsewhere/bios\n");
		EXPECT_EQ(followed.Folders.Bios.ToString(), defaultBios);
		EXPECT_TRUE(Save(followed).Contains(L"\nBios=" + defaultBios + L"\n"));

		AppConfig own = Load(L"[Folders]\nUseDefaultBios=disabled\nBios=/elsewhere/bios\n");
		EXPECT_EQ(own.Folders.Bios.ToString(), L"/elsewhere/bios");
		EXPECT_FALSE(own.Folders.IsDefault(FolderId_Bios));
		EXPECT_TRUE(Save(own).Contains(L"\nBios=/elsewhere/bios\n"));

		// A saved record that follows the default writes the current default.
		AppConfig stale;
		// Assigning the member directly leaves its use-default flag on, unlike Folders.Set with
		// false, so the save ignores this path.
		stale.Folders.Bios = wxDirName(L"/stale");
		EXPECT_TRUE(Save(stale).Contains(L"\nBios=" + defaultBios + L"\n"));
	}

	TEST_F(AppConfigTest, RelativeFoldersAndImageResolveAgainstTheInstallFolder)
	{
		// Relative texts are joined to this base: isos/game.iso becomes /install/isos/game.iso.
		// The snapshots flag is disabled in the text so that the stored folder counts.
		RelativePathBase = wxDirName(L"/install");
		AppConfig loaded = Load(L"CurrentIso=isos/game.iso\n[Folders]\nUseDefaultSnapshots=disabled\nSnapshots=shots\n");
		EXPECT_EQ(loaded.CurrentIso, L"/install/isos/game.iso");
		EXPECT_EQ(loaded.Folders.Snapshots.ToString(), L"/install/shots");
	}

	TEST_F(AppConfigTest, PortableSaveWritesBareLibraryNamesAndARelativeImage)
	{
		CurrentUserMode = UserMode_Portable;
		// In portable mode, paths below this base are written relative to it, so the image in the
		// documents folder becomes isos/game.iso. The library and BIOS files lie elsewhere and are
		// cut to their bare names.
		RelativePathBase = wxDirName(Docs);
		AppConfig c;
		c.Filenames.Plugins[PluginId_GS] = wxFileName(L"/somewhere/else/libGSnull.so");
		c.Filenames.Bios = wxFileName(L"/roms/scph.bin");
		c.CurrentIso = wxString(Docs) + L"/isos/game.iso";
		c.Folders.Set(FolderId_Snapshots, wxDirName(wxString(Docs) + L"/my-snaps"), false);

		const wxString saved = Save(c);
		EXPECT_TRUE(saved.Contains(L"\nGS=libGSnull.so\n"));
		EXPECT_TRUE(saved.Contains(L"\nBIOS=scph.bin\n"));
		EXPECT_TRUE(saved.Contains(L"\nCurrentIso=isos/game.iso\n"));
		EXPECT_TRUE(saved.Contains(L"\nSnapshots=my-snaps\n"));

		// Loaded with the same mode and base, the relative entries resolve to the full paths they
		// came from.
		AppConfig loaded = Load(saved);
		EXPECT_EQ(loaded.CurrentIso, wxString(Docs) + L"/isos/game.iso");
		EXPECT_EQ(loaded.Folders.Snapshots.ToString(), wxString(Docs) + L"/my-snaps");

		// Installed mode writes what is stored.
		CurrentUserMode = UserMode_Installed;
		// This saves the same record a second time. The full paths come out again, so the portable
		// save shortened only the text and left the record as it was.
		const wxString installed = Save(c);
		EXPECT_TRUE(installed.Contains(L"\nGS=/somewhere/else/libGSnull.so\n"));
		EXPECT_TRUE(installed.Contains(L"\nCurrentIso=" + wxString(Docs) + L"/isos/game.iso\n"));
	}

	TEST_F(AppConfigTest, FilePathsCombineTheFolderWithRelativeNamesOnly)
	{
		AppConfig c;
		c.Folders.MemoryCards = wxDirName(L"/cards");
		c.McdSlots[1].Filename = wxFileName(L"/other/place/mine.ps2");
		// Slot 0 keeps its default name, which is relative and so joins the cards folder; the
		// absolute name in slot 1 is used as it is.
		EXPECT_EQ(c.GetMcdFilePath(0).GetFullPath(), L"/cards/Mcd001.ps2");
		EXPECT_EQ(c.GetMcdFilePath(1).GetFullPath(), L"/other/place/mine.ps2");
		// The count is one past the last slot, and the answer is an empty name.
		EXPECT_EQ(c.GetMcdFilePath(McdSlotCount).GetFullPath(), L"");

		c.Folders.Bios = wxDirName(L"/bios");
		c.Filenames.Bios = wxFileName(L"rom.bin");
		EXPECT_EQ(c.GetBiosFilePath().GetFullPath(), L"/bios/rom.bin");

		// The plugins folder is a global, not a member of the record; the fixture restores it.
		PluginsFolder = wxDirName(L"/plugdir");
		c.Filenames.Plugins[PluginId_PAD] = wxFileName(L"libPADnull.so");
		EXPECT_EQ(c.GetPluginFilePath(PluginId_PAD).GetFullPath(), L"/plugdir/libPADnull.so");
		EXPECT_EQ(c.Filenames.Plugin(PluginId_PAD).GetFullPath(), L"libPADnull.so");
		EXPECT_TRUE(c.PluginFileMatches(PluginId_PAD, L"/plugdir/libPADnull.so"));
		// Paths are compared after resolving "." and "..", so different spellings of one file
		// match.
		EXPECT_TRUE(c.PluginFileMatches(PluginId_PAD, L"/plugdir/sub/../libPADnull.so"));
		EXPECT_TRUE(c.PluginFileMatches(PluginId_PAD, L"/plugdir/./libPADnull.so"));
		EXPECT_FALSE(c.PluginFileMatches(PluginId_PAD, L"/plugdir/libPADnull2.so"));
		EXPECT_FALSE(c.PluginFileMatches(PluginId_GS, L"/plugdir/libPADnull.so"));
	}

	TEST_F(AppConfigTest, FolderIdsReachTheMembersTheGlobalsAndTheirFlags)
	{
		struct Case
		{
			FolderId id;
			wxDirName* global; // null for a member folder
			bool* flag;        // the global flag, or null
		};
		const Case cases[] = {
			{FolderId_Plugins, &PluginsFolder, &UseDefaultPluginsFolder},
			{FolderId_Settings, &SettingsFolder, &UseDefaultSettingsFolder},
			{FolderId_Themes, &ThemesFolder, &UseDefaultThemesFolder},
			{FolderId_Documents, &CustomDocumentsFolder, nullptr},
			{FolderId_Bios, nullptr, nullptr},
			{FolderId_Logs, nullptr, nullptr},
			{FolderId_Langs, nullptr, nullptr},
			{FolderId_CheatsWS, nullptr, nullptr},
		};
		// The fixture saves the plugins and documents folders but not these two, so they are kept
		// here and put back at the end.
		const wxDirName savedSettings = SettingsFolder, savedThemes = ThemesFolder;
		const bool savedSettingsFlag = UseDefaultSettingsFolder, savedThemesFlag = UseDefaultThemesFolder;
		for (const Case& test : cases)
		{
			SCOPED_TRACE(int(test.id));
			// A new object in each round, so a flag cleared for one id cannot affect the next.
			FolderOptions folders;
			const wxDirName chosen(wxString::Format(L"/chosen/%d", int(test.id)));
			folders.Set(test.id, chosen, false);
			EXPECT_EQ(folders[test.id].ToString(), chosen.ToString());
			if (test.global)
				EXPECT_EQ(test.global->ToString(), chosen.ToString());
			EXPECT_FALSE(folders.IsDefault(test.id));
			if (test.flag)
				EXPECT_FALSE(*test.flag);
			// Documents has no use-default flag, so IsDefault stays false for it even when true is
			// passed.
			folders.Set(test.id, chosen, true);
			EXPECT_EQ(folders.IsDefault(test.id), test.id != FolderId_Documents) << "documents has no flag";
		}
		FolderOptions folders;
		folders.Set(FolderId_Cheats, wxDirName(L"/c"), false);
		// Cheats owns bit 6, so clearing it leaves 0xBF and the other seven flags on.
		EXPECT_EQ(folders.UseDefault, 0xFF & ~(1 << 6));
		// An id past the last folder gives an empty folder.
		EXPECT_EQ(folders[FolderId(FolderId_COUNT)].ToString(), L"");
		// The checks above are all EXPECT, which carry on after a failure, so these lines are
		// reached. An ASSERT would return early and leave the changed folders to later tests.
		SettingsFolder = savedSettings;
		ThemesFolder = savedThemes;
		UseDefaultSettingsFolder = savedSettingsFlag;
		UseDefaultThemesFolder = savedThemesFlag;
	}
} // namespace
