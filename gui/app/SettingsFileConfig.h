#pragma once

// A settings file. Its writes keep the toolkit's messages about a failure to
// themselves; a write that fails is said once per file and run, in the
// program log, with the file and the toolkit's reason. A settings folder that
// cannot be written so never opens a box, at start or at exit, and never
// holds the program.

#include <wx/fileconf.h>

class SettingsFileConfig : public wxFileConfig
{
public:
	explicit SettingsFileConfig(const wxString& filename);
	// Writes itself back as the toolkit's file configuration does, but through Flush here.
	~SettingsFileConfig() override;

	bool Flush(bool currentOnly = false) override;

private:
	wxString m_path;
};
