/*
 * Paints the rows around a cursor object and turns keys, clicks, the wheel and menu commands into
 * moves of that cursor. Handlers change m_cursor first and redraw afterwards, because Render keeps
 * no position of its own. Memory is read afresh on each paint rather than cached. Typed writes go
 * through m_run, which points at the member m_cpuRun until SetRunControl replaces it. Jumps to the
 * disassembly and updates after breakpoint edits leave as posted events.
 */
#include "gui/debugger/MemoryView.h"

#include "gui/debugger/BreakpointDialog.h"
#include "gui/debugger/DebugEvents.h"
#include "gui/debugger/ExpressionInput.h"

#include "debugger/DebugInterface.h"

namespace
{
	const wxColour SelectedFocus(51, 153, 255);
	const wxColour SelectedNoFocus(192, 192, 192);
	const wxColour AddressColour(0, 0, 96);
} // namespace

// wxWANTS_CHARS makes the arrow keys arrive here instead of being used for moving between
// controls.
MemoryView::MemoryView(wxWindow* parent, DebugInterface& cpu)
	: DebuggerView(parent, wxWANTS_CHARS | wxBORDER_NONE | wxVSCROLL, L"panel")
	, m_cpu(cpu)
	, m_cursor(GetDebuggerFontSize().width, GetDebuggerFontSize().height)
	, m_font(MakeDebuggerFont(GetDebuggerFontSize()))
	, m_underlineFont(MakeDebuggerFont(GetDebuggerFontSize(), true))
	, m_cpuRun(cpu)
	, m_run(&m_cpuRun)
{
	m_menu.Append(MemoryMenu_GotoDisasm, L"Go to in Disasm");
	m_menu.Append(MemoryMenu_CopyAddress, L"Copy address");
	m_menu.AppendSeparator();
	m_menu.Append(MemoryMenu_CopyValue8, L"Copy Value (8 bit)");
	m_menu.Append(MemoryMenu_CopyValue16, L"Copy Value (16 bit)");
	m_menu.Append(MemoryMenu_CopyValue32, L"Copy Value (32 bit)");
	m_menu.Append(MemoryMenu_CopyValue64, L"Copy Value (64 bit)");
	m_menu.Append(MemoryMenu_CopyValue128, L"Copy Value (128 bit)");
	m_menu.Append(MemoryMenu_Dump, L"Dump...");
	m_menu.Enable(MemoryMenu_Dump, false);
	m_menu.Bind(wxEVT_MENU, &MemoryView::OnPopupMenu, this);

	// Shown, but scrolling goes by keys and the wheel.
	SetScrollbar(wxVERTICAL, 100, 1, 201, true);

	Bind(wxEVT_CHAR, &MemoryView::OnChar, this);
	Bind(wxEVT_KEY_DOWN, &MemoryView::OnKeyDown, this);
	Bind(wxEVT_LEFT_DOWN, &MemoryView::OnMouse, this);
	Bind(wxEVT_LEFT_DCLICK, &MemoryView::OnMouse, this);
	Bind(wxEVT_RIGHT_DOWN, &MemoryView::OnMouse, this);
	Bind(wxEVT_RIGHT_UP, &MemoryView::OnMouse, this);
	Bind(wxEVT_MOUSEWHEEL, &MemoryView::OnMouse, this);
	Bind(wxEVT_SET_FOCUS, &MemoryView::OnFocus, this);
	Bind(wxEVT_KILL_FOCUS, &MemoryView::OnFocus, this);
}

MemoryView::~MemoryView() = default;

void MemoryView::GotoAddress(uint32_t address)
{
	// The window moves only when the address is outside the rows that fit, which is why the
	// current client height is passed along.
	m_cursor.GotoAddress(address, ClientHeight());
	UpdateStatusBarText();
	Redraw();
}

void MemoryView::UpdateStatusBarText()
{
	PostStatusText(wxString::Format(L"%08X", m_cursor.curAddress));
}

