/*
 * Draws one CPU's disassembly and turns keys, mouse and scroll bar into cursor moves and commands.
 * Window start, cursor address and row count live in m_cursor, and the lines come from m_manager
 * by address. Input handlers change the cursor first, then bring the status text or the branch
 * analysis up to date, and mostly end in Redraw, where Render reads that state again. Step keys
 * and confirmed breakpoint dialogs are reported upwards as queued events.
 */
#include "gui/debugger/DisassemblyView.h"

#include "gui/debugger/BreakpointDialog.h"
#include "gui/debugger/BreakpointMarks.h"
#include "gui/debugger/DebugEvents.h"
#include "gui/debugger/ExpressionInput.h"

#include "debugger/Breakpoints.h"
#include "debugger/DebugInterface.h"
#include "debugger/SymbolMap.h"

#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/utils.h>

namespace
{
	wxColour ToColour(const DisasmColor& c)
	{
		return wxColour(c.red, c.green, c.blue, c.alpha);
	}
} // namespace

// White pixels become transparent through the mask, and data that can't be decoded gives an empty
// bitmap.
wxBitmap LoadBitmapFromPng(const unsigned char* data, unsigned int size)
{
	if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
		wxImage::AddHandler(new wxPNGHandler);
	wxMemoryInputStream stream(data, size);
	wxImage image(stream, wxBITMAP_TYPE_ANY);
	if (!image.IsOk())
		return wxBitmap();
	image.SetMaskColour(255, 255, 255);
	return wxBitmap(image);
}

DisassemblyView::DisassemblyView(wxWindow* parent, DebugInterface& cpu)
	: DebuggerView(parent, wxWANTS_CHARS | wxBORDER_SIMPLE | wxVSCROLL, L"panel")
	, m_columns(CalculatePixelPositions(GetDebuggerFontSize().width))
	, m_cpu(cpu)
	, m_manager(&cpu)
	, m_cursor(m_manager, GetDebuggerFontSize().height + 2)
	, charWidth(GetDebuggerFontSize().width)
	, m_enabledBreakpoint(LoadBitmapFromPng(kvEmbedded_EnabledBreakpoint, kvEmbedded_EnabledBreakpoint_size))
	, m_disabledBreakpoint(LoadBitmapFromPng(kvEmbedded_DisabledBreakpoint, kvEmbedded_DisabledBreakpoint_size))
	, m_cpuRun(cpu)
	, m_run(&m_cpuRun)
{
	BuildMenu();
	// Range 201 with a thumb of 1 allows positions 0 to 200, so 100 is the exact middle, with room
	// to scroll both ways.
	SetScrollbar(wxVERTICAL, 100, 1, 201, true);

	Bind(wxEVT_KEY_DOWN, &DisassemblyView::OnKeyDown, this);
	// A key skipped at key down can come back as a character event, which goes through the same
	// handler.
	Bind(wxEVT_CHAR, &DisassemblyView::OnKeyDown, this);
	Bind(wxEVT_LEFT_DOWN, &DisassemblyView::OnMouse, this);
	Bind(wxEVT_LEFT_DCLICK, &DisassemblyView::OnMouse, this);
	Bind(wxEVT_RIGHT_DOWN, &DisassemblyView::OnMouse, this);
	Bind(wxEVT_RIGHT_UP, &DisassemblyView::OnMouse, this);
	Bind(wxEVT_MOTION, &DisassemblyView::OnMouse, this);
	Bind(wxEVT_MOUSEWHEEL, &DisassemblyView::OnMouse, this);
	Bind(wxEVT_SCROLLWIN_LINEUP, &DisassemblyView::OnScroll, this);
	Bind(wxEVT_SCROLLWIN_LINEDOWN, &DisassemblyView::OnScroll, this);
	Bind(wxEVT_SCROLLWIN_PAGEUP, &DisassemblyView::OnScroll, this);
	Bind(wxEVT_SCROLLWIN_PAGEDOWN, &DisassemblyView::OnScroll, this);
	Bind(wxEVT_SCROLLWIN_THUMBTRACK, &DisassemblyView::OnScroll, this);
	Bind(wxEVT_SCROLLWIN_THUMBRELEASE, &DisassemblyView::OnScroll, this);
	Bind(wxEVT_SIZE, &DisassemblyView::OnSize, this);
	Bind(wxEVT_SET_FOCUS, &DisassemblyView::OnFocus, this);
	Bind(wxEVT_KILL_FOCUS, &DisassemblyView::OnFocus, this);

	UpdateStatusBarText();
}

