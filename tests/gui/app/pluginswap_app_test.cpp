// Swapping the plug-ins of the running program with the real executor, the
// real plug-in host and the real core thread (over the small runnable
// machine): without and with an active machine, a refused confirmation, a
// GS that fails to load (through the plug-in page's Apply), no executor.
// Every case ends within the driver's time limit: no deadlock between the
// GUI thread in its modal loop and the executor waiting for the answer.
#include "gui/app/App.h"
#include "gui/app/AppConfig.h"
#include "gui/app/AppCorePlugins.h"
#include "gui/app/AppCoreThread.h"
#include "gui/app/PluginCommands.h"
#include "gui/settings/ApplicableDialog.h"
#include "gui/settings/ApplyPlugins.h"
#include "gui/settings/PluginComboPanel.h"
#include "gui/settings/PluginSelectorPanel.h"
#include "gui/toolkit/SysExecutor.h"

#include "memory/Memory.h"
#include "system/VmHostMemory.h"

#include "core/pluginhost/pluginhost_support.h"
#include "support/GuestConsole.h"
#include "support/GuestRun.h"
#include "support/PluginPaths.h"
#include "support/TempDir.h"
#include "support/gui/GuiTestMain.h"
#include "support/gui/KolvoAppDriver.h"
#include "support/gui/ModalAnswerer.h"
#include "support/gui/PluginPage.h"
#include "support/gui/RunnableMachine.h"
#include "support/gui/TempHome.h"
#include "support/gui/WindowFinder.h"
#include "support/WxText.h"

#include "Utilities/Exceptions.h"

#include <wx/combobox.h>
#include <wx/config.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

KV_GUI_TEST_APP(KolvoApp);

using namespace KvTest;

namespace
{
	// The plug-in events as they reach the application's listeners.
	class PluginEventLog : public EventListener_Plugins
	{
	public:
		std::vector<int> seen;
		void DispatchEvent(const PluginStatus& status) override { seen.push_back(int(status)); }
	};

	// True when the values appear in this order (others between them allowed).
	bool InOrder(const std::vector<int>& seen, const std::vector<int>& wanted)
	{
		auto at = seen.begin();
		for (int value : wanted)
		{
			at = std::find(at, seen.end(), value);
			if (at == seen.end())
				return false;
			++at;
		}
		return true;
	}

	void ConfigureNullPlugins()
	{
		wxString paths[PluginId_Count];
		NullPluginPaths(paths);
		for (int id = 0; id < PluginId_Count; ++id)
			g_AppConfig->Filenames.Plugins[id] = wxFileName(paths[id]);
	}

	// The waiting dialog closes itself, and only itself: the user's close is refused.
	ModalAnswerer& AnswerApplying(ModalAnswerer& answerer)
	{
		return answerer.Answer(L"Applying settings...", wxID_NONE, [](wxDialog& dialog) { EXPECT_FALSE(dialog.Close()); });
	}

	// Swaps to the configured plug-ins behind the waiting dialog; answers its result.
	int ApplyAnswered()
	{
		ModalAnswerer answerer;
		AnswerApplying(answerer);
		ApplyPluginsDialog dialog;
		return dialog.ShowModal();
	}

	void RememberConfirmation(const wxChar* answer)
	{
		wxConfigBase* cfg = wxConfigBase::Get();
		ASSERT_NE(cfg, nullptr);
		cfg->Write(L"/PopupDisablers/PluginSelector.ConfirmShutdown", answer);
	}

	// A machine the core thread runs, its EE started.
	void RunMachine()
	{
		VmCoreThread.Resume();
		ASSERT_TRUE(PumpUntil([] { return VmCoreThread.HasActiveMachine() && RunnableMachine::Runs(); }, 10000));
	}
} // namespace

TEST(PluginSwap, WithoutAnActiveMachineSwapsWithoutAsking)
{
	EXPECT_EQ(RunStepInTempHome([](KolvoApp& app) {
		ForgetCommandLinePlugins(app);
		RecorderControl recorder;
		recorder.Clear();
		ConfigureNullPlugins();
		LoadPluginsImmediate();
		VmPlugins.Init();
		ASSERT_FALSE(VmCoreThread.HasActiveMachine());

		PluginEventLog events;
		g_AppConfig->Filenames.Plugins[PluginId_GS] = wxFileName(PluginPath(RecorderLibrary));
		EXPECT_EQ(ApplyAnswered(), wxID_OK);
		EXPECT_TRUE(VmPlugins.AreLoaded());
		EXPECT_EQ(VmPlugins.GetName(PluginId_GS), L"Kolvo Recorder");
		EXPECT_GE(recorder.Count("GSinit"), 1) << "loaded and initialised";

		// And back: the recorder is shut down and let go.
		recorder.Clear();
		ConfigureNullPlugins();
		EXPECT_EQ(ApplyAnswered(), wxID_OK);
		EXPECT_EQ(recorder.Count("GSshutdown"), 1);
		EXPECT_EQ(VmPlugins.GetName(PluginId_GS), L"Null GS");
		PumpFor(50);
		EXPECT_TRUE(InOrder(events.seen, {PluginStatus_Shutdown, PluginStatus_Unloaded, PluginStatus_Loaded, PluginStatus_Initialized, PluginStatus_Shutdown, PluginStatus_Unloaded, PluginStatus_Loaded, PluginStatus_Initialized}));
	}),
		0);
}

