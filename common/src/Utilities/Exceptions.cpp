/*
 * Builds the texts of the exception types and picks an exception object for an errno value. An
 * exception carries a diagnostic text and a user text; constructors and setters store the pieces,
 * and the format methods join them with fixed wording when a handler asks, so details can still be
 * added after construction. Stream errors share two path builders, one per audience, and derived
 * types put their own first line in front. System call errors record errno at construction and
 * look up its text when formatted.
 */
#include "Utilities/Exceptions.h"

#include "Utilities/FastFormatString.h"
#include "Utilities/StringHelpers.h"

#include <cerrno>
#include <cstring>

// The thread errors' formatters and ThreadCreationError's constructor live
// with the thread class (kvThread.cpp).

namespace Exception
{
	// --------------------------------------------------------------------------------------
	//  BaseException
	// --------------------------------------------------------------------------------------
	wxString BaseException::FormatDiagnosticMessage() const
	{
		return m_message_diag;
	}

	// Falls back to the diagnostic text, so an exception given only that one still has something
	// to show. Overrides such as BadStream's build their own text and skip this fallback.
	wxString BaseException::FormatDisplayMessage() const
	{
		return m_message_user.IsEmpty() ? m_message_diag : m_message_user;
	}

	// Returns the same object for chaining, but typed as BaseException&. A throw expression
	// applied to the result goes by that static type, not by the derived one.
	BaseException& BaseException::SetDiagnosticMessage(const wxString& msg)
	{
		m_message_diag = msg;
		return *this;
	}

	BaseException& BaseException::SetUserMessage(const wxString& msg)
	{
		m_message_user = msg;
		return *this;
	}

	BaseException& BaseException::SetBothMessages(const wxChar* msg)
	{
		// Only the user text is translated; the diagnostic text keeps the source wording. A null
		// msg leaves the diagnostic text empty.
		m_message_diag = msg ? wxString(msg) : wxString();
		m_message_user = GetTranslatedString(msg);
		return *this;
	}

	// --------------------------------------------------------------------------------------
	//  Runtime errors
	// --------------------------------------------------------------------------------------
	RuntimeError::RuntimeError(const std::runtime_error& ex, const wxString& context)
	{
		FastFormatString context_part;
		if (!context.IsEmpty())
			context_part.Write(L" (%s)", context.wc_str());
		// An empty context leaves context_part empty, giving "STL Runtime Error: bad value"; with
		// the context "loader" the result is "STL Runtime Error (loader): bad value".
		m_message_diag = FormatText(L"STL Runtime Error%s: %s", context_part.c_str(), StringFromUtf8(ex.what()).wc_str());
	}

	CancelEvent::CancelEvent(const wxString& reason)
	{
		m_message_diag = reason;
	}

	// The prefix is added here and not stored, so m_message_diag keeps the bare reason.
	// StartupAborted(L"no disc") therefore formats as "Action canceled: Startup aborted: no disc".
	wxString CancelEvent::FormatDiagnosticMessage() const
	{
		return L"Action canceled: " + m_message_diag;
	}

	// The user sees the diagnostic wording too; a text set with SetUserMessage is not used here.
	wxString CancelEvent::FormatDisplayMessage() const
	{
		return FormatDiagnosticMessage();
	}

	StartupAborted::StartupAborted(const wxString& reason)
		: CancelEvent(L"Startup aborted: " + reason)
	{
	}

	OutOfMemory::OutOfMemory(const wxString& allocdesc)
		: AllocDescription(allocdesc)
	{
	}

	// Both the description and the detail are optional. The description "heap" with the detail "4
	// MB" gives "Out of memory while allocating 'heap':" and "4 MB" on the next line.
	wxString OutOfMemory::FormatDiagnosticMessage() const
	{
		FastFormatString retmsg;
		retmsg.Write(L"Out of memory");
		if (!AllocDescription.IsEmpty())
			retmsg.Write(L" while allocating '%s'", AllocDescription.wc_str());
		if (!m_message_diag.IsEmpty())
			retmsg.Write(L":\n%s", m_message_diag.wc_str());
		return retmsg;
	}

	// AllocDescription is left out for the user; only the user text, if set, follows the headline
	// after a blank line.
	wxString OutOfMemory::FormatDisplayMessage() const
	{
		FastFormatString retmsg;
		retmsg.Write(L"%s", GetTranslatedString(L"Oh noes! Out of memory!").wc_str());
		if (!m_message_user.IsEmpty())
			retmsg.Write(L"\n\n%s", m_message_user.wc_str());
		return retmsg;
	}

	VirtualMemoryMapConflict::VirtualMemoryMapConflict(const wxString& allocdesc)
		: OutOfMemory(allocdesc)
	{
		m_message_user = GetTranslatedString(
			L"Virtual memory mapping failure!  Your system may have conflicting device drivers, services, or may simply have insufficient memory or resources to meet Kolvo's lofty needs.");
	}

