#include "gui/app/App.h"

#include "gui/app/AppMcdSettings.h"

#include <csignal>

// Defined here rather than by the program's entry, so the tests that run the
// application object in their own process have it too.
KolvoApp& wxGetApp() { return *static_cast<KolvoApp*>(wxApp::GetInstance()); }

KolvoApp::KolvoApp()
	: m_mainFrameId(wxID_NONE)
{
	// The card plug-in reads its slots from the live settings record.
	mcdSettingsProvider = &appMcdSettings;
}

bool KolvoApp::OnInit()
{
	if (!wxApp::OnInit())
		return false;

	SetAppDisplayName(L"KOLVO");
	// wx runs the handler from its event loop, not inside the signal.
	SetSignalHandler(SIGTERM, &KolvoApp::OnTerminateSignal);
	SetSignalHandler(SIGINT, &KolvoApp::OnTerminateSignal);

	wxFrame* frame = new wxFrame(nullptr, wxID_ANY, L"KOLVO", wxDefaultPosition, wxSize(640, 480));
	m_mainFrameId = frame->GetId();
	SetTopWindow(frame);
	frame->Show();
	return true;
}

wxFrame* KolvoApp::GetMainFrame() const
{
	return m_mainFrameId == wxID_NONE ? nullptr : wxDynamicCast(wxWindow::FindWindowById(m_mainFrameId), wxFrame);
}

void KolvoApp::OnTerminateSignal(int)
{
	if (wxTheApp)
		wxGetApp().RequestOrderlyExit();
}

void KolvoApp::RequestOrderlyExit()
{
	if (wxFrame* frame = GetMainFrame())
		frame->Close();
	else
		ExitMainLoop();
	// The window is destroyed, and the loop ended, in the next idle pass; a signal
	// may come while nothing else would start one.
	WakeUpIdle();
}
