// A zipped savestate of a machine with 32 MB of non-trivial EE RAM, saved to
// a file and loaded back, in milliseconds (median over the repetitions).
// Goals: save at most 200 ms, load at most 150 ms.
//   BM_SaveStateToFile:  download, version entry and compress thread, until the file is complete.
//   BM_SaveStateVmStop:  the part the machine waits for (download and version entry).
//   BM_LoadStateFromFile: the whole load.

#include "system/AppSaveStateServices.h"
#include "system/ZippedSaveState.h"

#include "gui/toolkit/SysExecutor.h"

#include "support/ConsoleCapture.h"
#include "support/SaveStateMachine.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
	KvTest::SaveStateMachine& Machine()
	{
		static KvTest::SaveStateMachine machine;
		static bool scribbled = false;
		if (!scribbled)
		{
			KvTest::SaveStateMachine::Scribble(42);
			scribbled = true;
		}
		return machine;
	}

	const KvTest::TempDir& Folder()
	{
		static KvTest::TempDir dir("kv_state_bench");
		return dir;
	}

	wxString StateFile() { return wxString::FromUTF8((Folder() / "bench.ksv").c_str()); }

	void BM_SaveStateToFile(benchmark::State& state)
	{
		KvTest::ConsoleCapture quiet;
		Machine();
		for (auto _ : state)
		{
			StateCopy_SaveToFile(StateFile());
			GetSysExecutorThread().TryRunMethodAndWait([] {});
			AppWaitForPendingSaves();
		}
	}

	void BM_SaveStateVmStop(benchmark::State& state)
	{
		KvTest::ConsoleCapture quiet;
		Machine();
		for (auto _ : state)
		{
			const auto start = std::chrono::steady_clock::now();
			StateCopy_SaveToFile(StateFile());
			GetSysExecutorThread().TryRunMethodAndWait([] {});
			state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
			AppWaitForPendingSaves(); // not counted: the machine runs on meanwhile
		}
	}

	void BM_LoadStateFromFile(benchmark::State& state)
	{
		KvTest::ConsoleCapture quiet;
		Machine();
		StateCopy_SaveToFile(StateFile());
		GetSysExecutorThread().TryRunMethodAndWait([] {});
		AppWaitForPendingSaves();
		for (auto _ : state)
			SysExecEvent_UnzipFromDisk(StateFile()).InvokeEvent();
	}
} // namespace

BENCHMARK(BM_SaveStateToFile)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_SaveStateVmStop)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_LoadStateFromFile)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5)->ReportAggregatesOnly(true);
