#pragma once

// Per-thread pooled text builders.
//
// Each thread owns five reusable formatting buffers; a builder borrows one for
// its lifetime (more than five alive at once, or formatting during static
// start-up/shut-down, use a heap buffer). Builders are local objects and must
// end in the reverse order of their creation on the thread that made them.
//
// Format conventions (read this before writing a format text):
//  - Wide formats (wxChar*, L"...") are written as the system's texts stand:
//    "%s" takes a WIDE string (const wxChar*: pass wxString via .wc_str()),
//    "%c" a wide character. "%hs" takes a narrow string, "%ls"/"%lc" stay
//    wide. Positional references ("%1$s") are accepted. The builders
//    translate the format once before calling the C library (see
//    NormaliseWideFormat).
//  - Narrow formats (char*, "...") follow the C library: "%s" is a narrow
//    string. Narrow text is UTF-8 and is decoded when it lands in a wide text.
//  - Never pass a wxString object itself through "...": use .wc_str() or
//    .utf8_str() (for "%s" in a narrow format).

#include <cstdarg>
#include <cstddef>
#include <wx/string.h>

// One borrowed formatting block: 16-byte aligned, its size counted in bytes
// of 2-byte characters (so a 512-byte buffer holds 256 wide characters
// whatever the width of wchar_t here). Contents survive Resize.
class FormatBuffer
{
public:
	explicit FormatBuffer(size_t size = 0);
	~FormatBuffer();

	FormatBuffer(const FormatBuffer&) = delete;
	FormatBuffer& operator=(const FormatBuffer&) = delete;

	// Replaces the block (contents lost). Throws Exception::OutOfMemory.
	void Alloc(size_t size);
	// Grows or shrinks the block, keeping the contents. Throws Exception::OutOfMemory.
	void Resize(size_t size);

	size_t GetSize() const { return m_size; }
	// Capacity as wide characters (size / 2) and as narrow bytes (size).
	size_t GetWideCapacity() const { return m_size / 2; }
	size_t GetNarrowCapacity() const { return m_size; }

	wxChar* WideData() { return static_cast<wxChar*>(m_block); }
	const wxChar* WideData() const { return static_cast<const wxChar*>(m_block); }
	char* NarrowData() { return static_cast<char*>(m_block); }
	const char* NarrowData() const { return static_cast<const char*>(m_block); }

private:
	void* m_block;
	size_t m_size;

	static size_t BytesFor(size_t size);
};

// Borrows a buffer from the calling thread's pool (isOnHeap = false) or makes
// a fresh 2048-byte one (isOnHeap = true). Give it back with ReleaseFormatBuffer.
FormatBuffer& AcquireFormatBuffer(bool& isOnHeap);
void ReleaseFormatBuffer(FormatBuffer& buffer, bool isOnHeap);

// How many pooled buffers the calling thread has lent out (0 to 5).
int GetFormatBuffersInUse();

// Rewrites a wide format written in the system's convention ("%s" wide) into
// the C library's ("%ls"). Exposed for the tests.
wxString NormaliseWideFormat(const wxChar* fmt);

// --------------------------------------------------------------------------------------
//  FastFormatNarrowString
// --------------------------------------------------------------------------------------
class FastFormatNarrowString
{
protected:
	FormatBuffer& m_dest;
	bool m_deleteDest;

public:
	FastFormatNarrowString();
	~FastFormatNarrowString();

	FastFormatNarrowString(const FastFormatNarrowString&) = delete;
	FastFormatNarrowString& operator=(const FastFormatNarrowString&) = delete;

	FastFormatNarrowString& Write(const char* fmt, ...);
	FastFormatNarrowString& WriteV(const char* fmt, va_list args);

	void Clear();
	bool IsEmpty() const { return m_dest.NarrowData()[0] == 0; }

	const char* c_str() const { return m_dest.NarrowData(); }
	operator const char*() const { return m_dest.NarrowData(); }
	size_t GetCapacity() const { return m_dest.GetNarrowCapacity(); }
	bool IsOnHeap() const { return m_deleteDest; }
};

// --------------------------------------------------------------------------------------
//  FastFormatString
// --------------------------------------------------------------------------------------
class FastFormatString
{
protected:
	FormatBuffer& m_dest;
	bool m_deleteDest;
	int m_Length;

public:
	FastFormatString();
	~FastFormatString();

	FastFormatString(const FastFormatString&) = delete;
	FastFormatString& operator=(const FastFormatString&) = delete;

	// Appends printf-style output of a wide (see the conventions above) or a
	// narrow (UTF-8) format.
	FastFormatString& Write(const wxChar* fmt, ...);
	FastFormatString& Write(const char* fmt, ...);
	FastFormatString& WriteV(const wxChar* fmt, va_list args);
	FastFormatString& WriteV(const char* fmt, va_list args);

	void Clear();
	bool IsEmpty() const { return m_dest.WideData()[0] == 0; }
	void ToUpper();

	int Length() const { return m_Length; }
	const wxChar* c_str() const { return m_dest.WideData(); }
	wxString GetString() const { return wxString(m_dest.WideData()); }
	operator wxString() const { return GetString(); }
	size_t GetCapacity() const { return m_dest.GetWideCapacity(); }
	bool IsOnHeap() const { return m_deleteDest; }
};

wxString operator+(const wxString& str1, const FastFormatString& str2);
wxString operator+(const wxChar* str1, const FastFormatString& str2);
wxString operator+(const FastFormatString& str1, const wxString& str2);
wxString operator+(const FastFormatString& str1, const wxChar* str2);

// Formats to a wxString in one call through a pooled builder.
wxString FormatText(const wxChar* fmt, ...);
wxString FormatText(const char* fmt, ...);