TEST(PluginSwap, ActiveMachineWithARememberedOkRunsOnFromItsState)
{
	EXPECT_EQ(RunStepInTempHome([](KolvoApp& app) {
		ForgetCommandLinePlugins(app);
		RecorderControl recorder;
		recorder.Clear();
		RunnableMachine machine;
		ConfigureNullPlugins();
		RunMachine();
		RememberConfirmation(L"disabled,ok");

		g_AppConfig->Filenames.Plugins[PluginId_GS] = wxFileName(PluginPath(RecorderLibrary));
		EXPECT_EQ(ApplyAnswered(), wxID_OK);
		EXPECT_EQ(VmPlugins.GetName(PluginId_GS), L"Kolvo Recorder");
		// The saved state went into the new GS, which then opened as the machine resumed.
		EXPECT_GE(recorder.Count("GSfreeze"), 1);
		EXPECT_TRUE(PumpUntil([&] { return recorder.Count("GSopen") + recorder.Count("GSopen2") >= 1; }, 10000));
		EXPECT_TRUE(PumpUntil([] { return RunnableMachine::Runs(); }, 10000));
		EXPECT_TRUE(VmCoreThread.HasActiveMachine());
	}),
		0);
}

// The statecont ROM on the EE interpreter, printing its steps: a run that
// stops itself after "step 4" gets a new GS and goes on from the saved
// state, printing exactly what an uninterrupted run prints.
TEST(PluginSwap, GuestProgramGoesOnFromWhereItWasAfterTheSwap)
{
	if (!GuestRomBuilt("statecont"))
		GTEST_SKIP() << "the guest programs are not built";
	EXPECT_EQ(RunStepInTempHome([](KolvoApp& app) {
		ForgetCommandLinePlugins(app);
		RecorderControl recorder;
		recorder.Clear();
		eeBiosPathOverride = wxFileName(Wx(GuestRomPath("statecont")));
		GetVmReserve().MapHostMemory();
		g_AppConfig->CdvdSource = CDVDsrc_NoDisc;
		for (auto& slot : g_AppConfig->McdSlots)
			slot.Enabled = false;
		ConfigureNullPlugins();
		LoadPluginsImmediate();
		RememberConfirmation(L"disabled,ok");

		GuestConsole console;
		const auto runFromReset = [&] {
			console.clear();
			VmCoreThread.Reset();
			VmCoreThread.Resume();
		};
		runFromReset();
		ASSERT_TRUE(PumpUntil([&] { return console.ended(); }, 20000)) << console.text();
		const wxString whole = console.text();
		ASSERT_NE(whole.Find(L"\nstep 31 "), wxNOT_FOUND) << whole;

		std::atomic<bool> armed{true};
		GuestConsole::onGuestLine = [&](const wxString& line) {
			if (line.StartsWith(L"step 4 ") && armed.exchange(false))
				VmCoreThread.PauseSelf();
		};
		runFromReset();
		ASSERT_TRUE(PumpUntil([&] { return !armed && VmCoreThread.IsPaused(); }, 20000));
		ASSERT_TRUE(VmCoreThread.HasActiveMachine());

		g_AppConfig->Filenames.Plugins[PluginId_GS] = wxFileName(PluginPath(RecorderLibrary));
		EXPECT_EQ(ApplyAnswered(), wxID_OK);
		EXPECT_EQ(VmPlugins.GetName(PluginId_GS), L"Kolvo Recorder");
		EXPECT_GE(recorder.Count("GSfreeze"), 1) << "the state went into the new GS";
		if (!VmCoreThread.IsRunning() || VmCoreThread.IsPaused())
			VmCoreThread.Resume();
		ASSERT_TRUE(PumpUntil([&] { return console.ended(); }, 20000)) << console.text();
		EXPECT_EQ(console.text(), whole);
		VmCoreThread.Cancel();
		eeBiosPathOverride = wxFileName();
	}),
		0);
}