	wxString VirtualMemoryMapConflict::FormatDiagnosticMessage() const
	{
		FastFormatString retmsg;
		retmsg.Write(L"Virtual memory map failed");
		if (!AllocDescription.IsEmpty())
			retmsg.Write(L" while reserving '%s'", AllocDescription.wc_str());
		if (!m_message_diag.IsEmpty())
			retmsg.Write(L":\n%s", m_message_diag.wc_str());
		return retmsg;
	}

	wxString VirtualMemoryMapConflict::FormatDisplayMessage() const
	{
		FastFormatString retmsg;
		retmsg.Write(L"%s",
			GetTranslatedString(
				L"There is not enough virtual memory available, or necessary virtual memory mappings have already been reserved by other processes, services, or DLLs.")
				.wc_str());
		if (!m_message_diag.IsEmpty())
			retmsg.Write(L"\n\n%s", m_message_diag.wc_str());
		return retmsg;
	}

	ParseError::ParseError()
	{
		m_message_diag = L"Parse error";
	}

	HardwareDeficiency::HardwareDeficiency()
	{
		m_message_diag = L"Your machine's hardware is incapable of running Kolvo.  Sorry dood.";
	}

	// --------------------------------------------------------------------------------------
	//  WinApiError (system call errors, over errno)
	// --------------------------------------------------------------------------------------
	WinApiError::WinApiError()
		: ErrorCode(errno)
	{
		// ErrorCode already holds errno here. Construct this before making another call that may
		// change errno, or the wrong error is reported.
		m_message_diag = L"Unspecified Windows API error.";
	}

	namespace
	{
		// strerror_r comes in two flavours; both overloads pick the text out.
		[[maybe_unused]] const char* ErrorTextOf(int result, const char* buffer)
		{
			// The POSIX form returns a status and leaves the text in the caller's buffer, so the
			// buffer counts only when the status is 0.
			return result == 0 ? buffer : nullptr;
		}
		[[maybe_unused]] const char* ErrorTextOf(const char* result, const char*)
		{
			// The GNU form returns the text itself, which may be a static string outside the
			// buffer, so the buffer is ignored.
			return result;
		}
	} // namespace

	wxString WinApiError::GetErrorText() const
	{
		if (ErrorCode == 0)
			return L"No valid error number was assigned to this exception!";

		char buffer[2048];
		// Terminates the buffer up front, so that a call which writes nothing is seen as an empty
		// text below.
		buffer[0] = 0;
		// The return type of strerror_r selects the overload at compile time, which leaves the
		// other one unused.
		const char* text = ErrorTextOf(strerror_r(ErrorCode, buffer, sizeof(buffer)), buffer);
		// Without a usable text the number is still reported, so the error can be looked up.
		if (text == nullptr || text[0] == 0)
			return FormatText(L"Win32 Error #%d (no text msg available)", ErrorCode);
		return FormatText(L"Win32 Error #%d: %s", ErrorCode, StringFromUtf8(text).wc_str());
	}

	wxString WinApiError::FormatDiagnosticMessage() const
	{
		return m_message_diag + L"\n\t" + GetErrorText();
	}

	wxString WinApiError::FormatDisplayMessage() const
	{
		return m_message_user + L"\n\n" + GetErrorText();
	}

	// --------------------------------------------------------------------------------------
	//  Stream errors
	// --------------------------------------------------------------------------------------
	BadStream::BadStream(const wxString& streamname)
		: StreamName(streamname)
	{
	}

	void BadStream::SetStreamNameUtf8(const char* name)
	{
		StreamName = StringFromUtf8(name);
	}

	BadStream& BadStream::SetStreamName(const char* name)
	{
		SetStreamNameUtf8(name);
		return *this;
	}

	BadStream& BadStream::SetStreamName(const wxString& name)
	{
		StreamName = name;
		return *this;
	}

	// Shared tail of the stream diagnostics: the path, then the detail on its own line if there is
	// one. For "a.bin" and "Broken pipe" it gives "Path: a.bin" followed by "Broken pipe".
	wxString BadStream::PathPartDiagnostic() const
	{
		FastFormatString retval;
		retval.Write(L"Path: ");
		// The name is passed as an argument and not as the format, so a percent sign in a path is
		// printed as it stands.
		if (StreamName.IsEmpty())
			retval.Write(L"[Unnamed or unknown]");
		else
			retval.Write(L"%s", StreamName.wc_str());
		if (!m_message_diag.IsEmpty())
			retval.Write(L"\n%s", m_message_diag.wc_str());
		return retval;
	}

	// User counterpart of PathPartDiagnostic: the labels are translated and the detail comes from
	// m_message_user. Details that CreateFromErrno sets are diagnostic texts and do not appear
	// here.
	wxString BadStream::PathPartDisplay() const
	{
		FastFormatString retval;
		retval.Write(L"%s", GetTranslatedString(L"Path: ").wc_str());
		if (StreamName.IsEmpty())
			retval.Write(L"%s", GetTranslatedString(L"[Unnamed or unknown]").wc_str());
		else
			retval.Write(L"%s", StreamName.wc_str());
		if (!m_message_user.IsEmpty())
			retval.Write(L"\n%s", m_message_user.wc_str());
		return retval;
	}