void MemoryView::Render(wxDC& dc)
{
	const MemoryViewCursor& c = m_cursor;
	const bool hasFocus = FindFocus() == this;
	// This counts whole rows, and the loop below draws one more for the partly visible bottom row.
	// With a height of 100 and rows of 14 it is 7, and the eighth row starts at y 98.
	const int visibleRows = c.VisibleRows(ClientHeight());

	dc.SetBrush(*wxWHITE_BRUSH);
	dc.SetPen(*wxWHITE_PEN);
	const wxSize size = dc.GetSize();
	dc.DrawRectangle(0, 0, size.GetWidth(), size.GetHeight());
	dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);

	// Draws one cursor cell: its background rectangle, then the text.
	auto drawCell = [&](int x, int y, const wxColour& background, const wxString& text) {
		dc.SetPen(wxPen(background));
		dc.SetBrush(wxBrush(background));
		dc.DrawRectangle(x, y, c.charWidth, c.rowHeight);
		dc.DrawText(text, x, y);
	};

	const bool alive = m_cpu.IsAlive();
	for (int i = 0; i <= visibleRows; i++)
	{
		// The sum is unsigned, so rows past 0xFFFFFFFF continue at address 0.
		const uint32_t address = c.windowStart + static_cast<uint32_t>(i * c.rowSize);
		const int y = i * c.rowHeight;

		dc.SetFont(m_font);
		dc.SetTextForeground(AddressColour);
		dc.DrawText(wxString::Format(L"%08X", address), c.addressStart, y);

		// One check of the row's first address stands for all 16 bytes. When it fails nothing is
		// read, and the cells show as unreadable.
		const bool valid = alive && m_cpu.IsValidAddress(address);
		uint8_t bytes[16] = {};
		if (valid)
		{
			for (int w = 0; w < 4; w++)
			{
				// Four word reads fill the row, the lowest byte going to the lowest address:
				// 0x44332211 is shown as 11 22 33 44.
				const uint32_t word = m_cpu.Read32(address + 4 * w);
				for (int b = 0; b < 4; b++)
					bytes[4 * w + b] = static_cast<uint8_t>(word >> (8 * b));
			}
		}

		for (int j = 0; j < c.rowSize; j++)
		{
			const std::string hex = MemoryByteHex(valid, bytes[j]);
			const wxString character(wxUniChar(static_cast<unsigned char>(MemoryByteChar(valid, bytes[j]))));

			// Bytes away from the cursor need no background, so both digits go out as one string.
			if (address + j != c.curAddress)
			{
				dc.SetFont(m_font);
				dc.SetTextForeground(*wxBLACK);
				dc.DrawText(wxString(hex), c.HexX(j, 0), y);
				dc.DrawText(character, c.AsciiX(j), y);
				continue;
			}

			// The cursor byte is marked in both columns, blue in the one that takes typing and
			// grey in the other. Without focus both are grey.
			const bool hexActive = hasFocus && !c.asciiSelected;
			for (int nibble = 0; nibble < 2; nibble++)
			{
				// The underline shows which digit the next typed one will replace.
				dc.SetFont(hexActive && nibble == c.selectedNibble ? m_underlineFont : m_font);
				dc.SetTextForeground(hexActive ? *wxWHITE : *wxBLACK);
				drawCell(c.HexX(j, nibble), y, hexActive ? SelectedFocus : SelectedNoFocus, wxString(hex[nibble]));
			}

			const bool asciiActive = hasFocus && c.asciiSelected;
			dc.SetFont(m_font);
			dc.SetTextForeground(asciiActive ? *wxWHITE : *wxBLACK);
			drawCell(c.AsciiX(j), y, asciiActive ? SelectedFocus : SelectedNoFocus, character);
		}
	}
}

void MemoryView::GotoPoint(int x, int y)
{
	// A click that hits no byte leaves the cursor unchanged, so there is nothing to report or
	// repaint.
	if (!m_cursor.GotoPoint(x, y))
		return;
	UpdateStatusBarText();
	Redraw();
}

void MemoryView::ScrollCursor(int delta)
{
	m_cursor.ScrollCursor(delta, ClientHeight());
	UpdateStatusBarText();
	Redraw();
}

void MemoryView::ScrollWindow(int rows)
{
	m_cursor.ScrollWindow(rows);
	Redraw();
}

void MemoryView::UpdateMenuStates()
{
	// The loop relies on the ids of the wider copy items being consecutive. At 0x00480004 the 16
	// and 32 bit items are enabled, the 64 and 128 bit ones greyed.
	for (int id = MemoryMenu_CopyValue16; id <= MemoryMenu_CopyValue128; id++)
		m_menu.Enable(id, MemoryMenuItemEnabled(id, m_cursor.curAddress));
}

