// The plug-in host's lifecycle against real plug-in libraries: the recorder
// plug-in (every type, one shared call log) and the host-test GS plug-in
// (records threads, keeps a freezable state).

#include "pluginhost_support.h"

#include "cdvd/CdvdSource.h"
#include "iop/FileMcd.h"
#include "gs/MTGS.h"
#include "pluginhost/PluginExceptions.h"

#include <gtest/gtest.h>

namespace
{
	// Adds nothing to the shared fixture; it gives these tests their own suite name.
	class PluginHostLifecycle : public PluginHostFixture
	{
	};

	// Walks one host through all its stages, clearing the recorder between them so that each call
	// list covers a single stage. GS comes from another library with its own counters, which is
	// why it is missing from the recorder's lists.
	TEST_F(PluginHostLifecycle, LoadInitOpenCloseShutdownInOrder)
	{
		LoadAll();
		EXPECT_TRUE(host.AreLoaded());
		EXPECT_EQ(console.count(L"\nLoading plugins...", ConsoleColor::BoldBlue), 1);
		EXPECT_EQ(console.count(L"Plugins loaded successfully.\n", ConsoleColor::BoldBlue), 1);
		// One line for each of the seven plug-in types.
		EXPECT_EQ(console.countStartingWith(L"\t\tBinding "), 7);
		EXPECT_EQ(host.GetName(PluginId_GS), L"Host Test GS");
		EXPECT_EQ(host.GetVersion(PluginId_GS), L"2.0.1");

		recorder.Clear();
		ASSERT_TRUE(host.Init());
		EXPECT_FALSE(host.Init()); // nothing left to initialise
		EXPECT_EQ(gs.CallCount("GSinit"), 1);
		// PAD's init is asked for both ports.
		EXPECT_EQ(recorder.Calls(), (CallList{"PADinit(3)", "SPU2init()", "CDVDinit()", "USBinit()", "FWinit()", "DEV9init()"}));
		// The built-in memory card is created by Init, although it is not one of the loaded
		// libraries.
		ASSERT_NE(mcdPluginInstance, nullptr);

		recorder.Clear();
		host.Open();
		for (int id = 0; id < PluginId_Count; ++id)
			EXPECT_TRUE(host.IsOpen(id)) << id;
		EXPECT_EQ(gs.CallCount("GSopen"), 1);
		// Plug-ins open in id order, each with its own follow-up calls. CDVD gets its new-disc
		// callback before it is opened, while the interrupt callbacks of SPU2, USB, FW and DEV9
		// come after their opens.
		EXPECT_EQ(recorder.Names(), (CallList{"PADopen", "SPU2open", "SPU2irqCallback", "SPU2setDMABaseAddr", "SPU2setClockPtr", "CDVDnewDiskCB", "CDVDopen", "CDVDgetTrayStatus", "CDVDgetDiskType", "USBopen", "USBirqCallback", "USBirqHandler", "FWopen", "FWirqCallback", "DEV9open", "DEV9irqCallback", "DEV9irqHandler"}));
		EXPECT_EQ(host.McdOpenFlag(), 1u);
		EXPECT_TRUE(mcdPluginInstance->IsOpen);
		EXPECT_EQ(console.count(L"Plugins opened successfully.", ConsoleColor::BoldBlue), 1);

		recorder.Clear();
		console.clear();
		host.Close();
		EXPECT_FALSE(host.AreAnyOpen());
		EXPECT_EQ(host.McdOpenFlag(), 0u);
		EXPECT_FALSE(mcdPluginInstance->IsOpen);
		EXPECT_EQ(gs.CallCount("GSclose"), 1);
		// Closing runs in the reverse of the opening order, and shutdown below does the same.
		EXPECT_EQ(recorder.Names(), (CallList{"DEV9close", "FWclose", "USBclose", "CDVDclose", "SPU2close", "PADclose"}));
		// The GS thread closes GS through the host without a second line.
		EXPECT_EQ(console.count(L"\tClosing GS"), 1);

		recorder.Clear();
		console.clear();
		ASSERT_TRUE(host.Shutdown());
		EXPECT_FALSE(host.AreAnyInitialized());
		EXPECT_EQ(mcdPluginInstance, nullptr);
		EXPECT_EQ(gs.CallCount("GSshutdown"), 1);
		EXPECT_EQ(recorder.Names(), (CallList{"DEV9shutdown", "FWshutdown", "USBshutdown", "CDVDshutdown", "SPU2shutdown", "PADshutdown"}));
		EXPECT_EQ(console.count(L"Shutting down plugins...", ConsoleColor::BoldGreen), 1);
		EXPECT_EQ(console.count(L"Plugins shutdown successfully.", ConsoleColor::BoldGreen), 1);

		host.Unload();
		EXPECT_FALSE(host.AreAnyLoaded());
		// Asking an unloaded slot for its name or version gives placeholder text and does not
		// fail.
		EXPECT_EQ(host.GetName(PluginId_GS), L"Unloaded Plugin");
		EXPECT_EQ(host.GetVersion(PluginId_GS), L"0.0");
	}

