// The application's core thread over the real executor and the real worker:
// the machine is the savestate tests' small one, and the EE engine is a
// stand-in whose Execute spins until the worker must stop, so each test can
// see where the worker stands (and can fault or call in from the worker).
// The state-copy test runs a real guest ROM on the EE interpreter instead.

#include "gui/app/AppCorePlugins.h"
#include "gui/app/AppCoreThread.h"
#include "gui/app/ScopedCoreThread.h"
#include "gui/toolkit/SysExecutor.h"

#include "ee/R5900Exceptions.h"
#include "pluginhost/PluginTables.h"
#include "system/ZippedSaveState.h"
#include "cdvd/CdvdSource.h"
#include "gui/app/AppConfig.h"
#include "gs/MTGS.h"
#include "memory/Memory.h"
#include "pluginhost/Plugins.h"
#include "settings/TraceLog.h"
#include "system/SaveState.h"
#include "support/ConsoleCapture.h"
#include "support/GuestConsole.h"
#include "support/GuestRun.h"
#include "support/PluginPaths.h"
#include "support/SaveStateMachine.h"

#include <wx/app.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace
{
	std::atomic<int> bursts{0};
	std::atomic<int> faultsToRaise{0};
	std::function<void()> inBurst; // run once per burst, on the worker

	void SpinningExecute()
	{
		++bursts;
		if (inBurst)
			inBurst();
		if (faultsToRaise > 0)
		{
			--faultsToRaise;
			throw R5900Exception::AddressError(0x1234, false);
		}
		while (!VmCoreThread.MustStopCpuInThread())
			Threading::Sleep(1);
	}

	// Waits up to 5 s for a condition another thread makes true.
	bool eventually(const std::function<bool()>& cond)
	{
		for (int i = 0; i < 5000; ++i)
		{
			if (cond())
				return true;
			Threading::Sleep(1);
		}
		return cond();
	}

	class AppCoreThreadTest : public ::testing::Test
	{
	protected:
		KvTest::SaveStateMachine machine{false};
		R5900CpuTable* savedCpu = eeCpu;
		R5900CpuTable fakeCpu = eeInterpreterCpu;

		void SetUp() override
		{
			fakeCpu.Execute = &SpinningExecute;
			eeCpu = &fakeCpu;
			bursts = 0;
			faultsToRaise = 0;
			inBurst = nullptr;
			SetCoreThread(&VmCoreThread);
			GetSysExecutorThread();
			// The core thread starts only with every plug-in loaded. Initialised
			// here, on the main thread, the plug-ins need no hand-over to it
			// while a test waits without running its events.
			wxString nullPlugins[PluginId_Count];
			KvTest::NullPluginPaths(nullPlugins);
			VmPlugins.Load(nullPlugins);
			VmPlugins.Init();
		}

		void TearDown() override
		{
			VmCoreThread.Cancel();
			SetCoreThread(nullptr);
			eeCpu = savedCpu;
			inBurst = nullptr;
		}

		int mode() const { return VmCoreThread.GetExecutionMode(); }

		// Resumes through the executor and waits until the EE spins.
		void startRunning()
		{
			const bool wasRunning = mode() == SysCoreThread::ExecMode_Opened;
			const int before = bursts;
			VmCoreThread.Resume();
			ASSERT_TRUE(eventually([&] { return (wasRunning || bursts > before) && mode() == SysCoreThread::ExecMode_Opened; }));
		}
	};

	// Records the posted status values on the console application's loop,
	// which also runs the work handed to the GUI thread (the plug-ins' shut
	// down as the worker ends), also while this thread waits.
	class StatusRecorder
	{
	public:
		StatusRecorder()
		{
			app = wxAppConsole::GetInstance();
			SetActionEventsApp(app);
			app->Bind(kvEvt_InvokeAction, &StatusRecorder::onAction, this);
			Threading::SetGuiYield([] { wxAppConsole::GetInstance()->ProcessPendingEvents(); });
		}
		~StatusRecorder()
		{
			Threading::SetGuiYield(nullptr);
			app->Unbind(kvEvt_InvokeAction, &StatusRecorder::onAction, this);
			SetActionEventsApp(nullptr);
		}
		std::vector<int> drain()
		{
			app->ProcessPendingEvents();
			return seen;
		}

	private:
		void onAction(kvActionEvent& evt)
		{
			if (auto* status = dynamic_cast<CoreThreadStatusEvent*>(&evt))
				seen.push_back(status->GetStatus());
			else
				evt.InvokeEvent();
		}
		wxAppConsole* app;
		std::vector<int> seen;
	};
} // namespace

