/*
 * Holds one ini file in memory: the text is read and parsed once at construction, edits change the
 * parsed copy, and Flush writes the whole text back. Overridden edits hand the base class's result
 * to Changed, which raises m_dirty. Flush skips the disk while that flag is down and lowers it
 * only once the file is replaced, so edits survive a failed save and the next Flush tries again.
 */
#include "gui/app/SettingsFileConfig.h"

#include "Utilities/Console.h"
#include "Utilities/HostFiles.h"
#include "Utilities/SettingsFileText.h"

#include <cerrno>
#include <mutex>
#include <set>
#include <vector>
#include <wx/convauto.h>
#include <wx/log.h>
#include <wx/mstream.h>

namespace
{
	wxString Text(const std::string& utf8) { return wxString::FromUTF8(utf8.data(), utf8.size()); }

	// The file's text ready for the toolkit's reader; empty when there is
	// no file or it cannot be read.
	std::string LoadSettingsText(const wxString& filename)
	{
		const std::string path(filename.utf8_str());
		if (!HostFiles::PathExists(path))
			return std::string();
		std::string bytes;
		if (!HostFiles::ReadRegularFile(path, bytes))
		{
			Console.Error(L"(LoadSettings) The settings file '%s' cannot be read (%s); the defaults are used.",
				filename.wc_str(), Text(HostFiles::ErrorText(errno)).wc_str());
			return std::string();
		}
		std::vector<std::string> warnings;
		std::string text = CleanSettingsText(SettingsTextAsUtf8(bytes), warnings);
		for (const std::string& warning : warnings)
			Console.Warning(L"(LoadSettings) Warning: %s, %s", filename.wc_str(), Text(warning).wc_str());
		return text;
	}

	// The base constructor wants a non-const stream reference, which a temporary cannot bind to.
	// The stream dies with that initializer, so the reference must not be kept any longer.
	wxInputStream& AsStream(wxMemoryInputStream&& in) { return in; }

	// Every later save of the file would fail alike: the first failure of each
	// file is said, the rest of the run keeps quiet about it.
	bool FirstFailureOf(const wxString& target)
	{
		// Names are never removed: a target that fails, recovers and fails again stays quiet the
		// second time.
		static std::mutex mutex;
		static std::set<wxString> reported;
		std::lock_guard<std::mutex> lock(mutex);
		return reported.insert(target).second;
	}
} // namespace

// The loaded text is a temporary that lives until the delegated constructor returns; the memory
// stream reads from it without a copy.
SettingsFileConfig::SettingsFileConfig(const wxString& filename)
	: SettingsFileConfig(filename, LoadSettingsText(filename))
{
}

SettingsFileConfig::SettingsFileConfig(const wxString& filename, const std::string& text)
	: wxFileConfig(AsStream(wxMemoryInputStream(text.data(), text.size())), wxConvAuto())
	, m_filename(filename)
{
}

SettingsFileConfig::~SettingsFileConfig()
{
	// Must happen here, as the base destructor can no longer reach this class's Flush.
	if (m_autoSave)
		Flush();
}

bool SettingsFileConfig::Flush(bool)
{
	// With no file name the edits stay in memory and the call still counts as a success.
	if (!m_dirty || m_filename.IsEmpty())
		return true;

	wxMemoryOutputStream out;
	{
		wxLogNull noLog;
		if (!Save(out, wxConvUTF8))
			return false;
	}
	std::string text(out.GetLength(), '\0');
	out.CopyTo(&text[0], text.size());
	const std::string path(m_filename.utf8_str());
	if (!HostFiles::ReplaceFileContents(path, text))
	{
		// Taken at once, since the calls below may overwrite errno.
		const int err = errno;
		const wxString target = Text(HostFiles::WriteTarget(path));
		if (FirstFailureOf(target))
			Console.Error(L"The settings could not be saved to %s: %s", target.wc_str(),
				Text(HostFiles::ErrorText(err)).wc_str());
		return false;
	}
	m_dirty = false;
	return true;
}

bool SettingsFileConfig::Changed(bool result)
{
	// The flag is only raised here: a failed edit after a successful one leaves it set.
	m_dirty = m_dirty || result;
	return result;
}

bool SettingsFileConfig::DoWriteString(const wxString& key, const wxString& value)
{
	// Writing "5" over a stored "5" succeeds without raising m_dirty. A missing key fails the
	// read, so even an empty value is written.
	wxString before;
	if (wxFileConfig::DoReadString(key, &before) && before == value)
		return true;
	return Changed(wxFileConfig::DoWriteString(key, value));
}

bool SettingsFileConfig::DoWriteLong(const wxString& key, long value)
{
	// Goes through the text form so that numbers get the same comparison.
	return DoWriteString(key, wxString::Format(wxT("%ld"), value));
}

#if wxUSE_BASE64
bool SettingsFileConfig::DoWriteBinary(const wxString& key, const wxMemoryBuffer& buf)
{
	return Changed(wxFileConfig::DoWriteBinary(key, buf));
}
#endif

bool SettingsFileConfig::RenameEntry(const wxString& oldName, const wxString& newName)
{
	return Changed(wxFileConfig::RenameEntry(oldName, newName));
}

bool SettingsFileConfig::RenameGroup(const wxString& oldName, const wxString& newName)
{
	return Changed(wxFileConfig::RenameGroup(oldName, newName));
}

bool SettingsFileConfig::DeleteEntry(const wxString& key, bool groupIfEmptyAlso)
{
	return Changed(wxFileConfig::DeleteEntry(key, groupIfEmptyAlso));
}

bool SettingsFileConfig::DeleteGroup(const wxString& key)
{
	return Changed(wxFileConfig::DeleteGroup(key));
}

bool SettingsFileConfig::DeleteAll()
{
	return Changed(wxFileConfig::DeleteAll());
}
