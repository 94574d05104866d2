#pragma once

// Observer mechanism: an event source keeps a list of listeners for one kind of event
// and calls each of them when an event is dispatched.
//
// Dispatch walks a cached copy of the list (rebuilt after every change), so a listener
// may add or remove listeners, itself included, from inside its handler. A listener
// added during a dispatch is first called by the next one. A listener removed during a
// dispatch is not called again, not even by the walk under way: its owner may destroy
// it right after removing it.

#include "Utilities/Threading.h"

#include <atomic>
#include <list>
#include <memory>

// The abstract base of every listener of events of type EvtType.
template <typename EvtType>
class IEventDispatcher
{
public:
	typedef EvtType EvtParams;

	virtual ~IEventDispatcher() = default;
	virtual void DispatchEvent(const EvtParams& evt) = 0;

protected:
	IEventDispatcher() = default;
};

template <typename ListenerType>
class EventSource
{
public:
	typedef typename ListenerType::EvtParams EvtParams;

protected:
	// One registration. The list and the cached copy share it, so that a removal during a
	// walk reaches the copy being walked.
	struct Registration
	{
		explicit Registration(ListenerType& listener)
			: Listener(&listener)
			, Removed(false)
		{
		}

		ListenerType* const Listener;
		std::atomic<bool> Removed;
	};

	typedef std::list<std::shared_ptr<Registration>> ListenerList;

public:
	// Identifies one registration until it is removed.
	typedef typename ListenerList::iterator ListenerIterator;

	EventSource()
		: m_cache_listeners(std::make_shared<ListenerList>())
		, m_cache_valid(false)
	{
	}

	virtual ~EventSource() = default;

	virtual ListenerIterator Add(ListenerType& listener)
	{
		ScopedLock locker(m_listeners_lock);
		return AddFast(listener);
	}

	virtual void Remove(const ListenerIterator& listenerHandle)
	{
		ScopedLock locker(m_listeners_lock);
		m_cache_valid = false;
		(*listenerHandle)->Removed = true;
		m_listeners.erase(listenerHandle);
	}

	// Removes every registration of the listener (none is fine).
	virtual void Remove(ListenerType& listener)
	{
		ScopedLock locker(m_listeners_lock);
		m_cache_valid = false;
		for (auto it = m_listeners.begin(); it != m_listeners.end();)
		{
			if ((*it)->Listener == &listener)
			{
				(*it)->Removed = true;
				it = m_listeners.erase(it);
			}
			else
				++it;
		}
	}

	// Without a lock: for callers that hold the listener mutex or own the source alone.
	// The newest listener is called first.
	virtual ListenerIterator AddFast(ListenerType& listener)
	{
		m_cache_valid = false;
		m_listeners.push_front(std::make_shared<Registration>(listener));
		return m_listeners.begin();
	}

	void Dispatch(const EvtParams& evt)
	{
		// The walk keeps its own reference: a nested dispatch may replace the cache.
		const std::shared_ptr<ListenerList> walk(RefreshCache());
		if (!walk->empty())
			DispatchRaw(walk->begin(), walk->end(), evt);
	}

	bool IsCacheValid() const { return m_cache_valid; }
	size_t CachedCount() const { return m_cache_listeners->size(); }

protected:
	typedef typename ListenerList::iterator CacheIterator;

	// Takes no lock: a change of the listeners on another thread at this moment is not
	// guarded (each source is dispatched on one thread).
	const std::shared_ptr<ListenerList>& RefreshCache()
	{
		if (!m_cache_valid)
		{
			m_cache_listeners = std::make_shared<ListenerList>(m_listeners);
			m_cache_valid = true;
		}
		return m_cache_listeners;
	}

	// The listener of a cached entry, or null when it has been removed since the copy.
	static ListenerType* LiveListener(const CacheIterator& entry)
	{
		return (*entry)->Removed ? nullptr : (*entry)->Listener;
	}

	// Errors of the program's exception tree are logged and the walk goes on with the
	// next listener; any other exception leaves the dispatch.
	virtual void DispatchRaw(CacheIterator iter, const CacheIterator& iend, const EvtParams& evt);

	ListenerList m_listeners;
	std::shared_ptr<ListenerList> m_cache_listeners;
	bool m_cache_valid;
	Threading::Mutex m_listeners_lock;

private:
	EventSource(const EventSource&) = delete;
	EventSource& operator=(const EventSource&) = delete;
};

#include "Utilities/EventSource.inl"
