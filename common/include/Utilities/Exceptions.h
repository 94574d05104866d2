#pragma once

// The program's exception tree. Every exception carries two texts: a
// diagnostic message (log/developer, never translated) and a user message
// (dialogs, translated). Each class decides how they are composed into the
// printed text (FormatDiagnosticMessage) and the shown text
// (FormatDisplayMessage). Exceptions can be cloned to the heap and rethrown
// later as their own most-derived class, which is how a failure crosses
// threads (see LockedScopedPtr in ScopedPtr.h).
//
// Setters return the exception as its own class, so
//   throw Exception::FileNotFound(name).SetDiagnosticMessage(L"...");
// throws a FileNotFound, not a sliced base.

#include <stdexcept>
#include <wx/string.h>

namespace Threading
{
	class kvThread;
}

// The settings panel type of the GUI; only a pointer is kept here.
class BaseApplicableConfigPanel;

// Boilerplate of every concrete class: covariant setters, Rethrow and Clone.
#define KV_EXCEPTION_SETTERS(classname) \
	classname& SetDiagnosticMessage(const wxString& msg) \
	{ \
		m_message_diag = msg; \
		return *this; \
	} \
	classname& SetUserMessage(const wxString& msg) \
	{ \
		m_message_user = msg; \
		return *this; \
	} \
	classname& SetBothMessages(const wxChar* msg) \
	{ \
		BaseException::SetBothMessages(msg); \
		return *this; \
	}

#define KV_EXCEPTION_BOILERPLATE(classname) \
public: \
	KV_EXCEPTION_SETTERS(classname) \
	void Rethrow() const override { throw *this; } \
	classname* Clone() const override { return new classname(*this); }

// Stream classes also return their own class from SetStreamName.
#define KV_STREAM_EXCEPTION_BOILERPLATE(classname) \
	KV_EXCEPTION_BOILERPLATE(classname) \
	classname& SetStreamName(const char* name) override \
	{ \
		SetStreamNameUtf8(name); \
		return *this; \
	} \
	classname& SetStreamName(const wxString& name) override \
	{ \
		StreamName = name; \
		return *this; \
	}

namespace Exception
{
	// Picks the exception class that fits a C errno value from a file operation.
	// The caller owns the result. See the .cpp for the table.
	class BaseException;
	BaseException* CreateFromErrno(const wxString& streamname, int errcode);

	// --------------------------------------------------------------------------------------
	//  BaseException
	// --------------------------------------------------------------------------------------
	class BaseException
	{
	protected:
		wxString m_message_diag; // log/developer text
		wxString m_message_user; // dialog text (translated)

	public:
		virtual ~BaseException() = default;

		// The text to print in logs.
		virtual wxString FormatDiagnosticMessage() const;
		// The text to show the user: the user message, else the diagnostic one.
		virtual wxString FormatDisplayMessage() const;

		virtual void Rethrow() const = 0;
		virtual BaseException* Clone() const = 0;

		BaseException& SetDiagnosticMessage(const wxString& msg);
		BaseException& SetUserMessage(const wxString& msg);
		// Diagnostic = msg, user = its translation; null empties both.
		BaseException& SetBothMessages(const wxChar* msg);

		const wxString& DiagnosticMessage() const { return m_message_diag; }
		const wxString& UserMessage() const { return m_message_user; }

	protected:
		BaseException() = default;
		BaseException(const BaseException&) = default;
		BaseException& operator=(const BaseException&) = default;
	};

	// --------------------------------------------------------------------------------------
	//  Runtime errors
	// --------------------------------------------------------------------------------------
	class RuntimeError : public BaseException
	{
		KV_EXCEPTION_BOILERPLATE(RuntimeError)

	public:
		RuntimeError() = default;
		// Wraps a standard-library error; context names where it was caught.
		explicit RuntimeError(const std::runtime_error& ex, const wxString& context = wxEmptyString);
	};

	// An action the user (or the program) chose not to carry out.
	class CancelEvent : public RuntimeError
	{
		KV_EXCEPTION_BOILERPLATE(CancelEvent)

	public:
		explicit CancelEvent(const wxString& reason = L"No reason given.");

		wxString FormatDiagnosticMessage() const override;
		wxString FormatDisplayMessage() const override;
	};

	class StartupAborted : public CancelEvent
	{
		KV_EXCEPTION_BOILERPLATE(StartupAborted)

	public:
		explicit StartupAborted(const wxString& reason = wxEmptyString);
	};

	class OutOfMemory : public RuntimeError
	{
		KV_EXCEPTION_BOILERPLATE(OutOfMemory)

	public:
		wxString AllocDescription; // what was being allocated

		explicit OutOfMemory(const wxString& allocdesc = wxEmptyString);

		wxString FormatDiagnosticMessage() const override;
		wxString FormatDisplayMessage() const override;
	};

	// A reserve at a required address or of a required size could not be made.
	class VirtualMemoryMapConflict : public OutOfMemory
	{
		KV_EXCEPTION_BOILERPLATE(VirtualMemoryMapConflict)

	public:
		explicit VirtualMemoryMapConflict(const wxString& allocdesc = wxEmptyString);

		wxString FormatDiagnosticMessage() const override;
		wxString FormatDisplayMessage() const override;
	};

	class ParseError : public RuntimeError
	{
		KV_EXCEPTION_BOILERPLATE(ParseError)

	public:
		ParseError();
	};

