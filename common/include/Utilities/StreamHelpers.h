#pragma once

// Streams whose data must arrive whole, and line-by-line text files.
//
// InputStreamReader and OutputStreamWriter own a wxWidgets stream and turn
// its silent error states into the program's stream exceptions, carrying
// the stream's name. ReadLine accepts LF, CR LF and lone CR line ends.

#include "Utilities/Exceptions.h"

#include <string>
#include <wx/stream.h>
#include <wx/string.h>

class wxFileInputStream;

// A file stream over a regular file only (see HostFiles::OpenRegular): over
// a FIFO, device or missing file the stream is not IsOk().
wxFileInputStream* NewRegularFileInputStream(const wxString& path);

class StreamBase
{
protected:
	wxString m_name; // put into every exception the stream throws

public:
	explicit StreamBase(const wxString& name)
		: m_name(name)
	{
	}
	virtual ~StreamBase() = default;

	StreamBase(const StreamBase&) = delete;
	StreamBase& operator=(const StreamBase&) = delete;

	// The wrapped stream; null once closed.
	virtual wxStreamBase* GetWxStream() const = 0;
	// Deletes the wrapped stream.
	virtual void Close() = 0;
	virtual wxFileOffset Tell() const = 0;
	virtual wxFileOffset Seek(wxFileOffset offset, wxSeekMode mode = wxFromStart) = 0;
	// In bytes; 0 without a stream.
	virtual wxFileOffset Length() const;

	const wxString& GetStreamName() const { return m_name; }
	bool IsOk() const { return GetWxStream() != nullptr && GetWxStream()->IsOk(); }
};

class InputStreamReader : public StreamBase
{
protected:
	wxInputStream* m_stream; // owned

public:
	// Takes ownership of input.
	InputStreamReader(const wxString& name, wxInputStream* input);
	~InputStreamReader() override;

	wxStreamBase* GetWxStream() const override { return m_stream; }
	void Close() override;
	wxFileOffset Tell() const override;
	wxFileOffset Seek(wxFileOffset offset, wxSeekMode mode = wxFromStart) override;

	// Fills exactly size bytes, else throws: Exception::EndOfStream for a
	// short read, the errno exception (or BadStream) for a read error.
	virtual void Read(void* dest, size_t size);

	template <typename T>
	void Read(T& dest)
	{
		Read(&dest, sizeof(dest));
	}
};

class OutputStreamWriter : public StreamBase
{
protected:
	wxOutputStream* m_stream; // owned

public:
	// Takes ownership of output.
	OutputStreamWriter(const wxString& name, wxOutputStream* output);
	~OutputStreamWriter() override;

	wxStreamBase* GetWxStream() const override { return m_stream; }
	void Close() override;
	wxFileOffset Tell() const override;
	wxFileOffset Seek(wxFileOffset offset, wxSeekMode mode = wxFromStart) override;

	// Throws the errno exception (or BadStream) on a write error.
	virtual void Write(const void* src, size_t size);

	template <typename T>
	void Write(const T& src)
	{
		Write(&src, sizeof(src));
	}
};

// Reads one line into dest, without its line end. A NUL byte also ends the
// line. Returns true when the line holds a byte of 128 or above (so needs
// UTF-8 decoding). At the end of the stream the line simply ends; test
// input.Eof() to find the end.
bool ReadLine(wxInputStream& input, std::string& dest);

// ReadLine into the work text, then dest = it decoded from UTF-8 when it
// needs it, else widened byte by byte.
void ReadLineAsText(wxInputStream& input, wxString& dest, std::string& work);

// Writes text as UTF-8 with its line ends made LF; nothing for an empty text.
void WriteTextToStream(wxOutputStream& output, const wxString& text);

// Writes text as UTF-8 (line ends untouched), then one LF.
void WriteLine(wxOutputStream& output, const wxString& text = wxEmptyString);
