// The application's side of the program-log window: opening it, forgetting
// it when it goes, and choosing the console writer to match.
#include "gui/app/App.h"

#include "gui/app/AppConfig.h"
#include "gui/app/AppSettingsFiles.h"
#include "gui/frames/ConsoleLogFrame.h"
#include "gui/frames/ConsoleLogTarget.h"
#include "gui/frames/ConsoleLogWriters.h"

#include "Utilities/Console.h"

namespace
{
	// The log target the toolkit had before the program's.
	wxLog* s_logTargetBefore = nullptr;
	bool s_logTargetInstalled = false;

	// The GUI thread takes the program-log lock only for short changes of the
	// pointer; a writer holds it at most for its bounded wait on the queue.
	class ProgramLogPointerLock
	{
	public:
		explicit ProgramLogPointerLock(Threading::Mutex& mutex)
			: m_mutex(mutex)
		{
			m_mutex.AcquireWithoutYield();
		}
		~ProgramLogPointerLock() { m_mutex.Release(); }

	private:
		Threading::Mutex& m_mutex;
	};
} // namespace

void KolvoApp::OpenProgramLog()
{
	if (!wxIsMainThread())
	{
		PostToGuiThread([] { wxGetApp().OpenProgramLog(); });
		return;
	}
	if (m_id_ProgramLogBox != wxID_NONE && wxWindow::FindWindowById(m_id_ProgramLogBox))
		return;
	if (!g_AppConfig)
		return;

	wxWindow* focused = wxWindow::FindFocus();
	{
		ProgramLogPointerLock lock(m_mtx_ProgramLog);
		m_ProgramLogBox = new ConsoleLog(GetMainFrame(), L"KOLVO Program Log", g_AppConfig->ProgramLog);
		m_id_ProgramLogBox = m_ProgramLogBox->GetId();
		SelectConsoleWriter();
	}
	if (focused)
		focused->SetFocus();
}

void KolvoApp::OnProgramLogClosed(wxWindowID id)
{
	if (id == wxID_NONE || id != m_id_ProgramLogBox)
		return;
	ProgramLogPointerLock lock(m_mtx_ProgramLog);
	m_ProgramLogBox = nullptr;
	m_id_ProgramLogBox = wxID_NONE;
	SelectConsoleWriter();
}

void KolvoApp::SelectConsoleWriter()
{
	KolvoApp* app = dynamic_cast<KolvoApp*>(wxApp::GetInstance());
	const bool window = app && app->m_ProgramLogBox;
	// The standard output and error redirections join the window or file
	// writers (and stay until exit).
	if (app && (window || emuLog))
	{
		if (!app->m_StdoutRedirHandle)
			app->m_StdoutRedirHandle.reset(CreatePipeRedirection(stdout));
		if (!app->m_StderrRedirHandle)
			app->m_StderrRedirHandle.reset(CreatePipeRedirection(stderr));
	}
	if (emuLog)
		Console_SetActiveHandler(window ? ConsoleWriter_WindowAndFile : ConsoleWriter_File);
	else
		Console_SetActiveHandler(window ? ConsoleWriter_Window : ConsoleWriter_Debugger);
}

void KolvoApp::OpenProgramLogAtStartup()
{
	s_logTargetBefore = wxLog::SetActiveTarget(new ConsoleLogTarget());
	s_logTargetInstalled = true;
	OpenProgramLog();
}

void KolvoApp::CloseProgramLogAtExit()
{
	if (!s_logTargetInstalled)
		return;
	s_logTargetInstalled = false;
	delete wxLog::SetActiveTarget(s_logTargetBefore);
	s_logTargetBefore = nullptr;
}
