#pragma once

// The listener walk of EventSource (included by EventSource.h).

#include "Utilities/Console.h"
#include "Utilities/Exceptions.h"

template <typename ListenerType>
void EventSource<ListenerType>::DispatchRaw(CacheIterator iter, const CacheIterator& iend, const EvtParams& evt)
{
	for (; iter != iend; ++iter)
	{
		ListenerType* const listener = LiveListener(iter);
		if (!listener)
			continue;
		try
		{
			listener->DispatchEvent(evt);
		}
		catch (Exception::RuntimeError& ex)
		{
			Console.Error(L"Ignoring runtime error thrown from event listener: " + ex.FormatDiagnosticMessage());
		}
		catch (Exception::BaseException& ex)
		{
			Console.Error(L"Ignoring non-runtime BaseException thrown from event listener: " + ex.FormatDiagnosticMessage());
		}
	}
}
