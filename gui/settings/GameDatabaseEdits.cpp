#include "gui/settings/GameDatabaseEdits.h"

#include "gui/app/App.h"
#include "gui/app/AppFolders.h"
#include "gui/app/AppResources.h"
#include "gui/app/AppTraits.h"

#include "system/GameDatabase.h"

#include <wx/tokenzr.h>

#include <memory>

// The running program's database, loaded on first use.
GameDatabase& AppGameDatabase() { return *wxGetApp().GetGameDatabase(); }

wxString GameDatabaseFilePath()
{
	return wxFileName(KolvoStandardPaths::Instance().GetDataDir(), L"GameIndex.dbf").GetFullPath();
}

wxString GetStringA(const GameRecord& record, const char* key)
{
	return record.GetString(wxString::FromUTF8(key));
}

bool GetBool(const GameRecord& record, const wxString& key)
{
	long value = 0;
	return record.GetString(key).Trim().Trim(false).ToLong(&value, 10) && value != 0;
}

unsigned GetUnsigned(const GameRecord& record, const wxString& key)
{
	unsigned long value = 0;
	// Base 0 follows the prefix: "0x" hexadecimal, a leading 0 octal.
	return record.GetString(key).Trim().Trim(false).ToULong(&value, 0) ? unsigned(value) : 0;
}

unsigned GetUnsigned(const GameRecord& record, const char* key)
{
	return GetUnsigned(record, wxString::FromUTF8(key));
}

wxString SingleLineText(const wxString& text)
{
	wxString line = text;
	line.Replace(L"\r", wxEmptyString);
	line.Replace(L"\n", wxEmptyString);
	return line;
}

bool HasBlockEndLine(const wxString& text, wxString& badLine)
{
	wxStringTokenizer lines(text, L"\r\n");
	while (lines.HasMoreTokens())
	{
		const wxString line = lines.GetNextToken();
		if (wxString(line).Trim(false).StartsWith(L"[/"))
		{
			badLine = line;
			return true;
		}
	}
	return false;
}
