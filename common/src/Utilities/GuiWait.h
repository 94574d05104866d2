#pragma once

// The wait loop shared by the mutex and the semaphore when they are waited on from the
// GUI thread.

#include "Utilities/Threading.h"

namespace Threading
{
	namespace GuiWait
	{
		// Counts the GUI-thread waits inside their yielding loop for the life of a scope.
		class YieldingScope
		{
		public:
			YieldingScope();
			~YieldingScope();
		};

		// Shows the busy cursor (through the GUI's hooks) for the life of a scope.
		class BusyCursorScope
		{
		public:
			explicit BusyCursorScope(int level);
			~BusyCursorScope();

		private:
			BusyCursorLeaveFn m_leave;
		};

		// One try that lasts span (one short try when span is 0 or less), made of
		// short tries between which the calls other threads wait for are served.
		template <typename TryFor>
		bool TryServingCalls(TryFor tryFor, const wxTimeSpan& span)
		{
			wxTimeSpan left(span);
			for (;;)
			{
				const wxTimeSpan slice = left > wxTimeSpan() && left < def_guiwait_slice ? left : def_guiwait_slice;
				if (tryFor(slice))
					return true;
				ServeGuiThreadCallsForWait();
				left -= slice;
				if (left.GetMilliseconds() <= 0)
					return false;
			}
		}

		// Waits without a limit. tryFor(slice) is one timed try without yield. A wait
		// nested in another's yield does not yield again, but it still serves the
		// calls other threads wait for: one of them may be what the outer wait awaits.
		template <typename TryFor>
		void Blocking(const wxChar* name, TryFor tryFor)
		{
			if (UiYieldForWait(name))
			{
				BusyCursorScope busy(2);
				while (!TryServingCalls(tryFor, def_yieldgui_interval))
				{
				}
				return;
			}
			YieldingScope yielding;
			while (!TryServingCalls(tryFor, def_yieldgui_interval))
				YieldGuiForWait();
		}

		// Waits within the limit; every try lasts one whole yield interval, and a limit
		// of 0 or less still makes one try.
		template <typename TryFor>
		bool Timed(const wxChar* name, const wxTimeSpan& limit, TryFor tryFor)
		{
			if (UiYieldForWait(name))
			{
				BusyCursorScope busy(2);
				return TryServingCalls(tryFor, limit);
			}
			YieldingScope yielding;
			wxTimeSpan left(limit);
			for (;;)
			{
				if (TryServingCalls(tryFor, def_yieldgui_interval))
					return true;
				YieldGuiForWait();
				left -= def_yieldgui_interval;
				if (left.GetMilliseconds() <= 0)
					return false;
			}
		}
	} // namespace GuiWait
} // namespace Threading
