#pragma once

// A block of code that holds the core thread stopped. The application shell
// makes the real scopes (through its executor); core code that needs the
// machine paused asks MakeCoreThreadPause for one and never names them.

#include <memory>

class ICoreThreadScope
{
public:
	virtual ~ICoreThreadScope() = default;
	virtual void AllowResume() = 0;
	virtual void DisallowResume() = 0;
};

// A pause of the core thread for the caller's block: the application's
// scoped pause when the application set the hook, else DirectCoreThreadPause.
std::unique_ptr<ICoreThreadScope> MakeCoreThreadPause();
extern std::unique_ptr<ICoreThreadScope> (*AppMakeCoreThreadPauseHook)();

// Pauses the core thread directly on the calling thread when it runs and
// resumes it at the end only when this scope paused it and the resume is
// allowed (allowed by default). For a host that drives the machine itself
// (guestrun, the tests), which calls in only while no other thread changes
// the machine's state.
class DirectCoreThreadPause : public ICoreThreadScope
{
public:
	DirectCoreThreadPause();
	~DirectCoreThreadPause() override;

	void AllowResume() override { m_allowResume = true; }
	void DisallowResume() override { m_allowResume = false; }

private:
	bool m_paused;
	bool m_allowResume = true;

	DirectCoreThreadPause(const DirectCoreThreadPause&) = delete;
	DirectCoreThreadPause& operator=(const DirectCoreThreadPause&) = delete;
};