	class HardwareDeficiency : public RuntimeError
	{
		KV_EXCEPTION_BOILERPLATE(HardwareDeficiency)

	public:
		HardwareDeficiency();
	};

	// A failed system call. The error code is errno at construction; the
	// error text comes from strerror_r.
	class WinApiError : public RuntimeError
	{
		KV_EXCEPTION_BOILERPLATE(WinApiError)

	public:
		int ErrorCode;

		WinApiError();

		// The system's text for ErrorCode, in the "Win32 Error #%d: %s" form.
		wxString GetErrorText() const;

		wxString FormatDiagnosticMessage() const override;
		wxString FormatDisplayMessage() const override;
	};

	// --------------------------------------------------------------------------------------
	//  Thread errors
	// --------------------------------------------------------------------------------------
	// The messages are format texts taking the thread's name. The two
	// formatters and ThreadCreationError's constructor are defined with the
	// thread class (kvThread.cpp), since they need Threading::kvThread::GetName.
	class BaseThreadError : public RuntimeError
	{
		KV_EXCEPTION_BOILERPLATE(BaseThreadError)

	public:
		Threading::kvThread* m_thread; // may be null

		explicit BaseThreadError(Threading::kvThread* thread = nullptr)
			: m_thread(thread)
		{
		}

		bool HasThread() const { return m_thread != nullptr; }
		Threading::kvThread& Thread() const { return *m_thread; }

		wxString FormatDiagnosticMessage() const override;
		wxString FormatDisplayMessage() const override;
	};

	class ThreadCreationError : public BaseThreadError
	{
		KV_EXCEPTION_BOILERPLATE(ThreadCreationError)

	public:
		explicit ThreadCreationError(Threading::kvThread* thread);
	};

	// --------------------------------------------------------------------------------------
	//  Stream errors
	// --------------------------------------------------------------------------------------
	// The printed texts carry the stream's path.
	class BadStream : public RuntimeError
	{
		KV_EXCEPTION_BOILERPLATE(BadStream)

	public:
		wxString StreamName; // name of the stream or file (may be empty)

		explicit BadStream(const wxString& streamname = wxEmptyString);

		// Narrow names are UTF-8.
		virtual BadStream& SetStreamName(const char* name);
		virtual BadStream& SetStreamName(const wxString& name);

		wxString FormatDiagnosticMessage() const override;
		wxString FormatDisplayMessage() const override;

	protected:
		void SetStreamNameUtf8(const char* name);
		// "Path: <name>" plus the diagnostic (or translated, plus the user) message.
		wxString PathPartDiagnostic() const;
		wxString PathPartDisplay() const;
	};

	class CannotCreateStream : public BadStream
	{
		KV_STREAM_EXCEPTION_BOILERPLATE(CannotCreateStream)

	public:
		explicit CannotCreateStream(const wxString& streamname = wxEmptyString);

		wxString FormatDiagnosticMessage() const override;
		wxString FormatDisplayMessage() const override;
	};

	class FileNotFound : public CannotCreateStream
	{
		KV_STREAM_EXCEPTION_BOILERPLATE(FileNotFound)

	public:
		explicit FileNotFound(const wxString& streamname = wxEmptyString);

		wxString FormatDiagnosticMessage() const override;
		wxString FormatDisplayMessage() const override;
	};

	class AccessDenied : public CannotCreateStream
	{
		KV_STREAM_EXCEPTION_BOILERPLATE(AccessDenied)

	public:
		explicit AccessDenied(const wxString& streamname = wxEmptyString);

		wxString FormatDiagnosticMessage() const override;
		wxString FormatDisplayMessage() const override;
	};

	class EndOfStream : public BadStream
	{
		KV_STREAM_EXCEPTION_BOILERPLATE(EndOfStream)

	public:
		explicit EndOfStream(const wxString& streamname = wxEmptyString);

		wxString FormatDiagnosticMessage() const override;
		wxString FormatDisplayMessage() const override;
	};

	// The BIOS loader fills in the texts.
	class BiosLoadFailed : public BadStream
	{
		KV_STREAM_EXCEPTION_BOILERPLATE(BiosLoadFailed)

	public:
		explicit BiosLoadFailed(const wxString& streamname = wxEmptyString);
	};

	class NotEnumerablePlugin : public BadStream
	{
		KV_STREAM_EXCEPTION_BOILERPLATE(NotEnumerablePlugin)

	public:
		explicit NotEnumerablePlugin(const wxString& streamname = wxEmptyString);

		wxString FormatDiagnosticMessage() const override;
	};

	// --------------------------------------------------------------------------------------
	//  CannotApplySettings
	// --------------------------------------------------------------------------------------
	// Thrown by a settings panel that refuses an apply.
	class CannotApplySettings : public BaseException
	{
		KV_EXCEPTION_BOILERPLATE(CannotApplySettings)

	public:
		bool Verbose;                     // show the refusal in a message box
		BaseApplicableConfigPanel* Panel; // the panel that refused, or null

		explicit CannotApplySettings(BaseApplicableConfigPanel* panel = nullptr);

		// Clears the show-message flag.
		virtual CannotApplySettings& SuppressMessage();
		CannotApplySettings& MakeSilent() { return SuppressMessage(); }
	};

	// --------------------------------------------------------------------------------------
	//  ExitCpuExecute
	// --------------------------------------------------------------------------------------
	// Not a BaseException: thrown by value only to unwind the emulated CPU's
	// execution loop, and caught there.
	class ExitCpuExecute
	{
	};

} // namespace Exception
