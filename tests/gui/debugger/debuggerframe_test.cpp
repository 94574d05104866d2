// The debugger frame on the display, over two fake CPUs and a fake machine:
// its tabs and buttons, Run/Break, stepping, hiding, the command events of
// its views and the help.
#include "gui/debugger/DebuggerFrame.h"

#include "gui/debugger/BreakpointListView.h"
#include "gui/debugger/DebugEvents.h"
#include "gui/debugger/DisassemblyView.h"
#include "gui/debugger/MemoryView.h"
#include "gui/debugger/RegisterListView.h"

#include "support/DebuggerTestSupport.h"
#include "support/FakeDebugInterface.h"

#include "support/gui/ModalAnswerer.h"
#include "support/gui/WindowFinder.h"

#include "debugger/Breakpoints.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/notebook.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

using namespace KvTest;

namespace
{
	// Drives a real debugger frame over two fake CPUs and a fake machine that counts its pauses
	// and resumes. The fake never reports a change to the frame, so the tests do it themselves by
	// calling UpdateRunState. Events posted by the views are queued and take effect only while
	// PumpFor or PumpUntil runs the event loop. Steps and runs are judged by the temporary
	// breakpoints they leave in the global store and by the resume count. Answers to modal dialogs
	// must be queued before the command that opens them, since that command does not return until
	// the dialog has closed.
	constexpr uint32_t Pc = 0x00100000;

	// Starts out not alive and paused. Pausing and resuming change the paused flag at once but
	// never touch alive, so after a step the fake counts as running until a test sets paused
	// again.
	struct FakeMachine : MachineRunControl
	{
		bool alive = false;
		bool paused = true;
		int pauses = 0, resumes = 0;
		bool IsAlive() override { return alive; }
		bool IsCpuPaused() override { return paused; }
		void PauseCpu() override { pauses++, paused = true; }
		void ResumeCpu() override { resumes++, paused = false; }
	};

	// The CPUs and the machine are members of the fixture, so they outlive the frame, which
	// TearDown destroys.
	struct DebuggerFrameTest : ::testing::Test
	{
		FakeDebugInterface ee, iop;
		FakeMachine machine;
		DebuggerFrame* frame = nullptr;

		void SetUp() override
		{
			ClearBreakpointStore();
			// Both program counters are set before the frame is built, so whatever it reads during
			// construction is already Pc.
			ee.SetPc(Pc);
			iop.SetPc(Pc);
			frame = new DebuggerFrame(nullptr, ee, iop, machine);
			frame->Show();
			PumpFor(20);
		}
		void TearDown() override
		{
			// Closing would only hide the frame, so it is destroyed explicitly. wxWidgets deletes
			// a top-level window later, from the event loop, which is why the loop runs once more
			// before the store is emptied.
			frame->Destroy();
			PumpFor(10);
			ClearBreakpointStore();
		}

		// Searches by the present label, so the run button has to be asked for as "Run" or
		// "Break", whichever it shows. The result is null when no button has that label.
		wxButton* Button(const wxString& label)
		{
			return dynamic_cast<wxButton*>(FindWindowWhere(frame, [&](wxWindow& w) {
				return dynamic_cast<wxButton*>(&w) && w.GetLabel() == label;
			}));
		}
		// A failed ASSERT returns from this helper only; the calling test continues.
		void Press(const wxString& label)
		{
			wxButton* button = Button(label);
			ASSERT_NE(button, nullptr) << label;
			ASSERT_TRUE(PressButton(*frame, button->GetId()));
		}
		void SelectTab(CpuTabPage* tab)
		{
			wxNotebook* tabs = FindControl<wxNotebook>(frame, L"notebook");
			// SetSelection sends the page change events, which ChangeSelection would not, so the
			// frame hears of the switch.
			tabs->SetSelection(tabs->FindPage(tab));
			PumpFor(10);
		}
		uint32_t Cursor(CpuTabPage* tab) { return tab->GetDisassemblyView()->Cursor().curAddress; }
		// Returns copies, so a result stays valid when the store changes afterwards.
		std::vector<ExecBreakpoint> Temporary()
		{
			std::vector<ExecBreakpoint> found;
			for (const ExecBreakpoint& bp : BreakpointList::GetBreakpoints())
				if (bp.temporary)
					found.push_back(bp);
			return found;
		}
	};
} // namespace

