#pragma once

// While alive, the toolkit's messages about writing one settings file are
// kept instead of shown; at its end a write that failed is said once per file
// and run, in the program log, with the file and the toolkit's reason. A
// settings folder that cannot be written so never opens a box, at start or
// at exit, and never holds the program.

#include <wx/log.h>
#include <wx/string.h>

class SettingsWriteReport
{
public:
	explicit SettingsWriteReport(const wxString& path);
	~SettingsWriteReport();
	SettingsWriteReport(const SettingsWriteReport&) = delete;
	SettingsWriteReport& operator=(const SettingsWriteReport&) = delete;

private:
	class Collector : public wxLog
	{
	public:
		wxString reason;

	protected:
		void DoLogTextAtLevel(wxLogLevel level, const wxString& msg) override;
	};

	wxString m_path;
	Collector m_collector;
	wxLog* m_before;
};
