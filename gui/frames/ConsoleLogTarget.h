#pragma once

// The toolkit's own log messages, on the program's console: errors and
// warnings as error and warning lines, messages (and verbose ones while the
// toolkit's verbose logging is on) as plain lines, all prefixed "[wx] ";
// debug and trace messages, time-stamped, on the debugger output.

#include <wx/log.h>

class ConsoleLogTarget : public wxLog
{
protected:
	void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override;
	void DoLogTextAtLevel(wxLogLevel level, const wxString& msg) override;

private:
	void WriteAtLevel(wxLogLevel level, const wxString& msg, time_t timestamp);
};
