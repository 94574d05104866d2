/*
 * Lays out the debugger window and carries out its commands. Buttons call the frame directly,
 * while the views' command events travel up to OnDebugEvent; both ways meet in the same step and
 * refresh methods. Running and stepping act on the EE through m_run, and a step or a run to a
 * position is a temporary breakpoint followed by a resume. currentTab follows the selected
 * notebook page and decides which CPU's views a command reaches; it can be null.
 */
#include "gui/debugger/DebuggerFrame.h"

#include "gui/app/AppSettingsFiles.h"
#include "gui/debugger/BreakpointDialog.h"
#include "gui/debugger/BreakpointListView.h"
#include "gui/debugger/DebugEvents.h"
#include "gui/debugger/DisassemblyView.h"
#include "gui/debugger/MemoryView.h"
#include "gui/debugger/RegisterListView.h"

#include "debugger/Breakpoints.h"
#include "debugger/DebugInterface.h"

#include <wx/button.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

// --------------------------------------------------------------------------------------
//  CpuTabPage
// --------------------------------------------------------------------------------------
CpuTabPage::CpuTabPage(wxWindow* parent, DebugInterface& cpu)
	: wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE, L"panel")
	, cpu(cpu)
{
	wxBoxSizer* mainSizer = new wxBoxSizer(wxVERTICAL);
	SetSizer(mainSizer);

	// The notebook comes first because it is the parent of the memory view and the breakpoint
	// list. The disassembly view must likewise exist before the breakpoint list, which is handed a
	// reference to it.
	bottomTabs = new wxNotebook(this, wxID_ANY);
	disassembly = new DisassemblyView(this, cpu);
	registerList = new RegisterListView(this, cpu);
	memoryView = new MemoryView(bottomTabs, cpu);

	wxBoxSizer* middleSizer = new wxBoxSizer(wxHORIZONTAL);
	wxBoxSizer* registerSizer = new wxBoxSizer(wxVERTICAL);
	registerSizer->Add(registerList, 1);
	middleSizer->Add(registerSizer, 0, wxEXPAND | wxRIGHT, 2);
	middleSizer->Add(disassembly, 2, wxEXPAND);
	// The proportions 3 here and 1 for the notebook below give the upper part three quarters of
	// the height left after borders. Within it the registers keep their own width and the
	// disassembly takes the rest.
	mainSizer->Add(middleSizer, 3, wxEXPAND | wxBOTTOM, 3);

	bottomTabs->AddPage(memoryView, L"Memory");
	breakpointList = new BreakpointListView(bottomTabs, cpu, *disassembly);
	bottomTabs->AddPage(breakpointList, L"Breakpoints");

	mainSizer->Add(bottomTabs, 1, wxEXPAND);
	mainSizer->Layout();
}

// Does nothing when the window is not one of the bottom pages.
void CpuTabPage::ShowPage(wxWindow* page)
{
	for (size_t i = 0; i < bottomTabs->GetPageCount(); i++)
		if (bottomTabs->GetPage(i) == page)
		{
			bottomTabs->SetSelection(i);
			return;
		}
}

// Hides wxWindow's Update: the breakpoint snapshot is renewed before the repaint, so the list
// draws current rows. The base call needs its qualifier, since a plain Update() would call this
// method again.
void CpuTabPage::Update()
{
	breakpointList->Reload();
	Refresh();
	wxPanel::Update();
}

// --------------------------------------------------------------------------------------
//  DebuggerFrame
// --------------------------------------------------------------------------------------
DebuggerFrame::DebuggerFrame(wxWindow* parent)
	: DebuggerFrame(parent, eeDebug, iopDebug, m_eeRun)
{
}