TEST(PluginSwap, CancelledConfirmationLeavesTheMachineAlone)
{
	EXPECT_EQ(RunStepInTempHome([](KolvoApp& app) {
		ForgetCommandLinePlugins(app);
		RecorderControl recorder;
		recorder.Clear();
		RunnableMachine machine;
		ConfigureNullPlugins();
		RunMachine();
		const wxString gsBefore = VmPlugins.GetName(PluginId_GS);

		g_AppConfig->Filenames.Plugins[PluginId_GS] = wxFileName(PluginPath(RecorderLibrary));
		try
		{
			ModalAnswerer answerer;
			AnswerApplying(answerer).Answer(L"Shutdown PS2 virtual machine?", wxID_CANCEL);
			ApplyPluginsDialog dialog;
			dialog.ShowModal();
			ADD_FAILURE() << "the refusal did not reach the caller";
		}
		catch (const Exception::CannotApplySettings& ex)
		{
			EXPECT_NE(ex.FormatDiagnosticMessage().Find(L"Cannot apply settings: canceled by user because plugins changed "
														L"while the emulation state was active."),
				wxNOT_FOUND)
				<< ex.FormatDiagnosticMessage();
		}
		EXPECT_EQ(VmPlugins.GetName(PluginId_GS), gsBefore);
		EXPECT_EQ(recorder.Calls(), CallList{});
		EXPECT_TRUE(PumpUntil([] { return RunnableMachine::Runs(); }, 10000)) << "the machine goes on";
	}),
		0);
}

TEST(PluginSwap, GsThatFailsToLoadIsTheApplysRefusalAndTheDialogCloses)
{
	EXPECT_EQ(RunStepInTempHome([](KolvoApp& app) {
		ForgetCommandLinePlugins(app);
		TempDir folder("kv_swapfail");
		std::filesystem::copy_file(PluginLibraryFile("nullGS"), folder / "nullGS.so");
		std::filesystem::copy_file(PluginLibraryFile("testRecorderFailingTest"), folder / "failing.so");
		ConfigureNullPlugins();
		g_AppConfig->Folders.Set(FolderId_Plugins, wxDirName(Wx(folder.path())), false);
		g_AppConfig->Filenames.Plugins[PluginId_GS] = wxFileName(L"nullGS.so");

		// The page as the components dialog holds it.
		BaseApplicableDialog* dialog = new BaseApplicableDialog(nullptr, L"plugins");
		PluginSelectorPanel* page = new PluginSelectorPanel(dialog);
		dialog->GetSizer()->Add(page);
		dialog->Show();
		page->Show();
		ASSERT_TRUE(PumpUntil([&] { return PluginListShown(*page); }, 10000));
		wxComboBox* gs = page->GetComboPanel()->GetCombo(PluginId_GS);
		for (unsigned entry = 0; entry < gs->GetCount(); ++entry)
			if (gs->GetString(entry).Contains(L"[failing]"))
				gs->SetSelection(int(entry));
		ASSERT_NE(gs->GetStringSelection().Find(L"[failing]"), wxNOT_FOUND);

		try
		{
			ModalAnswerer answerer;
			AnswerApplying(answerer);
			// The swap comes once every panel of the window has applied.
			page->Apply();
			page->ApplyOnceAllApplied();
			ADD_FAILURE() << "a failing GS was applied";
		}
		catch (const Exception::CannotApplySettings& ex)
		{
			EXPECT_EQ(ex.Panel, page);
			EXPECT_TRUE(ex.UserMessage().StartsWith(L"The selected GS plugin failed to load.\n\nReason: ")) << ex.UserMessage();
			EXPECT_TRUE(ex.UserMessage().EndsWith(PluginSelectorPanel::GetApplyFailedMsg()));
			EXPECT_NE(ex.DiagnosticMessage().Find(L"Plugin Test failure"), wxNOT_FOUND) << ex.DiagnosticMessage();
		}
		EXPECT_EQ(FindWindowByNameOrLabel(nullptr, L"Applying settings..."), nullptr) << "the waiting dialog closed";
		dialog->Destroy();
	}),
		0);
}

TEST(PluginSwap, WithoutAnExecutorTheDialogSaysSoAtOnce)
{
	EXPECT_EQ(RunStepInTempHome([](KolvoApp& app) {
		ForgetCommandLinePlugins(app);
		GetSysExecutorThread().ShutdownQueue();
		ModalAnswerer noDialogs;
		ApplyPluginsDialog dialog;
		try
		{
			dialog.ShowModal();
			ADD_FAILURE() << "waited for nothing";
		}
		catch (const Exception::RuntimeError& ex)
		{
			EXPECT_NE(ex.FormatDiagnosticMessage().Find(L"no executor"), wxNOT_FOUND) << ex.FormatDiagnosticMessage();
		}
	}),
		0);
}
