/*
 * Draws the register model as tabs and rows and passes keys, presses and menu choices to it. The
 * model knows no window, so handlers here redraw after changing it. A new display width also
 * refits the control and posts a layout event. Edits go to the model with m_prompt, which opens
 * the expression dialog, and m_run, which points at the member m_cpuRun.
 */
#include "gui/debugger/RegisterListView.h"

#include "gui/debugger/DebugEvents.h"
#include "gui/debugger/ExpressionInput.h"

#include <wx/menu.h>
#include <wx/msgdlg.h>

namespace
{
	const wxColour ChangedColour(255, 0, 0);
	const wxColour UnchangedColour(0, 64, 0);
	const wxColour NameColour(0, 0, 96);
	const wxColour CurrentTabColour(112, 255, 112);
	const wxColour TabColour(232, 239, 255);
	const wxColour CurrentRowColour(232, 239, 255);
} // namespace

// wxWANTS_CHARS lets Tab reach OnKeyDown, where it switches category instead of moving the focus.
// Rows are two pixels taller than the font.
RegisterListView::RegisterListView(wxWindow* parent, DebugInterface& cpu)
	: DebuggerView(parent, wxWANTS_CHARS | wxBORDER_SIMPLE, L"panel")
	, m_model(cpu, GetDebuggerFontSize().width, GetDebuggerFontSize().height + 2)
	, m_font(MakeDebuggerFont(GetDebuggerFontSize()))
	, m_prompt([this, &cpu](const wxString& initial, uint64_t& result) {
		// The CPU is captured by reference, so it must outlive this view.
		return ExecuteExpressionDialog(this, cpu, result, initial);
	})
	, m_cpuRun(cpu)
	, m_run(&m_cpuRun)
{
	// Needs the finished model, whose name widths and row counts decide the size.
	FitToOptimalSize();

	Bind(wxEVT_KEY_DOWN, &RegisterListView::OnKeyDown, this);
	Bind(wxEVT_LEFT_DOWN, &RegisterListView::OnMouse, this);
	Bind(wxEVT_RIGHT_DOWN, &RegisterListView::OnMouse, this);
	Bind(wxEVT_RIGHT_UP, &RegisterListView::OnMouse, this);
	Bind(wxEVT_MOTION, &RegisterListView::OnMouse, this);
}

wxSize RegisterListView::GetOptimalSize() const
{
	const RegisterListSize size = m_model.GetOptimalSize();
	return wxSize(size.width, size.height);
}

wxSize RegisterListView::DoGetBestClientSize() const
{
	// Sizers ask for the best size through this hook, so they get the same answer as
	// FitToOptimalSize.
	return GetOptimalSize();
}

void RegisterListView::FitToOptimalSize()
{
	// The model measures the inside of the window, so the border is added here.
	const wxSize size = ClientToWindowSize(GetOptimalSize());
	SetInitialSize(size);
	// The minimum follows the display width in both directions: going from 128 to 32 bits lets the
	// control shrink again.
	SetMinSize(size);
}

void RegisterListView::PostUpdateLayout()
{
	PostEvent(DebugEvent_UpdateLayout, 0);
}

void RegisterListView::SetCurrentRow(int row)
{
	PostStatusText(m_model.SetCurrentRow(row));
	Redraw();
}

void RegisterListView::Render(wxDC& dc)
{
	const RegisterListModel& m = m_model;
	const int width = GetClientSize().GetWidth();
	const int height = GetClientSize().GetHeight();

	dc.SetFont(m_font);
	dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
	dc.SetBrush(*wxWHITE_BRUSH);
	dc.SetPen(*wxWHITE_PEN);
	dc.DrawRectangle(0, 0, width, height);

	// Has to come before ValueLayout is called below, since that reads the marks set here.
	m_model.RefreshChangedRegisters();

	dc.SetPen(*wxBLACK_PEN);
	dc.SetTextForeground(*wxBLACK);
	for (int c = 0; c < m.CategoryCount(); c++)
	{
		const RegisterTab tab = m.TabLayout(c, width);
		dc.SetBrush(wxBrush(c == m.currentCategory ? CurrentTabColour : TabColour));
		// The box starts one pixel early and above the window, so neighbouring tabs share a border
		// line and the top line is cut off.
		dc.DrawRectangle(tab.x - 1, -1, tab.width + 1, m.rowHeight + 1);
		dc.DrawText(wxString(m.cpu.GetRegisterCategoryName(c)), tab.textX, 1);
	}

	for (int i = 0; i < m.RowCount(); i++)
	{
		const int y = m.rowHeight * (i + 1);
		// The highlight goes down before the texts, which it would otherwise cover.
		if (i == m.CurrentRow())
		{
			dc.SetBrush(wxBrush(CurrentRowColour));
			dc.SetPen(wxPen(CurrentRowColour));
			dc.DrawRectangle(0, y, width, m.rowHeight);
		}
		dc.SetTextForeground(NameColour);
		dc.DrawText(wxString(m.cpu.GetRegisterName(m.currentCategory, i)), RegisterListModel::NameX,
			y + RegisterListModel::TextOffsetY);
		for (const RegisterValueText& text : m.ValueLayout(i, width))
		{
			dc.SetTextForeground(text.changed ? ChangedColour : UnchangedColour);
			dc.DrawText(text.text, text.x, y + RegisterListModel::TextOffsetY);
		}
	}
}

