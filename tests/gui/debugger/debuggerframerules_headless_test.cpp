// The debugger frame's rules without a window: step targets, when stepping
// is allowed, the run state of the buttons and tabs, and the help text.
#include "gui/debugger/DebuggerFrameRules.h"

#include "support/DebuggerTestSupport.h"
#include "support/TempDir.h"

#include "debugger/Breakpoints.h"

#include <gtest/gtest.h>

#include <map>

using namespace KvTest;

namespace
{
	// Tests the frame's decisions as plain functions, without a window or a machine.
	// ComputeStepTarget gets an instruction analysis filled in by hand and answers with the
	// address to stop at and whether the view scrolls along. ApplyRunState works on FakeControls,
	// which records what it is told, so a test can compare the outcome with the starting state. It
	// also reads and changes the global breakpoint store and the breakpointTriggered flag, so both
	// are reset around those tests.
	constexpr uint32_t Pc = 0x00100040;
	// Far enough from Pc not to be mistaken for Pc + 4 or Pc + 8.
	constexpr uint32_t Target = 0x00100200;

	// The target is filled in even for a branch that is not taken, so code that ignored
	// conditionMet would land on Target and fail. The fields not named here are zero.
	MipsOpcodeInfo Branch(bool conditional, bool met, bool linked)
	{
		MipsOpcodeInfo info{};
		info.isBranch = true;
		info.isConditional = conditional;
		info.conditionMet = met;
		info.isLinkedBranch = linked;
		info.branchTarget = Target;
		return info;
	}
} // namespace

TEST(DebuggerSteps, TargetsFromTheAnalysisAndTheLineSize)
{
	MipsOpcodeInfo plain{};
	MipsOpcodeInfo syscall{};
	syscall.isSyscall = true;
	// A system call carries its destination in branchTarget although isBranch stays false.
	syscall.branchTarget = 0x80000180;
	// The size is the length of the disassembly line in bytes, 8 for a macro line of two
	// instructions. A branch not taken continues behind its delay slot: from Pc at 0x00100040 to
	// 0x00100048.
	struct Case
	{
		const char* what;
		StepKind kind;
		MipsOpcodeInfo info;
		uint32_t size;
		uint32_t next;
		bool scroll;
	} cases[] = {
		{"into: plain instruction", StepKind::Into, plain, 4, Pc + 4, false},
		{"into: taken conditional branch", StepKind::Into, Branch(true, true, false), 4, Target, false},
		{"into: not-taken conditional branch", StepKind::Into, Branch(true, false, false), 4, Pc + 8, true},
		{"into: unconditional jump", StepKind::Into, Branch(false, false, false), 4, Target, false},
		{"into: call", StepKind::Into, Branch(false, false, true), 4, Target, false},
		{"into: syscall", StepKind::Into, syscall, 4, 0x80000180, false},
		{"over: plain instruction", StepKind::Over, plain, 4, Pc + 4, true},
		{"over: macro line of 8 bytes", StepKind::Over, plain, 8, Pc + 8, true},
		{"over: call", StepKind::Over, Branch(false, false, true), 4, Pc + 8, false},
		{"over: jump without link", StepKind::Over, Branch(false, false, false), 4, Target, false},
		{"over: taken branch", StepKind::Over, Branch(true, true, false), 4, Target, false},
		{"over: not-taken branch", StepKind::Over, Branch(true, false, false), 4, Pc + 8, true},
		{"over: conditional call not taken", StepKind::Over, Branch(true, false, true), 4, Pc + 8, true},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		const StepTarget target = ComputeStepTarget(c.kind, Pc, c.info, c.size);
		EXPECT_EQ(target.next, c.next);
		EXPECT_EQ(target.scrollStepping, c.scroll);
	}
}

TEST(DebuggerSteps, OnlyOnALivePausedEe)
{
	// The arguments are alive, paused and EE tab, in that order; each of the failing calls turns
	// off one of them.
	EXPECT_TRUE(CanStep(true, true, true));
	EXPECT_FALSE(CanStep(true, true, false)) << "IOP tab";
	EXPECT_FALSE(CanStep(true, false, true)) << "running";
	EXPECT_FALSE(CanStep(false, true, true)) << "not alive";
}

namespace
{
	// Settings are kept as state and actions are counted, so a test can tell a call that was never
	// made from one that was made twice.
	struct FakeControls : DebuggerFrameControls
	{
		bool tabsEnabled = false;
		wxString runLabel = L"Run";
		std::map<DebuggerButton, bool> buttons{{DebuggerButton_StepInto, false}, {DebuggerButton_StepOver, false},
			{DebuggerButton_StepOut, false}, {DebuggerButton_Breakpoint, true}};
		bool hasTab = true;
		int movedToPc = 0, focused = 0, updated = 0;

		void EnableCpuTabs(bool enable) override { tabsEnabled = enable; }
		void SetRunLabel(const wxString& label) override { runLabel = label; }
		void EnableButton(DebuggerButton button, bool enable) override { buttons[button] = enable; }
		bool HasCurrentTab() override { return hasTab; }
		void MoveViewsToPc() override { movedToPc++; }
		void FocusCurrentDisassembly() override { focused++; }
		void UpdateCurrentTab() override { updated++; }
	};

