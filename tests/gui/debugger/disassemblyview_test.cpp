// The disassembly view on the display: its drawing into a bitmap over
// assembled code, and the keys that reach the debugger frame or dialogs.
#include "DisassemblyViewFixture.h"

#include "gui/debugger/DebugEvents.h"

#include "support/gui/ModalAnswerer.h"

#include "debugger/Breakpoints.h"

#include <wx/textctrl.h>

using namespace KvTest;

TEST_F(DisassemblyViewTest, RowsMarksBandsAndArrows)
{
	KV_REQUIRE_MIPS_ASSEMBLER();
	ASSERT_GT(Assemble("nop\n nop\n b .+0x18\n nop\n nop\n nop\n nop\n nop\n nop\n nop"), 0u);
	symbolMap.AddFunction("before", 0x000F0000, 0x10, 0);
	symbolMap.AddFunction("band", Base + 0x10, 0x20, 0);
	symbolMap.SortSymbols();
	ASSERT_EQ(symbolMap.GetFunctionNumber(Base + 0x14), 1);
	cpu.SetPc(Base + 0x14);
	BreakpointList::AddBreakpoint(Base);
	BreakpointList::AddBreakpoint(Base + 4);
	BreakpointList::SetBreakpointEnabled(Base + 4, false);

	const wxImage image = Draw();
	// The pc row inside the (224, 224, 255) band, scaled; the row above plain.
	const int pcRow = 5 * RowHeight;
	EXPECT_EQ(wxColour(235, 235, 255), Pixel(image, 140, pcRow + 1));
	EXPECT_EQ(wxColour(224, 224, 255), Pixel(image, 140, pcRow - RowHeight + 1));
	// The "■" before the mnemonic column.
	EXPECT_TRUE(Contains(image, 150, pcRow, 160, pcRow + RowHeight, *wxBLACK));
	// The marks at x 2, one pixel below the row top: red enabled, grey disabled.
	EXPECT_TRUE(Contains(image, 2, 1, 14, 13, wxColour(224, 0, 0)));
	EXPECT_TRUE(Contains(image, 2, RowHeight + 1, 14, RowHeight + 13, wxColour(192, 192, 192)));
	EXPECT_EQ(wxColour(255, 255, 255), Pixel(image, 1, RowHeight + 6));
	// The arrow of the branch at row 2, down to row 8; the cursor is not on it.
	EXPECT_TRUE(Contains(image, 472, 4 * RowHeight, 490, 5 * RowHeight, wxColour(32, 48, 255)));
	view->SetCurAddress(Base + 8, false);
	EXPECT_TRUE(Contains(Draw(), 472, 4 * RowHeight, 490, 5 * RowHeight, wxColour(250, 122, 37)));
}

TEST_F(DisassemblyViewTest, SelectedBreakpointRowIsRedOnBlue)
{
	BreakpointList::AddBreakpoint(Base);
	view->SetFocus();
	if (!PumpUntil([&] { return wxWindow::FindFocus() == view; }, 2000))
		GTEST_SKIP() << "the display gives no keyboard focus to the test window";
	const wxImage image = Draw();
	EXPECT_EQ(wxColour(34, 136, 255), Pixel(image, 140, 1));
	// The glyphs are smoothed into the blue: their cores are nearly pure red.
	bool red = false, white = false;
	for (int y = 0; y < RowHeight; y++)
		for (int x = 16; x < 160; x++)
		{
			const wxColour p = Pixel(image, x, y);
			red |= p.Red() >= 200 && p.Green() <= 40 && p.Blue() <= 60;
			white |= p.Red() >= 200 && p.Green() >= 200;
		}
	EXPECT_TRUE(red);
	EXPECT_FALSE(white);
}

TEST_F(DisassemblyViewTest, FunctionKeysReachTheFrame)
{
	std::vector<wxEventType> seen;
	frame->Bind(DebugEvent_StepOver, [&](wxCommandEvent& evt) { seen.push_back(evt.GetEventType()); });
	frame->Bind(DebugEvent_StepInto, [&](wxCommandEvent& evt) { seen.push_back(evt.GetEventType()); });
	Key(WXK_F10);
	Key(WXK_F11);
	ASSERT_TRUE(PumpUntil([&] { return seen.size() == 2; }));
	EXPECT_EQ(seen[0], DebugEvent_StepOver);
	EXPECT_EQ(seen[1], DebugEvent_StepInto);
}

TEST_F(DisassemblyViewTest, CtrlGMovesTheView)
{
	ModalAnswerer answerer;
	answerer.Answer(L"Expression", wxID_OK, [](wxDialog& dialog) {
		for (wxWindow* child : dialog.GetChildren())
			if (auto* text = dynamic_cast<wxTextCtrl*>(child))
				text->SetValue(L"00140000");
	});
	Key('G', true);
	EXPECT_EQ(view->Cursor().curAddress, 0x00140000u);
	EXPECT_LT(view->Cursor().windowStart, 0x00140000u);
	EXPECT_GE(view->Cursor().WindowEnd(), 0x00140000u);
}

TEST_F(DisassemblyViewTest, CtrlBAddsABreakpointAndUpdates)
{
	int updates = 0;
	frame->Bind(DebugEvent_Update, [&](wxCommandEvent&) { updates++; });
	ModalAnswerer answerer;
	answerer.Answer(L"Breakpoint", wxID_OK, [](wxDialog& dialog) {
		for (wxWindow* child : dialog.GetChildren())
			if (auto* text = dynamic_cast<wxTextCtrl*>(child))
			{
				text->SetValue(L"00100010");
				break;
			}
	});
	Key('B', true);
	ASSERT_TRUE(PumpUntil([&] { return updates == 1; }));
	EXPECT_EQ(BreakpointList::GetBreakpoints().size() + BreakpointList::GetMemChecks().size(), 1u);
}

TEST_F(DisassemblyViewTest, OpcodeTextAndInstructionSize)
{
	cpu.Store32(Base, 0x24080001); // addiu t0, zero, 1
	EXPECT_EQ(view->GetOpcodeText(Base), "addiu  t0,zero,0x0001");
	EXPECT_EQ(view->GetInstructionSize(Base), 4u);
}

TEST_F(DisassemblyViewTest, OnePartlyHiddenRowMore)
{
	symbolMap.AddFunction("band", Base, 0x100, 0);
	symbolMap.SortSymbols();
	view->SetSize(0, 0, Width, 141);
	const wxImage image = Draw();
	EXPECT_EQ(view->Cursor().visibleRows, 10);
	const wxColour band = Pixel(image, 140, 1 * RowHeight + 1);
	EXPECT_NE(wxColour(255, 255, 255), band);
	EXPECT_EQ(band, Pixel(image, 140, 10 * RowHeight + 1)); // row 11, cut by the window
	EXPECT_EQ(wxColour(255, 255, 255), Pixel(image, 140, 11 * RowHeight + 1));
}
