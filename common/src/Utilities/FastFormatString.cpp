#include "Utilities/FastFormatString.h"

#include "Utilities/Assertions.h"
#include "Utilities/Exceptions.h"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <new>
#include <string>

// --------------------------------------------------------------------------------------
//  FormatBuffer
// --------------------------------------------------------------------------------------

// Sizes are counted in 2-byte characters; wchar_t may be wider, so the block
// is made big enough for size/2 wide characters as well as size bytes.
size_t FormatBuffer::BytesFor(size_t size)
{
	size_t bytes = std::max(size, (size / 2) * sizeof(wxChar));
	return (bytes + 15) & ~size_t(15);
}

FormatBuffer::FormatBuffer(size_t size)
	: m_block(nullptr)
	, m_size(0)
{
	if (size != 0)
		Alloc(size);
}

FormatBuffer::~FormatBuffer()
{
	std::free(m_block);
}

void FormatBuffer::Alloc(size_t size)
{
	void* block = nullptr;
	if (posix_memalign(&block, 16, std::max<size_t>(BytesFor(size), 16)) != 0)
		throw Exception::OutOfMemory(L"formatting buffer");
	std::free(m_block);
	m_block = block;
	m_size = size;
}

void FormatBuffer::Resize(size_t size)
{
	void* block = nullptr;
	const size_t bytes = std::max<size_t>(BytesFor(size), 16);
	if (posix_memalign(&block, 16, bytes) != 0)
		throw Exception::OutOfMemory(L"formatting buffer");
	if (m_block != nullptr)
		std::memcpy(block, m_block, std::min(bytes, BytesFor(m_size)));
	std::free(m_block);
	m_block = block;
	m_size = size;
}

// --------------------------------------------------------------------------------------
//  The per-thread pool
// --------------------------------------------------------------------------------------
namespace
{
	constexpr int PoolSize = 5;
	constexpr size_t PooledBufferSize = 512;
	constexpr size_t HeapBufferSize = 2048;
	constexpr size_t WideStopChars = 0x80000;
	constexpr size_t NarrowStopBytes = 0x80000;

	// False before the holder's static construction and from the start of its
	// static destruction: builders use heap buffers then.
	bool s_poolAvailable = false;
} // namespace

class FastFormatBuffers
{
public:
	FormatBuffer m_buffers[PoolSize];
	int m_used = 0;
	// Set for a buffer handed back while a later one is still lent out; the
	// count drops past it once the later ones are back.
	bool m_returnedEarly[PoolSize] = {};

	FastFormatBuffers()
	{
		for (FormatBuffer& buf : m_buffers)
			buf.Alloc(PooledBufferSize);
	}

	FastFormatBuffers(const FastFormatBuffers&) = delete;
	FastFormatBuffers& operator=(const FastFormatBuffers&) = delete;
};

namespace Threading
{
	// One instance of T per thread, created on first use and destroyed when
	// the thread ends.
	template <typename T>
	class BaseTlsVariable
	{
		pthread_key_t m_thread_key;
		bool m_HasKey = false;
		bool m_IsDisposed = false;

	public:
		BaseTlsVariable()
		{
			CreateKey();
			s_poolAvailable = true;
		}
		~BaseTlsVariable() { Dispose(); }

		BaseTlsVariable(const BaseTlsVariable&) = delete;
		BaseTlsVariable& operator=(const BaseTlsVariable&) = delete;

		void Dispose()
		{
			if (m_IsDisposed)
				return;
			s_poolAvailable = false;
			m_IsDisposed = true;
			if (m_HasKey)
			{
				KillInstance(pthread_getspecific(m_thread_key));
				pthread_setspecific(m_thread_key, nullptr);
				pthread_key_delete(m_thread_key);
				m_HasKey = false;
			}
		}

		// The calling thread's instance; null when there is no key.
		T* GetInstance()
		{
			if (!m_HasKey)
				return nullptr;
			T* instance = static_cast<T*>(pthread_getspecific(m_thread_key));
			if (instance != nullptr)
				return instance;

			void* block = nullptr;
			if (posix_memalign(&block, 16, sizeof(T)) != 0)
				throw Exception::OutOfMemory(L"thread local storage variable instance");
			try
			{
				instance = new (block) T();
			}
			catch (...)
			{
				std::free(block);
				throw;
			}
			pthread_setspecific(m_thread_key, instance);
			return instance;
		}