void RegisterListView::OnKeyDown(wxKeyEvent& evt)
{
	const int rows = m_model.RowCount();
	switch (evt.GetKeyCode())
	{
		case WXK_TAB:
			m_model.NextCategory();
			Redraw();
			break;
		case WXK_UP:
		case WXK_DOWN:
			// An empty category has no register whose name and value the status text could show.
			if (rows > 0)
				SetCurrentRow(m_model.StepRow(evt.GetKeyCode() == WXK_UP ? -1 : 1));
			break;
		default: break;
	}
}

void RegisterListView::SelectRowAt(int y)
{
	const int row = m_model.RowAt(y);
	// Dragging within one row reports the same row repeatedly, and this test avoids a status post
	// and redraw for each. Points below the last register give -1 and keep the selection.
	if (row >= 0 && row != m_model.CurrentRow())
		SetCurrentRow(row);
}

void RegisterListView::OnMouse(wxMouseEvent& evt)
{
	// Handled before the held-button test, which would drop a release once no button is down.
	if (evt.GetEventType() == wxEVT_RIGHT_UP)
	{
		SelectRowAt(evt.GetY());
		ShowContextMenu();
		return;
	}
	// A press counts as held even where the toolkit reports the button
	// state from before the press.
	const bool pressed = evt.GetEventType() == wxEVT_LEFT_DOWN || evt.GetEventType() == wxEVT_RIGHT_DOWN;
	// Motion counts only with a button held, so dragging moves the selection and plain hovering
	// does nothing.
	if (!pressed && !evt.LeftIsDown() && !evt.RightIsDown())
		return;

	if (evt.GetY() < m_model.rowHeight)
	{
		const int category = m_model.TabAt(evt.GetX(), GetClientSize().GetWidth());
		if (category != m_model.currentCategory)
		{
			// The current row is stored per category, so returning to a tab finds its earlier
			// selection.
			m_model.currentCategory = category;
			Redraw();
		}
	}
	else
		SelectRowAt(evt.GetY());
	SetFocus();
}

void RegisterListView::ShowContextMenu()
{
	wxMenu menu;
	for (const RegisterMenuItem& item : m_model.MenuItems())
	{
		// The separator also ends the radio group, since adjacent radio items form one.
		if (item.id == 0)
			menu.AppendSeparator();
		else if (item.radio)
			menu.AppendRadioItem(item.id, item.label)->Check(item.checked);
		else
			menu.Append(item.id, item.label);
	}
	menu.Bind(wxEVT_MENU, [this](wxCommandEvent& evt) { OnPopupCommand(evt.GetId()); });
	// PopupMenu returns only after the menu is dismissed, so a local menu lives long enough.
	PopupMenu(&menu);
}

void RegisterListView::OnPopupCommand(int id)
{
	// The id is tried as a display width first, then as an edit. An id that is neither gets the
	// message box.
	if (m_model.SetDisplayBits(id))
	{
		// The new minimum size must be set before the layout event is posted, so that whoever
		// handles it finds the new size.
		FitToOptimalSize();
		PostUpdateLayout();
	}
	else if (const int part = m_model.PartOfCommand(id); part >= 0)
		ChangeValue(part);
	else
	{
		wxMessageBox(L"Unimplemented.", L"Unimplemented.", wxOK | wxICON_INFORMATION, this);
		return;
	}
	// Also reached after a cancelled edit, where it just repaints the same values.
	Redraw();
}

void RegisterListView::ChangeValue(int part)
{
	m_model.ChangeValue(part, m_prompt, *m_run);
}
