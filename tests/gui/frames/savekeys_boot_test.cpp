// The savestate keys and the GS window's other commands on a running game,
// reported as the pad plug-in reports keys (to the GS panel): save twice with
// the second refused, the slot keys and the title, a load that replays the
// rest of the run exactly, renderer switch, recording, full screen by double
// click, and Escape suspending. The recorder plug-in is the GS, so the GS
// window opens; vsynccount.elf prints its steps as it computes.
#include "MenuFixture.h"

#include "gui/app/SaveSlots.h"
#include "gui/frames/GSFrame.h"
#include "gui/frames/GSPanel.h"
#include "gui/app/GlobalCommands.h"
#include "gui/frames/MainMenuIds.h"

#include "gs/MTGS.h"
#include "pluginhost/PluginApi.h"
#include "system/AppSaveStateServices.h"
#include "system/ZippedSaveState.h"

#include "support/ConsoleCapture.h"
#include "support/gui/KolvoAppDriver.h"
#include "support/gui/WindowFinder.h"

#include <wx/filename.h>
#include <wx/tokenzr.h>

#include <gtest/gtest.h>

using namespace KvTest;

namespace
{
	// X key symbols, as the pad plug-in reports them.
	const uint32_t XK_F1 = 0xFFBE, XK_F2 = 0xFFBF, XK_F3 = 0xFFC0, XK_F9 = 0xFFC6, XK_F12 = 0xFFC9;
	const uint32_t XK_Escape = 0xFF1B, XK_Shift_L = 0xFFE1;

	void PressKey(KolvoApp& app, uint32_t key, bool shift = false)
	{
		if (shift)
			app.DispatchPadKey(PluginKeyEvent{XK_Shift_L, 1});
		app.DispatchPadKey(PluginKeyEvent{key, 1});
		app.DispatchPadKey(PluginKeyEvent{key, 2});
		if (shift)
			app.DispatchPadKey(PluginKeyEvent{XK_Shift_L, 2});
	}

	// The guest's whole lines: its steps, its count and its end.
	std::vector<wxString> GuestLines(const ConsoleCapture& capture)
	{
		std::vector<wxString> lines;
		wxStringTokenizer tokens(capture.text(), L"\n");
		while (tokens.HasMoreTokens())
		{
			const wxString line = tokens.GetNextToken();
			if (line.StartsWith(L"step ") || line.StartsWith(L"count ") || line == L"END")
				lines.push_back(line);
		}
		return lines;
	}

	bool Ended(const ConsoleCapture& capture)
	{
		const std::vector<wxString> lines = GuestLines(capture);
		return !lines.empty() && lines.back() == L"END";
	}
} // namespace

