/*
 * Hands out a scope that holds the core thread paused: the application's own when its hook is set,
 * else one that pauses in its constructor and resumes in its destructor.
 */
#include "system/CoreThreadScope.h"
#include "system/SysCoreThread.h"

#include "Utilities/Console.h"
#include "Utilities/Exceptions.h"

std::unique_ptr<ICoreThreadScope> (*AppMakeCoreThreadPauseHook)() = nullptr;

std::unique_ptr<ICoreThreadScope> MakeCoreThreadPause()
{
	if (AppMakeCoreThreadPauseHook)
		return AppMakeCoreThreadPauseHook();
	return std::make_unique<DirectCoreThreadPause>();
}

DirectCoreThreadPause::DirectCoreThreadPause()
{
	SysCoreThread& core = GetCoreThread();
	// Remembered because a core that was already stopped must stay stopped when the scope ends.
	m_paused = core.IsRunning() && core.GetExecutionMode() == SysCoreThread::ExecMode_Opened;
	if (m_paused)
		core.Pause();
}

DirectCoreThreadPause::~DirectCoreThreadPause()
{
	if (!m_paused || !m_allowResume)
		return;
	// An exception leaving a destructor would end the program, so it is logged instead.
	try
	{
		GetCoreThread().Resume();
	}
	catch (const Exception::BaseException& ex)
	{
		Console.Error(L"Unhandled BaseException in %s (ignored!):", L"DirectCoreThreadPause::~DirectCoreThreadPause");
		Console.Error(ex.FormatDiagnosticMessage());
	}
}
