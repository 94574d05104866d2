// The main window's menu commands.
#include "gui/frames/MainFrame.h"

#include "gui/app/App.h"
#include "gui/app/AppCoreThread.h"
#include "gui/debugger/DebuggerFrame.h"
#include "gui/frames/MainMenuIds.h"
#include "gui/frames/SystemActions.h"

void MainFrame::BindMenuCommands()
{
	Bind(wxEVT_MENU, &MainFrame::OnExit, this, wxID_EXIT);
	Bind(wxEVT_MENU, &MainFrame::OnShutdown, this, ID_SHUTDOWN);
	Bind(wxEVT_MENU, &MainFrame::OnOpenDebugger, this, ID_DEBUG_OPEN);
	BindSystemCommands();
	BindOptionCommands();
	BindDialogCommands();
}

void MainFrame::OnExit(wxCommandEvent&)
{
	Close(false);
}

void MainFrame::OnShutdown(wxCommandEvent&)
{
	// Off at once: the next core-thread event brings it back only while a
	// machine or a plug-in is still up.
	DisableShutdownActions();
	VmCoreThread.ResetVmMemory();
}

void MainFrame::OnOpenDebugger(wxCommandEvent&)
{
	if (DebuggerFrame* frame = dynamic_cast<DebuggerFrame*>(wxGetApp().GetDebuggerFrame()))
		frame->Show();
}
