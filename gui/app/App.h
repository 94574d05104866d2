#pragma once

// The application object of the program.

#include "gui/toolkit/AppWithHelpers.h"

#include <wx/frame.h>

class KolvoApp : public wxAppWithHelpers
{
public:
	KolvoApp();

	bool OnInit() override;
	int OnExit() override;

	// The main window, looked up by its id each time (null once it is gone).
	wxFrame* GetMainFrame() const;

protected:
	// SIGTERM and SIGINT ask the main window to close, as the user would.
	static void OnTerminateSignal(int signal);
	void RequestOrderlyExit();

	wxWindowID m_mainFrameId;
};

wxDECLARE_APP(KolvoApp);
