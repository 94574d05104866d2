#pragma once

// A settings file as a file configuration. Its text is read only from a
// regular file (a FIFO or device at the name is reported and left alone),
// decoded from the encoding an editor's byte-order mark names, and cleaned
// of the lines the toolkit's reader cannot hold, each with a warning in
// the program log. A flush writes UTF-8 through a new file beside the
// file's target (a link keeps pointing at its file), and only when a value
// changed; a target that is not a regular file is never replaced. A write
// that fails is said once per file and run, in the program log, with the
// host's reason: a settings folder that cannot be written never opens a box
// and never holds the program.

#include <string>
#include <wx/fileconf.h>
#include <wx/string.h>

class SettingsFileConfig : public wxFileConfig
{
public:
	explicit SettingsFileConfig(const wxString& filename);
	~SettingsFileConfig() override;

	const wxString& GetFilename() const { return m_filename; }

	// The toolkit's own switch is out of reach of a derived class.
	void DisableAutoSave() { m_autoSave = false; }

	bool Flush(bool currentOnly = false) override;

	bool RenameEntry(const wxString& oldName, const wxString& newName) override;
	bool RenameGroup(const wxString& oldName, const wxString& newName) override;
	bool DeleteEntry(const wxString& key, bool groupIfEmptyAlso = true) override;
	bool DeleteGroup(const wxString& key) override;
	bool DeleteAll() override;

protected:
	bool DoWriteString(const wxString& key, const wxString& value) override;
	bool DoWriteLong(const wxString& key, long value) override;
#if wxUSE_BASE64
	bool DoWriteBinary(const wxString& key, const wxMemoryBuffer& buf) override;
#endif

private:
	SettingsFileConfig(const wxString& filename, const std::string& text);

	// Marks a change when the call changed something.
	bool Changed(bool result);

	wxString m_filename;
	bool m_dirty = false;
	bool m_autoSave = true;
};
