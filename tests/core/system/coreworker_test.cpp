// The core thread's worker, released and parked for real: the reset step's
// order after each release (caches and MXCSR, then the machine reset, then
// the vsync timing), the flags each kind of change leaves for it, loading a
// savestate copy through a fake reader, and the game-start packet for the GS.

#include "system/SysCoreThread.h"

#include "cdvd/CdvdElfInfo.h"
#include "gs/MTGS.h"
#include "hw/Vsync.h"
#include "pluginhost/PluginExceptions.h"
#include "settings/Config.h"
#include "system/StateCopyReader.h"
#include "system/VmHostMemory.h"

#include "Utilities/Exceptions.h"

#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
	// The MXCSR the worker is left with after each burst, so that the next
	// release shows whether the reset step loaded the setting again.
	constexpr uint32_t ForeignMxcsr = 0x1F80;

	// The MXCSR's control bits, without the sticky exception flags host code sets.
	uint32_t mxcsrControl() { return _mm_getcsr() & ~0x3Fu; }

	std::string hex(uint32_t v)
	{
		char text[16];
		std::snprintf(text, sizeof(text), "%04x", v);
		return text;
	}

	// Records what the worker does; each burst parks the worker again. The
	// machine itself is never reset or run.
	class RecordingCore : public SysCoreThread
	{
	public:
		~RecordingCore() override { Cancel(true); }

		std::vector<std::string> log;
		std::atomic<bool> holdRunning{false}; // the burst stays in Running until cleared
		std::atomic<bool> inBurst{false};
		int failAtStep = -1; // the fake reader's step (0-3) that throws; -1: none

		bool machineResetPending() const { return m_resetVirtualMachine; }
		bool anyResetFlag() const
		{
			return m_resetRecompilers || m_resetProfilers || m_resetVsyncTimers || m_resetVirtualMachine;
		}

		// Releases the worker and waits until its burst has parked it again.
		void runOnce()
		{
			Resume();
			Pause();
			RethrowException();
		}

	protected:
		void DoCpuReset() override { log.push_back("reset mxcsr=" + hex(mxcsrControl())); }

		void DoCpuExecute() override
		{
			m_hasActiveMachine = true;
			log.push_back("execute mxcsr=" + hex(mxcsrControl()) + " framerate=" + std::to_string(vsyncTiming.framerate));
			_mm_setcsr(ForeignMxcsr);
			inBurst = true;
			while (holdRunning && GetExecutionMode() == ExecMode_Opened)
				Threading::Sleep(1);
			inBurst = false;
			PauseSelf();
		}

		std::unique_ptr<StateCopyReader> OpenStateCopy(VmStateBuffer& copy) override
		{
			log.push_back("open " + std::to_string(copy.GetSizeInBytes()) + " bytes");
			return std::unique_ptr<StateCopyReader>(new FakeReader(*this));
		}

	private:
		class FakeReader : public StateCopyReader
		{
		public:
			explicit FakeReader(RecordingCore& core)
				: m_core(core)
			{
			}
			void FreezeMainMemory() override { step(0, "main memory"); }
			void FreezeBios() override { step(1, "bios"); }
			void FreezeInternals() override { step(2, "internals"); }
			void FreezePlugins() override { step(3, "plugins"); }

		private:
			void step(int index, const char* what)
			{
				if (index == m_core.failAtStep)
					throw Exception::SaveStateLoadError().SetDiagnosticMessage(L"fake corrupt copy");
				m_core.log.push_back(what);
			}
			RecordingCore& m_core;
		};
	};

	class CoreWorker : public ::testing::Test
	{
	protected:
		EmuCoreSettings saved = EmuConfig;
		RecordingCore core;

		void SetUp() override
		{
			EmuConfig = EmuCoreSettings();
			// The reset step commits the VM memory: it must be reserved, once per process.
			static const bool mapped = (GetVmReserve().MapHostMemory(), true);
			(void)mapped;
			vsyncTiming.framerate = 0; // recomputed only by the vsync step
		}
		void TearDown() override
		{
			core.Cancel(true);
			EmuConfig = saved;
		}

		// The FPU MXCSR the reset step loads for the current settings.
		static std::string fpuSetting() { return hex(FpuMxcsrSetting); }

		std::vector<std::string> takeLog()
		{
			std::vector<std::string> out;
			out.swap(core.log);
			return out;
		}
	};

	using Log = std::vector<std::string>;
} // namespace

