#pragma once

// The left half of a CPU tab: one CPU's memory as disassembled lines, with
// the pc, breakpoints, function bands and branch arrows, a cursor line and
// a selection moved by keys, mouse, wheel and scroll bar, and facts about
// the cursor line as status text. The rules live in DisassemblyViewCursor
// and its neighbours; this window draws and routes input. The context
// menu's commands (DisassemblyViewCommands.cpp) act on the cursor line or
// the selection.

#include "gui/debugger/CpuRunControl.h"
#include "gui/debugger/DebuggerView.h"
#include "gui/debugger/DisassemblyViewRules.h"

#include "debugger/DisassemblyLineCache.h"

#include <wx/bitmap.h>
#include <wx/menu.h>

#include <string>

class DebugInterface;
struct FunctionEdit;

class DisassemblyView : public DebuggerView
{
public:
	DisassemblyView(wxWindow* parent, DebugInterface& cpu);
	~DisassemblyView() override;

	void GotoAddress(uint32_t address);
	void ScrollStepping(uint32_t address);
	uint32_t GetInstructionSize(uint32_t address);
	// "name  params" of the line holding the address.
	std::string GetOpcodeText(uint32_t address);
	void SetCurAddress(uint32_t address, bool extend);
	void ToggleBreakpoint(bool toggleEnabled);
	void EditBreakpoint();
	void UpdateStatusBarText();
	void UpdateVisibleRange();
	// Forgets the cached lines, after the symbols changed under them.
	void ClearLineCache() { m_manager.Clear(); }
	void Render(wxDC& dc) override;

	const DisassemblyViewCursor& Cursor() const { return m_cursor; }
	DisassemblyLineCache& Lines() { return m_manager; }
	bool DisplaySymbols() const { return displaySymbols; }
	wxMenu& Menu() { return m_menu; }
	// The pausing seam of Jump to Cursor; the CPU's own unless a test swaps it.
	void SetRunControl(CpuRunControl& run) { m_run = &run; }

	// The context menu's commands.
	void CopyInstructions(uint32_t start, uint32_t end, bool asDisasm);
	void DisassembleToFile();
	void FollowBranch();
	std::string DisassembleRange(uint32_t start, uint32_t size);

private:
	void OnKeyDown(wxKeyEvent& evt);
	void OnMouse(wxMouseEvent& evt);
	void OnScroll(wxScrollWinEvent& evt);
	void OnSize(wxSizeEvent& evt);
	void OnFocus(wxFocusEvent& evt);
	void BuildMenu();
	void OnPopupMenu(wxCommandEvent& evt);
	void RenameFunction();
	void ShowFunctionEdit(const FunctionEdit& edit);
	void DrawBranchLine(wxDC& dc, const std::map<uint32_t, int>& rowY, const BranchLine& line);
	void ShowBreakpointDialog();

	DisassemblyColumns m_columns;
	DebugInterface& m_cpu;
	DisassemblyLineCache m_manager;
	DisassemblyViewCursor m_cursor;
	const int charWidth;
	bool displaySymbols = true;
	wxBitmap m_enabledBreakpoint;
	wxBitmap m_disabledBreakpoint;
	wxMenu m_menu;
	DebugInterfaceRunControl m_cpuRun;
	CpuRunControl* m_run;
};

// A PNG image held in memory as a bitmap, white transparent.
wxBitmap LoadBitmapFromPng(const unsigned char* data, unsigned int size);