	// breakpointTriggered is global like the store. A hit left over from one test would add a
	// focus change to the next one that stops.
	struct RunStateTest : ::testing::Test
	{
		void SetUp() override
		{
			ClearBreakpointStore();
			breakpointTriggered = false;
		}
		void TearDown() override
		{
			ClearBreakpointStore();
			breakpointTriggered = false;
		}
	};
} // namespace

// The three rows of the state table, each from the state the frame starts
// in and from the opposite one.
TEST_F(RunStateTest, ButtonsAndTabsFollowTheMachine)
{
	struct Row
	{
		const char* what;
		bool alive, stopped;
		bool tabs;
		const wchar_t* label;            // null: unchanged
		int stepInto, stepOver, stepOut; // -1: unchanged
	} rows[] = {
		{"not alive", false, true, false, nullptr, -1, 1, -1},
		{"alive, stopped", true, true, true, L"Run", 1, 1, -1},
		{"alive, running", true, false, true, L"Break", 0, 1, 0},
	};
	for (const Row& row : rows)
		for (bool fromStopped : {true, false})
		{
			SCOPED_TRACE(row.what);
			SCOPED_TRACE(fromStopped ? "from stopped" : "from running");
			FakeControls c;
			// The second pass starts from the opposite values, which tells a value left alone from
			// one that was set: the row "not alive" must keep "Run" in the first pass and "Break"
			// in the second.
			c.runLabel = fromStopped ? L"Run" : L"Break";
			c.buttons[DebuggerButton_StepInto] = fromStopped;
			c.buttons[DebuggerButton_StepOut] = fromStopped;
			const FakeControls before = c;
			ApplyRunState(c, row.alive, row.stopped);
			EXPECT_EQ(c.tabsEnabled, row.tabs);
			EXPECT_EQ(c.runLabel, row.label ? wxString(row.label) : before.runLabel);
			// A value below zero compares with the copy taken before the call; otherwise 1 means
			// on and 0 off.
			const auto expect = [&](DebuggerButton b, int value) {
				EXPECT_EQ(c.buttons[b], value < 0 ? before.buttons.at(b) : value == 1) << b;
			};
			expect(DebuggerButton_StepInto, row.stepInto);
			expect(DebuggerButton_StepOver, row.stepOver);
			expect(DebuggerButton_StepOut, row.stepOut);
			EXPECT_TRUE(c.buttons[DebuggerButton_Breakpoint]);
			// A machine that is not alive counts as stopped too, but its views are not moved.
			EXPECT_EQ(c.movedToPc, row.alive && row.stopped ? 1 : 0);
			EXPECT_EQ(c.updated, 1);
			EXPECT_EQ(c.focused, 0) << "no breakpoint hit";
		}
}

TEST_F(RunStateTest, WithoutATabStepOverAndBreakpointAreOff)
{
	FakeControls c;
	c.hasTab = false;
	// The machine is alive and running, a state in which the table above has Step Over on, so only
	// the missing tab can turn it off.
	ApplyRunState(c, true, false);
	EXPECT_FALSE(c.buttons[DebuggerButton_StepOver]);
	EXPECT_FALSE(c.buttons[DebuggerButton_Breakpoint]);
	EXPECT_EQ(c.updated, 0);
}

// A stop drops the temporary breakpoints and, after a hit, focuses the
// disassembly once and clears the flag; a running machine keeps them.
TEST_F(RunStateTest, AStopClearsTemporaryBreakpointsAndAHitFocuses)
{
	// One temporary and one permanent breakpoint, so that clearing too much shows as well as
	// clearing too little.
	BreakpointList::AddBreakpoint(0x00100100, true);
	BreakpointList::AddBreakpoint(0x00100200);
	breakpointTriggered = true;

	FakeControls running;
	ApplyRunState(running, true, false);
	EXPECT_EQ(BreakpointList::GetBreakpoints().size(), 2u);
	EXPECT_TRUE(breakpointTriggered);
	EXPECT_EQ(running.focused, 0);

	FakeControls stopped;
	ApplyRunState(stopped, true, true);
	ASSERT_EQ(BreakpointList::GetBreakpoints().size(), 1u);
	EXPECT_EQ(BreakpointList::GetBreakpoints()[0].address, 0x00100200u);
	EXPECT_EQ(stopped.focused, 1);
	EXPECT_FALSE(breakpointTriggered);

	// A pause by Break: no hit, no focus change.
	FakeControls paused;
	// The stop before this one cleared the flag, and the new controls count from zero.
	ApplyRunState(paused, true, true);
	EXPECT_EQ(paused.focused, 0);
}

TEST(DebuggerHelp, LinesEndInCrLfAndAMissingFileIsEmpty)
{
	TempDir dir("kv_dbghelp");
	const std::string path = dir.write("debugger.txt", "one\ntwo\nthree\n");
	// The file has bare line feeds. Each becomes a CR LF pair, the one at the very end included.
	EXPECT_EQ(ReadDebuggerHelpText(wxString::FromUTF8(path)), L"one\r\ntwo\r\nthree\r\n");
	EXPECT_EQ(ReadDebuggerHelpText(wxString::FromUTF8(dir / "missing.txt")), wxString());
}