DisassemblyView::~DisassemblyView() = default;

void DisassemblyView::GotoAddress(uint32_t address)
{
	// The cursor moves first, because the status text and the analysed range are both read from
	// it.
	m_cursor.GotoAddress(address);
	UpdateStatusBarText();
	UpdateVisibleRange();
	Redraw();
}

void DisassemblyView::ScrollStepping(uint32_t address)
{
	m_cursor.ScrollStepping(address);
}

uint32_t DisassemblyView::GetInstructionSize(uint32_t address)
{
	// Counted from address, not from the line's start: in an 8-byte macro line at 0x1000, address
	// 0x1000 gives 8 and 0x1004 gives 4.
	return m_manager.NextLineAddress(m_manager.LineStartAddress(address), 1) - address;
}

std::string DisassemblyView::GetOpcodeText(uint32_t address)
{
	DisassemblyLineInfo line{};
	m_manager.GetLine(m_manager.LineStartAddress(address), line, displaySymbols);
	return line.name + "  " + line.params;
}

void DisassemblyView::SetCurAddress(uint32_t address, bool extend)
{
	m_cursor.SetCurAddress(address, extend);
	UpdateStatusBarText();
}

void DisassemblyView::ToggleBreakpoint(bool toggleEnabled)
{
	ToggleBreakpointAt(m_cursor.curAddress, toggleEnabled);
}

void DisassemblyView::ShowBreakpointDialog()
{
	BreakpointDialog dialog(this, m_cpu);
	if (dialog.ShowModal() == wxID_OK)
	{
		dialog.Apply();
		PostEvent(DebugEvent_Update, 0);
	}
}

void DisassemblyView::EditBreakpoint()
{
	const uint32_t address = m_cursor.curAddress;
	bool enabled = false;
	const bool existing = FindExecBreakpoint(address, &enabled) && enabled;

	BreakpointDialog dialog(this, m_cpu);
	if (existing)
	{
		for (const ExecBreakpoint& bp : BreakpointList::GetBreakpoints())
			if (bp.address == address)
			{
				dialog.LoadBreakpoint(bp);
				break;
			}
	}
	else
		dialog.PrepareNewBreakpoint(address);

	if (dialog.ShowModal() != wxID_OK)
		return;
	// Removed only after OK, so that Cancel keeps it, and before Apply, so that the removal by
	// address can't hit the breakpoint just entered.
	if (existing)
		BreakpointList::RemoveBreakpoint(address);
	dialog.Apply();
	PostEvent(DebugEvent_Update, 0);
}

void DisassemblyView::UpdateStatusBarText()
{
	DisassemblyLineInfo line{};
	m_manager.GetLine(m_cursor.curAddress, line, displaySymbols);
	PostStatusText(wxString::FromUTF8(GetStatusBarText(m_cpu, symbolMap, line, m_cursor.curAddress)));
}

void DisassemblyView::UpdateVisibleRange()
{
	if (m_cpu.IsAlive())
		m_manager.Analyze(m_cursor.windowStart, m_cursor.WindowEnd() - m_cursor.windowStart);
}