// Each release after a kind of change: what the reset step did before the
// burst, in order, and that it left no flag set.
TEST_F(CoreWorker, ResetStepOrderAfterEachKindOfChange)
{
	// First release: everything is pending. The caches and the MXCSR come
	// before the machine reset; the machine reset makes the vsync step moot.
	core.runOnce();
	EXPECT_EQ(takeLog(), (Log{"reset mxcsr=" + fpuSetting(), "execute mxcsr=" + fpuSetting() + " framerate=0"}));
	EXPECT_FALSE(core.anyResetFlag());

	// Released again with nothing changed: nothing is rebuilt.
	core.runOnce();
	EXPECT_EQ(takeLog(), (Log{"execute mxcsr=" + hex(ForeignMxcsr) + " framerate=0"}));

	// A GS change while parked: only the vsync timing is recomputed.
	EmuCoreSettings gs = EmuConfig;
	gs.Gs.FrameLimitEnable = !gs.Gs.FrameLimitEnable;
	core.ApplySettings(gs);
	core.runOnce();
	const Log gsLog = takeLog();
	ASSERT_EQ(gsLog.size(), 1u);
	EXPECT_EQ(gsLog[0].rfind("execute mxcsr=" + hex(ForeignMxcsr) + " framerate=", 0), 0u) << gsLog[0];
	EXPECT_NE(gsLog[0], "execute mxcsr=" + hex(ForeignMxcsr) + " framerate=0") << "the vsync rate was recomputed";
	EXPECT_FALSE(core.anyResetFlag());

	// A CPU change, then a profiler change, both while parked: the caches and
	// the new MXCSR, no machine reset.
	EmuCoreSettings cpu = EmuConfig;
	cpu.Cpu.FpuMxcsr.bitmask ^= 0x6000; // another rounding mode
	core.ApplySettings(cpu);
	EmuCoreSettings profiler = cpu;
	profiler.Profiler.bitset ^= 1;
	core.ApplySettings(profiler);
	vsyncTiming.framerate = 0;
	core.runOnce();
	EXPECT_EQ(FpuMxcsrSetting & 0x6000, 0u) << "rounding to nearest now";
	EXPECT_EQ(takeLog(), (Log{"execute mxcsr=" + fpuSetting() + " framerate=0"}));

	// Reset: the machine is reset at the next release, with the caches first.
	core.Reset();
	EXPECT_FALSE(core.HasActiveMachine());
	core.runOnce();
	EXPECT_EQ(takeLog(), (Log{"reset mxcsr=" + fpuSetting(), "execute mxcsr=" + fpuSetting() + " framerate=0"}));
	EXPECT_FALSE(core.anyResetFlag());
}

// A copy loaded while parked replaces the pending machine reset; the caches
// are still rebuilt at the release. While the worker runs, neither a copy
// nor new settings are taken.
TEST_F(CoreWorker, StateCopyLoadsWhileParkedAndKeepsTheLoadedMachine)
{
	core.runOnce();
	takeLog();

	VmStateBuffer copy(64, L"state copy");
	core.Reset();
	core.UploadStateCopy(copy);
	EXPECT_EQ(takeLog(), (Log{"open 64 bytes", "main memory", "bios", "internals", "plugins"}));
	EXPECT_FALSE(core.machineResetPending());
	core.runOnce();
	EXPECT_EQ(takeLog(), (Log{"execute mxcsr=" + fpuSetting() + " framerate=0"})) << "caches rebuilt, no reset";

	core.holdRunning = true;
	core.Resume();
	while (!core.inBurst)
		Threading::Sleep(1);
	takeLog();
	core.Reset(); // suspends; a reset is pending again
	core.holdRunning = true;
	core.Resume();
	while (!core.inBurst)
		Threading::Sleep(1);
	core.UploadStateCopy(copy);
	EmuCoreSettings gs = EmuConfig;
	gs.Gs.FrameLimitEnable = !gs.Gs.FrameLimitEnable;
	core.ApplySettings(gs);
	EXPECT_FALSE(EmuConfig == gs) << "settings are not taken while the worker runs";
	core.holdRunning = false;
	core.Pause();
	const Log running = takeLog();
	ASSERT_EQ(running.size(), 2u) << "only the reset and the burst";
	EXPECT_EQ(running[0].rfind("reset", 0), 0u);
}

// A copy that fails to load throws from the step that failed; the steps
// after it do not run and the machine reset stays pending.
TEST_F(CoreWorker, StateCopyThatFailsLeavesTheResetPending)
{
	VmStateBuffer copy(16, L"state copy");
	for (int failing = 0; failing < 4; ++failing)
	{
		SCOPED_TRACE(failing);
		core.failAtStep = failing;
		core.Reset();
		EXPECT_THROW(core.UploadStateCopy(copy), Exception::SaveStateLoadError);
		const Log log = takeLog();
		EXPECT_EQ(log.size(), size_t(1 + failing)) << "open, then the steps before the failing one";
		EXPECT_TRUE(core.machineResetPending());
	}
}

// The game start hands the GS thread the ELF's CRC in a simple packet of command 9.
TEST(CoreThreadGameStart, SendsTheElfCrcToTheGs)
{
	SysCoreThread core;
	const uint32_t savedCrc = ElfCRC;
	ElfCRC = 0x1234ABCD;
	core.GameStartingInThread();
	MtgsThread& mtgs = GetMtgs();
	const uint32_t* entry = gsRing.ringEntries[(mtgs.ringWritePos - 1) & GsRingMask];
	EXPECT_EQ(entry[0], uint32_t(GsRingGameCrc));
	EXPECT_EQ(entry[0], 9u);
	EXPECT_EQ(entry[1], 0x1234ABCDu);
	ElfCRC = savedCrc;
}
