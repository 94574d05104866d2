// The core thread's settings step and resume preparation: which reset flags
// a new settings record sets, what a pending flag keeps, and the start that
// needs every plug-in of a plug-in host.

#include "system/SysCoreThread.h"

#include "pluginhost/Plugins.h"
#include "settings/Config.h"

#include <gtest/gtest.h>

namespace
{
	// Exposes the flags; its worker never starts.
	class FlagView : public SysCoreThread
	{
	public:
		// The tests fill this by position, so the field order matters: {true, false, true, true}
		// means recompilers, vsync timers and machine, with the profilers clear.
		struct Flags
		{
			bool recompilers, profilers, vsyncTimers, machine;
			bool operator==(const Flags& o) const
			{
				return recompilers == o.recompilers && profilers == o.profilers && vsyncTimers == o.vsyncTimers && machine == o.machine;
			}
		};

		Flags flags() const { return {m_resetRecompilers, m_resetProfilers, m_resetVsyncTimers, m_resetVirtualMachine}; }
		void set(Flags f)
		{
			m_resetRecompilers = f.recompilers;
			m_resetProfilers = f.profilers;
			m_resetVsyncTimers = f.vsyncTimers;
			m_resetVirtualMachine = f.machine;
		}
		void setActive(bool active) { m_hasActiveMachine = active; }
		void prepareResume() { OnResumeReady(); }
	};

	// Must stay in the same namespace as FlagView, so that GoogleTest finds it by
	// argument-dependent lookup and prints flag names when a comparison fails.
	std::ostream& operator<<(std::ostream& os, const FlagView::Flags& f)
	{
		return os << "recompilers " << f.recompilers << " profilers " << f.profilers << " vsync " << f.vsyncTimers
				  << " machine " << f.machine;
	}

	class CoreThreadSettings : public ::testing::Test
	{
	protected:
		// Copied while the fixture is constructed, which GoogleTest does before SetUp, so it holds
		// the record from before the defaults replace it.
		EmuCoreSettings saved = EmuConfig;
		FlagView core;
		void SetUp() override { EmuConfig = EmuCoreSettings(); }
		void TearDown() override { EmuConfig = saved; }
	};
} // namespace

TEST_F(CoreThreadSettings, EachGroupSetsItsResetFlag)
{
	using Change = void (*)(EmuCoreSettings&);
	// The lambdas capture nothing, so they convert to the plain function pointer type. XOR and +=
	// change the field whatever its default is, so each row but the first really differs from the
	// defaults.
	const struct
	{
		const char* what;
		Change change;
		FlagView::Flags expected; // from all flags clear
	} cases[] = {
		{"nothing", [](EmuCoreSettings&) {}, {false, false, false, false}},
		{"the FPU MXCSR", [](EmuCoreSettings& s) { s.Cpu.FpuMxcsr.bitmask ^= 0x6000; }, {true, false, false, false}},
		{"the VU MXCSR", [](EmuCoreSettings& s) { s.Cpu.VuMxcsr.bitmask ^= 0x6000; }, {true, false, false, false}},
		{"a recompiler option", [](EmuCoreSettings& s) { s.Cpu.Recompiler.bitset ^= 1; }, {true, false, false, false}},
		{"a game fix", [](EmuCoreSettings& s) { s.Gamefixes.bitset ^= 1; }, {true, false, false, false}},
		{"a speed hack", [](EmuCoreSettings& s) { s.Speedhacks.bitset ^= 1; }, {true, false, false, false}},
		{"the profiler", [](EmuCoreSettings& s) { s.Profiler.bitset ^= 1; }, {false, true, false, false}},
		{"the GS", [](EmuCoreSettings& s) { s.Gs.VsyncQueueSize += 1; }, {false, false, true, false}},
		{"a core option only", [](EmuCoreSettings& s) { s.EnableCheats ^= 1; }, {false, false, false, false}},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.what);
		// The current record and the next one both start from the defaults, so the row's change is
		// the only difference ApplySettings can see. Without this, the previous row's change would
		// count as a second difference.
		EmuConfig = EmuCoreSettings();
		core.set({false, false, false, false});
		EmuCoreSettings next;
		c.change(next);
		core.ApplySettings(next);
		EXPECT_EQ(core.flags(), c.expected);
		EXPECT_TRUE(EmuConfig == next) << "the record is taken";
	}
}

// A CPU change and then a GS change while parked: the caches are still rebuilt.
TEST_F(CoreThreadSettings, APendingFlagSurvivesTheNextChange)
{
	// The machine flag starts set and the others clear, so the final check shows both that
	// ApplySettings keeps it and that the CPU change raised the recompiler flag.
	core.set({false, false, false, true});
	EmuCoreSettings cpu;
	cpu.Cpu.Recompiler.bitset ^= 1;
	core.ApplySettings(cpu);
	// Copied from the CPU record, not from the defaults. From the defaults, the recompiler bit
	// would flip back and raise its flag a second time, hiding a flag lost in this call.
	EmuCoreSettings gs = cpu;
	gs.Gs.VsyncQueueSize += 1;
	core.ApplySettings(gs);
	EXPECT_EQ(core.flags(), (FlagView::Flags{true, false, true, true})) << "the machine flag is never touched";

	// An identical record must not clear a flag either: the profiler flag set here has to outlast
	// the call.
	core.set({false, true, false, false});
	core.ApplySettings(gs); // identical: changes nothing
	EXPECT_EQ(core.flags(), (FlagView::Flags{false, true, false, false}));
}

TEST_F(CoreThreadSettings, ResumeWithoutAnActiveMachineRebuildsTheCaches)
{
	// With a machine active and no reset pending, preparing the resume leaves all four flags
	// clear.
	core.setActive(true);
	core.set({false, false, false, false});
	core.prepareResume();
	EXPECT_TRUE(core.HasActiveMachine());
	EXPECT_EQ(core.flags(), (FlagView::Flags{false, false, false, false}));

	core.set({false, false, false, true}); // a reset is pending
	// Called directly on the test's thread. The pending reset costs the machine its active state
	// and raises the recompiler flag, while the machine flag itself stays set.
	core.prepareResume();
	EXPECT_FALSE(core.HasActiveMachine());
	EXPECT_EQ(core.flags(), (FlagView::Flags{true, false, false, true}));
}

TEST_F(CoreThreadSettings, StartWithoutLoadedPluginsStartsNothing)
{
	SysCorePlugins host; // none loaded
	// Start has to give up quietly: an exception would fail the test, and the mode checked below
	// must still be the one from before a thread exists.
	core.Start();
	EXPECT_FALSE(core.IsRunning());
	EXPECT_EQ(core.GetExecutionMode(), SysCoreThread::ExecMode_NoThreadYet);
}