void MemoryView::OnChar(wxKeyEvent& evt)
{
	// TypeChar may have moved the cursor and scrolled the window, so the status text and the
	// picture both follow it.
	if (!m_cursor.TypeChar(evt.GetKeyCode(), m_cpu, *m_run, ClientHeight()))
		return;
	UpdateStatusBarText();
	Redraw();
}

void MemoryView::OnKeyDown(wxKeyEvent& evt)
{
	const int key = evt.GetKeyCode();
	// Control combinations end in this block, so Ctrl with an arrow key does not move the cursor.
	if (evt.ControlDown())
	{
		if (key == 'B' || key == 'b')
		{
			BreakpointDialog dialog(this, m_cpu);
			if (dialog.ShowModal() == wxID_OK)
			{
				dialog.Apply();
				PostEvent(DebugEvent_Update, 0);
			}
		}
		else if (key == 'G' || key == 'g')
		{
			// Set only when the dialog succeeds, and read only then. The cast keeps the low 32
			// bits, so 0x100480000 goes to 0x00480000.
			uint64_t address;
			if (ExecuteExpressionDialog(this, m_cpu, address, wxString()))
				GotoAddress(static_cast<uint32_t>(address));
		}
		else
			evt.Skip();
		return;
	}

	// A page is the number of whole rows: with 7 of them, Page Down moves by 112 bytes.
	const int pageRows = m_cursor.VisibleRows(ClientHeight());
	switch (key)
	{
		case WXK_LEFT: ScrollCursor(-1); break;
		case WXK_RIGHT: ScrollCursor(1); break;
		// Up and down pass 16 bytes, which bypasses the digit stepping of single moves, so the
		// same digit stays selected in the new row.
		case WXK_UP: ScrollCursor(-m_cursor.rowSize); break;
		case WXK_DOWN: ScrollCursor(m_cursor.rowSize); break;
		case WXK_PAGEUP: ScrollWindow(-pageRows); break;
		case WXK_PAGEDOWN: ScrollWindow(pageRows); break;
		// Skipping matters for typing: the character event that OnChar handles is generated only
		// when the key-down event is left unhandled.
		default: evt.Skip(); break;
	}
}

void MemoryView::OnMouse(wxMouseEvent& evt)
{
	const wxEventType type = evt.GetEventType();
	if (type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_DCLICK || type == wxEVT_RIGHT_DOWN)
	{
		// The right button moves the cursor on press, so the menu opened on release acts on the
		// byte under the pointer.
		GotoPoint(evt.GetX(), evt.GetY());
		SetFocus();
		Redraw();
	}
	else if (type == wxEVT_RIGHT_UP)
	{
		// The cursor may have moved since the last popup, so the alignment states are worked out
		// just before showing the menu.
		UpdateMenuStates();
		PopupMenu(&m_menu);
	}
	else if (type == wxEVT_MOUSEWHEEL && evt.GetWheelRotation() != 0)
	{
		// Only the direction of the rotation counts: each event moves three rows, or 48 bytes,
		// upwards for a positive rotation.
		ScrollWindow(evt.GetWheelRotation() > 0 ? -3 : 3);
		Redraw();
	}
	else
		evt.Skip();
}

void MemoryView::OnFocus(wxFocusEvent& evt)
{
	// The cursor colours depend on focus. No background erase is needed, since Render fills the
	// whole area itself.
	Refresh(false);
	// The toolkit does its own focus handling only if the event is passed on.
	evt.Skip();
}

void MemoryView::OnPopupMenu(wxCommandEvent& evt)
{
	const int id = evt.GetId();
	// The cast carries the same 32 bits in the event's int, so addresses from 0x80000000 up travel
	// as negative numbers.
	if (id == MemoryMenu_GotoDisasm)
		PostEvent(DebugEvent_GotoInDisasm, static_cast<int>(m_cursor.curAddress));
	else if (id >= MemoryMenu_CopyAddress && id <= MemoryMenu_CopyValue128)
		CopyTextToClipboard(wxString(MemoryCopyText(id, m_cpu, m_cursor.curAddress)));
}
