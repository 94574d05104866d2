#pragma once

// Heap buffers owned by their holder: ScopedAlloc (plain heap) and
// ScopedAlignedAlloc (16-byte aligned). Elements are plain data: they are
// copied bytewise and never constructed or destroyed. A failed allocation
// throws Exception::OutOfMemory naming the class (and "::Resize" for Resize).

#include "Utilities/Exceptions.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

// count * elemSize in bytes; false when that does not fit a size_t.
inline bool ElementBytes(size_t count, size_t elemSize, size_t& bytes)
{
	if (elemSize != 0 && count > SIZE_MAX / elemSize)
		return false;
	bytes = count * elemSize;
	return true;
}

// Aligned heap blocks. alignment is a power of two, at least sizeof(void*).
// Realloc needs the old block's size (the contents up to the smaller size
// are kept); on failure it returns null and the old block stays valid.
void* AlignedMalloc(size_t size, size_t alignment);
void* AlignedRealloc(void* block, size_t newSize, size_t oldSize, size_t alignment);
void AlignedFree(void* block);

// Where the memory of a scoped buffer comes from, and the names its errors carry.
struct PlainHeapMemory
{
	static void* Malloc(size_t size);
	static void* Realloc(void* block, size_t newSize, size_t oldSize);
	static void Free(void* block);
	static const wxChar* AllocName() { return L"ScopedAlloc"; }
	static const wxChar* ResizeName() { return L"ScopedAlloc::Resize"; }
};

struct AlignedHeapMemory
{
	static constexpr size_t Alignment = 16;
	static void* Malloc(size_t size) { return AlignedMalloc(size, Alignment); }
	static void* Realloc(void* block, size_t newSize, size_t oldSize)
	{
		return AlignedRealloc(block, newSize, oldSize, Alignment);
	}
	static void Free(void* block) { AlignedFree(block); }
	static const wxChar* AllocName() { return L"ScopedAlignedAlloc"; }
	static const wxChar* ResizeName() { return L"ScopedAlignedAlloc::Resize"; }
};

template <typename T>
class ScopedAllocBase
{
	static_assert(std::is_trivially_copyable<T>::value, "scoped buffers hold plain data");

protected:
	T* m_buffer = nullptr;
	size_t m_size = 0; // elements

public:
	virtual ~ScopedAllocBase() = default;
	// Replaces the buffer with count elements; the old contents are lost.
	virtual void Alloc(size_t count) = 0;
	// Resizes to count elements, keeping the contents up to the smaller size.
	virtual void Resize(size_t count) = 0;

	ScopedAllocBase() = default;
	ScopedAllocBase(const ScopedAllocBase&) = delete;
	ScopedAllocBase& operator=(const ScopedAllocBase&) = delete;

	size_t GetSize() const { return m_size; }
	size_t GetLength() const { return m_size; }
	size_t GetSizeInBytes() const { return m_size * sizeof(T); }
	bool IsEmpty() const { return m_buffer == nullptr; }

	T* GetPtr(size_t idx = 0) const { return m_buffer + idx; }
	// No bounds test.
	T& operator[](size_t idx) const { return m_buffer[idx]; }
};

template <typename T, typename Memory>
class ScopedHeapBuffer : public ScopedAllocBase<T>
{
	using ScopedAllocBase<T>::m_buffer;
	using ScopedAllocBase<T>::m_size;

public:
	explicit ScopedHeapBuffer(size_t count = 0)
	{
		if (count != 0)
			Alloc(count);
	}

	~ScopedHeapBuffer() override { Memory::Free(m_buffer); }

	void Alloc(size_t count) override
	{
		Memory::Free(m_buffer);
		m_buffer = nullptr;
		m_size = 0;
		if (count == 0)
			return;

		size_t bytes;
		void* block = ElementBytes(count, sizeof(T), bytes) ? Memory::Malloc(bytes) : nullptr;
		if (block == nullptr)
			throw Exception::OutOfMemory(Memory::AllocName());
		m_buffer = static_cast<T*>(block);
		m_size = count;
	}

	// On failure the old buffer and size are kept.
	void Resize(size_t count) override
	{
		if (count == 0)
		{
			Memory::Free(m_buffer);
			m_buffer = nullptr;
			m_size = 0;
			return;
		}

		size_t bytes;
		void* block = ElementBytes(count, sizeof(T), bytes)
			? Memory::Realloc(m_buffer, bytes, m_size * sizeof(T))
			: nullptr;
		if (block == nullptr)
			throw Exception::OutOfMemory(Memory::ResizeName());
		m_buffer = static_cast<T*>(block);
		m_size = count;
	}
};

template <typename T>
class ScopedAlloc : public ScopedHeapBuffer<T, PlainHeapMemory>
{
public:
	explicit ScopedAlloc(size_t count = 0)
		: ScopedHeapBuffer<T, PlainHeapMemory>(count)
	{
	}
};

template <typename T>
class ScopedAlignedAlloc : public ScopedHeapBuffer<T, AlignedHeapMemory>
{
public:
	explicit ScopedAlignedAlloc(size_t count = 0)
		: ScopedHeapBuffer<T, AlignedHeapMemory>(count)
	{
	}
};
