#pragma once

// The debugger window: Run/Break, the step buttons, Breakpoint and Help
// over a notebook with one tab per CPU ("R5900", "R3000"), each holding the
// register list, the disassembly and, below them, the memory view and the
// breakpoint list; a status line for the views' texts. The views send their
// commands up as debugger command events, which the frame handles here.
// The application creates it once (when the debugger is enabled) and tells
// it when the machine stops or runs; closing only hides it.

#include "gui/app/DebuggerNotifications.h"
#include "gui/debugger/CpuRunControl.h"
#include "gui/debugger/DebuggerFrameRules.h"

#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/panel.h>

class BreakpointListView;
class DebugInterface;
class DisassemblyView;
class MemoryView;
class RegisterListView;
class wxBoxSizer;
class wxButton;
class wxNotebook;
class wxBookCtrlEvent;

class CpuTabPage : public wxPanel
{
public:
	CpuTabPage(wxWindow* parent, DebugInterface& cpu);

	// Selects the bottom page showing the window; nothing when none does.
	void ShowPage(wxWindow* page);
	// The breakpoint list reloaded from the store, then the tab redrawn.
	void Update() override;

	DebugInterface& GetCpu() { return cpu; }
	DisassemblyView* GetDisassemblyView() { return disassembly; }
	RegisterListView* GetRegisterList() { return registerList; }
	MemoryView* GetMemoryView() { return memoryView; }
	BreakpointListView* GetBreakpointList() { return breakpointList; }
	wxNotebook* GetBottomTabs() { return bottomTabs; }

private:
	DebugInterface& cpu;
	wxNotebook* bottomTabs;
	DisassemblyView* disassembly;
	RegisterListView* registerList;
	MemoryView* memoryView;
	BreakpointListView* breakpointList;
};

class DebuggerFrame : public wxFrame, public IDebuggerWindow, private DebuggerFrameControls
{
public:
	// Over the machine's two CPUs.
	explicit DebuggerFrame(wxWindow* parent);
	// Over the given CPUs (tests), alive, paused and resumed through run.
	DebuggerFrame(wxWindow* parent, DebugInterface& ee, DebugInterface& iop, MachineRunControl& run);

	void UpdateRunState(bool stopped) override;
	void RefreshViews();
	void StepInto();
	void StepOver();
	void ClearDisassemblyCaches() override;

	CpuTabPage* GetEeTab() { return eeTab; }
	CpuTabPage* GetIopTab() { return iopTab; }
	CpuTabPage* GetCurrentTab() { return currentTab; }
	wxButton* GetRunButton() { return runButton; }

private:
	void OnRunBreak(wxCommandEvent& evt);
	void OnBreakpointButton(wxCommandEvent& evt);
	void OnHelpButton(wxCommandEvent& evt);
	void OnHelpKey(wxKeyEvent& evt);
	void OnPageChanged(wxBookCtrlEvent& evt);
	void OnClose(wxCloseEvent& evt);
	void OnDebugEvent(wxCommandEvent& evt);
	void Step(StepKind kind);
	void ShowHelp();

	// DebuggerFrameControls
	void EnableCpuTabs(bool enable) override;
	void SetRunLabel(const wxString& label) override;
	void EnableButton(DebuggerButton button, bool enable) override;
	bool HasCurrentTab() override { return currentTab != nullptr; }
	void MoveViewsToPc() override;
	void FocusCurrentDisassembly() override;
	void UpdateCurrentTab() override;

	DebugInterface& m_ee;
	DebugInterfaceRunControl m_eeRun;
	MachineRunControl& m_run;

	wxBoxSizer* mainSizer;
	wxButton* runButton;
	wxButton* stepIntoButton;
	wxButton* stepOverButton;
	wxButton* stepOutButton;
	wxButton* breakpointButton;
	wxButton* helpButton;
	wxNotebook* cpuTabs;
	CpuTabPage* eeTab;
	CpuTabPage* iopTab;
	CpuTabPage* currentTab;
};

// The debugger's help text, read-only, from "debugger.txt" of the program's
// documentation folder; empty when the file is missing.
class DebuggerHelpDialog : public wxDialog
{
public:
	explicit DebuggerHelpDialog(wxWindow* parent);
};
