#pragma once

// What the game-database editor needs without a window: the application's
// database, the reads of a record's texts, and the checks that keep a typed
// text from breaking the file's syntax.

#include <wx/string.h>

class GameDatabase;
class GameRecord;

// The application's game database, loaded from "GameIndex.dbf" in the
// program folder on first use (kept in the resource cache).
GameDatabase& AppGameDatabase();
// The file the editor saves to.
wxString GameDatabaseFilePath();

// The text under a key given as narrow text.
wxString GetStringA(const GameRecord& record, const char* key);
// The text read as a decimal integer: true when non-zero, false when missing.
bool GetBool(const GameRecord& record, const wxString& key);
// The text read as an unsigned number ("0x" hexadecimal, a leading 0
// octal, else decimal); 0 when missing.
unsigned GetUnsigned(const GameRecord& record, const wxString& key);
unsigned GetUnsigned(const GameRecord& record, const char* key);

// A single-line field's text with its line breaks removed.
wxString SingleLineText(const wxString& text);
// Whether a block's text holds a line starting with "[/" (it would end the
// block early); the offending line goes to badLine.
bool HasBlockEndLine(const wxString& text, wxString& badLine);