// The delegating constructor hands over m_eeRun before it is built; it is
// only kept as a reference until then.
DebuggerFrame::DebuggerFrame(wxWindow* parent, DebugInterface& ee, DebugInterface& iop, MachineRunControl& run)
	// No minimise or maximise box: the window manager may add them all the same.
	: wxFrame(parent, wxID_ANY, L"Debugger", wxDefaultPosition, wxDefaultSize,
		  wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER, L"frame")
	, m_ee(ee)
	, m_eeRun(ee)
	, m_run(run)
{
	wxPanel* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, L"panel");
	mainSizer = new wxBoxSizer(wxVERTICAL);
	panel->SetSizer(mainSizer);

	const auto makeButton = [panel](const wxString& label) {
		return new wxButton(panel, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, L"button");
	};
	wxBoxSizer* buttons = new wxBoxSizer(wxHORIZONTAL);
	runButton = makeButton(L"Run");
	stepIntoButton = makeButton(L"Step Into");
	stepOverButton = makeButton(L"Step Over");
	stepOutButton = makeButton(L"Step Out");
	breakpointButton = makeButton(L"Breakpoint");
	// The title bar has no help button here: Help and F1 open the help.
	helpButton = makeButton(L"Help");
	buttons->Add(runButton, 0, wxRIGHT, 8);
	buttons->Add(stepIntoButton, 0, wxBOTTOM, 2);
	buttons->Add(stepOverButton, 0);
	buttons->Add(stepOutButton, 0, wxRIGHT, 8);
	buttons->Add(breakpointButton, 0);
	buttons->Add(helpButton, 0, wxLEFT, 8);
	stepIntoButton->Enable(false);
	stepOverButton->Enable(false);
	stepOutButton->Enable(false);
	mainSizer->Add(buttons, 0, wxLEFT | wxRIGHT | wxTOP, 3);

	cpuTabs = new wxNotebook(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, L"notebook");
	cpuTabs->SetBackgroundColour(wxColour(240, 240, 240));
	eeTab = new CpuTabPage(cpuTabs, ee);
	iopTab = new CpuTabPage(cpuTabs, iop);
	cpuTabs->AddPage(eeTab, L"R5900");
	cpuTabs->AddPage(iopTab, L"R3000");
	// The id matters: page changes of the notebooks inside the tabs also travel up through
	// cpuTabs, and the filter keeps them away from OnPageChanged. Binding after the pages are
	// added also keeps out events from filling the notebook, which is why currentTab is set by
	// hand below.
	cpuTabs->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, &DebuggerFrame::OnPageChanged, this, cpuTabs->GetId());
	mainSizer->Add(cpuTabs, 3, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 3);

	currentTab = eeTab;

	if (!GetStatusBar())
		CreateStatusBar(1, wxSTB_DEFAULT_STYLE, wxID_ANY, L"status_line");

	wxBoxSizer* frameSizer = new wxBoxSizer(wxVERTICAL);
	frameSizer->Add(panel, 1, wxEXPAND);
	SetSizer(frameSizer);
	SetMinSize(wxSize(1000, 600));
	// Fit comes after SetMinSize, so the frame opens at 1000 x 600 or larger if the contents need
	// it.
	Fit();

	runButton->Bind(wxEVT_BUTTON, &DebuggerFrame::OnRunBreak, this);
	stepIntoButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { StepInto(); });
	stepOverButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { StepOver(); });
	breakpointButton->Bind(wxEVT_BUTTON, &DebuggerFrame::OnBreakpointButton, this);
	helpButton->Bind(wxEVT_BUTTON, &DebuggerFrame::OnHelpButton, this);
	// The hook sees a key before the focused control does, so F1 works from inside any of the
	// views.
	Bind(wxEVT_CHAR_HOOK, &DebuggerFrame::OnHelpKey, this);
	Bind(wxEVT_CLOSE_WINDOW, &DebuggerFrame::OnClose, this);
	// Command events climb from the sending view through its parents, so binding on the frame
	// reaches the views of both tabs.
	for (const wxEventTypeTag<wxCommandEvent>& type : {DebugEvent_SetStatusText, DebugEvent_UpdateLayout, DebugEvent_GotoInMemory,
			 DebugEvent_GotoInDisasm, DebugEvent_RunToPosition, DebugEvent_StepOver, DebugEvent_StepInto,
			 DebugEvent_Update})
		Bind(type, &DebuggerFrame::OnDebugEvent, this);

	// Comes last because the frame is handed over to have its state set, and its controls must
	// exist by then.
	UpdateRunState(true);
}

void DebuggerFrame::UpdateRunState(bool stopped) { ApplyRunState(*this, m_run.IsAlive(), stopped); }

void DebuggerFrame::RefreshViews() { ApplyRefresh(*this); }

// Clears both CPUs' caches, not just those of the tab on show.
void DebuggerFrame::ClearDisassemblyCaches()
{
	eeTab->GetDisassemblyView()->ClearLineCache();
	iopTab->GetDisassemblyView()->ClearLineCache();
}