	TEST_F(PluginHostLifecycle, NullPluginsRunTheWholeLifecycle)
	{
		const char* const libraries[PluginId_Count] = {"nullGS", "nullPAD", "nullSPU2",
			"nullCDVD", "nullUSB", "nullFW", "nullDEV9"};
		wxString paths[PluginId_Count];
		// The array index is the plug-in id, so the library names above must stay in id order.
		for (int id = 0; id < PluginId_Count; ++id)
			paths[id] = PluginPath(libraries[id]);
		host.Load(paths);
		ASSERT_TRUE(host.AreLoaded());
		// There is no Init call before this; Open has to initialise the plug-ins itself for
		// Shutdown to succeed later.
		host.Open();
		EXPECT_FALSE(host.NeedsOpen());
		EXPECT_TRUE(GetMtgs().IsGsPluginOpened());
		host.Close();
		EXPECT_FALSE(host.AreAnyOpen());
		EXPECT_FALSE(GetMtgs().IsGsPluginOpened());
		EXPECT_TRUE(host.Shutdown());
		// Shutdown keeps the libraries loaded; just Unload makes the host need loading again.
		EXPECT_FALSE(host.NeedsLoad());
		host.Unload();
		EXPECT_TRUE(host.NeedsLoad());
		EXPECT_EQ(console.countStartingWith(L"(SysCorePlugins) Warning"), 0);
	}

	TEST_F(PluginHostLifecycle, GsPluginIsOpenedFrozenAndClosedOnTheGsThread)
	{
		LoadAll();
		host.Open();
		const uint8_t state[4] = {1, 2, 3, 4};
		gs.SetState(state, sizeof(state));
		// Besides checking the size, this makes the GSfreeze.size call whose thread the loop below
		// looks up.
		EXPECT_EQ(host.GetFreezeSize(PluginId_GS), 4);

		for (const char* call : {"GSopen", "GSsetBaseMem", "GSsetGameCRC", "GSfreeze.size"})
		{
			EXPECT_EQ(ThreadName(gs.CallThread(call)), "MTGS") << call;
		}
		// Kept as an id because ThreadName needs a live thread, whereas ids can be compared after
		// the close.
		const unsigned long gsThread = gs.CallThread("GSopen");
		host.Close();
		EXPECT_EQ(gs.CallThread("GSclose"), gsThread);
		EXPECT_NE(gs.CallThread("GSinit"), gsThread); // init runs on the caller
	}

	// A second Open must return without console output or plug-in calls, so callers may repeat it.
	TEST_F(PluginHostLifecycle, OpenWhenAllAreOpenWritesNothing)
	{
		LoadAll();
		host.Open();
		console.clear();
		recorder.Clear();
		host.Open();
		EXPECT_TRUE(console.lines().empty());
		EXPECT_TRUE(recorder.Calls().empty());
	}