// Without a live machine: both tabs disabled, Step Over and Breakpoint on
// (the EE tab is current), Step Into and Step Out off, the button "Run".
TEST_F(DebuggerFrameTest, BuiltWithBothTabsForAMachineNotAlive)
{
	EXPECT_EQ(frame->GetTitle(), L"Debugger");
	wxNotebook* tabs = FindControl<wxNotebook>(frame, L"notebook");
	ASSERT_NE(tabs, nullptr);
	ASSERT_EQ(tabs->GetPageCount(), 2u);
	EXPECT_EQ(tabs->GetPageText(0), L"R5900");
	EXPECT_EQ(tabs->GetPageText(1), L"R3000");
	EXPECT_EQ(tabs->GetSelection(), 0);
	EXPECT_EQ(frame->GetCurrentTab(), frame->GetEeTab());
	EXPECT_FALSE(frame->GetEeTab()->IsEnabled());
	EXPECT_FALSE(frame->GetIopTab()->IsEnabled());

	for (CpuTabPage* tab : {frame->GetEeTab(), frame->GetIopTab()})
	{
		wxNotebook* bottom = tab->GetBottomTabs();
		ASSERT_EQ(bottom->GetPageCount(), 2u);
		EXPECT_EQ(bottom->GetPageText(0), L"Memory");
		EXPECT_EQ(bottom->GetPageText(1), L"Breakpoints");
		// Compares addresses, which shows that the two CPUs were not swapped between the tabs.
		EXPECT_EQ(&tab->GetCpu(), tab == frame->GetEeTab() ? &ee : &iop);
	}

	EXPECT_EQ(frame->GetRunButton()->GetLabel(), L"Run");
	EXPECT_TRUE(Button(L"Step Over")->IsEnabled());
	EXPECT_TRUE(Button(L"Breakpoint")->IsEnabled());
	EXPECT_FALSE(Button(L"Step Into")->IsEnabled());
	EXPECT_FALSE(Button(L"Step Out")->IsEnabled());
	EXPECT_TRUE(Button(L"Help")->IsEnabled());
	ASSERT_NE(frame->GetStatusBar(), nullptr);
	EXPECT_EQ(frame->GetStatusBar()->GetName(), L"status_line");
	EXPECT_GE(frame->GetSize().GetWidth(), 1000);
	EXPECT_GE(frame->GetSize().GetHeight(), 600);
}

TEST_F(DebuggerFrameTest, RunResumesAPausedMachineAndBreakPausesARunningOne)
{
	Press(L"Run");
	EXPECT_EQ(machine.resumes, 1) << "no machine alive: Run still resumes";
	EXPECT_EQ(machine.pauses, 0);
	EXPECT_EQ(BreakpointList::GetSkipFirstAddress(), Pc) << "a breakpoint at the pc is passed once";

	// The fake is already running after the resume. The call below passes on the news that it is
	// not stopped, and only then does the label change.
	machine.alive = true;
	frame->UpdateRunState(false);
	EXPECT_EQ(frame->GetRunButton()->GetLabel(), L"Break");
	EXPECT_FALSE(Button(L"Step Into")->IsEnabled());
	Press(L"Break");
	EXPECT_EQ(machine.pauses, 1);
	EXPECT_EQ(machine.resumes, 1);

	frame->UpdateRunState(true);
	EXPECT_EQ(frame->GetRunButton()->GetLabel(), L"Run");
	EXPECT_TRUE(Button(L"Step Into")->IsEnabled());
	EXPECT_TRUE(frame->GetEeTab()->IsEnabled());
}

// Step Into a call lands on its target; Step Over it after the delay slot;
// neither does anything on the IOP tab, while running or while not alive.
TEST_F(DebuggerFrameTest, StepsPlaceOneTemporaryBreakpointOnALivePausedEe)
{
	constexpr uint32_t Callee = 0x00100100;
	// The opcode 3 fills the top six bits and the target is stored in words: 0x00100100 >> 2 is
	// 0x00040040, so the whole word is 0x0C040040.
	ee.Store32(Pc, (3u << 26) | (Callee >> 2)); // jal Callee
	ee.Store32(Pc + 4, 0);                      // nop

	struct Blocked
	{
		const char* what;
		bool alive, paused, iopTab;
	} blocked[] = {
		{"not alive", false, true, false},
		{"running", true, false, false},
		{"IOP tab", true, true, true},
	};
	// Each case fails exactly one of the three conditions for stepping. The frame's methods are
	// called directly, so its own check is tested and not the state of the buttons.
	for (const Blocked& b : blocked)
	{
		SCOPED_TRACE(b.what);
		machine.alive = b.alive;
		machine.paused = b.paused;
		SelectTab(b.iopTab ? frame->GetIopTab() : frame->GetEeTab());
		frame->StepInto();
		frame->StepOver();
		EXPECT_TRUE(BreakpointList::GetBreakpoints().empty());
		EXPECT_EQ(machine.resumes, 0);
	}

	SelectTab(frame->GetEeTab());
	machine.alive = true;
	machine.paused = true;
	Press(L"Step Into");
	ASSERT_EQ(Temporary().size(), 1u);
	EXPECT_EQ(Temporary()[0].address, Callee);
	EXPECT_EQ(machine.resumes, 1);

	frame->UpdateRunState(true); // the stop drops the temporary breakpoint
	EXPECT_TRUE(Temporary().empty());
	// Step Into resumed the fake, which cleared this flag. Without setting it again, Step Over
	// would be refused as on a running machine.
	machine.paused = true;
	Press(L"Step Over");
	ASSERT_EQ(Temporary().size(), 1u);
	// The call is at Pc and its delay slot at Pc + 4, so the step ends at 0x00100008.
	EXPECT_EQ(Temporary()[0].address, Pc + 8);
	EXPECT_EQ(machine.resumes, 2);
}

