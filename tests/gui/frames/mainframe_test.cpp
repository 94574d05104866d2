// The main window inside the running application: its menu structure, the
// menus that follow the settings and the loaded plug-ins, and its geometry.
#include "gui/app/App.h"
#include "gui/app/AppConfig.h"
#include "gui/frames/ConsoleLogFrame.h"
#include "gui/frames/MainFrame.h"
#include "gui/frames/MainMenuIds.h"

#include "gui/app/AppCorePlugins.h"

#include "support/PluginPaths.h"
#include "support/TempDir.h"
#include "support/gui/GuiTestMain.h"
#include "support/gui/KolvoAppDriver.h"
#include "support/gui/TempHome.h"
#include "support/gui/WindowFinder.h"

#include <wx/menu.h>
#include <wx/statusbr.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

KV_GUI_TEST_APP(KolvoApp);

using namespace KvTest;

namespace
{

	MainFrame& TheMainFrame(KolvoApp& app)
	{
		MainFrame* frame = dynamic_cast<MainFrame*>(app.GetMainFrame());
		EXPECT_NE(frame, nullptr);
		return *frame;
	}

	wxMenuItem& Item(wxFrame& frame, int id)
	{
		wxMenuItem* item = frame.GetMenuBar()->FindItem(id);
		EXPECT_NE(item, nullptr) << id;
		return *item;
	}

	// One row per menu entry: "menu path|id|label|help|kind", separators "menu path|-".
	void WalkMenu(const wxMenu& menu, const std::string& path, std::vector<std::string>& rows)
	{
		for (const wxMenuItem* item : menu.GetMenuItems())
		{
			if (item->IsSeparator())
			{
				rows.push_back(path + "|-");
				continue;
			}
			const char* kind = item->IsSubMenu() ? "sub" : item->GetKind() == wxITEM_CHECK ? "check"
				: item->GetKind() == wxITEM_RADIO                                          ? "radio"
																						   : "";
			rows.push_back(path + "|" + std::to_string(item->GetId()) + "|" + item->GetItemLabel().utf8_string() + "|" +
				item->GetHelp().utf8_string() + "|" + kind);
			if (item->IsSubMenu())
				WalkMenu(*item->GetSubMenu(), path + "/" + item->GetItemLabel().utf8_string(), rows);
		}
	}

	std::vector<std::string> WalkMenuBar(const wxMenuBar& bar)
	{
		std::vector<std::string> rows;
		for (size_t i = 0; i < bar.GetMenuCount(); ++i)
			WalkMenu(*bar.GetMenu(i), bar.GetMenuLabel(i).utf8_string(), rows);
		return rows;
	}

	// A plug-in's menu under path: its name item, the GS extras, its settings item.
	void PluginRows(std::vector<std::string>& rows, const std::string& path, int index, const std::string& shortName)
	{
		const std::string name = std::to_string((index + 16) * 16), settings = std::to_string(index * 16 + 257);
		rows.push_back(path + "|" + name + "|No plugin loaded||");
		rows.push_back(path + "|-");
		if (index == 0)
		{
			rows.push_back(path + "|512|Core GS Settings...|Modify hardware emulation settings regulated by the KOLVO core virtual machine.|");
			rows.push_back(path + "|513|Window Settings...|Modify window and appearance options, including aspect ratio.|");
			rows.push_back(path + "|-");
		}
		rows.push_back(path + "|" + settings + "|Plugin Settings...|Opens the " + shortName + " plugin's advanced settings dialog.|");
	}

