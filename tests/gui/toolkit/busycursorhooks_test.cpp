// The application installs the busy-cursor stack as the foundation's hooks: a
// wait of the GUI thread nested in another wait's yield shows the wait
// cursor, and the normal one once it is over.
#include "gui/toolkit/BusyCursor.h"

#include "Utilities/Threading.h"

#include <gtest/gtest.h>

#include <wx/app.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
	std::vector<int> s_applied;
	void Record(int level) { s_applied.push_back(level); }
} // namespace

TEST(BusyCursorHooks, WaitNestedInAGuiYieldShowsTheWaitCursor)
{
	s_applied.clear();
	SetBusyCursorApply(&Record);

	Threading::Mutex outer, inner;
	std::atomic<bool> held{false}, release{false};
	std::thread holder([&] {
		outer.Acquire();
		inner.Acquire();
		held = true;
		while (!release)
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
		inner.Release();
		outer.Release();
	});
	while (!held)
		std::this_thread::sleep_for(std::chrono::milliseconds(5));

	bool nestedAcquired = true;
	// Runs inside the outer wait's yield.
	wxTheApp->CallAfter([&] { nestedAcquired = inner.TimedAcquire(wxTimeSpan::Milliseconds(150)); });
	const bool outerAcquired = outer.TimedAcquire(wxTimeSpan::Milliseconds(400));
	release = true;
	holder.join();
	SetBusyCursorApply(nullptr);

	EXPECT_FALSE(outerAcquired);
	EXPECT_FALSE(nestedAcquired);
	// Each nested wait (the idle queue's lock taken in the yield is one too)
	// shows the wait cursor and puts the normal one back.
	ASSERT_FALSE(s_applied.empty());
	ASSERT_EQ(s_applied.size() % 2, 0u);
	for (size_t i = 0; i < s_applied.size(); i += 2)
		EXPECT_EQ(std::vector<int>(s_applied.begin() + i, s_applied.begin() + i + 2), std::vector<int>({2, 0})) << i;
}
