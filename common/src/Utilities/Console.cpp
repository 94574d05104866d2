/*
 * Formats console text and passes it, indented, to the writer's DoWriteLn callback. Variadic calls
 * expand their arguments in WriteLnV and then, like the wxString overloads, end in
 * WriteIndentedLn. Overloads that take a colour hold a ConsoleColorScope around the write, so the
 * earlier colour returns afterwards. Colour and indent live in one thread-local state, which the
 * scope objects change on entry and undo on exit.
 */
#include "Utilities/Console.h"

#include "Utilities/FastFormatString.h"

// The formatted-output side of the console: per-thread colour and
// indentation, the write operations and the scope objects. The writer tables
// and the active-writer switch are in ConsoleWriters.cpp.

bool DevConsoleEnabled = false;
bool memcheckLogEnabled = true;

namespace
{
	struct ConsoleThreadState
	{
		ConsoleColor color = ConsoleColor::Default;
		int indent = 0;
	};

	thread_local ConsoleThreadState t_console;

	// Switches the thread's colour, telling the active writer only on a real change.
	void ChangeThreadColor(ConsoleColor color)
	{
		if (color == ConsoleColor::Unchanged || color == t_console.color)
			return;
		t_console.color = color;
		// The change goes to the global Console, whichever ConsoleWriter object the write was made
		// through.
		if (Console.DoSetColor != nullptr)
			Console.DoSetColor(color);
	}
} // namespace

// --------------------------------------------------------------------------------------
//  ConsoleWriter
// --------------------------------------------------------------------------------------
wxString ConsoleWriter::AddIndentation(const wxString& src, int indent) const
{
	// The thread's indent and the writer's own add up: a thread indent of 1 on a writer from
	// Indent(2) gives 3 tabs. A sum of zero or less leaves the text as it is.
	const int tabs = indent + _imm_indentation;
	if (tabs <= 0)
		return src;

	const wxString run(L'\t', tabs);
	wxString result;
	result.reserve(src.length() + tabs * 2);
	result += run;
	for (wxString::const_iterator it = src.begin(); it != src.end(); ++it)
	{
		result += *it;
		// Tabs follow each newline so that continuation lines align: with one tab, "a\nb" becomes
		// "\ta\n\tb".
		if (*it == L'\n')
			result += run;
	}
	return result;
}

bool ConsoleWriter::WriteIndentedLn(const wxString& text) const
{
	// Without a DoWriteLn callback the text is dropped silently.
	if (DoWriteLn != nullptr)
		DoWriteLn(AddIndentation(text, t_console.indent));
	// The result is false whether or not anything was written, and the other write methods pass on
	// the same value.
	return false;
}

bool ConsoleWriter::WriteLnV(const wxChar* fmt, va_list args) const
{
	FastFormatString formatted;
	formatted.WriteV(fmt, args);
	return WriteIndentedLn(formatted);
}

bool ConsoleWriter::WriteLnV(const char* fmt, va_list args) const
{
	FastFormatString formatted;
	formatted.WriteV(fmt, args);
	return WriteIndentedLn(formatted);
}

bool ConsoleWriter::WriteLnV(ConsoleColor color, const wxChar* fmt, va_list args) const
{
	// The scope must outlive the write, since its destructor puts the old colour back.
	ConsoleColorScope cs(color);
	return WriteLnV(fmt, args);
}

bool ConsoleWriter::WriteLnV(ConsoleColor color, const char* fmt, va_list args) const
{
	ConsoleColorScope cs(color);
	return WriteLnV(fmt, args);
}

// Warning and Error differ only in their colour.
#define KV_CONSOLE_VARIADIC_FMT(name, color, fmttype) \
	bool ConsoleWriter::name(fmttype fmt, ...) const \
	{ \
		va_list args; \
		va_start(args, fmt); \
		WriteLnV(color, fmt, args); \
		va_end(args); \
		return false; \
	}

#define KV_CONSOLE_VARIADIC(name, color) \
	KV_CONSOLE_VARIADIC_FMT(name, color, const wxChar*) \
	KV_CONSOLE_VARIADIC_FMT(name, color, const char*) \
	bool ConsoleWriter::name(const wxString& text) const \
	{ \
		ConsoleColorScope cs(color); \
		return WriteIndentedLn(text); \
	}

