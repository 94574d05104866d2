/*
 * Builds two console writers that pass each operation to a base writer and then hand text and
 * titles to the program-log window. Text takes its colour from the console when it is queued, so a
 * colour change itself is not sent to the window. Each access to the window goes through
 * ProgramLogLockScope, and without a window only the base writer's output remains.
 */
#include "gui/frames/ConsoleLogWriters.h"

#include "gui/app/App.h"
#include "gui/frames/ConsoleLogFrame.h"

namespace
{
	KolvoApp* TheKolvoApp() { return dynamic_cast<KolvoApp*>(wxApp::GetInstance()); }

	template <typename QueueFn>
	void QueueToWindow(QueueFn queue)
	{
		bool released = false;
		{
			ProgramLogLockScope lock;
			if (ConsoleLog* window = lock.GetWindow())
				released = queue(*window);
		}
		// A writer that was held back lets the GUI catch up with its idle work too.
		if (released)
		{
			// Waits for the GUI thread, so it runs after the scope above has given up the
			// program-log lock.
			if (wxAppWithHelpers* app = dynamic_cast<wxAppWithHelpers*>(wxApp::GetInstance()))
				app->PingIdleQueueAndWait();
		}
	}

	void QueueText(const wxString& text)
	{
		const int color = static_cast<int>(Console.GetColor());
		QueueToWindow([&](ConsoleLog& window) { return window.QueueText(color, text); });
	}

	void QueueNewline()
	{
		QueueToWindow([](ConsoleLog& window) { return window.QueueNewline(); });
	}

	void PostTitle(const wxString& title)
	{
		ProgramLogLockScope lock;
		if (ConsoleLog* window = lock.GetWindow())
			window->PostTitle(title);
	}

	// The base writer's operation first, then the window.
	template <const ConsoleWriter& Base>
	struct WindowWriter
	{
		static void DoWrite(const wxString& text)
		{
			Base.DoWrite(text);
			QueueText(text);
		}
		static void DoWriteLn(const wxString& text)
		{
			Base.DoWriteLn(text);
			QueueText(text + L"\n");
		}
		static void DoSetColor(ConsoleColor color) { Base.DoSetColor(color); }
		static void Newline()
		{
			Base.Newline();
			QueueNewline();
		}
		static void SetTitle(const wxString& title)
		{
			Base.SetTitle(title);
			PostTitle(title);
		}

		// The entries are positional and must follow the order of ConsoleWriter's members; DoWrite
		// fills two of them.
		static constexpr ConsoleWriter Record = {
			DoWrite,
			DoWriteLn,
			DoSetColor,
			DoWrite,
			Newline,
			SetTitle,
			0,
		};
	};
} // namespace

const ConsoleWriter ConsoleWriter_Window = WindowWriter<ConsoleWriter_Debugger>::Record;
const ConsoleWriter ConsoleWriter_WindowAndFile = WindowWriter<ConsoleWriter_File>::Record;

ProgramLogLockScope::ProgramLogLockScope()
{
	KolvoApp* app = TheKolvoApp();
	if (!app)
		return;
	if (!Threading::IsMainThread())
	{
		// On the GUI thread m_locked stays null, which tells the destructor that there is nothing
		// to release.
		m_locked = &app->GetProgramLogMutex();
		m_locked->Acquire();
	}
	m_window = app->GetProgramLog();
}

ProgramLogLockScope::~ProgramLogLockScope()
{
	if (m_locked)
		m_locked->Release();
}