TEST_F(AppCoreThreadTest, StatusEventsFollowTheThreadsLife)
{
	StatusRecorder recorder;
	startRunning();
	VmCoreThread.Suspend();
	EXPECT_EQ(mode(), SysCoreThread::ExecMode_Suspended);
	VmCoreThread.Reset();
	startRunning();
	VmCoreThread.Cancel();
	EXPECT_FALSE(VmCoreThread.IsRunning());

	// A new worker parks (suspended) before its first release; the machine is
	// reset after the release that follows each Reset. A Reset ends with a
	// prompt to read the state again, since the machine is gone only after
	// its suspend was announced.
	const std::vector<int> expected = {CoreStatus_Started, CoreStatus_Suspended, CoreStatus_Resumed, CoreStatus_Reset,
		CoreStatus_Suspended, CoreStatus_Indeterminate, CoreStatus_Resumed, CoreStatus_Reset, CoreStatus_Stopped};
	EXPECT_EQ(recorder.drain(), expected);
}

TEST_F(AppCoreThreadTest, SuspendFromTheWorkerIsOnlyPosted)
{
	startRunning();
	std::atomic<int> modeAfterSuspend{-1};
	inBurst = [&] {
		VmCoreThread.Suspend();
		modeAfterSuspend = VmCoreThread.GetExecutionMode();
	};
	// Make the worker leave its burst and come back for another one.
	VmCoreThread.Pause();
	VmCoreThread.Resume();
	ASSERT_TRUE(eventually([&] { return mode() == SysCoreThread::ExecMode_Suspended; }));
	// Running, or with the executor's suspend already asked for: not parked.
	EXPECT_GT(modeAfterSuspend, SysCoreThread::ExecMode_Paused) << "returned before the machine was suspended";

	inBurst = nullptr;
	startRunning();
	VmCoreThread.Suspend();
	EXPECT_EQ(mode(), SysCoreThread::ExecMode_Suspended) << "from another thread it returns after";
}

TEST_F(AppCoreThreadTest, TheSeventhEeFaultSuspendsTheMachine)
{
	faultsToRaise = 7;
	VmCoreThread.Resume();
	ASSERT_TRUE(eventually([&] { return mode() == SysCoreThread::ExecMode_Suspended && faultsToRaise == 0; }));
	EXPECT_EQ(ExecutionErrorCount, 0);
	EXPECT_EQ(bursts, 7);

	faultsToRaise = 3;
	startRunning();
	EXPECT_TRUE(eventually([] { return faultsToRaise == 0 && bursts == 11; }));
	EXPECT_EQ(mode(), SysCoreThread::ExecMode_Opened) << "fewer faults leave the machine running";
	EXPECT_EQ(ExecutionErrorCount, 3);
}

// Each case opens scopes on one thread and checks the machine in the block
// and after it.
TEST_F(AppCoreThreadTest, Scopes)
{
	const struct
	{
		const char* what;
		bool startRunningFirst;
		bool onExecutor;
		std::function<int()> block; // the machine's mode inside the innermost scope
		int inside;
		int after;
	} cases[] = {
		{"close", true, false, [] { ScopedCoreThreadClose c; c.AllowResume(); return VmCoreThread.GetExecutionMode(); },
			SysCoreThread::ExecMode_Suspended, SysCoreThread::ExecMode_Opened},
		{"pause", true, false, [] { ScopedCoreThreadPause p; p.AllowResume(); return VmCoreThread.GetExecutionMode(); },
			SysCoreThread::ExecMode_Paused, SysCoreThread::ExecMode_Opened},
		{"pause inside close does nothing", true, false,
			[] {
				ScopedCoreThreadClose c;
				ScopedCoreThreadPause p;
				return VmCoreThread.GetExecutionMode();
			},
			SysCoreThread::ExecMode_Suspended, SysCoreThread::ExecMode_Opened},
		{"close inside pause goes through the held command", true, false,
			[] {
				ScopedCoreThreadPause p;
				ScopedCoreThreadClose c;
				return VmCoreThread.GetExecutionMode();
			},
			SysCoreThread::ExecMode_Suspended, SysCoreThread::ExecMode_Opened},
		{"never allowed still resumes", true, false, [] { ScopedCoreThreadClose c; return VmCoreThread.GetExecutionMode(); },
			SysCoreThread::ExecMode_Suspended, SysCoreThread::ExecMode_Opened},
		{"already suspended stays suspended", false, false,
			[] { ScopedCoreThreadClose c; c.AllowResume(); return VmCoreThread.GetExecutionMode(); },
			SysCoreThread::ExecMode_Suspended, SysCoreThread::ExecMode_Suspended},
		{"on the executor it acts directly", true, true,
			[] { ScopedCoreThreadClose c; c.AllowResume(); return VmCoreThread.GetExecutionMode(); },
			SysCoreThread::ExecMode_Suspended, SysCoreThread::ExecMode_Opened},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.what);
		if (c.startRunningFirst)
			startRunning();
		else
		{
			startRunning();
			VmCoreThread.Suspend();
		}
		std::atomic<int> inside{-1};
		if (c.onExecutor)
		{
			static std::function<int()> block;
			static std::atomic<int>* out;
			block = c.block;
			out = &inside;
			SynchronousActionState sync;
			SysExecEvent_MethodVoid run([] { *out = block(); }, L"ScopeOnExecutor");
			run.SetSyncState(sync);
			GetSysExecutorThread().PostEvent(run);
			sync.WaitForResult();
		}
		else
			std::thread([&] { inside = c.block(); }).join(); // a worker, never the GUI thread
		EXPECT_EQ(inside, c.inside);
		if (c.after == SysCoreThread::ExecMode_Opened)
			EXPECT_TRUE(eventually([&] { return mode() == SysCoreThread::ExecMode_Opened; }));
		else
		{
			// Give a wrong resume the time to show.
			Threading::Sleep(50);
			EXPECT_EQ(mode(), c.after);
		}
		EXPECT_FALSE(ThreadHoldsCoreClose || ThreadHoldsCorePause);
	}
}

