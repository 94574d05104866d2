// The system menu and the system actions following the machine: the real
// core thread over the savestate tests' small machine (its EE a stand-in
// that spins until told to stop), helpers called from worker threads, a
// landed save and the shutdown command.
#include "gui/app/App.h"
#include "gui/app/AppConfig.h"
#include "gui/app/AppCorePlugins.h"
#include "gui/app/AppCoreThread.h"
#include "gui/frames/MainFrame.h"
#include "gui/frames/MainMenuIds.h"
#include "gui/frames/SystemActions.h"

#include "system/AppSaveStateServices.h"
#include "system/ZippedSaveState.h"

#include "support/PluginPaths.h"
#include "support/SaveStateMachine.h"
#include "support/TempDir.h"
#include "support/gui/GuiTestMain.h"
#include "support/gui/KolvoAppDriver.h"
#include "support/gui/RunnableMachine.h"
#include "support/gui/TempHome.h"
#include "support/gui/WindowFinder.h"

#include <wx/menu.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

KV_GUI_TEST_APP(KolvoApp);

using namespace KvTest;

namespace
{

	wxMenuItem& Item(KolvoApp& app, int id)
	{
		wxMenuItem* item = app.GetMainFrame()->GetMenuBar()->FindItem(id);
		EXPECT_NE(item, nullptr) << id;
		return *item;
	}

} // namespace

TEST(SystemMenu, FollowsTheMachineFromIdleToRunningToSuspended)
{
	EXPECT_EQ(RunStepInTempHome([](KolvoApp& app) {
		EXPECT_EQ(Item(app, ID_SUSPEND_RESUME).GetItemLabel(), L"Pause/Resume");
		EXPECT_FALSE(Item(app, ID_SUSPEND_RESUME).IsEnabled());
		EXPECT_EQ(Item(app, ID_BOOT_FULL).GetItemLabel(), L"Boot CDVD (full)");
		EXPECT_EQ(Item(app, ID_BOOT_FAST).GetItemLabel(), L"Boot CDVD (fast)");
		EXPECT_FALSE(Item(app, ID_SHUTDOWN).IsEnabled());

		RunnableMachine machine;
		DisableSaveLoadStates();
		VmCoreThread.Resume();
		EXPECT_TRUE(PumpUntil([&] { return Item(app, ID_SUSPEND_RESUME).GetItemLabel() == L"Pause"; }, 10000));
		EXPECT_TRUE(Item(app, ID_SUSPEND_RESUME).IsEnabled());
		EXPECT_EQ(Item(app, ID_SUSPEND_RESUME).GetHelp(), L"Safely pauses emulation and preserves the PS2 state.");
		// Active only once the EE runs, after the resume's refresh: the next
		// executor wait refreshes the menus again, as done here.
		ASSERT_TRUE(PumpUntil([] { return VmCoreThread.HasActiveMachine(); }));
		UpdateSystemActions();
		EXPECT_TRUE(PumpUntil([&] { return Item(app, ID_BOOT_FULL).GetItemLabel() == L"Reboot CDVD (full)"; }));
		EXPECT_EQ(Item(app, ID_BOOT_FAST).GetItemLabel(), L"Reboot CDVD (fast)");
		EXPECT_TRUE(Item(app, ID_SHUTDOWN).IsEnabled());
		// The EE's start enabled the state items.
		EXPECT_TRUE(PumpUntil([&] { return Item(app, ID_LOAD_STATE).IsEnabled() && Item(app, ID_SAVE_STATE).IsEnabled(); }));

		VmCoreThread.Suspend();
		EXPECT_TRUE(PumpUntil([&] { return Item(app, ID_SUSPEND_RESUME).GetItemLabel() == L"Resume"; }));
		EXPECT_TRUE(Item(app, ID_SUSPEND_RESUME).IsEnabled());
		EXPECT_TRUE(Item(app, ID_SHUTDOWN).IsEnabled()) << "the machine is still active";
	}),
		0);
}

