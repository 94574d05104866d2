// The boot command on the real executor and the application's core thread:
// the machine is the savestate tests' small one and the EE a stand-in that
// spins until the worker must stop, so a test sees whether the command
// reset, resumed and what it left in the drive and in the ELF override.

#include "gui/app/AppCorePlugins.h"
#include "gui/app/AppCoreThread.h"
#include "gui/app/SysExecute.h"
#include "gui/toolkit/SysExecutor.h"

#include "cdvd/CdvdSource.h"
#include "pluginhost/PluginTables.h"
#include "support/PluginPaths.h"
#include "support/SaveStateMachine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

namespace
{
	std::atomic<int> execBursts{0};

	void SpinUntilStopped()
	{
		++execBursts;
		while (!VmCoreThread.MustStopCpuInThread())
			Threading::Sleep(1);
	}

	bool within5s(const std::function<bool()>& cond)
	{
		for (int i = 0; i < 5000 && !cond(); ++i)
			Threading::Sleep(1);
		return cond();
	}

	// Runs the command on the executor and returns once it has.
	void RunOnExecutor(const SysExecEvent_Execute& command)
	{
		SynchronousActionState sync;
		std::unique_ptr<SysExecEvent> copy(command.Clone());
		copy->SetSyncState(sync);
		GetSysExecutorThread().PostEvent(copy.release());
		sync.WaitForResult();
	}

	class SysExecuteTest : public ::testing::Test
	{
	protected:
		KvTest::SaveStateMachine machine{false};
		R5900CpuTable* savedCpu = eeCpu;
		R5900CpuTable fakeCpu = eeInterpreterCpu;
		const wxString elf = L"/nonexistent/first.elf";

		void SetUp() override
		{
			fakeCpu.Execute = &SpinUntilStopped;
			eeCpu = &fakeCpu;
			execBursts = 0;
			SetCoreThread(&VmCoreThread);
			GetSysExecutorThread();
			LoadNullPlugins();
			VmCoreThread.SetElfOverride(wxEmptyString);
			cdvdCurrentSource = nullptr;
		}

		void TearDown() override
		{
			VmCoreThread.Cancel();
			SetCoreThread(nullptr);
			eeCpu = savedCpu;
		}

		static void LoadNullPlugins()
		{
			wxString nullPlugins[PluginId_Count];
			KvTest::NullPluginPaths(nullPlugins);
			VmPlugins.Load(nullPlugins);
			VmPlugins.Init();
		}

		bool running() const { return VmCoreThread.GetExecutionMode() == SysCoreThread::ExecMode_Opened && execBursts > 0; }
	};
} // namespace

TEST_F(SysExecuteTest, WithThePluginsNotLoadedNothingBoots)
{
	VmPlugins.Unload();
	RunOnExecutor(SysExecEvent_Execute(CDVDsrc_NoDisc, elf));
	EXPECT_FALSE(VmCoreThread.IsRunning());
	EXPECT_EQ(VmCoreThread.GetElfOverride(), L"");
	EXPECT_EQ(cdvdCurrentSource, nullptr) << "not even the drive was touched";
	// The next test's machine resets through the plug-in tables.
	LoadNullPlugins();
}

TEST_F(SysExecuteTest, FirstBootTakesTheOverrideAndTheSource)
{
	RunOnExecutor(SysExecEvent_Execute(CDVDsrc_NoDisc, elf));
	ASSERT_TRUE(within5s([&] { return running(); }));
	EXPECT_EQ(VmCoreThread.GetElfOverride(), elf);
	EXPECT_EQ(cdvdGetSourceKind(), int(CDVDsrc_NoDisc));
	EXPECT_EQ(cdvdCurrentSource, &cdvdNoDiscSource);
}

TEST_F(SysExecuteTest, AnOverrideWhileAMachineRunsIsIgnoredButItRebootsAnyway)
{
	RunOnExecutor(SysExecEvent_Execute(CDVDsrc_NoDisc, elf));
	ASSERT_TRUE(within5s([&] { return running() && VmCoreThread.HasActiveMachine(); }));
	const int before = execBursts;

	RunOnExecutor(SysExecEvent_Execute(CDVDsrc_NoDisc, L"/nonexistent/second.elf"));
	ASSERT_TRUE(within5s([&] { return running() && execBursts > before; })) << "reset and resumed";
	EXPECT_EQ(VmCoreThread.GetElfOverride(), elf);
}

TEST_F(SysExecuteTest, WithoutASourceTypeTheActiveSourceStaysElseTheTrayIsEmpty)
{
	RunOnExecutor(SysExecEvent_Execute());
	ASSERT_TRUE(within5s([&] { return running(); }));
	EXPECT_EQ(cdvdCurrentSource, &cdvdNoDiscSource);
	EXPECT_EQ(VmCoreThread.GetElfOverride(), L"");

	cdvdSelectSource(CDVDsrc_Plugin);
	const int before = execBursts;
	RunOnExecutor(SysExecEvent_Execute());
	ASSERT_TRUE(within5s([&] { return running() && execBursts > before; }));
	EXPECT_EQ(cdvdCurrentSource, &cdvdPluginSource);
	EXPECT_EQ(cdvdGetSourceKind(), int(CDVDsrc_Plugin));
}