	// The menus as the tables give them, with the system items' labels of a machine never booted.
	std::vector<std::string> ExpectedMenus(bool withDebug)
	{
		std::vector<std::string> rows = {
			"&System|128|Boot CDVD (full)|Boot the VM using the current DVD or Iso source media|",
			"&System|129|Boot CDVD (fast)|Use fast boot to skip PS2 startup and splash screens|",
			"&System|130|Run ELF...|For running raw PS2 binaries directly|",
			"&System|-",
			"&System|131|Pause/Resume|No emulation state is active; cannot suspend or resume.|",
			"&System|-",
			"&System|134|Load state||sub",
		};
		for (int slot = 0; slot < 10; ++slot)
			rows.push_back("&System/Load state|" + std::to_string(144 + slot) + "|Slot " + std::to_string(slot) + "||");
		rows.push_back("&System/Load state|-");
		// The save slots name the current slot in the backup item.
		rows.push_back("&System/Load state|163|Backup 0||");
		rows.push_back("&System|135|Save state||sub");
		for (int slot = 0; slot < 10; ++slot)
			rows.push_back("&System/Save state|" + std::to_string(167 + slot) + "|Slot " + std::to_string(slot) + "||");
		for (const char* row : {
				 "&System|136|Backup before save||check",
				 "&System|-",
				 "&System|137|Automatic Gamefixes|Automatically applies needed Gamefixes to known problematic games|check",
				 "&System|138|Enable Cheats||check",
				 "&System|139|Enable Widescreen Patches||check",
				 "&System|140|Enable Host Filesystem||check",
				 "&System|-",
				 "&System|133|Shutdown|Wipes all internal VM states and shuts down plugins.|",
				 "&System|5006|Exit|Closing KOLVO may be hazardous to your health|",
				 "CD&VD|26|Iso Selector||sub",
				 "CD&VD/Iso Selector|127|Browse...|Browse for an Iso that is not in your recent history.|",
				 "CD&VD|305|Plugin Menu||sub",
			 })
			rows.push_back(row);
		PluginRows(rows, "CD&VD/Plugin Menu", 3, "CDVD");
		for (const char* row : {
				 "CD&VD|-",
				 "CD&VD|22|Iso|Makes the specified ISO image the CDVD source.|radio",
				 "CD&VD|23|Plugin|Uses an external plugin as the CDVD source.|radio",
				 "CD&VD|24|No disc|Use this to boot into your virtual PS2's BIOS configuration.|radio",
				 "&Config|187|Emulation &Settings||",
				 "&Config|188|&Memory cards||",
				 "&Config|191|&Plugin/BIOS Selector||",
				 "&Config|-",
			 })
			rows.push_back(row);
		struct
		{
			int id;
			std::string label;
			int index;
			std::string shortName;
		} const plugins[] = {
			{193, "&Video (GS)", 0, "GS"},
			{195, "&Audio (SPU2)", 2, "SPU2"},
			{194, "&Controllers (PAD)", 1, "PAD"},
			{199, "Dev9", 6, "DEV9"},
			{197, "USB", 4, "USB"},
			{198, "Firewire", 5, "FW"},
		};
		for (const auto& plugin : plugins)
		{
			rows.push_back("&Config|" + std::to_string(plugin.id) + "|" + plugin.label + "||sub");
			PluginRows(rows, "&Config/" + plugin.label, plugin.index, plugin.shortName);
		}
		for (const char* row : {
				 "&Config|-",
				 "&Config|201|Multitap 1||check",
				 "&Config|202|Multitap 2||check",
				 "&Config|-",
				 "&Config|522|Clear all settings...|Clears all KOLVO settings and re-runs the startup wizard.|",
				 "&Misc|516|Show Console||check",
				 "&Misc|-",
				 // The toolkit gives its stock items a help text of their own.
				 "&Misc|5014|About...|Show about dialog|",
				 "&Misc|-",
				 "&Misc|517|Change Language||",
			 })
			rows.push_back(row);
		if (withDebug)
		{
			rows.push_back("&Debug|519|Open Debug Window...||");
			rows.push_back("&Debug|521|Logging...||");
		}
		return rows;
	}

	void ExpectRows(const std::vector<std::string>& actual, const std::vector<std::string>& expected)
	{
		for (size_t i = 0; i < std::max(actual.size(), expected.size()); ++i)
			EXPECT_EQ(i < actual.size() ? actual[i] : "(none)", i < expected.size() ? expected[i] : "(none)") << "row " << i;
	}
} // namespace

// Every id, label, help text and kind; the Debug menu only when the debugger
// was on as the window was built.
TEST(MainFrame, MenusAreThoseOfTheTablesAndDebugOnlyWhenEnabledAtConstruction)
{
	EXPECT_EQ(RunStepInTempHome([](KolvoApp& app) {
		MainFrame& frame = TheMainFrame(app);
		EXPECT_EQ(frame.GetMenuBar()->GetMenuCount(), 4u);
		ExpectRows(WalkMenuBar(*frame.GetMenuBar()), ExpectedMenus(false));

		// Turned on later: the running window gains nothing.
		g_AppConfig->EmuSettings.Debugger.EnableDebugger = true;
		app.DispatchAppStatusEvent(AppStatus_SettingsApplied);
		EXPECT_EQ(frame.GetMenuBar()->GetMenuCount(), 4u);

		MainFrame* rebuilt = new MainFrame(nullptr, L"KOLVO");
		EXPECT_EQ(rebuilt->GetMenuBar()->GetMenuCount(), 5u);
		ExpectRows(WalkMenuBar(*rebuilt->GetMenuBar()), ExpectedMenus(true));
		// The Misc menu's console-to-stdio item is built but placed nowhere.
		EXPECT_EQ(rebuilt->GetMenuBar()->FindItem(ID_CONSOLE_TO_STDIO), nullptr);
		rebuilt->Destroy();
	}),
		0);
}

