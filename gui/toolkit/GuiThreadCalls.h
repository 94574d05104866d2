#pragma once

// Calls that another thread has the GUI thread make while it waits for them.
// The GUI thread makes them from its event loop and also from inside its own
// waits for other threads (every GUI-thread wait serves them between its
// slices): a thread the GUI thread is waiting for, the executor or the core
// thread, may be the very thread that waits for such a call.

#include <functional>

// Makes the calls that are waiting, in the order they came (GUI thread only;
// nothing on another thread). A call made here may serve further calls from
// inside its own waits.
void ServeGuiThreadCalls();

// Runs call on the GUI thread and waits for it, cancellation held off;
// rethrows what it threw. False (and nothing run) on the GUI thread itself or
// while no application serves the calls: the caller then makes it itself.
bool RunOnGuiThreadAndWait(const std::function<void()>& call);

// From the application's start to its end: the calls are served. Closing
// makes the calls still waiting first.
void OpenGuiThreadCalls();
void CloseGuiThreadCalls();
