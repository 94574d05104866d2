#pragma once

// Named, owning heap containers.
//   SafeArray<T>  a resizable array of plain data, copied bytewise.
//   SafeList<T>   a growable list with a used length; its items are
//                 constructed when allocated.
// A failed allocation throws Exception::OutOfMemory carrying the container's
// name and where it failed; the container keeps its previous block and size.
// Indexing is not bounds-checked. Copies are made only through Clone.

#include "Utilities/Exceptions.h"
#include "Utilities/MemcpyFast.h"
#include "Utilities/ScopedAlloc.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

template <typename T>
class SafeArray
{
	static_assert(std::is_trivially_copyable<T>::value, "SafeArray copies its elements bytewise");

public:
	wxString Name; // names the array in allocation errors

protected:
	int ChunkSize; // bytes
	T* m_ptr;
	int m_size; // elements

	// Returns the block resized to count elements (a new block when empty)
	// without storing it; null on failure, the old block then stays valid.
	// A count of 0 frees the block and returns null.
	virtual T* Reallocate(int count)
	{
		if (count == 0)
		{
			std::free(m_ptr);
			return nullptr;
		}
		size_t bytes;
		if (count < 0 || !ElementBytes(static_cast<size_t>(count), sizeof(T), bytes))
			return nullptr;
		return static_cast<T*>(std::realloc(m_ptr, bytes));
	}

public:
	virtual ~SafeArray() { std::free(m_ptr); }

	// A new heap array named "Unnamed" holding a copy of the elements.
	virtual SafeArray<T>* Clone() const
	{
		SafeArray<T>* copy = new SafeArray<T>(m_size);
		if (m_size != 0)
			FastMemcpy(copy->m_ptr, m_ptr, GetSizeInBytes());
		return copy;
	}

	explicit SafeArray(const wxChar* name = L"Unnamed")
		: Name(name ? name : L"")
		, ChunkSize(4096 * sizeof(T))
		, m_ptr(nullptr)
		, m_size(0)
	{
	}

	explicit SafeArray(int count, const wxChar* name = L"Unnamed")
		: SafeArray(name)
	{
		if (count == 0)
			return;
		m_ptr = Reallocate(count);
		if (m_ptr == nullptr)
			throw Exception::OutOfMemory(Name).SetDiagnosticMessage(
				wxString::Format(L"Called from 'SafeArray::ctor' [size=%d]", count));
		m_size = count;
	}

	SafeArray(const SafeArray&) = delete;
	SafeArray& operator=(const SafeArray&) = delete;

	// Resizes to exactly count elements, keeping the contents up to the smaller size.
	void ExactAlloc(int count)
	{
		if (count == m_size)
			return;
		T* block = Reallocate(count);
		if (block == nullptr && count != 0)
			throw Exception::OutOfMemory(Name).SetDiagnosticMessage(wxString::Format(
				L"Called from 'SafeArray::ExactAlloc' [oldsize=%d] [newsize=%d]", m_size, count));
		m_ptr = block;
		m_size = count;
	}

	bool IsDisposed() const { return m_ptr == nullptr; }
	int GetSize() const { return m_size; }
	int GetLength() const { return m_size; }
	size_t GetSizeInBytes() const { return static_cast<size_t>(m_size) * sizeof(T); }

	T* GetPtr(int idx = 0) const { return m_ptr + idx; }
	T* GetPtrEnd() const { return m_ptr + m_size; }
	T& operator[](int idx) const { return m_ptr[idx]; }
};

template <typename T>
class SafeList
{
public:
	wxString Name; // names the list in allocation errors

protected:
	int ChunkSize; // spare items added when the list grows
	T* m_ptr;
	int m_allocsize; // items allocated (all constructed)
	int m_length;    // items in use

	// Returns the block resized to count items without storing it; null on
	// failure, the old block then stays valid. Items that do not survive a
	// bytewise move are moved one by one.
	virtual T* Reallocate(int count)
	{
		size_t bytes;
		if (count <= 0 || !ElementBytes(static_cast<size_t>(count), sizeof(T), bytes))
			return nullptr;
		if constexpr (std::is_trivially_copyable<T>::value)
			return static_cast<T*>(std::realloc(m_ptr, bytes));

		T* block = static_cast<T*>(std::malloc(bytes));
		if (block == nullptr)
			return nullptr;
		const int keep = std::min(count, m_allocsize);
		for (int i = 0; i < keep; ++i)
			new (block + i) T(std::move(m_ptr[i]));
		DestroyItems(0, m_allocsize);
		std::free(m_ptr);
		return block;
	}

public:
	virtual ~SafeList()
	{
		DestroyItems(0, m_allocsize);
		std::free(m_ptr);
	}

	// A new heap list named "Unnamed" with exactly this list's used items.
	virtual SafeList<T>* Clone() const
	{
		SafeList<T>* copy = new SafeList<T>(m_length);
		std::copy(m_ptr, m_ptr + m_length, copy->m_ptr);
		copy->m_length = m_length;
		return copy;
	}

	explicit SafeList(const wxChar* name)
		: SafeList(0, name)
	{
	}

	explicit SafeList(int initialCount = 0, const wxChar* name = L"Unnamed")
		: Name(name ? name : L"")
		, ChunkSize(128 * sizeof(T))
		, m_ptr(nullptr)
		, m_allocsize(0)
		, m_length(0)
	{
		if (initialCount == 0)
			return;
		m_ptr = Reallocate(initialCount);
		if (m_ptr == nullptr)
			throw Exception::OutOfMemory(Name).SetDiagnosticMessage(
				wxString::Format(L"called from 'SafeList::ctor' [length=%d]", initialCount));
		ConstructItems(0, initialCount);
		m_allocsize = initialCount;
	}

	SafeList(const SafeList&) = delete;
	SafeList& operator=(const SafeList&) = delete;

	// Makes sure at least `needed` items are allocated, adding a chunk of spares.
	void MakeRoomFor(int needed)
	{
		if (needed <= m_allocsize)
			return;
		const long long grown = static_cast<long long>(needed) + ChunkSize;
		T* block = (grown <= INT32_MAX) ? Reallocate(static_cast<int>(grown)) : nullptr;
		if (block == nullptr)
			throw Exception::OutOfMemory(Name).SetDiagnosticMessage(wxString::Format(
				L"Called from 'SafeList::MakeRoomFor' [oldlen=%d] [newlen=%d]", m_length, needed));
		m_ptr = block;
		ConstructItems(m_allocsize, static_cast<int>(grown));
		m_allocsize = static_cast<int>(grown);
	}

	// Appends a copy of item; returns its index.
	int Add(const T& item)
	{
		MakeRoomFor(m_length + 1 + ChunkSize);
		m_ptr[m_length] = item;
		return m_length++;
	}

	// Forgets the used items; the allocation stays.
	void Clear() { m_length = 0; }

	int GetLength() const { return m_length; }
	int GetAllocatedCount() const { return m_allocsize; }
	bool IsEmpty() const { return m_length == 0; }

	T* GetPtr(int idx = 0) const { return m_ptr + idx; }
	T& operator[](int idx) const { return m_ptr[idx]; }

private:
	void ConstructItems(int from, int to)
	{
		for (int i = from; i < to; ++i)
			new (m_ptr + i) T();
	}

	void DestroyItems(int from, int to)
	{
		if constexpr (!std::is_trivially_destructible<T>::value)
		{
			for (int i = from; i < to; ++i)
				m_ptr[i].~T();
		}
	}
};