TEST(MainFrame, CheckItemsFollowTheSettings)
{
	EXPECT_EQ(RunStepInTempHome([](KolvoApp& app) {
		MainFrame& frame = TheMainFrame(app);
		EmuCoreSettings& emu = g_AppConfig->EmuSettings;
		struct
		{
			int id;
			void (*set)(EmuCoreSettings&, bool);
		} const checks[] = {
			{ID_BACKUP_STATES, [](EmuCoreSettings& e, bool v) { e.BackupSavestate = v; }},
			{ID_ENABLE_CHEATS, [](EmuCoreSettings& e, bool v) { e.EnableCheats = v; }},
			{ID_ENABLE_WIDESCREEN, [](EmuCoreSettings& e, bool v) { e.EnableWideScreenPatches = v; }},
			{ID_ENABLE_HOSTFS, [](EmuCoreSettings& e, bool v) { e.HostFs = v; }},
			{ID_MULTITAP1, [](EmuCoreSettings& e, bool v) { e.MultitapPort0_Enabled = v; }},
			{ID_MULTITAP2, [](EmuCoreSettings& e, bool v) { e.MultitapPort1_Enabled = v; }},
			{ID_ENABLE_PATCHES, [](EmuCoreSettings& e, bool v) { e.EnablePatches = v; }},
		};
		for (bool on : {true, false})
		{
			for (const auto& check : checks)
				check.set(emu, on);
			app.DispatchAppStatusEvent(AppStatus_SettingsApplied);
			for (const auto& check : checks)
				EXPECT_EQ(Item(frame, check.id).IsChecked(), on) << check.id;
		}

		// The preview form (bit 0) leaves all but the patch item alone.
		AppConfig preview(*g_AppConfig);
		for (const auto& check : checks)
			check.set(preview.EmuSettings, true);
		frame.ApplyConfigToMenus(preview, 3);
		EXPECT_TRUE(Item(frame, ID_ENABLE_PATCHES).IsChecked());
		EXPECT_FALSE(Item(frame, ID_ENABLE_CHEATS).IsChecked());
		EXPECT_FALSE(Item(frame, ID_MULTITAP2).IsChecked());

		// Presets own the patch setting: the item shows it but cannot change it.
		EXPECT_TRUE(Item(frame, ID_ENABLE_PATCHES).IsEnabled());
		g_AppConfig->EnablePresets = true;
		emu.EnablePatches = true;
		frame.ApplyConfigToMenus(*g_AppConfig);
		EXPECT_FALSE(Item(frame, ID_ENABLE_PATCHES).IsEnabled());
		EXPECT_TRUE(Item(frame, ID_ENABLE_PATCHES).IsChecked());

		// What the item shows goes back into the settings.
		Item(frame, ID_ENABLE_PATCHES).Check(false);
		frame.ReadGamefixesMenuState();
		EXPECT_FALSE(emu.EnablePatches);
	}),
		0);
}

TEST(MainFrame, DiscSourceSetsItsRadioTheStatusLineAndThePluginMenu)
{
	EXPECT_EQ(RunStepInTempHome([](KolvoApp& app) {
		MainFrame& frame = TheMainFrame(app);
		struct
		{
			CdvdSourceType source;
			int radio;
			const wchar_t* status;
			bool pluginMenu;
		} const cases[] = {
			{CDVDsrc_Plugin, ID_SRC_PLUGIN, L"Plugin", true},
			{CDVDsrc_Iso, ID_SRC_ISO, L"Iso", false},
			{CDVDsrc_NoDisc, ID_SRC_NODISC, L"NoDisc", false},
			{CdvdSourceType(7), ID_SRC_NODISC, L"NoDisc", false},
		};
		for (const auto& c : cases)
		{
			g_AppConfig->CdvdSource = c.source;
			frame.ApplyCdvdSourceToMenu();
			EXPECT_TRUE(Item(frame, c.radio).IsChecked()) << c.status;
			EXPECT_EQ(frame.GetStatusBar()->GetStatusText(1), c.status);
			// The bar finds the outer "Plugin Menu"; the CDVD plug-in's own 305 is left alone.
			wxMenuItem& outer = Item(frame, ID_CDVD_PLUGIN_MENU);
			EXPECT_TRUE(outer.IsSubMenu());
			EXPECT_EQ(outer.IsEnabled(), c.pluginMenu) << c.status;
		}
	}),
		0);
}

