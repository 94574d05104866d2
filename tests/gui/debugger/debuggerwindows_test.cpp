// The debugger windows on the display: the command events, expression
// input, the breakpoint dialog and the memory view.
#include "gui/debugger/BreakpointDialog.h"
#include "gui/debugger/DebugEvents.h"
#include "gui/debugger/ExpressionInput.h"
#include "gui/debugger/MemoryView.h"

#include "support/DebuggerTestSupport.h"
#include "support/FakeDebugInterface.h"
#include "MessageCatcher.h"

#include "support/gui/ModalAnswerer.h"
#include "support/gui/WindowFinder.h"

#include "debugger/Breakpoints.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/clipbrd.h>
#include <wx/dcmemory.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

using namespace KvTest;

namespace
{
	// Every test gets a fresh fake CPU and a real frame to parent its windows. The CPU is a
	// member, so it outlives the frame and any view that holds on to it until TearDown has
	// finished. The breakpoint list is reached through static calls and so is shared by all tests,
	// which is why it is cleared both before and after each one.
	struct DebuggerWindowsTest : ::testing::Test
	{
		FakeDebugInterface cpu;
		wxFrame* frame = nullptr;

		void SetUp() override
		{
			ClearBreakpointStore();
			frame = new wxFrame(nullptr, wxID_ANY, L"debugger test", wxDefaultPosition, wxSize(640, 300));
		}
		void TearDown() override
		{
			frame->Destroy();
			// Destroy() on a top-level window only queues the deletion. The event loop has to run
			// for the frame and its children to really go before the next test.
			PumpFor(10);
			ClearBreakpointStore();
		}
	};
} // namespace

TEST(DebugEvents, NineDistinctTypesInCreationOrder)
{
	const wxEventType types[] = {DebugEvent_SetStatusText, DebugEvent_UpdateLayout, DebugEvent_GotoInMemory,
		DebugEvent_GotoInDisasm, DebugEvent_RunToPosition, DebugEvent_SymbolsChanged, DebugEvent_StepOver,
		DebugEvent_StepInto, DebugEvent_Update};
	// A step of exactly one between neighbours proves both that the types are distinct and that
	// they were created in this order, so the array must follow the order of creation.
	for (size_t i = 1; i < std::size(types); i++)
		EXPECT_EQ(types[i - 1] + 1, types[i]) << i;
}

TEST_F(DebuggerWindowsTest, ExpressionDialogAnswers)
{
	struct Case
	{
		int button;
		const char* text; // null: leave the field
		bool ok;
		uint64_t value;
	} cases[] = {
		{wxID_CANCEL, nullptr, false, 0},
		{wxID_OK, "", false, 0},
		{wxID_OK, "10", true, 16},
		{wxID_OK, "a0+4", true, 0x1004},
	};
	// Register 4 is a0, so "a0+4" gives 0x1000 + 4 = 0x1004. Plain digits are read as hex: "10"
	// gives 16.
	cpu.registers[4].UD[0] = 0x1000;
	for (const Case& c : cases)
	{
		// The answer must be set up before the dialog is opened, because the modal call does not
		// return until something closes it.
		ModalAnswerer answerer;
		MessageCatcher messages;
		answerer.Answer(L"Expression", c.button, [&](wxDialog& dialog) {
			if (c.text)
				TextFields(dialog).at(0)->SetValue(c.text);
		});
		// A marker value: cancelling or confirming an empty field must return false and leave the
		// caller's variable as it was, without any message.
		uint64_t result = 12345;
		EXPECT_EQ(c.ok, ExecuteExpressionDialog(frame, cpu, result));
		EXPECT_EQ(c.ok ? c.value : 12345u, result) << (c.text ? c.text : "(cancel)");
		EXPECT_TRUE(messages.messages.empty());
	}
}

