#pragma once

// Owning pointer holders.
//   ScopedPtr<T>        one owned object, deleted when the holder is reset or destroyed.
//   LockedScopedPtr<T>  an owned object handed between threads: Reassign is one
//                       atomic exchange, Detach takes the object out under a mutex.

#include <atomic>
#include <mutex>

template <typename T>
class ScopedPtr
{
protected:
	T* m_ptr;

public:
	explicit ScopedPtr(T* ptr = nullptr)
		: m_ptr(ptr)
	{
	}
	~ScopedPtr() { Delete(); }

	ScopedPtr(const ScopedPtr&) = delete;
	ScopedPtr& operator=(const ScopedPtr&) = delete;

	// Empties the holder first, so the object's destructor sees it empty.
	ScopedPtr& Delete() noexcept
	{
		T* ptr = m_ptr;
		m_ptr = nullptr;
		delete ptr;
		return *this;
	}

	// Gives the object up without deleting it; the caller owns it.
	T* DetachPtr()
	{
		T* ptr = m_ptr;
		m_ptr = nullptr;
		return ptr;
	}

	// Deletes the current object (unless it is ptr) and takes ptr.
	ScopedPtr& Reassign(T* ptr = nullptr)
	{
		if (ptr != m_ptr)
		{
			Delete();
			m_ptr = ptr;
		}
		return *this;
	}
	ScopedPtr& operator=(T* ptr) { return Reassign(ptr); }

	T* GetPtr() const { return m_ptr; }
	bool IsEmpty() const { return m_ptr == nullptr; }
	explicit operator bool() const { return m_ptr != nullptr; }
	bool operator!() const { return m_ptr == nullptr; }

	T& operator*() const { return *m_ptr; }
	T* operator->() const { return m_ptr; }
};

template <typename T>
class LockedScopedPtr
{
protected:
	std::atomic<T*> m_ptr;
	std::mutex m_lock;

public:
	explicit LockedScopedPtr(T* ptr = nullptr)
		: m_ptr(ptr)
	{
	}
	~LockedScopedPtr() { delete m_ptr.exchange(nullptr); }

	LockedScopedPtr(const LockedScopedPtr&) = delete;
	LockedScopedPtr& operator=(const LockedScopedPtr&) = delete;

	// Swaps ptr in atomically and deletes the previous object (unless it is ptr).
	LockedScopedPtr& Reassign(T* ptr = nullptr)
	{
		T* prev = m_ptr.exchange(ptr);
		if (prev != nullptr && prev != ptr)
			delete prev;
		return *this;
	}
	LockedScopedPtr& Delete() { return Reassign(nullptr); }

	// Takes the object out; the caller owns it. Null when empty.
	T* Detach()
	{
		std::lock_guard<std::mutex> lock(m_lock);
		return m_ptr.exchange(nullptr);
	}

	T* GetPtr() const { return m_ptr.load(); }
	bool IsEmpty() const { return m_ptr.load() == nullptr; }
	explicit operator bool() const { return !IsEmpty(); }
};
