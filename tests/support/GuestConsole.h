#pragma once

// The console with the guest's text told apart (the EE console writes it
// raw, in cyan), and a hook that sees each of its lines on the worker. The
// EE console log is on while it lives.

#include "support/ConsoleCapture.h"

#include "settings/TraceLog.h"

#include "Utilities/Console.h"

#include <functional>

namespace KvTest
{
	class GuestConsole
	{
	public:
		GuestConsole()
		{
			s_capture = Console;
			ConsoleWriter hooked = Console;
			hooked.DoWrite = &WriteAndHook;
			Console_SetActiveHandler(hooked);
			m_eeOut = ConsoleLogs.EEout.Enabled;
			ConsoleLogs.EEout.Enabled = true;
		}
		~GuestConsole()
		{
			ConsoleLogs.EEout.Enabled = m_eeOut;
			onGuestLine = nullptr;
		}
		wxString text() const
		{
			wxString guest;
			for (const ConsoleCapture::Line& line : capture.lines())
				if (line.raw && line.color == ConsoleColor::Cyan)
					guest += line.text;
			return guest;
		}
		bool ended() const { return text().Contains(L"END\nEND\n"); } // the program's, then the reset code's
		void clear() { capture.clear(); }

		static inline std::function<void(const wxString&)> onGuestLine;

	private:
		static void WriteAndHook(const wxString& text)
		{
			s_capture.DoWrite(text);
			if (onGuestLine && Console.GetColor() == ConsoleColor::Cyan)
				onGuestLine(text);
		}
		ConsoleCapture capture;
		static inline ConsoleWriter s_capture;
		bool m_eeOut;
	};
} // namespace KvTest
