// The register list and the breakpoint list on the display: drawing, the
// display-width commands, value changes through the expression dialog, the
// columns that follow the window and the keys that reach the store.
#include "gui/debugger/BreakpointListView.h"
#include "gui/debugger/DebugEvents.h"
#include "gui/debugger/DisassemblyView.h"
#include "gui/debugger/RegisterListView.h"

#include "MessageCatcher.h"
#include "support/DebuggerTestSupport.h"
#include "support/DisassemblyFixture.h"
#include "support/FakeRegisterCpu.h"

#include "support/gui/ModalAnswerer.h"
#include "support/gui/WindowFinder.h"

#include "debugger/Breakpoints.h"

#include <gtest/gtest.h>

#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

using namespace KvTest;

namespace
{
	// Looks at the direct children, not at fields nested in a panel, and gives null when none is a
	// text field. The callers use the result unchecked, so their dialogs need such a field at the
	// top level.
	wxTextCtrl* FirstTextField(wxWindow& dialog)
	{
		for (wxWindow* child : dialog.GetChildren())
			if (auto* text = dynamic_cast<wxTextCtrl*>(child))
				return text;
		return nullptr;
	}

	struct RegisterListViewTest : ::testing::Test
	{
		FakeRegisterCpu cpu{true};
		FakeRunControl run;
		wxFrame* frame = nullptr;
		RegisterListView* view = nullptr;

		void SetUp() override
		{
			frame = new wxFrame(nullptr, wxID_ANY, L"register list test", wxDefaultPosition, wxSize(500, 600));
			view = new RegisterListView(frame, cpu);
			view->SetRunControl(run);
			view->SetPosition(wxPoint(0, 0));
			frame->Show();
			PumpFor(20);
		}
		void TearDown() override
		{
			// Destroy() may put off the deletion until the event loop is idle, so the pump lets it
			// happen while cpu and run, which the view was given, still exist.
			frame->Destroy();
			PumpFor(10);
		}

		// Renders into a bitmap of the client size instead of reading the screen, so the pixels
		// don't depend on paint events or on other windows covering the frame.
		wxImage Draw()
		{
			const wxSize size = view->GetClientSize();
			wxBitmap bitmap(size.GetWidth(), size.GetHeight(), 24);
			{
				// The inner scope ends the DC, which releases the bitmap, before the bitmap is
				// converted.
				wxMemoryDC dc(bitmap);
				view->Render(dc);
			}
			return bitmap.ConvertToImage();
		}
		// The most inked pixel of the box: the glyphs are smoothed into the
		// white, so their cores come closest to the text colour.
		static wxColour Ink(const wxImage& image, int x0, int y0, int x1, int y1)
		{
			// The channel sum ranks the pixels: white is 765, pure red 255, the dark green 64. A
			// box with nothing drawn gives white, and one holding both text colours gives the
			// green, so a box must cover a single word or row.
			wxColour darkest = *wxWHITE;
			for (int y = y0; y < y1; y++)
				for (int x = x0; x < x1; x++)
				{
					const wxColour c(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
					if (c.Red() + c.Green() + c.Blue() < darkest.Red() + darkest.Green() + darkest.Blue())
						darkest = c;
				}
			return darkest;
		}
		// Allows for smoothing, 40 per channel. Red (255, 0, 0) and dark green (0, 64, 0) lie 255
		// apart in red, so no ink passes as both.
		static bool Near(const wxColour& a, const wxColour& b)
		{
			return std::abs(a.Red() - b.Red()) <= 40 && std::abs(a.Green() - b.Green()) <= 40 && std::abs(a.Blue() - b.Blue()) <= 40;
		}
	};

	// The fixture's own set-up wraps the base one: the base is set up first and torn down last,
	// with the windows gone before it.
	struct BreakpointListViewTest : DisassemblyFixture
	{
		wxFrame* frame = nullptr;
		DisassemblyView* disassembly = nullptr;
		BreakpointListView* list = nullptr;