// The button has two meanings, chosen by the actual CPU state and not by its label: a running
// machine is paused, a paused one resumed.
void DebuggerFrame::OnRunBreak(wxCommandEvent&)
{
	if (!m_run.IsCpuPaused())
	{
		// The application reports the stop once the core thread has paused.
		m_run.PauseCpu();
		return;
	}
	// A breakpoint at the pc would stop the machine again at once.
	BreakpointList::SkipNextHitAt(m_ee.GetPc());
	m_run.ResumeCpu();
}

void DebuggerFrame::StepInto() { Step(StepKind::Into); }
void DebuggerFrame::StepOver() { Step(StepKind::Over); }

// Performs a step by running: a temporary breakpoint goes on the computed target and the machine
// resumes until it hits. It gives up unless the machine is alive, paused and shown in the EE tab,
// as the pc, the view and the run control used here are all the EE's.
void DebuggerFrame::Step(StepKind kind)
{
	if (!CanStep(m_run.IsAlive(), m_run.IsCpuPaused(), currentTab != nullptr && currentTab == eeTab))
		return;
	DisassemblyView& view = *eeTab->GetDisassemblyView();
	const uint32_t pc = m_ee.GetPc();
	// The instruction about to run may carry a breakpoint of its own, which would stop the machine
	// before the step gets anywhere.
	BreakpointList::SkipNextHitAt(pc);
	const MipsOpcodeInfo info = AnalyzeMipsOpcode(&m_ee, pc);
	const StepTarget target = ComputeStepTarget(kind, pc, info, view.GetInstructionSize(pc));
	if (target.scrollStepping)
		view.ScrollStepping(target.next);
	// Must be in place before the resume, or the core could run past the target. Being temporary,
	// it gets no row in the breakpoint list.
	BreakpointList::AddBreakpoint(target.next, true);
	m_run.ResumeCpu();
}

void DebuggerFrame::OnBreakpointButton(wxCommandEvent&)
{
	if (!currentTab)
		return;
	BreakpointDialog dialog(this, currentTab->GetCpu());
	if (dialog.ShowModal() == wxID_OK)
	{
		// After OK the values are parsed and the condition compiled, as Apply requires; the
		// refresh then brings the new entry into the views.
		dialog.Apply();
		RefreshViews();
	}
}

void DebuggerFrame::ShowHelp()
{
	DebuggerHelpDialog dialog(this);
	dialog.ShowModal();
}

void DebuggerFrame::OnHelpButton(wxCommandEvent&) { ShowHelp(); }

void DebuggerFrame::OnHelpKey(wxKeyEvent& evt)
{
	// F1 with a modifier and all other keys are skipped, which lets them reach the focused
	// control.
	if (evt.GetKeyCode() == WXK_F1 && !evt.HasAnyModifiers())
		ShowHelp();
	else
		evt.Skip();
}

void DebuggerFrame::OnPageChanged(wxBookCtrlEvent&)
{
	const int selection = cpuTabs->GetSelection();
	wxWindow* page = selection == wxNOT_FOUND ? nullptr : cpuTabs->GetPage(selection);
	// Compares window pointers to get the typed tab; no selection or an unknown page gives null,
	// and nothing is updated.
	currentTab = page == eeTab ? eeTab : page == iopTab ? iopTab
														: nullptr;
	if (currentTab)
	{
		currentTab->GetDisassemblyView()->SetFocus();
		currentTab->Update();
	}
}

// The event is not skipped, so the default handling, which would destroy the frame, does not run.
void DebuggerFrame::OnClose(wxCloseEvent&)
{
	// The frame lives as long as the program: closing hides it with its state.
	Hide();
}

