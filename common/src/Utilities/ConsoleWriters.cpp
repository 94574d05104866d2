#include "Utilities/Console.h"

#include <cerrno>
#include <mutex>

#include <unistd.h>

// The writer tables, the log file, the pre-start buffer and the switch that
// installs a writer.

FILE* emuLog = nullptr;

// --------------------------------------------------------------------------------------
//  Debugger output (stderr)
// --------------------------------------------------------------------------------------
namespace
{
	// Guards the descriptor against being closed while a write uses it.
	std::mutex& DebugOutputLock()
	{
		static std::mutex lock;
		return lock;
	}
	int s_debugOutputFd = -1; // -1: stderr
} // namespace

void SetDebugOutputFd(int fd)
{
	std::lock_guard<std::mutex> lock(DebugOutputLock());
	s_debugOutputFd = fd;
}

void WriteToDebugOutput(const wxString& text)
{
	const wxScopedCharBuffer utf8 = text.utf8_str();
	std::lock_guard<std::mutex> lock(DebugOutputLock());
	if (s_debugOutputFd < 0)
	{
		std::fwrite(utf8.data(), 1, utf8.length(), stderr);
		std::fflush(stderr);
		return;
	}
	const char* data = utf8.data();
	size_t left = utf8.length();
	while (left > 0)
	{
		const ssize_t written = ::write(s_debugOutputFd, data, left);
		if (written < 0 && errno == EINTR)
			continue;
		if (written <= 0)
			return;
		data += written;
		left -= size_t(written);
	}
}

static void Debugger_DoWrite(const wxString& text)
{
	WriteToDebugOutput(text);
}

static void Debugger_DoWriteLn(const wxString& text)
{
	WriteToDebugOutput(text + L"\n");
}

static void Debugger_Newline()
{
	WriteToDebugOutput(L"\n");
}

static void Writer_DoSetColorNone(ConsoleColor) {}
static void Writer_DoWriteNone(const wxString&) {}
static void Writer_NewlineNone() {}

// --------------------------------------------------------------------------------------
//  Log file
// --------------------------------------------------------------------------------------
void WriteToLogFile(const char* text)
{
	FILE* file = emuLog;
	if (file == nullptr || text == nullptr)
		return;

	// A line feed stands alone unless a carriage return touches it on either side.
	bool prevWasCr = false;
	for (const char* p = text; *p != 0; ++p)
	{
		const char ch = *p;
		if (ch == '\n' && !prevWasCr && p[1] != '\r')
			std::fputc('\r', file);
		std::fputc(ch, file);
		prevWasCr = (ch == '\r');
	}
}

static void File_DoWrite(const wxString& text)
{
	WriteToLogFile(text.utf8_str());
	// Guest output arrives as text with its own line ends: a finished line is
	// in the file at once for whoever reads it while the program runs.
	if (emuLog != nullptr && text.Find(L'\n') != wxNOT_FOUND)
		std::fflush(emuLog);
}

static void File_Newline()
{
	WriteToLogFile("\r\n");
	if (emuLog != nullptr)
		std::fflush(emuLog);
}

static void File_DoWriteLn(const wxString& text)
{
	File_DoWrite(text);
	File_Newline();
}

// --------------------------------------------------------------------------------------
//  Pre-start buffer
// --------------------------------------------------------------------------------------
namespace
{
	std::mutex& BufferLock()
	{
		static std::mutex lock;
		return lock;
	}

	wxString& BufferText()
	{
		static wxString text;
		return text;
	}
} // namespace

static void Buffered_DoWrite(const wxString& text)
{
	std::lock_guard<std::mutex> lock(BufferLock());
	BufferText() += text;
}

static void Buffered_DoWriteLn(const wxString& text)
{
	std::lock_guard<std::mutex> lock(BufferLock());
	BufferText() += text;
	BufferText() += L"\n";
}

wxString GetConsoleBufferedText()
{
	std::lock_guard<std::mutex> lock(BufferLock());
	return BufferText();
}

// --------------------------------------------------------------------------------------
//  Writer tables
// --------------------------------------------------------------------------------------
// Constant-initialised, so Console and DevConsole are valid before any
// static constructor runs.
static constexpr ConsoleWriter DebuggerWriter = {
	Debugger_DoWrite,
	Debugger_DoWriteLn,
	Writer_DoSetColorNone,
	Writer_DoWriteNone,
	Debugger_Newline,
	Writer_DoWriteNone,
	0,
};

const ConsoleWriter ConsoleWriter_Debugger = DebuggerWriter;

const ConsoleWriter ConsoleWriter_Buffered = {
	Buffered_DoWrite,
	Buffered_DoWriteLn,
	Writer_DoSetColorNone,
	Buffered_DoWrite,
	Writer_NewlineNone,
	Writer_DoWriteNone,
	0,
};

const ConsoleWriter ConsoleWriter_File = {
	File_DoWrite,
	File_DoWriteLn,
	Writer_DoSetColorNone,
	File_DoWrite,
	File_Newline,
	Writer_DoWriteNone,
	0,
};

ConsoleWriter Console = DebuggerWriter;
ConsoleWriter DevConsole = DebuggerWriter;

static bool IsBufferedWriter(const ConsoleWriter& writer)
{
	return writer.DoWrite == ConsoleWriter_Buffered.DoWrite && writer.DoWriteLn == ConsoleWriter_Buffered.DoWriteLn;
}

void Console_SetActiveHandler(const ConsoleWriter& writer)
{
	if (!IsBufferedWriter(writer))
	{
		// Hand the buffered text on once; emptying it keeps a later switch
		// from passing the same text again.
		std::lock_guard<std::mutex> lock(BufferLock());
		wxString& buffered = BufferText();
		if (!buffered.IsEmpty())
		{
			if (writer.DoWriteLn != nullptr)
				writer.DoWriteLn(buffered);
			buffered.clear();
		}
	}

	Console = writer;
	DevConsole = writer;
}