		void SetUp() override
		{
			DisassemblyFixture::SetUp();
			// The store is static and outlives a test, so it is emptied before the list is built
			// and again after the windows are gone.
			ClearBreakpointStore();
			frame = new wxFrame(nullptr, wxID_ANY, L"breakpoint list test", wxDefaultPosition, wxSize(700, 400));
			disassembly = new DisassemblyView(frame, cpu);
			// The list needs a disassembly view to work with; this one is kept tiny, and the list
			// starts at y 20, below it.
			disassembly->SetSize(0, 0, 10, 10);
			list = new BreakpointListView(frame, cpu, *disassembly);
			list->SetSize(0, 20, 600, 300);
			frame->Show();
			PumpFor(20);
		}
		void TearDown() override
		{
			frame->Destroy();
			PumpFor(10);
			ClearBreakpointStore();
			DisassemblyFixture::TearDown();
		}

		void Key(int code)
		{
			wxKeyEvent evt(wxEVT_KEY_DOWN);
			evt.m_keyCode = code;
			evt.SetEventObject(list);
			// ProcessEvent runs the handlers before it returns, so a test can check the effect of
			// a key on the next line, even when the key opened a modal dialog.
			list->GetEventHandler()->ProcessEvent(evt);
		}
	};
} // namespace

TEST_F(RegisterListViewTest, ChangedWordsAreRedTheOthersDarkGreen)
{
	EXPECT_EQ(L"panel", view->GetName());
	EXPECT_EQ(view->ClientToWindowSize(view->GetOptimalSize()), view->GetMinSize());
	EXPECT_EQ(view->GetOptimalSize(), view->GetBestSize() - (view->GetSize() - view->GetClientSize()));

	for (int w = 0; w < 4; w++)
		cpu.file[EECAT_GPR][5].UL[w] = 0x11111111;
	cpu.SetPc(0x00100000);
	// The baseline: the register is changed after this drawing, and the pc moves on, so that the
	// second drawing has a difference to show.
	Draw();
	cpu.file[EECAT_GPR][5].UL[1] = 0x44444444; // marks words 1 and 0
	cpu.SetPc(0x00100004);
	const wxImage image = Draw();

	const std::vector<RegisterValueText> words = view->Model().ValueLayout(5, view->GetClientSize().GetWidth());
	ASSERT_EQ(4u, words.size());
	// Rows are 14 pixels high and the tabs take the first line, so register 5 starts at 14 * (5 +
	// 1) = 84.
	const int y = 14 * 6;
	const wxColour red(255, 0, 0), green(0, 64, 0);
	for (int i = 0; i < 4; i++)
	{
		// Eight hex digits of 8 pixels each: the box covers one word and leaves its neighbours
		// out.
		const wxColour ink = Ink(image, words[i].x, y, words[i].x + 8 * 8, y + 14);
		const bool changed = i >= 2; // words 3, 2, 1, 0 from the left
		EXPECT_TRUE(Near(ink, changed ? red : green)) << "word " << 3 - i << ": " << ink.GetAsString().ToStdString();
	}
	// A row without a change, and the tab of the current category.
	EXPECT_TRUE(Near(Ink(image, 57, y + 14, image.GetWidth(), y + 28), green));
	EXPECT_EQ(wxColour(112, 255, 112), wxColour(image.GetRed(2, 2), image.GetGreen(2, 2), image.GetBlue(2, 2)));
}

TEST_F(RegisterListViewTest, PressesAndKeysPickTabsAndRows)
{
	wxString status;
	frame->Bind(DebugEvent_SetStatusText, [&](wxCommandEvent& evt) { status = evt.GetString(); });
	auto send = [&](wxEvent& evt) {
		evt.SetEventObject(view);
		view->GetEventHandler()->ProcessEvent(evt);
	};
	auto press = [&](int x, int y) {
		wxMouseEvent evt(wxEVT_LEFT_DOWN);
		evt.m_x = x, evt.m_y = y;
		send(evt);
	};
	auto key = [&](int code) {
		wxKeyEvent evt(wxEVT_KEY_DOWN);
		evt.m_keyCode = code;
		send(evt);
	};

	view->SetSize(344, 520);
	const int width = view->GetClientSize().GetWidth();
	// Five equal tabs must leave a remainder: at a client width of 344 they are 68 wide and end at
	// 340, so a press at 343 falls beyond them. It still counts as the last tab.
	ASSERT_NE(0, width % 5);
	press(width - 1, 5); // right of the last tab
	EXPECT_EQ(EECAT_CP2I, view->Model().currentCategory);
	// From the last category Tab wraps round to the first.
	key(WXK_TAB);
	EXPECT_EQ(EECAT_GPR, view->Model().currentCategory);
	// y is 59, and 59 / 14 = 4; less the line of tabs that is row 3.
	press(20, 14 * 4 + 3);
	EXPECT_EQ(3, view->Model().CurrentRow());
	key(WXK_DOWN);
	EXPECT_EQ(4, view->Model().CurrentRow());
	ASSERT_TRUE(PumpUntil([&] { return status.StartsWith(L"a0 = "); }));

	// Moving without a button, and presses past the last row, change nothing.
	wxMouseEvent move(wxEVT_MOTION);
	// y 126 would be row 8 if the motion counted as a drag.
	move.m_x = 20, move.m_y = 14 * 9;
	send(move);
	press(20, 14 * 40);
	EXPECT_EQ(4, view->Model().CurrentRow());
}

TEST_F(RegisterListViewTest, Display32BitShrinksTheViewAndAsksForALayout)
{
	int layouts = 0;
	frame->Bind(DebugEvent_UpdateLayout, [&](wxCommandEvent&) { layouts++; });
	const wxSize wide = view->GetMinSize();
	view->OnPopupCommand(RegisterMenu_Display32);
	EXPECT_EQ(32, view->Model().displayBits);
	EXPECT_LT(view->GetMinSize().GetWidth(), wide.GetWidth());
	// 22 characters of 8 pixels by 36 lines of 14, a client area of 176 by 504, plus the window's
	// borders.
	EXPECT_EQ(view->ClientToWindowSize(wxSize(22 * 8, 36 * 14)), view->GetMinSize());
	ASSERT_TRUE(PumpUntil([&] { return layouts == 1; }));

	// In place before the command, so that the message is caught instead of waiting for a user. No
	// entry of the menu is expected to have the id 42.
	MessageCatcher messages;
	view->OnPopupCommand(42);
	ASSERT_EQ(1u, messages.messages.size());
	EXPECT_EQ(L"Unimplemented.", messages.messages[0].title);
	EXPECT_EQ(L"Unimplemented.", messages.messages[0].text);
}

TEST_F(RegisterListViewTest, ChangeValueThroughTheExpressionDialog)
{
	wxString status;
	frame->Bind(DebugEvent_SetStatusText, [&](wxCommandEvent& evt) { status = evt.GetString(); });
	view->SetCurrentRow(4); // a0
	ASSERT_TRUE(PumpUntil([&] { return !status.empty(); }));
	EXPECT_EQ(L"a0 = 0x00000000000000000000000000000000", status);

	// A value in the top word shows whether a change of the lower half leaves the upper one alone.
	cpu.file[EECAT_GPR][4].UL[3] = 0x77;
	// The cases build on each other, so their order matters. "123456789" is read as hex and splits
	// into 0x23456789 and 1; "a0+1" then gives 0x12345678A, which goes into words 2 and 3 while
	// the lower half stays.
	const struct
	{
		int id;
		const wchar_t* typed; // null: cancel
		uint32_t words[4];
	} cases[] = {
		{RegisterMenu_ChangeLower64, L"", {0, 0, 0, 0x77}},
		{RegisterMenu_ChangeLower64, nullptr, {0, 0, 0, 0x77}},
		{RegisterMenu_ChangeLower64, L"123456789", {0x23456789, 1, 0, 0x77}},
		{RegisterMenu_ChangeUpper64, L"a0+1", {0x23456789, 1, 0x2345678A, 1}},
	};
	for (const auto& c : cases)
	{
		// The answer must be set up before the command, which doesn't return until its modal
		// dialog is closed.
		ModalAnswerer answerer;
		wxString initial;
		answerer.Answer(L"Expression", c.typed ? wxID_OK : wxID_CANCEL, [&](wxDialog& dialog) {
			wxTextCtrl* field = FirstTextField(dialog);
			initial = field->GetValue();
			if (c.typed)
				field->SetValue(c.typed);
		});
		view->OnPopupCommand(c.id);
		EXPECT_FALSE(initial.empty());
		for (int w = 0; w < 4; w++)
			EXPECT_EQ(c.words[w], cpu.file[EECAT_GPR][4].UL[w]) << (c.typed ? c.typed : L"(cancel)") << " word " << w;
	}
	// Two of the four cases write, hence two pauses.
	EXPECT_EQ(2, run.pauses) << "a write pauses; cancel and empty write nothing";
}

TEST_F(BreakpointListViewTest, ColumnsFollowTheWidth)
{
	EXPECT_EQ(L"listCtrl", list->GetName());
	ASSERT_EQ(BreakpointColumn_Count, list->GetColumnCount());
	wxListItem header;
	header.SetMask(wxLIST_MASK_TEXT);
	list->GetColumn(3, header);
	EXPECT_EQ(L"Opcode", header.GetText());

	list->SetSize(1000, 300);
	// The Opcode column gets 28 percent: 280 of 1000 here, 140 of 500 below. The columns may
	// follow the resize late, so the test pumps for them.
	ASSERT_TRUE(PumpUntil([&] { return list->GetColumnWidth(3) == 280; }));
	for (int i = 0; i < BreakpointColumn_Count; i++)
		EXPECT_EQ(BreakpointColumnWidth(i, 1000), list->GetColumnWidth(i)) << i;
	list->SetSize(500, 300);
	ASSERT_TRUE(PumpUntil([&] { return list->GetColumnWidth(3) == 140; }));
	EXPECT_EQ(60, list->GetColumnWidth(BreakpointColumn_Type));
}

TEST_F(BreakpointListViewTest, RowsKeysAndTheEditDialog)
{
	BreakpointList::AddMemCheck(Base + 0x40, Base + 0x44, MEMCHECK_READWRITE, MEMCHECK_BOTH);
	BreakpointList::AddBreakpoint(Base);
	// Temporary, so it gets no row: three entries in the store, two in the list. The check comes
	// first although its address is higher.
	BreakpointList::AddBreakpoint(Base + 8, true);
	list->Reload();
	ASSERT_EQ(2, list->GetItemCount());
	EXPECT_EQ(L"Read/Write", list->GetItemText(0, BreakpointColumn_Type));
	EXPECT_EQ(L"Execute", list->GetItemText(1, BreakpointColumn_Type));
	EXPECT_EQ(wxString::FromUTF8(disassembly->GetOpcodeText(Base)), list->GetItemText(1, BreakpointColumn_Opcode));
	EXPECT_FALSE(list->GetItemText(1, BreakpointColumn_Opcode).empty());

	// Enter edits the selected breakpoint: a new address replaces it.
	Key(WXK_DOWN);
	// With nothing selected the first Down picks row 0, and this one moves to row 1, the
	// breakpoint at Base.
	Key(WXK_DOWN);
	ASSERT_EQ(1, list->GetFirstSelected());
	{
		ModalAnswerer answerer;
		wxString shown;
		answerer.Answer(L"Breakpoint", wxID_OK, [&](wxDialog& dialog) {
			shown = FirstTextField(dialog)->GetValue();
			// Typed without a prefix and read as hex: Base + 0x20.
			FirstTextField(dialog)->SetValue(L"100020");
		});
		Key(WXK_RETURN);
		EXPECT_EQ(L"0x00100000", shown);
	}
	EXPECT_FALSE(BreakpointList::IsAddressBreakpoint(Base));
	EXPECT_TRUE(BreakpointList::IsAddressBreakpoint(Base + 0x20));

	// Space disables the check; Delete on the last row selects the one above.
	list->Reload();
	// The selection was on row 1, so Up reaches the memory check.
	Key(WXK_UP);
	ASSERT_EQ(0, list->GetFirstSelected());
	Key(WXK_SPACE);
	// The check was added with MEMCHECK_BOTH; Space takes away the break and leaves the logging.
	EXPECT_EQ(MEMCHECK_LOG, BreakpointList::GetMemChecks().at(0).result);
	Key(WXK_DOWN);
	Key(WXK_DELETE);
	EXPECT_EQ(0, list->GetFirstSelected());
	EXPECT_FALSE(BreakpointList::IsAddressBreakpoint(Base + 0x20));
	list->Reload();
	Key(WXK_DELETE);
	EXPECT_TRUE(BreakpointList::GetMemChecks().empty());
	list->Reload();
	EXPECT_EQ(0, list->GetItemCount());
	// No answerer is alive here, so a dialog opened by either key would have nobody to close it.
	Key(WXK_DELETE); // an empty list: nothing, and no dialog
	Key(WXK_RETURN);
	// The breakpoint at Base + 8 never had a row, so no key could select or delete it.
	ASSERT_EQ(1u, BreakpointList::GetBreakpoints().size()) << "the temporary one stays";
}