	// This library is opened through GSopen2 and never through GSopen, yet Open still returns with
	// GS ready.
	TEST_F(PluginHostLifecycle, OpenWithGsOpen2WaitsAfterTheLoop)
	{
		LoadAll("hosttest_gs2");
		host.Open();
		EXPECT_TRUE(GetMtgs().IsGsPluginOpened());
		EXPECT_EQ(gs2.CallCount("GSopen2"), 1);
		EXPECT_EQ(gs2.CallCount("GSopen"), 0);
		host.Close();
		// With GSopen2 the GS close leaves PAD to the loop.
		EXPECT_EQ(console.count(L"\tClosing PAD"), 1);
		EXPECT_EQ(gs2.CallCount("GSclose"), 1);
	}

	TEST_F(PluginHostLifecycle, PadOpenFailureLeavesTheLaterPluginsClosed)
	{
		LoadAll();
		// A nonzero result makes the recorder's PADopen report failure.
		recorder.SetResult("PADopen", 1);
		try
		{
			host.Open();
			FAIL() << "Open succeeded";
		}
		catch (Exception::PluginOpenError& ex)
		{
			EXPECT_EQ(ex.PluginId, PluginId_PAD);
		}
		// GS comes before PAD in the order and stays open: a failed Open does not undo what it
		// already opened.
		EXPECT_TRUE(host.IsOpen(PluginId_GS));
		for (int id = PluginId_PAD; id < PluginId_Count; ++id)
			EXPECT_FALSE(host.IsOpen(id)) << id;
		EXPECT_EQ(console.count(L"\tOpening PAD"), 1);
		EXPECT_EQ(console.count(L"\tOpening SPU2"), 0);
		// The memory card is not opened either, as Open stops at PAD.
		EXPECT_EQ(host.McdOpenFlag(), 0u);
		EXPECT_FALSE(mcdPluginInstance->IsOpen);
		EXPECT_EQ(recorder.Count("SPU2open"), 0);
	}

	// The plug-in fails on the GS thread, but the exception has to arrive in the thread that
	// called Open, still carrying the plug-in id. PAD is never tried.
	TEST_F(PluginHostLifecycle, GsOpenFailureOnTheGsThreadReachesTheCaller)
	{
		LoadAll();
		gs.SetOpenResult(1);
		try
		{
			host.Open();
			FAIL() << "Open succeeded";
		}
		catch (Exception::PluginOpenError& ex)
		{
			EXPECT_EQ(ex.PluginId, PluginId_GS);
		}
		EXPECT_FALSE(GetMtgs().IsGsPluginOpened());
		EXPECT_EQ(recorder.Count("PADopen"), 0);
		EXPECT_EQ(host.McdOpenFlag(), 0u);

		// The next open starts the GS thread again.
		gs.SetOpenResult(0);
		host.Open();
		EXPECT_TRUE(GetMtgs().IsGsPluginOpened());
		EXPECT_FALSE(host.NeedsOpen());
	}

	// Init goes in id order and stops at the first failure, so GS and PAD remain initialised while
	// SPU2 and those after it do not. The fixture's tear-down shuts down the ones left.
	TEST_F(PluginHostLifecycle, InitFailureKeepsEarlierPluginsInitialised)
	{
		LoadAll();
		recorder.SetResult("SPU2init", 1);
		EXPECT_THROW(host.Init(), Exception::PluginInitError);
		EXPECT_TRUE(host.IsInitialized(PluginId_GS));
		EXPECT_TRUE(host.IsInitialized(PluginId_PAD));
		EXPECT_FALSE(host.IsInitialized(PluginId_SPU2));
		EXPECT_FALSE(host.IsInitialized(PluginId_CDVD));
	}

	TEST_F(PluginHostLifecycle, KeyEventsReachEveryPluginButPad)
	{
		LoadAll(RecorderLibrary);
		recorder.Clear();
		// 0x41 is logged as 65 in decimal. The recorder serves all types here, GS included, so the
		// list shows the full order of delivery.
		EXPECT_FALSE(host.KeyEvent(PluginKeyEvent{0x41, 1}));
		EXPECT_EQ(recorder.Calls(), (CallList{"GSkeyEvent(65, 1)", "SPU2keyEvent(65, 1)", "CDVDkeyEvent(65, 1)", "USBkeyEvent(65, 1)", "FWkeyEvent(65, 1)", "DEV9keyEvent(65, 1)"}));
	}

