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

		// Waits without a limit. tryFor(slice) is one timed try without yield; block()
		// is the plain blocking wait, used when the wait is nested in another's yield.
		template <typename TryFor, typename Block>
		void Blocking(const wxChar* name, TryFor tryFor, Block block)
		{
			if (UiYieldForWait(name))
			{
				BusyCursorScope busy(2);
				block();
				return;
			}
			YieldingScope yielding;
			while (!tryFor(def_yieldgui_interval))
				YieldGuiForWait();
		}

		// Waits within the limit; every try lasts one whole slice, and a limit of 0 or
		// less still makes one try.
		template <typename TryFor>
		bool Timed(const wxChar* name, const wxTimeSpan& limit, TryFor tryFor)
		{
			if (UiYieldForWait(name))
			{
				BusyCursorScope busy(2);
				return tryFor(limit);
			}
			YieldingScope yielding;
			wxTimeSpan left(limit);
			for (;;)
			{
				if (tryFor(def_yieldgui_interval))
					return true;
				YieldGuiForWait();
				left -= def_yieldgui_interval;
				if (left.GetMilliseconds() <= 0)
					return false;
			}
		}
	} // namespace GuiWait
} // namespace Threading