TEST_F(DebuggerFrameTest, ClosingHidesAndShowingAgainKeepsTheState)
{
	// Both the tab and the cursor are moved away from where a new frame starts, so a frame built
	// afresh would not pass for the old one.
	SelectTab(frame->GetIopTab());
	frame->GetIopTab()->GetDisassemblyView()->GotoAddress(0x00100400);
	frame->Close();
	PumpFor(20);
	ASSERT_NE(FindWindowByNameOrLabel(nullptr, L"Debugger"), nullptr) << "closing does not destroy it";
	EXPECT_FALSE(frame->IsShown());

	frame->Show();
	PumpFor(20);
	EXPECT_TRUE(frame->IsShown());
	EXPECT_EQ(frame->GetCurrentTab(), frame->GetIopTab());
	EXPECT_EQ(Cursor(frame->GetIopTab()), 0x00100400u);
}

// The views' command events reach the frame up the window chain.
TEST_F(DebuggerFrameTest, CommandEventsOfTheViewsActOnTheirTab)
{
	SelectTab(frame->GetIopTab());
	const uint32_t eeBefore = Cursor(frame->GetEeTab());
	frame->GetIopTab()->GetMemoryView()->PostEvent(DebugEvent_GotoInDisasm, 0x00100800);
	// The event is only queued by the line above, so the loop has to run until the cursor moves.
	ASSERT_TRUE(PumpUntil([&] { return Cursor(frame->GetIopTab()) == 0x00100800u; }));
	EXPECT_EQ(Cursor(frame->GetEeTab()), eeBefore);

	frame->GetIopTab()->GetDisassemblyView()->PostEvent(DebugEvent_GotoInMemory, 0x00100840);
	ASSERT_TRUE(PumpUntil([&] { return frame->GetIopTab()->GetMemoryView()->Cursor().curAddress == 0x00100840u; }));
	EXPECT_EQ(frame->GetIopTab()->GetBottomTabs()->GetSelection(), 0);

	frame->GetIopTab()->GetDisassemblyView()->PostStatusText(L"status from a view");
	ASSERT_TRUE(PumpUntil([&] { return frame->GetStatusBar()->GetStatusText() == L"status from a view"; }));

	// Run to Cursor acts on the EE tab only.
	frame->GetIopTab()->GetDisassemblyView()->PostEvent(DebugEvent_RunToPosition, 0x00100010);
	// Queued events are handled in order: once the text is shown, so is the run.
	frame->GetIopTab()->GetDisassemblyView()->PostStatusText(L"after the run");
	ASSERT_TRUE(PumpUntil([&] { return frame->GetStatusBar()->GetStatusText() == L"after the run"; }));
	EXPECT_TRUE(BreakpointList::GetBreakpoints().empty());
	SelectTab(frame->GetEeTab());
	frame->GetEeTab()->GetDisassemblyView()->PostEvent(DebugEvent_RunToPosition, 0x00100010);
	// Waiting for exactly 1 also shows that the run from the IOP tab resumed nothing. The machine
	// is not alive here: unlike stepping, running to the cursor does not ask for that.
	ASSERT_TRUE(PumpUntil([&] { return machine.resumes == 1; }));
	ASSERT_EQ(Temporary().size(), 1u);
	EXPECT_EQ(Temporary()[0].address, 0x00100010u);
}

