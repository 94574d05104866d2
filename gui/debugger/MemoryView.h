#pragma once

// The hex editor of a CPU tab: rows of 16 bytes with their address, the
// bytes in hexadecimal and as characters; typing writes memory through the
// CPU's debug interface, pausing a running CPU for the write.

#include "gui/debugger/DebuggerView.h"
#include "gui/debugger/MemoryViewCursor.h"

#include <wx/menu.h>

#include <memory>

class DebugInterface;

class MemoryView : public DebuggerView
{
public:
	MemoryView(wxWindow* parent, DebugInterface& cpu);
	~MemoryView() override;

	void GotoAddress(uint32_t address);
	void UpdateStatusBarText();
	void Render(wxDC& dc) override;

	// The pausing seam of writes; the CPU's own unless a test swaps it.
	void SetRunControl(CpuRunControl& run) { m_run = &run; }
	const MemoryViewCursor& Cursor() const { return m_cursor; }
	wxMenu& Menu() { return m_menu; }
	// Sets the alignment-dependent states of the copy items for the cursor.
	void UpdateMenuStates();

private:
	void GotoPoint(int x, int y);
	void ScrollCursor(int delta);
	void ScrollWindow(int rows);
	int ClientHeight() const { return GetClientSize().GetHeight(); }

	void OnChar(wxKeyEvent& evt);
	void OnKeyDown(wxKeyEvent& evt);
	void OnMouse(wxMouseEvent& evt);
	void OnFocus(wxFocusEvent& evt);
	void OnPopupMenu(wxCommandEvent& evt);

	DebugInterface& m_cpu;
	MemoryViewCursor m_cursor;
	wxFont m_font;
	wxFont m_underlineFont;
	wxMenu m_menu;
	DebugInterfaceRunControl m_cpuRun;
	CpuRunControl* m_run;
};