	protected:
		void CreateKey()
		{
			if (pthread_key_create(&m_thread_key, &BaseTlsVariable::KillInstance) != 0)
			{
				ReportAssertionFailure(AssertionOrigin(KV_WIDEN(__FILE__), __LINE__,
										   "Threading::BaseTlsVariable<class FastFormatBuffers>::CreateKey", L"false"),
					L"Thread Local Storage Error: key creation failed.  This will most likely lead to a rapid application crash.");
				return;
			}
			m_HasKey = true;
		}

		static void KillInstance(void* value)
		{
			if (value == nullptr)
				return;
			T* instance = static_cast<T*>(value);
			instance->~T();
			std::free(value);
		}
	};
} // namespace Threading

static Threading::BaseTlsVariable<FastFormatBuffers> s_formatBuffers;

static FastFormatBuffers* GetPool()
{
	return s_poolAvailable ? s_formatBuffers.GetInstance() : nullptr;
}

FormatBuffer& AcquireFormatBuffer(bool& isOnHeap)
{
	FastFormatBuffers* pool = GetPool();
	if (pool != nullptr && pool->m_used < PoolSize)
	{
		isOnHeap = false;
		return pool->m_buffers[pool->m_used++];
	}
	isOnHeap = true;
	return *new FormatBuffer(HeapBufferSize);
}

void ReleaseFormatBuffer(FormatBuffer& buffer, bool isOnHeap)
{
	if (isOnHeap)
	{
		delete &buffer;
		return;
	}

	FastFormatBuffers* pool = s_poolAvailable ? GetPool() : nullptr;
	if (pool == nullptr)
		return; // the pool (and the buffer with it) is already gone

	int slot = static_cast<int>(&buffer - pool->m_buffers);
	if (slot < 0 || slot >= pool->m_used)
	{
		kvAssertDebug(false, L"Formatting buffer returned to a pool that did not lend it.");
		return;
	}

	if (slot != pool->m_used - 1)
	{
		// Given back while a later builder is still alive: lowering the count
		// now would hand that builder's buffer to the next borrower.
		kvAssertDebug(false, L"Formatting buffers released out of order.");
		pool->m_returnedEarly[slot] = true;
		return;
	}

	--pool->m_used;
	while (pool->m_used > 0 && pool->m_returnedEarly[pool->m_used - 1])
	{
		pool->m_returnedEarly[pool->m_used - 1] = false;
		--pool->m_used;
	}
}

int GetFormatBuffersInUse()
{
	FastFormatBuffers* pool = GetPool();
	return pool ? pool->m_used : 0;
}

// --------------------------------------------------------------------------------------
//  Wide format normalisation
// --------------------------------------------------------------------------------------
namespace
{
	// Rewrites "%s"/"%c" (the system's wide convention) into "%ls"/"%lc", and
	// "%hs"/"%hc" (narrow arguments) into the C library's plain "%s"/"%c".
	// Short formats stay in inline storage so the common case allocates nothing.
	class NormalisedFormat
	{
		wchar_t m_inline[256];
		std::wstring m_heap;
		const wchar_t* m_result;

	public:
		explicit NormalisedFormat(const wxChar* fmt)
		{
			const size_t len = std::wcslen(fmt);
			// Each conversion grows by at most one character.
			if (len * 2 + 1 <= sizeof(m_inline) / sizeof(m_inline[0]))
			{
				Convert(fmt, m_inline);
				m_result = m_inline;
			}
			else
			{
				m_heap.resize(len * 2 + 1);
				Convert(fmt, &m_heap[0]);
				m_result = m_heap.c_str();
			}
		}

		const wchar_t* c_str() const { return m_result; }

	private:
		static bool IsSpecBody(wchar_t ch)
		{
			return (ch >= L'0' && ch <= L'9') || ch == L'$' || ch == L'*' || ch == L'.' || ch == L'-' ||
				ch == L'+' || ch == L' ' || ch == L'#' || ch == L'\'';
		}