TEST_F(DebuggerWindowsTest, ExpressionErrorIsShownWithTheParsersWords)
{
	ModalAnswerer answerer;
	MessageCatcher messages;
	answerer.Answer(L"Expression", wxID_OK, [](wxDialog& dialog) { TextFields(dialog).at(0)->SetValue("1/0"); });
	uint64_t result = 7;
	EXPECT_FALSE(ExecuteExpressionDialog(frame, cpu, result));
	EXPECT_EQ(7u, result);
	ASSERT_EQ(1u, messages.messages.size());
	EXPECT_EQ(L"Invalid expression", messages.messages[0].title);
	// Compared with the parser's own last error, so the wording can change without touching this
	// test.
	EXPECT_EQ(wxString(ExpressionLastError()), messages.messages[0].text);
	EXPECT_TRUE(messages.messages[0].style & wxICON_ERROR);
}

TEST_F(DebuggerWindowsTest, BreakpointDialogDefaultsAndRadioSwitch)
{
	BreakpointDialog dialog(frame, cpu);
	EXPECT_EQ(L"Breakpoint", dialog.GetTitle());
	EXPECT_EQ(L"dialog", dialog.GetName());
	// The fields come in a fixed order: address, size, then one that is enabled only for execute
	// breakpoints.
	auto fields = TextFields(dialog);
	ASSERT_EQ(3u, fields.size());
	EXPECT_EQ(L"", fields[0]->GetValue());
	EXPECT_EQ(L"0x00000001", fields[1]->GetValue());
	EXPECT_FALSE(fields[2]->IsEnabled());

	auto* memory = dynamic_cast<wxRadioButton*>(FindWindowByNameOrLabel(&dialog, L"Memory"));
	auto* execute = dynamic_cast<wxRadioButton*>(FindWindowByNameOrLabel(&dialog, L"Execute"));
	ASSERT_TRUE(memory && execute);
	EXPECT_TRUE(memory->GetValue());
	for (const wchar_t* label : {L"Read", L"Write", L"Enabled", L"Log"})
		EXPECT_TRUE(dynamic_cast<wxCheckBox*>(FindWindowByNameOrLabel(&dialog, label))->GetValue()) << label;
	auto* onChange = dynamic_cast<wxCheckBox*>(FindWindowByNameOrLabel(&dialog, L"On change"));
	EXPECT_FALSE(onChange->GetValue());

	execute->SetValue(true);
	// SetValue() changes a radio button without sending an event, so the click is made by hand for
	// the dialog to react to the switch.
	wxCommandEvent click(wxEVT_RADIOBUTTON, execute->GetId());
	click.SetEventObject(execute);
	execute->GetEventHandler()->ProcessEvent(click);
	EXPECT_FALSE(fields[1]->IsEnabled());
	EXPECT_FALSE(onChange->IsEnabled());
	EXPECT_FALSE(FindWindowByNameOrLabel(&dialog, L"Log")->IsEnabled());
	EXPECT_TRUE(fields[2]->IsEnabled());
	EXPECT_TRUE(dynamic_cast<wxCheckBox*>(FindWindowByNameOrLabel(&dialog, L"Read"))->GetValue()) << "values kept";

	MemoryCheck check;
	// The end is exclusive: 0x104 - 0x100 is shown as size 4. The result holds break but not log,
	// so loading must clear the Log box that was ticked by default.
	check.start = 0x100;
	check.end = 0x104;
	check.cond = MEMCHECK_WRITE;
	check.result = MEMCHECK_BREAK;
	dialog.LoadMemCheck(check);
	EXPECT_TRUE(dynamic_cast<wxCheckBox*>(FindWindowByNameOrLabel(&dialog, L"Enabled"))->GetValue());
	EXPECT_FALSE(dynamic_cast<wxCheckBox*>(FindWindowByNameOrLabel(&dialog, L"Log"))->GetValue());
	EXPECT_EQ(L"0x00000100", fields[0]->GetValue());
	EXPECT_EQ(L"0x00000004", fields[1]->GetValue());
}