// Off the GUI thread each helper is only posted: nothing changes until the
// GUI loop runs it. Each reaches its own items.
TEST(SystemActions, WorkerCallsChangeTheItemsOnTheGuiLoop)
{
	EXPECT_EQ(RunStepInTempHome([](KolvoApp& app) {
		// The executor refreshes the items each time it has run start-up's
		// commands: those are done first.
		ASSERT_TRUE(PumpUntil([] { return VmPlugins.AreLoaded(); }));
		PumpFor(300);
		struct
		{
			void (*call)();
			bool shutdown; // the expected state of "Shutdown" afterwards
			bool states;   // and of "Load state" and "Save state"
		} const cases[] = {
			{&EnableSystemActions, true, true},
			{&DisableSystemActions, false, false},
			{&EnableShutdownActions, true, false},
			{&EnableSaveLoadStates, true, true},
			{&DisableRestartAndStates, true, false},
			{&DisableShutdownActions, false, false},
			{&EnableSaveLoadStates, false, true},
			{&DisableSaveLoadStates, false, false},
		};
		for (const auto& c : cases)
		{
			const bool shutdownBefore = Item(app, ID_SHUTDOWN).IsEnabled();
			const bool statesBefore = Item(app, ID_LOAD_STATE).IsEnabled();
			std::thread worker(c.call);
			worker.join();
			EXPECT_EQ(Item(app, ID_SHUTDOWN).IsEnabled(), shutdownBefore) << "changed off the GUI loop";
			EXPECT_EQ(Item(app, ID_LOAD_STATE).IsEnabled(), statesBefore) << "changed off the GUI loop";
			EXPECT_TRUE(PumpUntil([&] {
				return Item(app, ID_SHUTDOWN).IsEnabled() == c.shutdown && Item(app, ID_LOAD_STATE).IsEnabled() == c.states &&
					Item(app, ID_SAVE_STATE).IsEnabled() == c.states;
			})) << &c - cases;
		}

		// Only the application's own window is touched, found by its id.
		MainFrame* other = new MainFrame(nullptr, L"KOLVO");
		DisableSystemActions();
		EXPECT_FALSE(Item(app, ID_SHUTDOWN).IsEnabled());
		EXPECT_TRUE(other->GetMenuBar()->FindItem(ID_LOAD_STATE)->IsEnabled());
		other->Destroy();
	}),
		0);
}

TEST(SystemActions, UpdateEnablesTheStatesOnlyWhileAMachineIsActive)
{
	EXPECT_EQ(RunStepInTempHome([](KolvoApp& app) {
		EnableSaveLoadStates();
		std::thread([] { UpdateSystemActions(); }).join();
		EXPECT_TRUE(PumpUntil([&] { return !Item(app, ID_LOAD_STATE).IsEnabled() && !Item(app, ID_SAVE_STATE).IsEnabled(); }));

		SaveStateMachine machine(false);
		UpdateSystemActions();
		EXPECT_TRUE(Item(app, ID_LOAD_STATE).IsEnabled());
		EXPECT_TRUE(Item(app, ID_SAVE_STATE).IsEnabled());
		// The queued refresh reaches the system menu: a machine is active.
		EXPECT_TRUE(PumpUntil([&] { return Item(app, ID_SUSPEND_RESUME).GetItemLabel() == L"Resume"; }));
		GetCoreThread().RequestStop();
	}),
		0);
}

// The items are off while the state is copied, on again once it is in memory
// (before the archive is on disk).
TEST(SystemActions, SavingAStateHoldsTheStateItemsUntilTheCopyIsTaken)
{
	TempDir dir("kv_actions_state");
	const std::string file = dir / "slot.ksv";
	EXPECT_EQ(RunStepInTempHome([&file](KolvoApp& app) {
		SaveStateMachine machine(false);
		EnableSaveLoadStates();
		StateCopy_SaveToFile(wxString::FromUTF8(file.c_str()));
		EXPECT_FALSE(Item(app, ID_LOAD_STATE).IsEnabled());
		EXPECT_FALSE(Item(app, ID_SAVE_STATE).IsEnabled());
		EXPECT_TRUE(PumpUntil([&] { return Item(app, ID_LOAD_STATE).IsEnabled() && Item(app, ID_SAVE_STATE).IsEnabled(); }, 10000));
		// The items come back before the writer starts: wait for its file, then for its end.
		EXPECT_TRUE(PumpUntil([&] { return std::filesystem::is_regular_file(file) && AppPendingSaveCount() == 0; }, 20000));
		GetCoreThread().RequestStop();
	}),
		0);
}

TEST(SystemActions, ShutdownDisablesItselfAtOnce)
{
	TempHome home;
	KolvoAppDriver driver;
	driver
		.Step([](KolvoApp& app) {
			EnableShutdownActions();
			ASSERT_TRUE(Item(app, ID_SHUTDOWN).IsEnabled());
		})
		.PostMenuCommand(ID_SHUTDOWN)
		.Step([](KolvoApp& app) { EXPECT_FALSE(Item(app, ID_SHUTDOWN).IsEnabled()); })
		.CloseMainWindow();
	EXPECT_EQ(driver.Run(), 0);
}

// Without the application's window the helpers have nothing to change.
TEST(SystemActions, DoNothingWithoutTheMainWindow)
{
	MainFrame* unrelated = nullptr;
	{
		AppConfig config;
		AppConfig* saved = g_AppConfig;
		g_AppConfig = &config;
		unrelated = new MainFrame(nullptr, L"KOLVO");
		g_AppConfig = saved;
	}
	for (void (*call)() : {&EnableSystemActions, &DisableSystemActions, &EnableShutdownActions, &DisableShutdownActions,
			 &DisableRestartAndStates, &EnableSaveLoadStates, &DisableSaveLoadStates, &UpdateSystemActions})
		call();
	EnableSaveLoadStateMenuItems(false);
	EXPECT_TRUE(unrelated->GetMenuBar()->FindItem(ID_LOAD_STATE)->IsEnabled());
	unrelated->Destroy();
}
