#include "gui/frames/PipeRedirection.h"

#include "Utilities/Exceptions.h"

#include <wx/strconv.h>

#include <cerrno>
#include <cstring>
#include <stdio_ext.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
	// How long the clean-up lets the reader drain the pipe to its end before it cancels it.
	const wxTimeSpan DrainTimeout = wxTimeSpan::Milliseconds(500);

	Exception::WinApiError SystemError(const wxChar* message)
	{
		Exception::WinApiError error;
		error.SetDiagnosticMessage(message);
		return error;
	}

	wxString Utf8ToText(const char* bytes, size_t count)
	{
		wxString text = wxString::FromUTF8(bytes, count);
		if (text.IsEmpty() && count > 0)
		{
			// Bytes that are no UTF-8 at all still reach the log, as escapes.
			static const wxMBConvUTF8 lenient(wxMBConvUTF8::MAP_INVALID_UTF8_TO_OCTAL);
			text = wxString(bytes, lenient, count);
		}
		return text;
	}

	void CloseFd(int& fd)
	{
		if (fd >= 0)
			::close(fd);
		fd = -1;
	}
} // namespace

size_t CompleteUtf8Length(const char* bytes, size_t count)
{
	// Look back over at most three continuation bytes for the last lead byte.
	size_t start = count;
	for (int back = 0; back < 4 && start > 0; ++back)
	{
		const unsigned char ch = static_cast<unsigned char>(bytes[start - 1]);
		if ((ch & 0xC0) == 0x80)
		{
			--start;
			continue;
		}
		if (ch < 0xC0)
			return count; // plain ASCII ends the text
		size_t need = 2;
		if (ch >= 0xE0)
			need = ch >= 0xF0 ? 4 : 3;
		return (count - (start - 1)) < need ? start - 1 : count;
	}
	return count; // no lead byte where one should be: the converter decides
}

// --------------------------------------------------------------------------------------
//  PipeReaderThread
// --------------------------------------------------------------------------------------
PipeReaderThread::PipeReaderThread(const int& readFd, ConsoleColor color)
	: _parent(L"kvThread")
	, m_readFd(readFd)
	, m_color(color)
{
	SetName(color == ConsoleColor::Red ? L"Redirect_Stderr" : L"Redirect_Stdout");
}

PipeReaderThread::~PipeReaderThread()
{
	Cancel();
}

int PipeReaderThread::ReadSome(int held)
{
	for (;;)
	{
		const ssize_t got = ::read(m_readFd, m_buffer + held, size_t(ReadSize - held));
		if (got >= 0)
			return int(got);
		if (errno == EINTR)
			continue;
		if (errno == EAGAIN)
		{
			CancelableSleep(10);
			continue;
		}
		throw SystemError(L"ReadFile from pipe failed.");
	}
}

int PipeReaderThread::GatherMore(int held)
{
	// A line written a character at a time goes on as one text.
	while (held < GatherLimit)
	{
		sched_yield();
		TestCancel();
		int waiting = 0;
		if (::ioctl(m_readFd, FIONREAD, &waiting) != 0)
			throw SystemError(L"Error peeking Pipe.");
		if (waiting <= 0)
			break;
		const ssize_t got = ::read(m_readFd, m_buffer + held, size_t(std::min(waiting, ReadSize - held)));
		if (got <= 0)
			break;
		held += int(got);
	}
	return held;
}

int PipeReaderThread::PassOn(int held)
{
	const int complete = int(CompleteUtf8Length(m_buffer, size_t(held)));
	if (complete > 0)
	{
		m_buffer[held] = 0;
		ConsoleColorScope color(m_color);
		Console.DoWriteFromStdout(Utf8ToText(m_buffer, size_t(complete)));
		TestCancel();
	}
	const int tail = held - complete;
	std::memmove(m_buffer, m_buffer + complete, size_t(tail));
	return tail;
}

void PipeReaderThread::ExecuteTaskInThread()
{
	// Below normal: the log must not take time from the emulation.
	const pid_t tid = pid_t(syscall(SYS_gettid));
	errno = 0;
	const int nice = getpriority(PRIO_PROCESS, id_t(tid));
	if (errno == 0)
		setpriority(PRIO_PROCESS, id_t(tid), nice + 1);

	if (m_readFd < 0)
		return;
	try
	{
		int held = 0; // the start of a character the last read left unfinished
		for (;;)
		{
			const int got = ReadSome(held);
			if (got == 0)
				return;
			held += got;
			if (got <= TinyRead)
				held = GatherMore(held);
			held = PassOn(held);
		}
	}
	catch (const Exception::RuntimeError& ex)
	{
		Console.Error(ex.FormatDiagnosticMessage());
	}
}

