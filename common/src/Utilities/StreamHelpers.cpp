/*
 * Wraps wxWidgets streams in a named reader and writer that turn failed transfers into exceptions,
 * and adds line-based text input and output. Each wrapper owns its stream, and a null m_stream
 * marks it as closed: Tell and Seek then return wxInvalidOffset, while Read and Write throw
 * BadStream. After a failed transfer StreamErrno finds the error code and ThrowStreamError picks
 * the exception for it. The line functions work on bare wx streams and leave ownership with the
 * caller.
 */
#include "Utilities/StreamHelpers.h"

#include "Utilities/HostFiles.h"
#include "Utilities/ScopedPtr.h"
#include "Utilities/StringHelpers.h"

#include <cerrno>
#include <wx/log.h>
#include <wx/wfstream.h>

wxFileInputStream* NewRegularFileInputStream(const wxString& path)
{
	// The caller owns the returned stream and has to delete it.
	return new wxFileInputStream(HostFiles::OpenRegular(std::string(path.fn_str()), 0));
}

namespace
{
	// The errno of a failed transfer. File streams keep it in their wxFile,
	// safe from anything that ran after the failing call.
	int StreamErrno(wxStreamBase* stream, int fallback)
	{
		// Other stream kinds fail both casts, and a wxFile without a recorded error is passed
		// over; the caller's errno then serves.
		if (wxFileInputStream* in = dynamic_cast<wxFileInputStream*>(stream))
			if (in->GetFile() && in->GetFile()->GetLastError() != 0)
				return in->GetFile()->GetLastError();
		if (wxFileOutputStream* out = dynamic_cast<wxFileOutputStream*>(stream))
			if (out->GetFile() && out->GetFile()->GetLastError() != 0)
				return out->GetFile()->GetLastError();
		return fallback;
	}

	[[noreturn]] void ThrowStreamError(const wxString& name, int err, const wxChar* noErrnoMsg, const wxChar* prefix)
	{
		if (err == 0)
			throw Exception::BadStream(name).SetDiagnosticMessage(noErrnoMsg);

		// The concrete type depends on err and is known here just through the base class, so
		// Rethrow does the throwing.
		ScopedPtr<Exception::BaseException> ex(Exception::CreateFromErrno(name, err));
		ex->SetDiagnosticMessage(prefix + ex->DiagnosticMessage());
		ex->Rethrow();
		throw Exception::BadStream(name); // not reached: Rethrow always throws
	}
} // namespace

// --------------------------------------------------------------------------------------
//  StreamBase
// --------------------------------------------------------------------------------------
wxFileOffset StreamBase::Length() const
{
	wxStreamBase* stream = GetWxStream();
	// A closed stream counts as empty and does not throw.
	return stream ? stream->GetLength() : 0;
}

// --------------------------------------------------------------------------------------
//  InputStreamReader
// --------------------------------------------------------------------------------------
InputStreamReader::InputStreamReader(const wxString& name, wxInputStream* input)
	: StreamBase(name)
	, m_stream(input)
{
}

InputStreamReader::~InputStreamReader()
{
	delete m_stream;
}

void InputStreamReader::Close()
{
	delete m_stream;
	// Without the null the destructor would delete the stream a second time.
	m_stream = nullptr;
}

wxFileOffset InputStreamReader::Tell() const
{
	return m_stream ? m_stream->TellI() : wxInvalidOffset;
}

wxFileOffset InputStreamReader::Seek(wxFileOffset offset, wxSeekMode mode)
{
	return m_stream ? m_stream->SeekI(offset, mode) : wxInvalidOffset;
}

// Fills the whole buffer or throws. Short reads are repeated: 100 bytes wanted and 60 delivered
// before the end raise EndOfStream, with those 60 already in dest.
void InputStreamReader::Read(void* dest, size_t size)
{
	if (m_stream == nullptr)
		throw Exception::BadStream(m_name).SetDiagnosticMessage(L"Cannot read from file (bad file handle?)");

	// wxWidgets logs its own copy of a failure; the exception is the report.
	wxLogNull noLog;
	char* out = static_cast<char*>(dest);
	size_t got = 0;
	while (got < size)
	{
		// Successful calls do not reset errno, so an old value could otherwise be reported as the
		// cause.
		errno = 0;
		m_stream->Read(out + got, size - got);
		const size_t last = m_stream->LastRead();
		if (m_stream->GetLastError() == wxSTREAM_READ_ERROR)
			ThrowStreamError(m_name, StreamErrno(m_stream, errno), L"Cannot read from file (bad file handle?)",
				L"cannot read from file: ");
		// No bytes and no read error means the end of the stream; going on would loop forever.
		if (last == 0)
			break;
		got += last;
	}
	if (got < size)
		throw Exception::EndOfStream(m_name);
}