		static bool IsLengthModifier(wchar_t ch)
		{
			return ch == L'h' || ch == L'l' || ch == L'L' || ch == L'q' || ch == L'j' || ch == L'z' ||
				ch == L't' || ch == L'I';
		}

		static void Convert(const wchar_t* src, wchar_t* dest)
		{
			while (*src != 0)
			{
				if (*src != L'%')
				{
					*dest++ = *src++;
					continue;
				}
				*dest++ = *src++;
				if (*src == L'%')
				{
					*dest++ = *src++;
					continue;
				}
				while (*src != 0 && IsSpecBody(*src))
					*dest++ = *src++;

				const wchar_t* lenStart = src;
				while (*src != 0 && IsLengthModifier(*src))
					++src;
				const size_t lenCount = src - lenStart;
				const wchar_t conv = *src;

				if (conv == L's' || conv == L'c')
				{
					if (lenCount == 0)
						*dest++ = L'l'; // wide by default
					else if (lenCount == 1 && *lenStart == L'h')
						; // narrow: the C library's plain form
					else
						for (const wchar_t* p = lenStart; p != src; ++p)
							*dest++ = *p;
				}
				else if (conv == L'S' || conv == L'C')
				{
					// Upper-case forms name the other width: narrow in a wide format.
					for (const wchar_t* p = lenStart; p != src; ++p)
						if (*p != L'h' && *p != L'l')
							*dest++ = *p;
					*dest++ = (conv == L'S') ? L's' : L'c';
					++src;
					continue;
				}
				else
				{
					for (const wchar_t* p = lenStart; p != src; ++p)
						*dest++ = *p;
				}
				if (*src != 0)
					*dest++ = *src++;
			}
			*dest = 0;
		}
	};
} // namespace

wxString NormaliseWideFormat(const wxChar* fmt)
{
	if (fmt == nullptr)
		return wxString();
	return wxString(NormalisedFormat(fmt).c_str());
}

// --------------------------------------------------------------------------------------
//  FastFormatNarrowString
// --------------------------------------------------------------------------------------
FastFormatNarrowString::FastFormatNarrowString()
	: m_dest(AcquireFormatBuffer(m_deleteDest))
{
	m_dest.NarrowData()[0] = 0;
}

FastFormatNarrowString::~FastFormatNarrowString()
{
	ReleaseFormatBuffer(m_dest, m_deleteDest);
}

void FastFormatNarrowString::Clear()
{
	m_dest.NarrowData()[0] = 0;
}

FastFormatNarrowString& FastFormatNarrowString::Write(const char* fmt, ...)
{
	va_list args;
	va_start(args, fmt);
	WriteV(fmt, args);
	va_end(args);
	return *this;
}

FastFormatNarrowString& FastFormatNarrowString::WriteV(const char* fmt, va_list args)
{
	if (fmt == nullptr)
		return *this;

	const size_t len = std::strlen(m_dest.NarrowData());
	for (;;)
	{
		const size_t size = m_dest.GetNarrowCapacity();
		va_list ap;
		va_copy(ap, args);
		const int written = std::vsnprintf(m_dest.NarrowData() + len, size - len, fmt, ap);
		va_end(ap);
		m_dest.NarrowData()[size - 1] = 0;

		if (written < 0)
		{
			// An encoding error, not a size problem: keep what was written.
			m_dest.NarrowData()[len] = 0;
			break;
		}
		if (size >= NarrowStopBytes)
			break; // cut at the stop size
		const size_t needed = len + written;
		if (needed < size)
			break;

		// The C library reports the size it needs; step the buffer through the
		// same sizes a plain "did not fit" loop would take, so texts are cut at
		// the same point, but format only once more.
		size_t grown = size;
		while (needed >= grown && grown < NarrowStopBytes)
			grown = len + grown + grown / 4 + 128;
		m_dest.Resize(grown);
	}
	return *this;
}

// --------------------------------------------------------------------------------------
//  FastFormatString
// --------------------------------------------------------------------------------------
FastFormatString::FastFormatString()
	: m_dest(AcquireFormatBuffer(m_deleteDest))
	, m_Length(0)
{
	m_dest.WideData()[0] = 0;
}