void DisassemblyView::Render(wxDC& dc)
{
	const wxSize outer = GetSize();
	// The row count is refreshed at each paint, and page scrolling uses it. The division drops a
	// partly visible last row.
	m_cursor.visibleRows = outer.GetHeight() / m_cursor.rowHeight;
	const int rowHeight = m_cursor.rowHeight;

	dc.SetBrush(*wxWHITE_BRUSH);
	dc.SetPen(*wxWHITE_PEN);
	const wxSize size = dc.GetSize();
	// The fill comes before the test for a live CPU, since nothing else erases the background and
	// old rows would stay on screen.
	dc.DrawRectangle(0, 0, size.GetWidth(), size.GetHeight());
	if (!m_cpu.IsAlive())
		return;

	// Takes back the 2 pixels the constructor added to the font height for the row.
	const DebuggerFontSize fontSize{charWidth, rowHeight - 2};
	const wxFont normalFont = MakeDebuggerFont(fontSize);
	wxFont boldFont = normalFont;
	boldFont.SetWeight(wxFONTWEIGHT_BOLD);
	const bool focused = FindFocus() == this;
	const uint32_t pc = m_cpu.GetPc();
	dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);

	std::map<uint32_t, int> rowY;
	uint32_t address = m_cursor.windowStart;
	// One row more than fits whole is drawn, for the cut-off strip at the bottom: at height 205
	// and rows of 14, visibleRows is 14 and the 15th row starts at 196.
	for (int i = 0; i <= m_cursor.visibleRows; i++)
	{
		DisassemblyLineInfo line{};
		m_manager.GetLine(address, line, displaySymbols);
		const int y = i * rowHeight;
		rowY[address] = y;

		DisassemblyRowState row;
		row.functionNumber = symbolMap.GetFunctionNumber(address);
		// A two-word macro line at 0x1000 holds the pc at both 0x1000 and 0x1004. Comparing with
		// the last byte also works for a 4-byte line at 0xFFFFFFFC, where address + totalSize
		// wraps to 0.
		row.containsPc = pc >= address && pc <= address + line.totalSize - 1;
		row.selected = m_cursor.InSelection(address);
		row.cursorRow = address == m_cursor.curAddress;
		row.focused = focused;
		bool enabled = false;
		const bool breakpoint = FindExecBreakpoint(address, &enabled);
		row.enabledBreakpoint = breakpoint && enabled;
		const DisassemblyRowColors colors = GetRowColors(row);

		const std::string params = GetParamsText(line, address, pc);

		const wxColour background = ToColour(colors.background);
		dc.SetBrush(wxBrush(background));
		dc.SetPen(wxPen(background, 1));
		dc.DrawRectangle(0, y, outer.GetWidth(), rowHeight);
		if (breakpoint)
			dc.DrawBitmap(enabled ? m_enabledBreakpoint : m_disabledBreakpoint, 2, BreakpointMarkY(y, rowHeight), true);

		dc.SetTextForeground(ToColour(colors.text));
		const std::string addressText =
			GetAddressText(m_cpu, symbolMap, address, displaySymbols, true, line.type == DISTYPE_OPCODE);
		// Set again for each row, since the previous row left the bold font selected.
		dc.SetFont(normalFont);
		dc.DrawText(wxString::FromUTF8(addressText), m_columns.addressStart, y + 2);
		dc.DrawText(wxString::FromUTF8(params), m_columns.argumentsStart, y + 2);
		if (row.containsPc)
			dc.DrawText(wxString(wxUniChar(0x25A0)), m_columns.opcodeStart - charWidth - 1, y);
		dc.SetFont(boldFont);
		dc.DrawText(wxString::FromUTF8(line.name), m_columns.opcodeStart, y + 2);

		address += line.totalSize;
	}

	// Drawn after the rows, whose backgrounds would cover the arrows, and once rowY is complete.
	// By now address is the end of the last row, so the difference is the size of the drawn range.
	for (const BranchLine& line : m_manager.CollectBranchLines(m_cursor.windowStart, address - m_cursor.windowStart))
		DrawBranchLine(dc, rowY, line);
}

void DisassemblyView::DrawBranchLine(wxDC& dc, const std::map<uint32_t, int>& rowY, const BranchLine& line)
{
	const BranchArrow arrow = GetBranchArrow(line, rowY, m_cursor.windowStart, m_cursor.WindowEnd(),
		GetSize().GetHeight(), m_cursor.rowHeight, m_columns.arrowsStart, m_cursor.curAddress);
	const wxColour colour = ToColour(arrow.color);
	dc.SetPen(wxPen(colour, 1));
	dc.SetBrush(wxBrush(colour));
	for (const LineSegment& s : arrow.segments)
		dc.DrawLine(s.x1, s.y1, s.x2, s.y2);
}