	wxString BadStream::FormatDiagnosticMessage() const
	{
		return PathPartDiagnostic();
	}

	wxString BadStream::FormatDisplayMessage() const
	{
		return PathPartDisplay();
	}

	CannotCreateStream::CannotCreateStream(const wxString& streamname)
		: BadStream(streamname)
	{
	}

	wxString CannotCreateStream::FormatDiagnosticMessage() const
	{
		return L"File could not be created.\n" + PathPartDiagnostic();
	}

	wxString CannotCreateStream::FormatDisplayMessage() const
	{
		return GetTranslatedString(L"A file could not be created.") + L"\n" + PathPartDisplay();
	}

	FileNotFound::FileNotFound(const wxString& streamname)
		: CannotCreateStream(streamname)
	{
	}

	// FileNotFound and AccessDenied derive from CannotCreateStream, so a handler for that base
	// listed first takes them before their own handlers.
	wxString FileNotFound::FormatDiagnosticMessage() const
	{
		return L"File not found.\n" + PathPartDiagnostic();
	}

	wxString FileNotFound::FormatDisplayMessage() const
	{
		return GetTranslatedString(L"File not found.") + L"\n" + PathPartDisplay();
	}

	AccessDenied::AccessDenied(const wxString& streamname)
		: CannotCreateStream(streamname)
	{
	}

	wxString AccessDenied::FormatDiagnosticMessage() const
	{
		return L"Permission denied to file.\n" + PathPartDiagnostic();
	}

	wxString AccessDenied::FormatDisplayMessage() const
	{
		return GetTranslatedString(
				   L"Permission denied while trying to open file, likely due to insufficient user account rights.") +
			L"\n" + PathPartDisplay();
	}

	EndOfStream::EndOfStream(const wxString& streamname)
		: BadStream(streamname)
	{
	}

	wxString EndOfStream::FormatDiagnosticMessage() const
	{
		return L"Unexpected end of file or stream.\n" + PathPartDiagnostic();
	}

	wxString EndOfStream::FormatDisplayMessage() const
	{
		return GetTranslatedString(
				   L"Unexpected end of file or stream encountered.  File is probably truncated or corrupted.") +
			L"\n" + PathPartDisplay();
	}

	BiosLoadFailed::BiosLoadFailed(const wxString& streamname)
		: BadStream(streamname)
	{
	}

	NotEnumerablePlugin::NotEnumerablePlugin(const wxString& streamname)
		: BadStream(streamname)
	{
	}

	wxString NotEnumerablePlugin::FormatDiagnosticMessage() const
	{
		return L"File is not a Kolvo plugin\n" + PathPartDiagnostic();
	}

	// Maps the errcode argument, not the current errno, to an exception allocated with new. The
	// caller owns the returned object and must delete it.
	BaseException* CreateFromErrno(const wxString& streamname, int errcode)
	{
		switch (errcode)
		{
			case ENOENT:
				return new FileNotFound(streamname);
			case EBADF:
				// The setter returns a reference to the new object, so taking its address gives
				// back the same pointer as BaseException*; the object itself remains a BadStream.
				return &(new BadStream(streamname))->SetDiagnosticMessage(L"Bad file number");
			case EACCES:
				return new AccessDenied(streamname);
			case EEXIST:
				return &(new CannotCreateStream(streamname))->SetDiagnosticMessage(L"File already exists");
			case EINVAL:
				return &(new BadStream(streamname))
							->SetDiagnosticMessage(L"Invalid argument? (likely caused by an unforgivable programmer error!)");
			case EMFILE:
				return &(new CannotCreateStream(streamname))->SetDiagnosticMessage(L"Too many open files");
			case EPIPE:
				return &(new BadStream(streamname))->SetDiagnosticMessage(L"Broken pipe");
			default:
				// Codes without a case keep their number in the text: 28 gives "General
				// file/stream error [errno: 28]".
				return &(new BadStream(streamname))
							->SetDiagnosticMessage(FormatText(L"General file/stream error [errno: %d]", errcode));
		}
	}

	// --------------------------------------------------------------------------------------
	//  CannotApplySettings
	// --------------------------------------------------------------------------------------
	CannotApplySettings::CannotApplySettings(BaseApplicableConfigPanel* panel)
		: Verbose(true)
		, Panel(panel)
	{
		SetBothMessages(L"Cannot apply new settings, one of the settings is invalid.");
	}

	// Clears the flag that the constructor sets to true and leaves both messages in place. It
	// returns the derived type, so the result can be thrown directly as CannotApplySettings.
	CannotApplySettings& CannotApplySettings::SuppressMessage()
	{
		Verbose = false;
		return *this;
	}

} // namespace Exception