TEST(MainFrame, PluginMenusShowTheLoadedPluginAndForgetItOnUnload)
{
	EXPECT_EQ(RunStepInTempHome([](KolvoApp& app) {
		MainFrame& frame = TheMainFrame(app);
		wxMenu& gs = frame.GetPluginMenuSet(PluginId_GS).GetMenu();
		wxMenu& cdvd = frame.GetPluginMenuSet(PluginId_CDVD).GetMenu();
		AppCorePlugins& plugins = VmPlugins; // the program's host
		plugins.LoadPlugin(PluginId_GS, PluginPath("nullGS"));
		plugins.LoadPlugin(PluginId_CDVD, PluginPath("nullCDVD"));
		app.DispatchPluginEvent(PluginStatus_Loaded);
		EXPECT_EQ(gs.FindItemByPosition(0)->GetItemLabel(), L"Null GS 0.1.0");
		EXPECT_TRUE(gs.FindItem(GetPluginMenuId_Settings(PluginId_GS))->IsEnabled());
		// Inside its own menu the CDVD plug-in's settings item is found, not the outer 305.
		EXPECT_EQ(cdvd.FindItemByPosition(0)->GetItemLabel(), plugins.GetName(PluginId_CDVD) + L" 0.1.0");
		EXPECT_EQ(cdvd.FindItem(ID_CDVD_PLUGIN_MENU)->GetItemLabel(), L"Plugin Settings...");
		// A type with nothing loaded keeps its text.
		EXPECT_EQ(frame.GetPluginMenuSet(PluginId_PAD).GetMenu().FindItemByPosition(0)->GetItemLabel(), L"No plugin loaded");

		plugins.Unload();
		app.DispatchPluginEvent(PluginStatus_Unloaded);
		for (int id : {int(PluginId_GS), int(PluginId_CDVD)})
		{
			wxMenu& menu = frame.GetPluginMenuSet(id).GetMenu();
			EXPECT_EQ(menu.FindItemByPosition(0)->GetItemLabel(), L"No plugin loaded");
			EXPECT_FALSE(menu.FindItemByPosition(0)->IsEnabled());
			EXPECT_FALSE(menu.FindItem(GetPluginMenuId_Settings(id))->IsEnabled());
		}
	}),
		0);
}

namespace
{
	wxSize SmallScreen() { return wxSize(800, 600); }
} // namespace

// The stored places checked against the screen as the window is built, and
// the docked program log following the window.
TEST(MainFrame, PlacesItselfAndDocksTheProgramLog)
{
	EXPECT_EQ(RunStepInTempHome([](KolvoApp& app) {
		ScreenSizeFn* before = SetScreenSizeProvider(&SmallScreen);
		ConsoleLogOptions& log = g_AppConfig->ProgramLog;

		struct
		{
			wxPoint stored;
			bool kept;
		} const places[] = {{wxDefaultPosition, false}, {wxPoint(790, 10), false}, {wxPoint(10, 580), false},
			{wxPoint(-5, 10), false}, {wxPoint(30, 40), true}};
		for (const auto& place : places)
		{
			g_AppConfig->MainGuiPosition = place.stored;
			log.DisplaySize = wxSize(100, 5000);
			log.AutoDock = true;
			MainFrame* frame = new MainFrame(nullptr, L"KOLVO");
			if (place.kept)
				EXPECT_EQ(frame->GetPosition(), place.stored);
			else
				EXPECT_EQ(g_AppConfig->MainGuiPosition, frame->GetPosition()) << place.stored.x << "," << place.stored.y;
			EXPECT_EQ(log.DisplaySize, wxSize(160, 600));
			const wxRect rect = frame->GetRect();
			EXPECT_EQ(log.DisplayPosition, wxPoint(rect.x + rect.width, rect.y));
			frame->Destroy();
		}

		// After a move the log sits one pixel further in, and the move is remembered.
		MainFrame& frame = TheMainFrame(app);
		frame.SetPosition(wxPoint(50, 60));
		wxMoveEvent moved(wxPoint(50, 60));
		moved.SetEventObject(&frame);
		frame.GetEventHandler()->ProcessEvent(moved);
		const wxRect rect = frame.GetRect();
		EXPECT_EQ(g_AppConfig->MainGuiPosition, rect.GetPosition());
		EXPECT_EQ(log.DisplayPosition, wxPoint(rect.x + rect.width - 1, rect.y));
		SetScreenSizeProvider(before);
	}),
		0);
}

// On a first start the program log, opened before the main window and with
// no stored place, is docked at the window's right edge at once.
TEST(MainFrame, OnAFirstStartTheProgramLogDocksAtOnce)
{
	EXPECT_EQ(RunStepInTempHome([](KolvoApp& app) {
		wxFrame* log = app.GetProgramLog();
		ASSERT_NE(log, nullptr);
		PumpFor(200);
		const wxRect frame = TheMainFrame(app).GetScreenRect();
		const wxPoint logAt = log->GetScreenPosition();
		EXPECT_NEAR(logAt.x, frame.x + frame.width, 1) << "the main window at " << frame.x << "," << frame.y;
		EXPECT_EQ(logAt.y, frame.y);
		EXPECT_FALSE(frame.Intersects(log->GetScreenRect()));
	}),
		0);
}