TEST(SaveKeys, SaveSlotLoadAndTheGsWindowCommandsOnARunningGame)
{
	if (!GuestProgramsBuilt() || !FileExists(RomsFolder() + "/vsynccount.elf"))
		GTEST_SKIP() << "the guest programs are not built";
	MenuFixture fixture;
	fixture.plugins[PluginId_GS] = PluginPath("testRecorder");
	const std::string states = (fixture.home / "sstates");
	KolvoAppDriver driver;
	driver
		.Step([&](KolvoApp& app) {
			fixture.Prepare(CDVDsrc_NoDisc);
			wxDirName(Wx(states)).Mkdir();
			g_AppConfig->Folders.Set(FolderId_Savestates, wxDirName(Wx(states)), false);
			g_AppConfig->EmuSettings.BackupSavestate = false;
			g_AppConfig->GSWindow.IsToggleFullscreenOnDoubleClick = true;
			States_SelectSlot(0);

			ScriptedChooser chooser;
			chooser.answers.push_back(Wx(RomsFolder() + "/vsynccount.elf"));
			ConsoleCapture whole;
			Click(app, ID_RUN_ELF);
			ASSERT_TRUE(PumpUntil([&] { return whole.saw(L"step 15 "); }, 30000)) << whole.text();
			ASSERT_NE(app.GetGsFrame(), nullptr) << "the GS plug-in opened its window";

			// F1 twice at once: the second is refused while the first is pending.
			{
				ConsoleCapture refusal;
				PressKey(app, XK_F1);
				PressKey(app, XK_F1);
				EXPECT_EQ(refusal.count(L"Load or save action is already pending."), 1) << refusal.text();
			}
			const wxString slotFile = GetSaveStateFilename(0);
			EXPECT_TRUE(slotFile.StartsWith(Wx(states))) << slotFile;
			EXPECT_TRUE(PumpUntil([&] { return !SaveLoadPending.load() && AppPendingSaveCount() == 0; }, 30000));
			EXPECT_TRUE(wxFileName::FileExists(slotFile)) << slotFile;

			ASSERT_TRUE(PumpUntil([&] { return Ended(whole); }, 60000)) << whole.text();
			const std::vector<wxString> uninterrupted = GuestLines(whole);

			// F2 moves to slot 1, and the GS window's title follows; Shift+F2 back.
			PressKey(app, XK_F2);
			EXPECT_EQ(CurrentSaveSlot, 1);
			EXPECT_TRUE(PumpUntil([&] { return app.GetGsFrame()->GetTitle().EndsWith(L"State 1"); }, 5000))
				<< app.GetGsFrame()->GetTitle();
			PressKey(app, XK_F2, true);
			EXPECT_EQ(CurrentSaveSlot, 0);
			EXPECT_TRUE(PumpUntil([&] { return app.GetGsFrame()->GetTitle().EndsWith(L"State 0"); }, 5000));

			// F3 on slot 0: the machine goes back and prints the rest of the run again.
			ConsoleCapture replay;
			PressKey(app, XK_F3);
			ASSERT_TRUE(PumpUntil([&] { return Ended(replay); }, 60000)) << replay.text();
			const std::vector<wxString> replayed = GuestLines(replay);
			ASSERT_GE(replayed.size(), 3u);
			ASSERT_LE(replayed.size(), uninterrupted.size());
			EXPECT_TRUE(std::equal(replayed.begin(), replayed.end(), uninterrupted.end() - replayed.size()))
				<< replay.text();
			EXPECT_TRUE(PumpUntil([] { return !SaveLoadPending.load(); }));

			// The menus' slot items: "Save State > Slot 2", then its load.
			{
				ConsoleCapture menus;
				Click(app, ID_SAVE_SLOT_FIRST + 2);
				EXPECT_EQ(CurrentSaveSlot, 2);
				EXPECT_TRUE(menus.saw(L" > Selected savestate slot 2"));
				EXPECT_TRUE(PumpUntil([&] { return !SaveLoadPending.load() && AppPendingSaveCount() == 0; }, 30000));
				EXPECT_TRUE(wxFileName::FileExists(GetSaveStateFilename(2)));
				menus.clear();
				Click(app, ID_LOAD_SLOT_FIRST + 2);
				EXPECT_TRUE(PumpUntil([&] { return !SaveLoadPending.load(); }, 30000));
				EXPECT_FALSE(menus.saw(L"already pending")) << menus.text();
				EXPECT_FALSE(Frame(app).GetMenuBar()->FindItem(ID_LOAD_BACKUP)->IsEnabled()) << "slot 2 has no backup";
				States_SelectSlot(0);
			}

			// F9 switches the renderer: the GS plug-in is stored, closed and given back.
			{
				ConsoleCapture log;
				const bool before = rendererSwitch;
				PressKey(app, XK_F9);
				EXPECT_NE(rendererSwitch, before);
				EXPECT_TRUE(log.saw(L"Suspending single plugin: GS")) << log.text();
				// The executor gives the state back once the key's pause has ended.
				EXPECT_TRUE(PumpUntil([&] { return log.saw(L"Recovering single plugin: GS"); }, 30000)) << log.text();
				EXPECT_TRUE(PumpUntil([] { return MachineRuns(); }, 30000));
			}

			// F12 starts and stops recording in the GS and SPU2 plug-ins.
			PressKey(app, XK_F12);
			EXPECT_TRUE(RecordingActive);
			PressKey(app, XK_F12);
			EXPECT_FALSE(RecordingActive);
			const std::string recorder = RecorderLog().Read();
			EXPECT_NE(recorder.find("GSsetupRecording(1,"), std::string::npos);
			EXPECT_NE(recorder.find("GSsetupRecording(0,"), std::string::npos);

			// A double click on the picture toggles full screen.
			GSFrame& gs = *app.GetGsFrame();
			const bool wasFull = gs.IsFullScreen();
			wxMouseEvent click(wxEVT_LEFT_DCLICK);
			click.SetEventObject(gs.FindPanel());
			gs.FindPanel()->GetEventHandler()->ProcessEvent(click);
			EXPECT_NE(gs.IsFullScreen(), wasFull);
			gs.FindPanel()->GetEventHandler()->ProcessEvent(click);
			EXPECT_EQ(gs.IsFullScreen(), wasFull);

			// Escape suspends the game.
			ASSERT_TRUE(PumpUntil([] { return MachineRuns(); }, 30000));
			PressKey(app, XK_Escape);
			EXPECT_TRUE(PumpUntil([] { return VmCoreThread.IsSuspended(); }, 30000));
			EXPECT_TRUE(VmCoreThread.HasActiveMachine());
			VmCoreThread.Cancel();
		})
		.CloseMainWindow();
	EXPECT_EQ(driver.Run(110000), 0);
}