TEST_F(DebuggerWindowsTest, BreakpointDialogOkAddsAndCancelDoesNot)
{
	// Cancel has to come first: the list is not cleared between rounds, so after the OK round it
	// would no longer be empty.
	for (int button : {wxID_CANCEL, wxID_OK})
	{
		ModalAnswerer answerer;
		answerer.Answer(L"Breakpoint", button, [](wxDialog& dialog) {
			auto fields = TextFields(dialog);
			fields[0]->SetValue(L"480010");
			fields[1]->SetValue(L"8");
		});
		BreakpointDialog dialog(frame, cpu);
		// Closing with OK stores nothing by itself; the caller adds the breakpoint through
		// Apply().
		if (dialog.ShowModal() == wxID_OK)
			dialog.Apply();
		const auto checks = BreakpointList::GetMemChecks();
		if (button == wxID_CANCEL)
			EXPECT_TRUE(checks.empty());
		else
		{
			ASSERT_EQ(1u, checks.size());
			EXPECT_EQ(0x00480010u, checks[0].start);
			// Size 8 typed after address 480010 gives the exclusive end 0x480010 + 8 = 0x480018.
			EXPECT_EQ(0x00480018u, checks[0].end);
			// Both values are two set bits from the boxes ticked by default: Read and Write here,
			// Enabled and Log in the result.
			EXPECT_EQ(3u, checks[0].cond);
			EXPECT_EQ(3u, checks[0].result);
		}
	}
}

TEST_F(DebuggerWindowsTest, BreakpointDialogInvalidAddressStaysOpen)
{
	ModalAnswerer answerer;
	std::vector<MessageCatcher::Message> seen;
	bool stayedOpen = false;
	// OK is pressed inside the callback, while the dialog is still modal. The Cancel answer then
	// closes it, as a refused OK would otherwise leave ShowModal() waiting.
	answerer.Answer(L"Breakpoint", wxID_CANCEL, [&](wxDialog& dialog) {
		MessageCatcher messages;
		TextFields(dialog).at(0)->SetValue(L"nosuchsymbol");
		PressButton(dialog, wxID_OK);
		// Copied out because the catcher ends with the callback.
		seen = messages.messages;
		stayedOpen = dialog.IsModal();
	});
	BreakpointDialog dialog(frame, cpu);
	EXPECT_EQ(wxID_CANCEL, dialog.ShowModal());
	EXPECT_TRUE(stayedOpen);
	ASSERT_EQ(1u, seen.size());
	EXPECT_EQ(L"Error", seen[0].title);
	EXPECT_EQ(L"Invalid expression \"nosuchsymbol\".", seen[0].text);
	EXPECT_TRUE(BreakpointList::GetMemChecks().empty());
}

// A long typed address gives a box no wider than the screen: its text is
// wrapped, the address cut across lines.
TEST_F(DebuggerWindowsTest, ALongAddressGivesAnErrorThatFitsTheScreen)
{
	// One word without a space, so wrapping between words cannot be enough.
	const wxString address(600, L'q');
	ModalAnswerer answerer;
	std::vector<MessageCatcher::Message> seen;
	answerer.Answer(L"Breakpoint", wxID_CANCEL, [&](wxDialog& dialog) {
		MessageCatcher messages;
		TextFields(dialog).at(0)->SetValue(address);
		PressButton(dialog, wxID_OK);
		seen = messages.messages;
	});
	BreakpointDialog dialog(frame, cpu);
	dialog.ShowModal();
	ASSERT_EQ(1u, seen.size());
	EXPECT_EQ(L"Error", seen[0].title);
	wxString joined = seen[0].text, expected = L"Invalid expression \"" + address + L"\".";
	// Wrapping may put a line break at a space or inside the address. With breaks and spaces
	// removed from both texts, only lost or changed characters can make them differ.
	joined.Replace(L"\n", L"");
	joined.Replace(L" ", L"");
	expected.Replace(L" ", L"");
	EXPECT_EQ(joined, expected);
	const int screenWidth = wxDisplay(0u).GetGeometry().GetWidth();
	const wxArrayString lines = wxSplit(seen[0].text, L'\n');
	EXPECT_GT(lines.size(), 1u);
	for (const wxString& line : lines)
		EXPECT_LT(frame->GetTextExtent(line).GetWidth(), screenWidth) << line;
}