TEST_F(DebuggerFrameTest, BreakpointButtonAddsThroughTheDialogAndTheListShowsIt)
{
	ModalAnswerer answers;
	// The callback fills in the first text control among the dialog's children, which is the
	// address, before the dialog is answered with OK.
	answers.Answer(L"Breakpoint", wxID_OK, [](wxDialog& dialog) {
		wxTextCtrl* address = nullptr;
		for (wxWindow* child : dialog.GetChildren())
			if ((address = dynamic_cast<wxTextCtrl*>(child)))
				break;
		ASSERT_NE(address, nullptr);
		address->SetValue(L"0x00100020");
	});
	Press(L"Breakpoint");
	// Nothing pending means the dialog did open and took the answer.
	EXPECT_EQ(answers.Pending(), 0u);
	// The dialog's default is a memory check of one byte.
	ASSERT_EQ(BreakpointList::GetMemChecks().size(), 1u);
	EXPECT_EQ(BreakpointList::GetMemChecks()[0].start, 0x00100020u);
	EXPECT_EQ(frame->GetEeTab()->GetBreakpointList()->GetItemCount(), 1) << "the frame reloads the list";
}

TEST_F(DebuggerFrameTest, HelpOpensFromTheButtonAndFromF1)
{
	int shown = 0;
	ModalAnswerer answers;
	// One answer for the button and one for the key. Each callback ends its dialog itself.
	for (int i = 0; i < 2; i++)
		answers.Answer(L"Help", wxID_NONE, [&shown](wxDialog& dialog) {
			EXPECT_EQ(dialog.GetName(), L"dialog");
			wxTextCtrl* text = FindControl<wxTextCtrl>(&dialog, L"text");
			ASSERT_NE(text, nullptr);
			EXPECT_FALSE(text->IsEditable());
			shown++;
			dialog.EndModal(wxID_CANCEL);
		});
	Press(L"Help");
	// The key event is made by hand and given straight to the frame, so the test does not depend
	// on keyboard focus. ProcessEvent returns only after the help has closed, so the count can be
	// checked right away.
	wxKeyEvent f1(wxEVT_CHAR_HOOK);
	f1.m_keyCode = WXK_F1;
	f1.SetEventObject(frame);
	frame->GetEventHandler()->ProcessEvent(f1);
	EXPECT_EQ(shown, 2);
}

// Escape closes the help as it closes the program's other dialogs, though it
// has no button to press.
TEST_F(DebuggerFrameTest, EscapeClosesTheHelp)
{
	bool closed = false;
	ModalAnswerer answers;
	answers.Answer(L"Help", wxID_NONE, [&closed](wxDialog& dialog) {
		wxKeyEvent escape(wxEVT_CHAR_HOOK);
		escape.m_keyCode = WXK_ESCAPE;
		escape.SetEventObject(&dialog);
		dialog.GetEventHandler()->ProcessEvent(escape);
		// Has to be read before the fallback below, which would end the dialog in any case. If
		// Escape did nothing, the fallback keeps the test from waiting forever, and the check at
		// the end fails.
		closed = !dialog.IsModal();
		if (!closed)
			dialog.EndModal(wxID_OK);
	});
	Press(L"Help");
	EXPECT_TRUE(closed);
}

// Both tabs' views post their status after a stop, the other tab's last:
// the line shows the text of the tab the user is on.
TEST_F(DebuggerFrameTest, TheStatusLineShowsTheCurrentTabsText)
{
	SelectTab(frame->GetEeTab());
	frame->GetEeTab()->GetDisassemblyView()->PostStatusText(L"the R5900's line");
	frame->GetIopTab()->GetDisassemblyView()->PostStatusText(L"the R3000's line");
	frame->GetIopTab()->GetRegisterList()->PostStatusText(L"an R3000 register");
	const auto shows = [&](const wxString& text) { return frame->GetStatusBar()->GetStatusText() == text; };
	EXPECT_TRUE(PumpUntil([&] { return shows(L"the R5900's line"); }));
	// PumpUntil may return before the two IOP texts have been handled. The extra time lets them
	// arrive, and the line must still not change.
	PumpFor(300);
	EXPECT_EQ(frame->GetStatusBar()->GetStatusText(), L"the R5900's line");

	SelectTab(frame->GetIopTab());
	PumpFor(300); // the tab's own views post theirs as it shows
	frame->GetEeTab()->GetRegisterList()->PostStatusText(L"an R5900 register");
	frame->GetIopTab()->GetMemoryView()->PostStatusText(L"R3000 memory");
	// The current tab's text now lies between two from the other tab, so showing simply the first
	// or the last one would fail.
	frame->GetEeTab()->GetDisassemblyView()->PostStatusText(L"the R5900's line again");
	EXPECT_TRUE(PumpUntil([&] { return shows(L"R3000 memory"); }));
	PumpFor(300);
	EXPECT_EQ(frame->GetStatusBar()->GetStatusText(), L"R3000 memory");
}