	TEST_F(PluginHostLifecycle, UnloadWarnsOnlyWhilePluginsAreInitialised)
	{
		struct Case
		{
			bool shutDownFirst;
			int warnings;
		};
		for (const Case& c : {Case{false, 1}, Case{true, 0}})
		{
			LoadAll();
			host.Init();
			if (c.shutDownFirst)
				host.Shutdown();
			console.clear();
			host.Unload();
			EXPECT_EQ(console.count(L"(SysCorePlugins) Warning: Unloading plugins prior to shutdown!",
						  ConsoleColor::StrongOrange),
				c.warnings)
				<< c.shutDownFirst;
			EXPECT_FALSE(host.AreAnyLoaded());
			// In the first round the plug-ins were unloaded while initialised, so this clears that
			// state before the next load. The second round has already shut down.
			host.Shutdown();
		}
	}

	TEST_F(PluginHostLifecycle, LoadWithOneEmptySlotReloadsAllSeven)
	{
		LoadAll();
		// One empty slot is enough for AreLoaded to turn false, and the next Load binds all seven
		// again, not just CDVD.
		host.UnloadPlugin(PluginId_CDVD);
		EXPECT_FALSE(host.AreLoaded());
		console.clear();
		LoadAll();
		EXPECT_EQ(console.countStartingWith(L"\t\tBinding "), 7);

		// All loaded: Load does nothing.
		console.clear();
		LoadAll();
		EXPECT_TRUE(console.lines().empty());
	}

	TEST_F(PluginHostLifecycle, LoadStopsAtTheFailingLibrary)
	{
		wxString paths[PluginId_Count];
		for (wxString& path : paths)
			path = PluginPath(RecorderLibrary);
		paths[PluginId_CDVD] = PluginPath("does_not_exist");
		EXPECT_THROW(host.Load(paths), Exception::PluginLoadError);
		// Slots are filled in id order, so GS, PAD and SPU2 stay loaded; CDVD and the ones after
		// it do not.
		for (int id = 0; id < PluginId_Count; ++id)
			EXPECT_EQ(host.IsLoaded(id), id < PluginId_CDVD) << id;
		EXPECT_EQ(console.count(L"Plugins loaded successfully.\n"), 0);
	}

	TEST_F(PluginHostLifecycle, FoldersGetOneTrailingSeparatorAndAreSentWhenSet)
	{
		LoadAll(RecorderLibrary);
		struct Step
		{
			const wxChar* folder;
			CallList sent;
		};
		// With or without a trailing slash, the same folder is sent with exactly one. An empty
		// folder means that nothing is sent.
		const Step steps[] = {
			{L"/tmp/kv logs", {"GSsetLogDir(\"/tmp/kv logs/\")", "PADsetLogDir(\"/tmp/kv logs/\")"}},
			{L"/tmp/kv logs/", {"GSsetLogDir(\"/tmp/kv logs/\")", "PADsetLogDir(\"/tmp/kv logs/\")"}},
			{L"", {}},
		};
		for (const Step& step : steps)
		{
			host.SetLogFolder(step.folder);
			recorder.Clear();
			host.SendLogFolder();
			const CallList calls = recorder.Calls();
			// Two calls are enough to check the text; the total is checked below. The minimum
			// keeps the range valid when nothing was sent.
			const CallList firstTwo(calls.begin(), calls.begin() + std::min<size_t>(2, calls.size()));
			EXPECT_EQ(firstTwo, step.sent) << step.folder;
			EXPECT_EQ(calls.size(), step.sent.empty() ? 0u : 7u) << step.folder;
		}

		host.SetSettingsFolder(L"/tmp/kv ini");
		recorder.Clear();
		host.SendSettingsFolder();
		// Settings and log folders use separate plug-in functions, so sending one must not trigger
		// the other.
		EXPECT_EQ(recorder.Count("DEV9setSettingsDir"), 1);
		EXPECT_EQ(recorder.Count("DEV9setLogDir"), 0);
	}