// --------------------------------------------------------------------------------------
//  PipeStreamRedirection
// --------------------------------------------------------------------------------------
PipeStreamRedirection::PipeStreamRedirection(FILE* stream)
	: m_stream(stream)
	, m_streamFd(stream == stderr ? STDERR_FILENO : STDOUT_FILENO)
	, m_savedFd(-1)
	, m_wasLineBuffered(__flbf(stream) != 0)
	, m_readFd(-1)
	, m_writeFd(-1)
	, m_redirected(false)
	, m_thread(m_readFd, stream == stderr ? ConsoleColor::Red : ConsoleColor::Black)
{
	try
	{
		Redirect();
	}
	catch (const Exception::BaseThreadError& ex)
	{
		Cleanup();
		Exception::RuntimeError error;
		error.SetDiagnosticMessage(ex.FormatDiagnosticMessage());
		error.SetUserMessage(ex.FormatDisplayMessage());
		throw error;
	}
	catch (const Exception::BaseException& ex)
	{
		Cleanup();
		ScopedPtr<Exception::BaseException> prefixed(ex.Clone());
		prefixed->SetDiagnosticMessage(
			wxString(m_streamFd == STDERR_FILENO ? L"STDERR" : L"STDOUT") + L" Redirection Init failed: " + ex.DiagnosticMessage());
		prefixed->Rethrow();
	}
	catch (...)
	{
		Cleanup();
		throw;
	}
}

PipeStreamRedirection::~PipeStreamRedirection()
{
	Cleanup();
}

void PipeStreamRedirection::Redirect()
{
	int fds[2];
	// The pipe's own ends stay out of child processes; the stream's descriptor is inherited as ever.
	if (::pipe2(fds, O_CLOEXEC) != 0)
		throw SystemError(L"CreatePipe failed.");
	m_readFd = fds[0];
	m_writeFd = fds[1];

	m_savedFd = ::fcntl(m_streamFd, F_DUPFD_CLOEXEC, 0);
	if (m_savedFd < 0)
		throw SystemError(L"Saving the standard stream failed.");

	std::fflush(m_stream);
	if (::dup2(m_writeFd, m_streamFd) < 0)
		throw SystemError(L"SetStdHandle failed.");
	m_redirected = true;
	// The stream's descriptor is now the only write end: putting it back ends the pipe.
	CloseFd(m_writeFd);
	std::setvbuf(m_stream, nullptr, _IONBF, 0);
	if (m_streamFd == STDERR_FILENO)
		SetDebugOutputFd(m_savedFd);

	m_thread.Start();
}

void PipeStreamRedirection::Cleanup()
{
	if (m_redirected)
	{
		std::fflush(m_stream);
		::dup2(m_savedFd, m_streamFd);
		m_redirected = false;
		// stderr is unbuffered by nature; stdout gets back its line buffering, or the
		// C library's choice for what it now points at.
		if (m_streamFd == STDOUT_FILENO)
			std::setvbuf(m_stream, nullptr, m_wasLineBuffered || ::isatty(m_streamFd) ? _IOLBF : _IOFBF, BUFSIZ);
		if (m_streamFd == STDERR_FILENO)
			SetDebugOutputFd(-1);
	}
	CloseFd(m_savedFd);
	CloseFd(m_writeFd);

	// With the write side gone the reader reaches the end of the pipe after passing on
	// what was still in it; a copy of the write end held elsewhere keeps it open, so
	// the wait is bounded before the cancel.
	if (m_thread.IsRunning())
		m_thread.Block(DrainTimeout);
	m_thread.Cancel();
	CloseFd(m_readFd);
}

StreamRedirection* CreatePipeRedirection(FILE* stream)
{
	try
	{
		return new PipeStreamRedirection(stream);
	}
	catch (const Exception::RuntimeError& ex)
	{
		Console.Error(ex.FormatDiagnosticMessage());
	}
	return nullptr;
}