TEST_F(AppCoreThreadTest, PopupPausesOnlyWithGsOpen2)
{
	startRunning();
	GSopen2Fn saved = GSopen2;
	const struct
	{
		GSopen2Fn open2;
		int inside;
	} cases[] = {
		{nullptr, SysCoreThread::ExecMode_Suspended},
		{[](void*, uint32_t) -> int32_t { return 0; }, SysCoreThread::ExecMode_Paused},
	};
	for (const auto& c : cases)
	{
		GSopen2 = c.open2;
		std::atomic<int> inside{-1};
		std::thread([&] {
			ScopedCoreThreadPopup popup;
			inside = VmCoreThread.GetExecutionMode();
			popup.AllowResume();
		}).join();
		EXPECT_EQ(inside, c.inside);
		EXPECT_TRUE(eventually([&] { return mode() == SysCoreThread::ExecMode_Opened; }));
	}
	GSopen2 = saved;
}

// Core's savestate commands pause through the application's scope: a save on
// the executor while the machine runs, then a whole copy taken under a pause
// and loaded back from this thread; the machine runs again after each.
TEST_F(AppCoreThreadTest, SavestatesPauseThroughTheApplicationsScope)
{
	InstallAppCoreThreadPause();
	startRunning();

	auto list = std::make_shared<ArchiveEntryList>();
	SynchronousActionState sync;
	SysExecEvent_DownloadState download(list);
	download.SetSyncState(sync);
	GetSysExecutorThread().PostEvent(download);
	EXPECT_NO_THROW(sync.WaitForResult());
	EXPECT_GT(list->GetBuffer().GetSizeInBytes(), 0u);
	EXPECT_TRUE(eventually([&] { return mode() == SysCoreThread::ExecMode_Opened; }));

	VmStateBuffer copy;
	uint32_t savedPc;
	{
		ScopedCoreThreadPause paused;
		SaveStateWriter writer(copy);
		writer.FreezeAll();
		savedPc = cpuRegs.pc;
		paused.AllowResume();
	}
	EXPECT_TRUE(eventually([&] { return mode() == SysCoreThread::ExecMode_Opened; }));
	try
	{
		VmCoreThread.UploadStateCopy(copy);
		EXPECT_EQ(cpuRegs.pc, savedPc);
	}
	catch (const Exception::BaseException& ex)
	{
		ADD_FAILURE() << ex.FormatDiagnosticMessage().ToStdString();
	}
	EXPECT_TRUE(eventually([&] { return mode() == SysCoreThread::ExecMode_Opened; }));
	EXPECT_FALSE(ThreadHoldsCorePause);
	AppMakeCoreThreadPauseHook = nullptr;
}