	// The sign of the CDVDopen result decides: 0 opens, -1 is an open failure, and 1 is treated as
	// a cancel, with its own exception type.
	TEST_F(PluginHostLifecycle, CdvdOpenFollowsTheDiscSource)
	{
		struct Case
		{
			int32_t openResult;
			bool opens;
			bool cancels;
		};
		for (const Case& c : {Case{0, true, false}, Case{-1, false, false}, Case{1, false, true}})
		{
			// Loads on the first round only. The plug-ins stay loaded between cases, and Load does
			// nothing when all slots are filled.
			LoadAll();
			recorder.SetResult("CDVDopen", c.openResult);
			recorder.SetResult("CDVDgetDiskType", 0x14);
			if (c.cancels)
				EXPECT_THROW(host.Open(), Exception::CancelEvent);
			else if (!c.opens)
				EXPECT_THROW(host.Open(), Exception::PluginOpenError);
			else
			{
				// A disc is reported: the open detects its type, which the
				// recorder's empty answers make an illegal disc.
				host.Open();
				EXPECT_EQ(cdvdDiscType, 0xFF);
				host.Close();
				// Closing CDVD resets the detected type to -1, so a later open starts without the
				// old disc's type.
				EXPECT_EQ(cdvdDiscType, -1);
			}
			EXPECT_FALSE(host.IsOpen(PluginId_CDVD));
			// When CDVD fails to open, the plug-ins before it are still open, so each round closes
			// and shuts down before the next result is set.
			host.Close();
			host.Shutdown();
			recorder.ResetResults();
		}
	}

	// A host whose GS close, when the GS thread runs it, also closes PAD.
	class GsThreadClosesPadHost : public TestHost
	{
	protected:
		void ClosePlugin_GS() override
		{
			// The function runs twice for one close: first on the caller, where IsSelf is false
			// and the base passes the work on, then on the GS thread, where PAD is closed too.
			if (GetMtgs().IsSelf())
				ClosePlugin(PluginId_PAD);
			TestHost::ClosePlugin_GS();
		}
	};

	// Does without the fixture because that owns a plain TestHost, and the host under test must be
	// the program's current one. Set-up and clean-up are therefore repeated by hand.
	TEST(PluginHostOnTheGsThread, ClosesWithoutClosingLines)
	{
		ConsoleCapture console;
		RecorderControl recorder;
		recorder.Clear();
		recorder.ResetResults();
		GsThreadClosesPadHost host;
		ASSERT_EQ(GetCorePlugins(), &host);
		cdvdCurrentSource = &cdvdPluginSource;

		wxString paths[PluginId_Count];
		for (wxString& path : paths)
			path = PluginPath(RecorderLibrary);
		paths[PluginId_GS] = PluginPath("hosttest_gs2"); // GSopen2: PAD stays open until the GS thread
		host.Load(paths);
		host.Open();
		console.clear();

		host.ClosePlugin(PluginId_GS);
		EXPECT_FALSE(host.IsOpen(PluginId_GS));
		EXPECT_FALSE(host.IsOpen(PluginId_PAD));
		EXPECT_EQ(recorder.Count("PADclose"), 1);
		EXPECT_EQ(console.count(L"\tClosing GS"), 1); // the caller's line only
		// PAD was closed once, as the recorder shows, but from the GS thread, where the host
		// prints no closing line.
		EXPECT_EQ(console.count(L"\tClosing PAD"), 0);

		host.Close();
		host.Shutdown();
		// Same order as the fixture's tear-down: the GS thread is stopped before the libraries it
		// calls into are unloaded.
		GetMtgs().Cancel();
		host.Unload();
		cdvdCurrentSource = nullptr;
	}
} // namespace
