#pragma once

// The program's console: one writer record for ordinary output (Console) and
// one for developer output (DevConsole), swapped together at run time with
// Console_SetActiveHandler. Every line is indented by the calling thread's
// indentation; colour and indentation are per-thread and changed through
// the scope objects below, which restore them on exit.
//
// Formats follow FastFormatString.h: wide formats take wide "%s" arguments
// (.wc_str()), narrow formats are UTF-8. The overloads that take a wxString
// write the text as it stands (no formatting).
//
// Developer output: test DevConsoleEnabled before calling DevConsole.

#include <cstdarg>
#include <cstdio>
#include <wx/string.h>

enum class ConsoleColor : int
{
	Unchanged = -1, // never stored: leave the colour as it is

	Black = 0,
	Green,
	Red,
	Blue,
	Magenta,
	Orange,
	Gray,
	Cyan,
	Yellow,
	White,

	// Bold forms; note red and green swap places against the plain ones.
	BoldBlack = 10,
	BoldRed,
	BoldGreen,
	BoldBlue,
	BoldMagenta,
	BoldOrange,
	BoldGray,
	BoldCyan,
	BoldYellow,
	BoldWhite,

	Default = 20,

	// Usual meanings.
	StrongRed = BoldRed,       // errors
	StrongOrange = BoldOrange, // console warnings
	StrongYellow = BoldYellow, // log-source warnings
};

// A console writer: six output operations and an indentation count. A plain
// record, copied by value.
struct ConsoleWriter
{
	void (*DoWrite)(const wxString& text);
	void (*DoWriteLn)(const wxString& text);
	void (*DoSetColor)(ConsoleColor color);
	void (*DoWriteFromStdout)(const wxString& text);
	void (*Newline)();
	void (*SetTitle)(const wxString& title);

	// Extra indentation levels this record adds to every line.
	int _imm_indentation;

	// Puts `indent` tabs before the text and after each line feed in it.
	wxString AddIndentation(const wxString& src, int indent = 0) const;

	// Current-colour lines. All return false, so an error report can be returned.
	bool WriteLn(const wxChar* fmt, ...) const;
	bool WriteLn(const char* fmt, ...) const;
	bool WriteLn(const wxString& text) const;

	// One line in the given colour (Unchanged: the current one).
	bool WriteLn(ConsoleColor color, const wxChar* fmt, ...) const;
	bool WriteLn(ConsoleColor color, const char* fmt, ...) const;
	bool WriteLn(ConsoleColor color, const wxString& text) const;

	// One line in BoldOrange / BoldRed.
	bool Warning(const wxChar* fmt, ...) const;
	bool Warning(const char* fmt, ...) const;
	bool Warning(const wxString& text) const;
	bool Error(const wxChar* fmt, ...) const;
	bool Error(const char* fmt, ...) const;
	bool Error(const wxString& text) const;

	// The worker of all of the above.
	bool WriteLnV(const wxChar* fmt, va_list args) const;
	bool WriteLnV(const char* fmt, va_list args) const;
	bool WriteLnV(ConsoleColor color, const wxChar* fmt, va_list args) const;
	bool WriteLnV(ConsoleColor color, const char* fmt, va_list args) const;

	// Switches the thread's colour (no call when unchanged or Unchanged); returns Console.
	const ConsoleWriter& SetColor(ConsoleColor color) const;
	ConsoleColor GetColor() const;
	// Adds count to the thread's indentation; returns Console.
	const ConsoleWriter& SetIndent(int count = 1) const;
	// A copy of this record whose own indentation is tabcount.
	ConsoleWriter Indent(int tabcount = 1) const;

private:
	bool WriteIndentedLn(const wxString& text) const;
};

extern ConsoleWriter Console;
extern ConsoleWriter DevConsole;
extern bool DevConsoleEnabled;
// The debugger's memory checks log their hits to Console while this is on.
extern bool memcheckLogEnabled;

// Writer records.
extern const ConsoleWriter ConsoleWriter_Debugger; // stderr stands in for the debugger output
extern const ConsoleWriter ConsoleWriter_Buffered; // holds text until another writer is installed
extern const ConsoleWriter ConsoleWriter_File;     // the program log file
// The program-log window's writers belong to the GUI (gui/frames/ConsoleLogWriters.h).

// Installs a writer into Console and DevConsole. Installing any writer other
// than ConsoleWriter_Buffered first passes the buffered text on (once).
void Console_SetActiveHandler(const ConsoleWriter& writer);

// The program's log file (opened "wb" by the application; null while none).
extern FILE* emuLog;

// Writes narrow (UTF-8) text to emuLog, writing a lone "\n" as "\r\n".
// Nothing happens while no log file is open.
void WriteToLogFile(const char* text);

// Writes text to the debugger output (stderr here), UTF-8.
void WriteToDebugOutput(const wxString& text);
// Sends the debugger output to fd instead of stderr (-1: back to stderr). While
// standard error is redirected into the console, the redirection hands over its
// copy of the original descriptor, so the console's own echo does not come back
// through the pipe.
void SetDebugOutputFd(int fd);

// The text ConsoleWriter_Buffered holds (a copy). For tests and diagnostics.
wxString GetConsoleBufferedText();

// --------------------------------------------------------------------------------------
//  Scope objects
// --------------------------------------------------------------------------------------
class ConsoleColorScope
{
	ConsoleColor m_newcolor;
	ConsoleColor m_old_color;
	bool m_IsScoped;

public:
	explicit ConsoleColorScope(ConsoleColor newcolor);
	~ConsoleColorScope();

	void EnterScope();
	bool LeaveScope();

	ConsoleColorScope(const ConsoleColorScope&) = delete;
	ConsoleColorScope& operator=(const ConsoleColorScope&) = delete;
};

class ConsoleIndentScope
{
	int m_amount;
	bool m_IsScoped;

public:
	explicit ConsoleIndentScope(int tabs = 1);
	~ConsoleIndentScope();

	void EnterScope();
	void LeaveScope();

	ConsoleIndentScope(const ConsoleIndentScope&) = delete;
	ConsoleIndentScope& operator=(const ConsoleIndentScope&) = delete;
};

// Colour and indentation at once; restores both when it ends.
class ConsoleAttrScope
{
	ConsoleColor m_old_color;
	int m_tabsize;

public:
	explicit ConsoleAttrScope(ConsoleColor newcolor, int indent = 0);
	~ConsoleAttrScope();

	ConsoleAttrScope(const ConsoleAttrScope&) = delete;
	ConsoleAttrScope& operator=(const ConsoleAttrScope&) = delete;
};
