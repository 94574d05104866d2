/*
 * Builds the texts of plug-in and savestate failures. Constructors store the plug-in id and, for
 * some classes, message templates; the name is looked up and put in only when a Format method
 * runs. The PluginError family does this through FormatWithShortName, which passes the id's short
 * name to the file-local substitution. ThawPluginFailure belongs to the savestate branch instead,
 * so it keeps an id of its own and calls the substitution directly.
 */
#include "pluginhost/PluginExceptions.h"

#include "pluginhost/PluginTables.h"

#include "Utilities/StringHelpers.h"

namespace
{
	// printf with the short name as the only value, done by hand so that a
	// message holding other conversions (a translation, say) cannot read
	// arguments that are not there: the first "%s" takes the name, "%%" is a
	// percent sign, everything else stays as written.
	wxString SubstituteShortName(const wxString& message, const wxString& shortname)
	{
		// With the name "GS", the message "%s: 100%% of %d, %s" becomes "GS: 100% of %d, %s". Only
		// the message is scanned, so a percent sign inside the name is copied as it stands.
		wxString result;
		result.reserve(message.length() + shortname.length());
		bool nameUsed = false;
		for (size_t i = 0; i < message.length(); ++i)
		{
			const wxUniChar c = message[i];
			// A percent sign at the very end has no partner to look at and is copied like any
			// other character.
			if (c == L'%' && i + 1 < message.length())
			{
				const wxUniChar next = message[i + 1];
				if (next == L'%')
				{
					result += L'%';
					++i;
					continue;
				}
				// A second "%s" fails this test and falls through to the plain copy, one character
				// at a time.
				if (next == L's' && !nameUsed)
				{
					result += shortname;
					nameUsed = true;
					// Steps over the "s", which would otherwise be copied after the name.
					++i;
					continue;
				}
			}
			result += c;
		}
		return result;
	}
} // namespace

namespace Exception
{
	// --------------------------------------------------------------------------------------
	//  PluginError
	// --------------------------------------------------------------------------------------
	PluginError::PluginError()
	{
		// Derived constructors run after this one, so those with a message of their own simply
		// overwrite it.
		m_message_diag = L"Generic plugin error!";
	}

	PluginError::PluginError(int pluginId)
		: PluginError()
	{
		// Set in the body, since a constructor that delegates to another cannot also initialize
		// members in its list.
		PluginId = pluginId;
	}

	wxString PluginError::FormatWithShortName(const wxString& message) const
	{
		return SubstituteShortName(message, GetPluginShortName(PluginId));
	}

	wxString PluginError::FormatDiagnosticMessage() const
	{
		return FormatWithShortName(m_message_diag);
	}

	wxString PluginError::FormatDisplayMessage() const
	{
		return FormatWithShortName(m_message_user);
	}

	// --------------------------------------------------------------------------------------
	//  PluginLoadError
	// --------------------------------------------------------------------------------------
	PluginLoadError::PluginLoadError(int pluginId)
		: PluginError(pluginId)
	{
	}

	// Returns the object itself, so the path can be set in the same expression that creates the
	// error.
	PluginLoadError& PluginLoadError::SetStreamName(const char* name)
	{
		StreamName = StringFromUtf8(name);
		return *this;
	}

	PluginLoadError& PluginLoadError::SetStreamName(const wxString& name)
	{
		StreamName = name;
		return *this;
	}

	wxString PluginLoadError::FormatDiagnosticMessage() const
	{
		// The path is added after the substitution, so percent signs in a file name are left
		// alone.
		return FormatWithShortName(m_message_diag) + L"\n\n" + StreamName;
	}

	wxString PluginLoadError::FormatDisplayMessage() const
	{
		return FormatWithShortName(m_message_user) + L"\n\n" + StreamName;
	}

	// --------------------------------------------------------------------------------------
	//  Init, open, freeze
	// --------------------------------------------------------------------------------------
	PluginInitError::PluginInitError(int pluginId)
		: PluginError(pluginId)
	{
		m_message_diag = L"%s plugin initialization failed!";
		// The text is translated when the error is created, but its "%s" is filled in later. A
		// translation that drops the "%s" still formats; it just lacks the name.
		m_message_user = GetTranslatedString(
			L"%s plugin failed to initialize.  Your system may have insufficient memory or resources needed.");
	}

	PluginOpenError::PluginOpenError(int pluginId)
		: PluginError(pluginId)
	{
		m_message_diag = L"%s plugin failed to open!";
		m_message_user = GetTranslatedString(
			L"%s plugin failed to open.  Your computer may have insufficient resources, or incompatible hardware/drivers.");
	}

	FreezePluginFailure::FreezePluginFailure(int pluginId)
		: PluginError(pluginId)
	{
	}

	wxString FreezePluginFailure::FormatDiagnosticMessage() const
	{
		// The text is fixed here, so m_message_diag, which still holds the generic message from
		// PluginError, plays no part.
		return FormatWithShortName(L"%s plugin returned an error while saving the state.\n\n");
	}

	wxString FreezePluginFailure::FormatDisplayMessage() const
	{
		return m_message_user;
	}

	// --------------------------------------------------------------------------------------
	//  Savestates
	// --------------------------------------------------------------------------------------
	SaveStateLoadError::SaveStateLoadError(const wxString& streamname)
		: BadStream(streamname)
	{
	}

	wxString SaveStateLoadError::FormatDiagnosticMessage() const
	{
		return L"Savestate is corrupt or incomplete!\n" + PathPartDiagnostic();
	}

	wxString SaveStateLoadError::FormatDisplayMessage() const
	{
		// The path is joined on outside the translated text, which keeps the lookup string the
		// same for every file.
		return GetTranslatedString(L"The savestate cannot be loaded, as it appears to be corrupt or incomplete.") +
			L"\n" + PathPartDisplay();
	}

	// A handler for SaveStateLoadError catches this one, but a handler for PluginError does not.
	// The stream name stays at its default, as only the id is passed in.
	ThawPluginFailure::ThawPluginFailure(int pluginId)
		: PluginId(pluginId)
	{
	}

	wxString ThawPluginFailure::FormatDiagnosticMessage() const
	{
		return SubstituteShortName(L"%s plugin returned an error while loading the state.\n\n", GetPluginShortName(PluginId));
	}

	wxString ThawPluginFailure::FormatDisplayMessage() const
	{
		return m_message_user;
	}
} // namespace Exception
