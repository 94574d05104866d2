#pragma once

// A machine for the GUI tests that the real core thread can run: the
// savestate tests' small machine with its EE a stand-in that spins until told
// to stop, every plug-in a null one, no disc and no cards. The core thread is
// cancelled at the end.

#include "gui/app/AppConfig.h"
#include "gui/app/AppCorePlugins.h"
#include "gui/app/AppCoreThread.h"

#include "ee/R5900.h"

#include "support/PluginPaths.h"
#include "support/SaveStateMachine.h"

#include <gtest/gtest.h>

namespace KvTest
{
	struct RunnableMachine
	{
		SaveStateMachine machine{false};
		R5900CpuTable* savedCpu = eeCpu;
		R5900CpuTable fakeCpu = eeInterpreterCpu;

		RunnableMachine()
		{
			fakeCpu.Execute = &SpinningExecute;
			eeCpu = &fakeCpu;
			// The core thread starts only with every plug-in loaded; the empty
			// tray opens without an image, and no card is to be made.
			wxString nullPlugins[PluginId_Count];
			NullPluginPaths(nullPlugins);
			VmPlugins.Load(nullPlugins);
			VmPlugins.Init();
			g_AppConfig->CdvdSource = CDVDsrc_NoDisc;
			for (auto& slot : g_AppConfig->McdSlots)
				slot.Enabled = false;
		}
		~RunnableMachine()
		{
			// The cancel gives up after a few seconds and leaves the thread on
			// its way out; under load it may still run when it returns, and it
			// must be gone before its CPU table and memory are.
			VmCoreThread.Cancel();
			if (!VmCoreThread.Block(wxTimeSpan(0, 1, 0, 0)))
				ADD_FAILURE() << "the core thread did not end";
			eeCpu = savedCpu;
		}

		// The core thread runs the machine (neither paused nor suspended).
		static bool Runs() { return VmCoreThread.GetExecutionMode() == SysExecutionStates::ExecMode_Opened; }

		static void SpinningExecute()
		{
			while (!VmCoreThread.MustStopCpuInThread())
				Threading::Sleep(1);
		}
	};
} // namespace KvTest
