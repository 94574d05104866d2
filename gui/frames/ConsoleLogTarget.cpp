/*
 * Routes each toolkit log record by its level, with both overrides meeting in WriteAtLevel.
 */
#include "gui/frames/ConsoleLogTarget.h"

#include "Utilities/Console.h"

#include <ctime>

void ConsoleLogTarget::DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info)
{
	WriteAtLevel(level, msg, info.timestamp);
}

void ConsoleLogTarget::DoLogTextAtLevel(wxLogLevel level, const wxString& msg)
{
	WriteAtLevel(level, msg, std::time(nullptr));
}

void ConsoleLogTarget::WriteAtLevel(wxLogLevel level, const wxString& msg, time_t timestamp)
{
	switch (level)
	{
		case wxLOG_Error:
			// The message goes in as an argument, not as the format, so a percent sign in it
			// prints as it stands.
			Console.Error(L"[wx] %s", msg.wc_str());
			break;
		case wxLOG_Warning:
			Console.Warning(L"[wx] %s", msg.wc_str());
			break;
		case wxLOG_Info:
			// Without verbose logging the record is dropped here; otherwise it falls through to
			// the plain line.
			if (!GetVerbose())
				break;
			[[fallthrough]];
		case wxLOG_Message:
			Console.WriteLn(L"[wx] %s", msg.wc_str());
			break;
		case wxLOG_Debug:
		case wxLOG_Trace:
		{
			wxString line;
			TimeStamp(&line, timestamp);
			WriteToDebugOutput(line + msg + L"\n");
			break;
		}
		default:
			break;
	}
}