void DisassemblyView::OnKeyDown(wxKeyEvent& evt)
{
	const int key = evt.GetKeyCode();
	const bool shift = wxGetKeyState(WXK_SHIFT);

	if (evt.ControlDown())
	{
		switch (key)
		{
			case 'B':
			case 'b': ShowBreakpointDialog(); break;
			case 'D':
			case 'd': ToggleBreakpoint(true); break;
			case 'E':
			case 'e': EditBreakpoint(); break;
			case 'G':
			case 'g':
			{
				uint64_t value = 0;
				if (!ExecuteExpressionDialog(this, m_cpu, value))
					return;
				GotoAddress(static_cast<uint32_t>(value));
				evt.Skip();
				break;
			}
			default: evt.Skip(); break;
		}
	}
	else
	{
		// Shared by the cursor keys: move, then status text, then analysis of the new window; the
		// redraw follows at the end of the handler.
		const auto move = [&](DisasmKey k) {
			m_cursor.OnKey(k, shift, m_cpu.GetPc());
			UpdateStatusBarText();
			UpdateVisibleRange();
		};
		switch (key)
		{
			case WXK_TAB: displaySymbols = !displaySymbols; break;
			case WXK_LEFT: move(DisasmKey::Left); break;
			case WXK_RIGHT: FollowBranch(); break;
			case WXK_UP: move(DisasmKey::Up); break;
			case WXK_DOWN: move(DisasmKey::Down); break;
			case WXK_PAGEUP: move(DisasmKey::PageUp); break;
			case WXK_PAGEDOWN: move(DisasmKey::PageDown); break;
			// Stepping belongs to the frame, so the key only queues an event and returns without a
			// redraw.
			case WXK_F10: PostEvent(DebugEvent_StepOver, 0); return;
			case WXK_F11: PostEvent(DebugEvent_StepInto, 0); return;
			default: evt.Skip(); break;
		}
	}
	Redraw();
}

void DisassemblyView::OnMouse(wxMouseEvent& evt)
{
	const wxEventType type = evt.GetEventType();
	if (type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_DCLICK || type == wxEVT_RIGHT_DOWN)
	{
		const bool right = type == wxEVT_RIGHT_DOWN;
		// Must be tested before OnPress moves the cursor and SetFocus gives the focus: a click
		// toggles only on the row that already had the cursor, in a view that already had the
		// focus.
		if (!right && FindFocus() == this && m_cursor.PressHitsCursor(evt.GetY()))
			ToggleBreakpoint(false);
		m_cursor.OnPress(evt.GetY(), right, wxGetKeyState(WXK_SHIFT));
		UpdateStatusBarText();
		SetFocus();
	}
	else if (type == wxEVT_RIGHT_UP)
	{
		PopupMenu(&m_menu, evt.GetPosition());
		return;
	}
	else if (type == wxEVT_MOUSEWHEEL)
	{
		m_cursor.OnWheel(evt.GetWheelRotation());
		UpdateVisibleRange();
	}
	else if (type == wxEVT_MOTION)
	{
		// Moving without the left button changes nothing; dragging moves the cursor, and Shift is
		// passed on as extend.
		if (!evt.LeftIsDown())
			return;
		SetCurAddress(m_cursor.YToAddress(evt.GetY()), wxGetKeyState(WXK_SHIFT));
	}
	else
	{
		evt.Skip();
		return;
	}
	Redraw();
}

void DisassemblyView::OnScroll(wxScrollWinEvent& evt)
{
	const wxEventType type = evt.GetEventType();
	// The bar is only a source of line and page requests: its thumb stays in the middle.
	SetScrollPos(wxVERTICAL, 100);
	int lines = 0;
	// Thumb events fall through to the return: for them only the thumb is put back.
	if (type == wxEVT_SCROLLWIN_LINEUP)
		lines = -1;
	else if (type == wxEVT_SCROLLWIN_LINEDOWN)
		lines = 1;
	else if (type == wxEVT_SCROLLWIN_PAGEUP)
		lines = -m_cursor.visibleRows;
	else if (type == wxEVT_SCROLLWIN_PAGEDOWN)
		lines = m_cursor.visibleRows;
	else
		return;
	m_cursor.OnScrollLines(lines);
	UpdateVisibleRange();
	Redraw();
}

void DisassemblyView::OnSize(wxSizeEvent& evt)
{
	m_cursor.OnClientHeight(evt.GetSize().GetHeight());
}

void DisassemblyView::OnFocus(wxFocusEvent& evt)
{
	// Row colours depend on the focus. Refresh only queues the paint, so Render asks FindFocus
	// after the change is done; Skip lets the window's own focus handling run.
	Refresh(false);
	evt.Skip();
}
