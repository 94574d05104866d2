#pragma once

// Fakes shared by the thread, lock and event tests: a GUI thread that the test picks,
// a GUI yield that counts its calls, and the shared console capture.

#include "Utilities/Threading.h"

#include "support/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <functional>

#include <pthread.h>

// Makes the thread that constructs it the GUI thread (with an application object) for
// its lifetime; every other thread is not the main thread.
class FakeGuiThread
{
public:
	FakeGuiThread()
	{
		s_guiThread = pthread_self();
		s_yields = 0;
		s_onYield = nullptr;
		Threading::SetMainThreadCheck(&IsFakeMainThread);
		Threading::SetGuiYield(&CountingYield);
	}

	~FakeGuiThread()
	{
		Threading::SetGuiYield(nullptr);
		Threading::SetMainThreadCheck(nullptr);
		s_onYield = nullptr;
	}

	int Yields() const { return s_yields; }

	// Runs at every yield with the yield's number (1 for the first).
	void OnYield(std::function<void(int)> action) { s_onYield = std::move(action); }

private:
	static bool IsFakeMainThread() { return pthread_equal(pthread_self(), s_guiThread); }

	static void CountingYield()
	{
		++s_yields;
		if (s_onYield)
			s_onYield(s_yields);
	}

	static inline pthread_t s_guiThread;
	static inline int s_yields = 0;
	static inline std::function<void(int)> s_onYield;
};

using KvTest::ConsoleCapture;