TEST_F(DebuggerWindowsTest, MemoryViewCursorColourFollowsFocus)
{
	auto* view = new MemoryView(frame, cpu);
	// Placed at y 250, below the view's 240 pixels, so the two do not overlap.
	auto* other = new wxButton(frame, wxID_ANY, L"other", wxPoint(0, 250));
	frame->SetSize(640, 300);
	view->SetSize(0, 0, 600, 240);
	frame->Show();
	frame->Raise();
	PumpFor(50);

	auto cursorPixel = [&] {
		wxBitmap bitmap(600, 240, 24);
		{
			wxMemoryDC dc(bitmap);
			view->Render(dc);
		}
		wxImage image = bitmap.ConvertToImage();
		const MemoryViewCursor& c = view->Cursor();
		// Near the top left corner of the high digit's cell, beside any glyph.
		const int x = c.HexX(0, 0) + 1, y = 1;
		return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
	};

	auto focusOn = [](wxWindow* window) {
		window->SetFocus();
		// Focus may arrive only after events have been handled, so it is awaited for up to two
		// seconds.
		return PumpUntil([&] { return wxWindow::FindFocus() == window; }, 2000);
	};
	if (!focusOn(other))
		GTEST_SKIP() << "the display gives no keyboard focus to the test window";
	EXPECT_EQ(wxColour(192, 192, 192), cursorPixel());
	// The button did get focus, so the display supports it, and a failure here counts as an error
	// rather than a skip.
	ASSERT_TRUE(focusOn(view));
	EXPECT_EQ(wxColour(51, 153, 255), cursorPixel());
}

TEST_F(DebuggerWindowsTest, MemoryViewPostsStatusAndCopies32Bits)
{
	auto* view = new MemoryView(frame, cpu);
	frame->Show();
	view->SetSize(0, 0, 600, 240);
	wxString status;
	frame->Bind(DebugEvent_SetStatusText, [&](wxCommandEvent& evt) { status = evt.GetString(); });
	view->GotoAddress(0x00100024);
	// The status arrives as an event, so the handler is bound before the move and the loop is
	// pumped until it has run.
	ASSERT_TRUE(PumpUntil([&] { return !status.empty(); }));
	EXPECT_EQ(L"00100024", status);

	view->UpdateMenuStates();
	// 0x00100024 is a multiple of 4 but not of 8, so only the 32-bit copy is offered.
	EXPECT_TRUE(view->Menu().IsEnabled(MemoryMenu_CopyValue32));
	EXPECT_FALSE(view->Menu().IsEnabled(MemoryMenu_CopyValue64));

	cpu.Store32(0x00100024, 0x12345678);
	if (!wxTheClipboard->Open())
		GTEST_SKIP() << "no clipboard on this display";
	// Opened only to see whether a clipboard exists; it must be closed again so that the copy
	// command can open it.
	wxTheClipboard->Close();
	wxCommandEvent copy(wxEVT_MENU, MemoryMenu_CopyValue32);
	view->Menu().ProcessEvent(copy);

	wxTextDataObject data;
	ASSERT_TRUE(wxTheClipboard->Open());
	const bool got = wxTheClipboard->GetData(data);
	wxTheClipboard->Close();
	if (!got)
		GTEST_SKIP() << "the clipboard cannot be read back on this display";
	EXPECT_EQ(L"12345678", data.GetText());
}