// --------------------------------------------------------------------------------------
//  OutputStreamWriter
// --------------------------------------------------------------------------------------
OutputStreamWriter::OutputStreamWriter(const wxString& name, wxOutputStream* output)
	: StreamBase(name)
	, m_stream(output)
{
}

OutputStreamWriter::~OutputStreamWriter()
{
	delete m_stream;
}

void OutputStreamWriter::Close()
{
	delete m_stream;
	m_stream = nullptr;
}

wxFileOffset OutputStreamWriter::Tell() const
{
	return m_stream ? m_stream->TellO() : wxInvalidOffset;
}

wxFileOffset OutputStreamWriter::Seek(wxFileOffset offset, wxSeekMode mode)
{
	return m_stream ? m_stream->SeekO(offset, mode) : wxInvalidOffset;
}

void OutputStreamWriter::Write(const void* src, size_t size)
{
	if (m_stream == nullptr)
		throw Exception::BadStream(m_name).SetDiagnosticMessage(L"Cannot write to file/stream.");

	wxLogNull noLog;
	// Cleared for the same reason as in Read, so a stale code is not blamed for this write.
	errno = 0;
	m_stream->Write(src, size);
	if (m_stream->GetLastError() == wxSTREAM_WRITE_ERROR)
		ThrowStreamError(m_name, StreamErrno(m_stream, errno), L"Cannot write to file/stream.",
			L"Cannot write to file: ");
}

// --------------------------------------------------------------------------------------
//  Line reading and writing
// --------------------------------------------------------------------------------------
bool ReadLine(wxInputStream& input, std::string& dest)
{
	// The result tells whether the line holds bytes above 0x7F, not whether a line was read; an
	// empty line and the end of input both return false with dest empty.
	dest.clear();
	bool nonAscii = false;

	char c = 0;
	input.Read(&c, 1);
	// c was preset to 0, so a read that delivers nothing looks like a zero byte, and either one
	// ends the line.
	if (c == 0)
		return false;

	while (!input.Eof())
	{
		if (c == '\n')
			break;
		if (c == '\r')
		{
			// Looks one byte ahead to take "\r\n" as one line end. After a lone '\r' the byte goes
			// back: "a\rb" returns "a" and the next call starts at 'b'.
			c = 0;
			input.Read(&c, 1);
			if (c == 0 || input.Eof())
				break;
			if (c != '\n')
				input.Ungetch(c);
			break;
		}

		dest.push_back(c);
		if (static_cast<unsigned char>(c) & 0x80)
			nonAscii = true;

		c = 0;
		input.Read(&c, 1);
		if (c == 0)
			break;
	}
	return nonAscii;
}

void ReadLineAsText(wxInputStream& input, wxString& dest, std::string& work)
{
	// Pure ASCII lines skip the UTF-8 decoding. work ends up with the raw bytes, and its storage
	// can serve the next line.
	if (ReadLine(input, work))
		dest = StringFromUtf8(work);
	else
		dest = wxString::FromAscii(work.data(), work.size());
}

namespace
{
	void WriteUtf8(wxOutputStream& output, const wxString& text)
	{
		const wxScopedCharBuffer utf8 = text.utf8_str();
		// The length is in bytes, not characters: an accented letter may take two.
		output.Write(utf8.data(), utf8.length());
	}
} // namespace

void WriteTextToStream(wxOutputStream& output, const wxString& text)
{
	if (text.IsEmpty())
		return;
	wxString unified(text);
	// Pairs must go first; with the single '\r' replaced before them, "\r\n" would become two line
	// ends.
	unified.Replace(L"\r\n", L"\n");
	unified.Replace(L"\r", L"\n");
	WriteUtf8(output, unified);
}

void WriteLine(wxOutputStream& output, const wxString& text)
{
	// Unlike WriteTextToStream, line breaks inside the text are written as they are.
	if (!text.IsEmpty())
		WriteUtf8(output, text);
	output.Write("\n", 1);
}