KV_CONSOLE_VARIADIC(Warning, ConsoleColor::BoldOrange)
KV_CONSOLE_VARIADIC(Error, ConsoleColor::BoldRed)

#undef KV_CONSOLE_VARIADIC
#undef KV_CONSOLE_VARIADIC_FMT

bool ConsoleWriter::WriteLn(const wxChar* fmt, ...) const
{
	va_list args;
	va_start(args, fmt);
	WriteLnV(fmt, args);
	va_end(args);
	return false;
}

bool ConsoleWriter::WriteLn(const char* fmt, ...) const
{
	va_list args;
	va_start(args, fmt);
	WriteLnV(fmt, args);
	va_end(args);
	return false;
}

bool ConsoleWriter::WriteLn(const wxString& text) const
{
	return WriteIndentedLn(text);
}

bool ConsoleWriter::WriteLn(ConsoleColor color, const wxChar* fmt, ...) const
{
	va_list args;
	va_start(args, fmt);
	WriteLnV(color, fmt, args);
	va_end(args);
	return false;
}

bool ConsoleWriter::WriteLn(ConsoleColor color, const char* fmt, ...) const
{
	va_list args;
	va_start(args, fmt);
	WriteLnV(color, fmt, args);
	va_end(args);
	return false;
}

bool ConsoleWriter::WriteLn(ConsoleColor color, const wxString& text) const
{
	ConsoleColorScope cs(color);
	return WriteIndentedLn(text);
}

const ConsoleWriter& ConsoleWriter::SetColor(ConsoleColor color) const
{
	// No scope is involved, so the colour stays on this thread until something changes it again.
	ChangeThreadColor(color);
	return Console;
}

ConsoleColor ConsoleWriter::GetColor() const
{
	return t_console.color;
}

const ConsoleWriter& ConsoleWriter::SetIndent(int count) const
{
	// The count is relative: SetIndent(2) is undone by SetIndent(-2).
	t_console.indent += count;
	return Console;
}

ConsoleWriter ConsoleWriter::Indent(int tabcount) const
{
	ConsoleWriter retval = *this;
	// Only the copy carries the extra tabs, and they replace those it took over from this writer;
	// the thread's indent is untouched.
	retval._imm_indentation = tabcount;
	return retval;
}

// --------------------------------------------------------------------------------------
//  Scope objects
// --------------------------------------------------------------------------------------
ConsoleColorScope::ConsoleColorScope(ConsoleColor newcolor)
	: m_newcolor(newcolor)
	, m_old_color(ConsoleColor::Unchanged)
	, m_IsScoped(false)
{
	EnterScope();
}

ConsoleColorScope::~ConsoleColorScope()
{
	LeaveScope();
}

void ConsoleColorScope::EnterScope()
{
	// Entering twice would save the new colour as the old one and lose the colour to restore.
	if (m_IsScoped)
		return;
	m_old_color = t_console.color;
	ChangeThreadColor(m_newcolor);
	m_IsScoped = true;
}

bool ConsoleColorScope::LeaveScope()
{
	// After an early LeaveScope the destructor finds nothing left to undo; the result tells
	// whether this call did the restoring.
	if (!m_IsScoped)
		return false;
	m_IsScoped = false;
	ChangeThreadColor(m_old_color);
	return true;
}

ConsoleIndentScope::ConsoleIndentScope(int tabs)
	: m_amount(tabs)
	, m_IsScoped(false)
{
	EnterScope();
}

ConsoleIndentScope::~ConsoleIndentScope()
{
	LeaveScope();
}

void ConsoleIndentScope::EnterScope()
{
	if (m_IsScoped)
		return;
	t_console.indent += m_amount;
	m_IsScoped = true;
}

void ConsoleIndentScope::LeaveScope()
{
	if (!m_IsScoped)
		return;
	// Subtracts its own amount instead of restoring a saved value, so indent changes made inside
	// the scope by others survive it.
	t_console.indent -= m_amount;
	m_IsScoped = false;
}

ConsoleAttrScope::ConsoleAttrScope(ConsoleColor newcolor, int indent)
	: m_old_color(t_console.color)
	, m_tabsize(indent)
{
	// The initialiser list has already saved the old colour, which must happen before this change.
	ChangeThreadColor(newcolor);
	t_console.indent += indent;
}

ConsoleAttrScope::~ConsoleAttrScope()
{
	ChangeThreadColor(m_old_color);
	t_console.indent -= m_tabsize;
}