// The configured source equal to the drive's changes nothing; a different one
// is selected under a pause, and the machine runs on.
TEST_F(AppCoreThreadTest, ChangeCdvdSourceSelectsOnlyANewSource)
{
	AppConfig config;
	AppConfig* savedConfig = g_AppConfig;
	g_AppConfig = &config;
	const int savedKind = cdvdGetSourceKind();
	// Sources that open without an image: the empty tray and the null plug-in.
	const int otherKind = savedKind == CDVDsrc_Plugin ? CDVDsrc_NoDisc : CDVDsrc_Plugin;
	config.CdvdSource = CdvdSourceType(savedKind);
	startRunning();

	for (int kind : {savedKind, otherKind})
	{
		SCOPED_TRACE(kind);
		config.CdvdSource = CdvdSourceType(kind);
		const int before = bursts;
		VmCoreThread.ChangeCdvdSource(); // posted: wait for the executor
		SynchronousActionState sync;
		SysExecEvent_MethodVoid fence([] {}, L"fence");
		fence.SetSyncState(sync);
		GetSysExecutorThread().PostEvent(fence);
		sync.WaitForResult();
		EXPECT_EQ(cdvdGetSourceKind(), kind);
		EXPECT_TRUE(eventually([&] { return mode() == SysCoreThread::ExecMode_Opened; }));
		if (kind == savedKind)
			EXPECT_EQ(bursts, before) << "no pause, so no new burst";
	}
	cdvdSelectSource(savedKind);
	g_AppConfig = savedConfig;
}

namespace
{
	// The project's null plug-ins, loaded into the program's host; the core
	// thread is stopped before they go.
	class NullPlugins
	{
	public:
		NullPlugins()
		{
			wxString paths[PluginId_Count];
			for (int id = 0; id < PluginId_Count; ++id)
				paths[id] = KvTest::PluginPath(("null" + GetPluginShortName(id)).ToUTF8());
			host.Load(paths);
		}
		~NullPlugins()
		{
			VmCoreThread.Cancel();
			host.Shutdown();
			GetMtgs().Cancel();
			host.Unload();
		}
		SysCorePlugins host;
	};
} // namespace

// A state copy of a real run: the statecont ROM printing its steps on the EE
// interpreter, with the null plug-ins open (the GS one on its thread). The
// machine stops itself right after "step 16", a copy is taken and the run
// goes on to its end; uploading the copy then prints the rest of the run
// again, exactly as the uninterrupted run printed it.
TEST_F(AppCoreThreadTest, UploadedStateCopyPrintsTheRestOfTheRunAgain)
{
	if (!KvTest::GuestRomBuilt("statecont"))
		GTEST_SKIP() << "the guest programs are not built";
	const wxFileName savedBios = eeBiosPathOverride;
	eeBiosPathOverride = wxFileName(wxString::FromUTF8(KvTest::GuestRomPath("statecont").c_str()));
	eeCpu = savedCpu; // the interpreter
	NullPlugins plugins;
	KvTest::GuestConsole console;

	const auto runFromReset = [&] {
		console.clear();
		VmCoreThread.Reset();
		VmCoreThread.Resume();
	};
	runFromReset();
	ASSERT_TRUE(eventually([&] { return console.ended(); })) << console.text().ToStdString();
	const wxString whole = console.text();
	ASSERT_NE(whole.Find(L"\nstep 31 "), wxNOT_FOUND) << whole.ToStdString();

	std::atomic<bool> armed{true};
	KvTest::GuestConsole::onGuestLine = [&](const wxString& line) {
		if (line.StartsWith(L"step 16 ") && armed.exchange(false))
			VmCoreThread.PauseSelf();
	};
	runFromReset();
	ASSERT_TRUE(eventually([&] { return !armed && mode() == SysCoreThread::ExecMode_Paused; }));
	const wxString before = console.text();
	VmStateBuffer copy;
	{
		SaveStateWriter writer(copy); // the machine is parked
		writer.FreezeAll();
	}
	VmCoreThread.Resume();
	ASSERT_TRUE(eventually([&] { return console.ended(); }));
	EXPECT_EQ(console.text(), whole) << "stopping for the copy changed nothing";

	console.clear();
	try
	{
		VmCoreThread.UploadStateCopy(copy);
	}
	catch (const Exception::BaseException& ex)
	{
		FAIL() << ex.FormatDiagnosticMessage().ToStdString();
	}
	ASSERT_TRUE(eventually([&] { return console.ended(); })) << console.text().ToStdString();
	const wxString rest = console.text();
	EXPECT_TRUE(rest.StartsWith(L"step 17 ")) << rest.ToStdString();
	EXPECT_EQ(before + rest, whole);

	// The machine spins in its reset code: a cancel still ends the worker.
	VmCoreThread.Cancel();
	EXPECT_FALSE(VmCoreThread.IsRunning());
	eeBiosPathOverride = savedBios;
}