FastFormatString::~FastFormatString()
{
	ReleaseFormatBuffer(m_dest, m_deleteDest);
}

void FastFormatString::Clear()
{
	m_Length = 0;
	m_dest.WideData()[0] = 0;
}

void FastFormatString::ToUpper()
{
	wxChar* text = m_dest.WideData();
	for (int i = 0; i < m_Length; ++i)
		text[i] = static_cast<wxChar>(std::towupper(text[i]));
}

FastFormatString& FastFormatString::Write(const wxChar* fmt, ...)
{
	va_list args;
	va_start(args, fmt);
	WriteV(fmt, args);
	va_end(args);
	return *this;
}

FastFormatString& FastFormatString::Write(const char* fmt, ...)
{
	va_list args;
	va_start(args, fmt);
	WriteV(fmt, args);
	va_end(args);
	return *this;
}

FastFormatString& FastFormatString::WriteV(const wxChar* fmt, va_list args)
{
	if (fmt == nullptr)
		return *this;

	const NormalisedFormat cfmt(fmt);
	const size_t len = m_Length;
	for (;;)
	{
		const size_t cap = m_dest.GetWideCapacity();
		wxChar* text = m_dest.WideData();
		va_list ap;
		va_copy(ap, args);
		const int written = std::vswprintf(text + len, cap - len, cfmt.c_str(), ap);
		va_end(ap);
		text[cap - 1] = 0;

		if (written >= 0)
		{
			// The C library only reports success when everything fitted.
			m_Length = static_cast<int>(len + written);
			break;
		}

		// -1 means "did not fit" or an encoding error; the latter stops short
		// of the end of the buffer and is not cured by growing.
		const size_t got = std::wcslen(text + len);
		if (len + got < cap - 1)
		{
			m_Length = static_cast<int>(len + got);
			break;
		}
		if (cap >= WideStopChars)
		{
			m_Length = static_cast<int>(cap - 1); // cut at the stop size
			break;
		}
		const size_t needed = len + cap + cap / 4;
		m_dest.Resize(needed * 2 + 256);
	}
	return *this;
}

FastFormatString& FastFormatString::WriteV(const char* fmt, va_list args)
{
	if (fmt == nullptr)
		return *this;

	FastFormatNarrowString narrow;
	narrow.WriteV(fmt, args);

	const size_t count = wxConvUTF8.ToWChar(nullptr, 0, narrow.c_str());
	if (count == wxCONV_FAILED || count <= 1)
		return *this; // invalid UTF-8 decodes to nothing

	const size_t chars = count - 1; // without the terminator
	const size_t len = m_Length;
	const size_t needBytes = (len + chars) * 2 + 128;
	if (m_dest.GetSize() < needBytes)
		m_dest.Resize(needBytes);
	wxConvUTF8.ToWChar(m_dest.WideData() + len, chars + 1, narrow.c_str());
	m_Length = static_cast<int>(len + chars);
	m_dest.WideData()[m_Length] = 0;
	return *this;
}

// --------------------------------------------------------------------------------------
//  Joins and one-call formatting
// --------------------------------------------------------------------------------------
wxString operator+(const wxString& str1, const FastFormatString& str2)
{
	return str1 + str2.c_str();
}

wxString operator+(const wxChar* str1, const FastFormatString& str2)
{
	return wxString(str1) + str2.c_str();
}

wxString operator+(const FastFormatString& str1, const wxString& str2)
{
	return wxString(str1.c_str()) + str2;
}

wxString operator+(const FastFormatString& str1, const wxChar* str2)
{
	return wxString(str1.c_str()) + str2;
}

wxString FormatText(const wxChar* fmt, ...)
{
	FastFormatString out;
	va_list args;
	va_start(args, fmt);
	out.WriteV(fmt, args);
	va_end(args);
	return out;
}

wxString FormatText(const char* fmt, ...)
{
	FastFormatString out;
	va_list args;
	va_start(args, fmt);
	out.WriteV(fmt, args);
	va_end(args);
	return out;
}