void DebuggerFrame::OnDebugEvent(wxCommandEvent& evt)
{
	const wxEventType type = evt.GetEventType();
	// The address travels as a signed int and the cast restores it: 0x80001000 arrives as
	// -2147479552. Events without an address ignore this value.
	const uint32_t address = static_cast<uint32_t>(evt.GetInt());
	if (type == DebugEvent_SetStatusText)
	{
		// Both tabs' views post their status: the line shows the tab the user is on.
		wxWindow* source = wxDynamicCast(evt.GetEventObject(), wxWindow);
		// A status text without a source window is shown regardless of the tab.
		if (!source || (currentTab && currentTab->IsDescendant(source)))
			SetStatusText(evt.GetString());
	}
	else if (type == DebugEvent_UpdateLayout)
	{
		if (currentTab)
			currentTab->Layout();
		mainSizer->Layout();
		RefreshViews();
	}
	else if (type == DebugEvent_GotoInMemory)
	{
		if (currentTab)
		{
			// The page is brought to the front before the memory view moves, and the focus then
			// returns to the disassembly so that the user can go on there.
			currentTab->ShowPage(currentTab->GetMemoryView());
			currentTab->GetMemoryView()->GotoAddress(address);
			currentTab->GetDisassemblyView()->SetFocus();
		}
	}
	else if (type == DebugEvent_GotoInDisasm)
	{
		if (currentTab)
		{
			currentTab->GetDisassemblyView()->GotoAddress(address);
			currentTab->GetDisassemblyView()->SetFocus();
		}
		RefreshViews();
	}
	else if (type == DebugEvent_RunToPosition)
	{
		// Limited to the EE tab, because m_run resumes the EE. The breakpoint is set before the
		// resume so that the position is not missed.
		if (currentTab == eeTab)
		{
			BreakpointList::AddBreakpoint(address, true);
			m_run.ResumeCpu();
		}
	}
	else if (type == DebugEvent_StepOver)
	{
		// Step itself checks the tab and the machine's state again, so a request from the other
		// tab has no effect.
		if (currentTab)
			StepOver();
	}
	else if (type == DebugEvent_StepInto)
	{
		if (currentTab)
			StepInto();
	}
	else if (type == DebugEvent_Update)
		RefreshViews();
}

void DebuggerFrame::EnableCpuTabs(bool enable)
{
	eeTab->Enable(enable);
	iopTab->Enable(enable);
}

void DebuggerFrame::SetRunLabel(const wxString& label) { runButton->SetLabel(label); }

void DebuggerFrame::EnableButton(DebuggerButton button, bool enable)
{
	// Indexed by DebuggerButton, so the order here must match that enum's values.
	wxButton* const buttons[] = {runButton, stepIntoButton, stepOverButton, stepOutButton, breakpointButton};
	buttons[button]->Enable(enable);
}

void DebuggerFrame::MoveViewsToPc()
{
	// Each view goes to the pc of its own CPU, whichever tab is on show.
	for (CpuTabPage* tab : {eeTab, iopTab})
		tab->GetDisassemblyView()->GotoAddress(tab->GetCpu().GetPc());
}

// Like UpdateCurrentTab, this needs a current tab; the pointer is not tested here.
void DebuggerFrame::FocusCurrentDisassembly() { currentTab->GetDisassemblyView()->SetFocus(); }

void DebuggerFrame::UpdateCurrentTab() { currentTab->Update(); }

// --------------------------------------------------------------------------------------
//  DebuggerHelpDialog
// --------------------------------------------------------------------------------------
DebuggerHelpDialog::DebuggerHelpDialog(wxWindow* parent)
	: wxDialog(parent, wxID_ANY, L"Help", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, L"dialog")
{
	wxBoxSizer* sizer = new wxBoxSizer(wxHORIZONTAL);
	wxTextCtrl* text = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
		wxTE_MULTILINE | wxTE_READONLY, wxDefaultValidator, L"text");
	// This minimum size determines how large the dialog opens, since SetSizerAndFit sizes it
	// around its single control.
	text->SetMinSize(wxSize(400, 300));
	sizer->Add(text, 1, wxEXPAND);

	text->ChangeValue(ReadDebuggerHelpText(GetDocsFolder().ToString() + L"/debugger.txt"));
	// Puts the caret at the start, so the help opens at its first line.
	text->SetInsertionPoint(0);
	SetSizerAndFit(sizer);
	// Without a button the dialog's own Escape handling finds nothing to press.
	Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& evt) {
		// EndModal is valid because ShowHelp runs the dialog with ShowModal. Other keys are
		// skipped so that scrolling and copying in the text still work.
		if (evt.GetKeyCode() == WXK_ESCAPE && !evt.HasAnyModifiers())
			EndModal(wxID_CANCEL);
		else
			evt.Skip();
	});
}
