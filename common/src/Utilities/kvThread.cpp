#include "Utilities/kvThread.h"

#include "DestructorErrors.h"

#include <errno.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

// --------------------------------------------------------------------------------------
//  The thread log
// --------------------------------------------------------------------------------------
ConsoleLogSource_Threading ConLog_Threading;

bool ConsoleLogSource_Threading::WriteColored(ConsoleColor color, const wxString& threadName, const wxString& text) const
{
	// Like every log source: the source's colour, and no indentation.
	ConsoleColorScope colorScope(color);
	Console.DoWriteLn(L"(thread:" + threadName + L") " + text);
	return false;
}

bool ConsoleLogSource_Threading::WriteLn(const wxString& threadName, const wxString& text) const
{
	return WriteColored(Color, threadName, text);
}

bool ConsoleLogSource_Threading::Warning(const wxString& threadName, const wxString& text) const
{
	return WriteColored(ConsoleColor::BoldYellow, threadName, text);
}

bool ConsoleLogSource_Threading::Error(const wxString& threadName, const wxString& text) const
{
	return WriteColored(ConsoleColor::BoldRed, threadName, text);
}

// --------------------------------------------------------------------------------------
//  Thread errors: their texts take the thread's name
// --------------------------------------------------------------------------------------
namespace
{
	// The message is a format text with one argument; only that one "%s" is filled, so a
	// stray '%' elsewhere in a message cannot reach a formatter.
	wxString FillThreadName(const wxString& format, const Threading::kvThread* thread)
	{
		const wxString name(thread ? thread->GetName() : wxString(L"Null Thread Object"));
		wxString result(format);
		const int pos = result.Find(L"%s");
		if (pos != wxNOT_FOUND)
			result.replace(pos, 2, name);
		return result;
	}
} // namespace

wxString Exception::BaseThreadError::FormatDiagnosticMessage() const
{
	return FillThreadName(m_message_diag, m_thread);
}

wxString Exception::BaseThreadError::FormatDisplayMessage() const
{
	return FillThreadName(m_message_user, m_thread);
}

Exception::ThreadCreationError::ThreadCreationError(Threading::kvThread* thread)
	: BaseThreadError(thread)
{
	SetBothMessages(L"Thread creation failure.  An unspecified error occurred while trying to create the %s thread.");
}

// --------------------------------------------------------------------------------------
//  Thread-object key
// --------------------------------------------------------------------------------------
namespace
{
	const wxTimeSpan StartupTimeout(wxTimeSpan::Milliseconds(3000));
	const wxTimeSpan SelfWaitInterval(wxTimeSpan::Milliseconds(333));

	pthread_key_t s_curthreadKey;
	bool s_curthreadKeyValid = false;
	int s_keyRefCount = 0;

	bool s_keyMutexDestroyed = false;
	Threading::StaticMutex s_keyMutex(s_keyMutexDestroyed);

	void AddKeyRef(const wxString& threadName)
	{
		ScopedLock lock(s_keyMutex);
		if (s_keyRefCount++ != 0)
			return;
		s_curthreadKeyValid = pthread_key_create(&s_curthreadKey, nullptr) == 0;
		if (!s_curthreadKeyValid && ConLog_Threading.IsActive())
			ConLog_Threading.Error(threadName, L"Thread key creation failed (probably out of memory >_<)");
	}

	void ReleaseKeyRef()
	{
		// After static destruction at exit the mutex is gone; by then no other thread runs.
		ScopedLock lock(s_keyMutexDestroyed ? nullptr : &s_keyMutex);
		if (s_keyRefCount-- > 1)
			return;
		if (s_curthreadKeyValid)
			pthread_key_delete(s_curthreadKey);
		s_curthreadKeyValid = false;
	}

	void SetCurrentThreadObject(Threading::kvThread* thread)
	{
		if (s_curthreadKeyValid)
			pthread_setspecific(s_curthreadKey, thread);
	}

	uint64_t CpuTimeOf(clockid_t clock)
	{
		timespec ts;
		if (clock_gettime(clock, &ts) != 0)
			return 0;
		return uint64_t(ts.tv_sec) * 10000000u + uint64_t(ts.tv_nsec) / 100u;
	}

	void PlainSleep(int ms)
	{
		if (ms <= 0)
			return;
		timespec ts;
		ts.tv_sec = ms / 1000;
		ts.tv_nsec = long(ms % 1000) * 1000000;
		while (nanosleep(&ts, &ts) != 0 && errno == EINTR)
		{
		}
	}
} // namespace

void SetThreadNameForDebugger(const char* name)
{
	// The system keeps 15 bytes; cut there without splitting a UTF-8 sequence.
	char shortName[16];
	size_t len = strlen(name);
	if (len > 15)
	{
		len = 15;
		while (len > 0 && (static_cast<unsigned char>(name[len]) & 0xC0) == 0x80)
			--len;
	}
	memcpy(shortName, name, len);
	shortName[len] = 0;
	pthread_setname_np(pthread_self(), shortName);
}

namespace Threading
{
	kvThread* GetCurrentThreadObject()
	{
		return s_curthreadKeyValid ? static_cast<kvThread*>(pthread_getspecific(s_curthreadKey)) : nullptr;
	}

	wxString GetCurrentThreadName()
	{
		if (const kvThread* thread = GetCurrentThreadObject())
			return thread->GetName();
		return IsMainThread() ? L"Main/UI" : L"Unknown";
	}

	void Sleep(int ms)
	{
		if (const kvThread* thread = GetCurrentThreadObject())
			thread->CancelableSleep(ms);
		else
			PlainSleep(ms);
	}

	uint64_t GetThreadCpuTime()
	{
		return CpuTimeOf(CLOCK_THREAD_CPUTIME_ID);
	}

	int64_t GetThreadTicksPerSecond()
	{
		return 10000000;
	}

	// --------------------------------------------------------------------------------------
	//  kvThread
	// --------------------------------------------------------------------------------------
	kvThread::kvThread(const wxString& name)
		: m_name(name)
		, m_thread()
		, m_native_id(0)
		, m_native_handle(0)
		, m_detached(true)
		, m_running(false)
	{
	}

	kvThread::~kvThread()
	{
		// A cancel aimed at the destroying thread must not unwind through a destructor.
		ScopedNoCancel noCancel;
		RunLoggingErrors(L"Threading::kvThread::~kvThread", [this] {
			_Log(L"Executing default destructor!");
			// The body clears m_running just before its last release of the mutex: wait
			// for that release even when the flag is already clear, or the mutex could
			// be destroyed under it (a detached thread is not joined below).
			if (!pthread_equal(pthread_self(), m_thread))
			{
				if (m_running)
					_Log(L"Waiting for running thread to end...");
				m_mtx_InThread.Wait();
				_Log(L"Thread ended gracefully.");
			}
			_ReapThread();
		});
	}

	void kvThread::_Log(const wxString& text) const
	{
		if (ConLog_Threading.IsActive())
			ConLog_Threading.WriteLn(GetName(), text);
	}

	void kvThread::_LogWarning(const wxString& text) const
	{
		if (ConLog_Threading.IsActive())
			ConLog_Threading.Warning(GetName(), text);
	}

	void kvThread::_LogError(const wxString& text) const
	{
		if (ConLog_Threading.IsActive())
			ConLog_Threading.Error(GetName(), text);
	}

	wxString kvThread::GetName() const
	{
		ScopedLock lock(m_mtx_ThreadName);
		return m_name;
	}

	void kvThread::SetName(const wxString& name)
	{
		ScopedLock lock(m_mtx_ThreadName);
		m_name = name;
	}

	bool kvThread::IsSelf() const
	{
		return !m_detached && pthread_equal(pthread_self(), m_thread);
	}

	bool kvThread::IsRunning() const
	{
		return m_running;
	}

	bool kvThread::HasPendingException() const
	{
		return !m_except.IsEmpty();
	}

	uint64_t kvThread::GetCpuTime() const
	{
		const clockid_t clock = m_native_handle;
		return clock ? CpuTimeOf(clock) : 0;
	}

	void kvThread::TestCancel() const
	{
		pthread_testcancel();
	}

	void kvThread::CancelableSleep(int ms) const
	{
		PlainSleep(ms);
		TestCancel();
	}

	void kvThread::Start()
	{
		ScopedLock startLock(m_mtx_start);
		if (m_running)
		{
			_Log(L"Start() called on running thread; ignorning...");
			return;
		}

		Detach();
		OnStart();
		m_except.Delete();
		m_startFailed = false;

		_Log(L"Calling pthread_create...");
		if (pthread_create(&m_thread, nullptr, _internal_callback, this) != 0)
			throw Exception::ThreadCreationError(this);

		if (!m_sem_startup.WaitWithoutYield(StartupTimeout))
		{
			RethrowException();
			throw Exception::ThreadCreationError(this).SetDiagnosticMessage(
				L"Thread creation error: %s thread never posted startup semaphore.");
		}
		if (m_startFailed)
			RethrowException();
	}

	bool kvThread::Detach()
	{
		if (m_detached.exchange(true))
			return false;
		pthread_detach(m_thread);
		return true;
	}

	// Lets go of the handle of a thread whose body is over, waiting for the thread to be
	// gone entirely, so that its last steps cannot outlive this object.
	bool kvThread::_ReapThread()
	{
		const bool self = pthread_equal(pthread_self(), m_thread);
		if (m_detached.exchange(true))
			return false;
		if (self)
			pthread_detach(m_thread);
		else
		{
			ScopedNoCancel noCancel;
			pthread_join(m_thread, nullptr);
		}
		return true;
	}

	bool kvThread::RequestCancel()
	{
		if (!m_running)
			return false;
		if (m_detached)
		{
			_LogWarning(L"Ignoring attempted cancellation of detached thread.");
			return false;
		}
		m_cancelRequested = true;
		pthread_cancel(m_thread);
		return true;
	}

	bool kvThread::Cancel(bool isBlocking)
	{
		ScopedLock startLock(m_mtx_start);
		bool result = RequestCancel();
		if (result && isBlocking)
		{
			WaitOnSelf(m_mtx_InThread);
			result = _ReapThread();
		}
		return result;
	}

	bool kvThread::Cancel(const wxTimeSpan& timeout)
	{
		ScopedLock startLock(m_mtx_start);
		if (!RequestCancel())
			return true;
		if (!WaitOnSelf(m_mtx_InThread, timeout))
			return false;
		_ReapThread();
		return true;
	}

	void kvThread::Block()
	{
		WaitOnSelf(m_mtx_InThread);
	}

	bool kvThread::Block(const wxTimeSpan& timeout)
	{
		return WaitOnSelf(m_mtx_InThread, timeout);
	}

	void kvThread::RethrowException() const
	{
		ScopedPtr<Exception::BaseException> ex(m_except.Detach());
		if (ex)
			ex->Rethrow();
	}

	void kvThread::WaitOnSelf(Mutex& mutex) const
	{
		if (IsSelf())
			return;
		_WaitSlices(mutex, nullptr);
	}

	bool kvThread::WaitOnSelf(Mutex& mutex, const wxTimeSpan& timeout) const
	{
		if (IsSelf())
			return true;
		return _WaitSlices(mutex, &timeout);
	}

	// Waits for the mutex in slices of at most 333 ms (within the limit when one is
	// given), checking between slices that the thread still lives.
	bool kvThread::_WaitSlices(Mutex& mutex, const wxTimeSpan* timeout) const
	{
		wxTimeSpan left(timeout ? *timeout : wxTimeSpan());
		for (;;)
		{
			const wxTimeSpan slice((timeout && left < SelfWaitInterval) ? left : SelfWaitInterval);
			if (mutex.WaitWithoutYield(slice))
				return true;
			if (timeout)
			{
				left -= slice;
				if (left.GetMilliseconds() <= 0)
					return false;
			}
			// The thread clears its running flag just before releasing the mutex: a slice
			// that ended in between must not be taken for a thread that vanished.
			if (!m_running && !m_except && mutex.WaitWithoutYield(SelfWaitInterval))
				return true;
			CheckSelfRunning();
		}
	}

	void kvThread::CheckSelfRunning() const
	{
		if (m_except)
		{
			_LogError(wxString::Format(L"An exception was thrown while waiting on a %s.", L"mutex"));
			RethrowException();
		}

		if (!m_running)
			throw Exception::CancelEvent(wxString::Format(
				L"Blocking thread %s was terminated while another thread was waiting on a %s.", GetName(), L"mutex"));

		if (IsGuiThreadCall() && !UiYieldForWait(L"WaitForSelf"))
			YieldGuiForWait();
	}

	void kvThread::RestartMutex(Mutex& mutex)
	{
		if (mutex.TimedAcquire(def_deadlock_timeout))
		{
			mutex.Release();
			return;
		}
		mutex.Recreate();
		_LogError(L"Possible deadlock detected on restarted mutex!");
	}

	// --------------------------------------------------------------------------------------
	//  Overridable steps
	// --------------------------------------------------------------------------------------
	void kvThread::OnStart()
	{
		m_cancelRequested = false;
		m_native_handle = 0;
		m_native_id = 0;
		RestartMutex(m_mtx_InThread);
		m_sem_event.Reset();
		m_sem_startup.Reset();
	}

	void kvThread::OnStartInThread()
	{
		m_detached = false;
		m_running = true;
		m_native_id = uint32_t(syscall(SYS_gettid));
		clockid_t clock;
		m_native_handle = (pthread_getcpuclockid(pthread_self(), &clock) == 0) ? clock : 0;
	}

	void kvThread::OnCleanupInThread()
	{
		SetCurrentThreadObject(nullptr);
		ReleaseKeyRef();
		m_native_handle = 0;
		m_native_id = 0;
		m_evtsrc_OnCleanup.Dispatch(0);
	}

	// --------------------------------------------------------------------------------------
	//  Inside the thread
	// --------------------------------------------------------------------------------------
	// Stores what the step threw for whoever waits on the thread. Anything else, the forced
	// unwind of a cancel among them, passes on (the clean-up handler still runs).
	bool kvThread::_try_virtual_invoke(void (kvThread::*method)())
	{
		try
		{
			(this->*method)();
			return true;
		}
		catch (std::runtime_error& ex)
		{
			m_except.Reassign(new Exception::RuntimeError(ex, GetName()));
		}
		catch (Exception::BaseException& ex)
		{
			Exception::BaseException* stored = ex.Clone();
			stored->SetDiagnosticMessage(ex.DiagnosticMessage() + L"(thread:" + GetName() + L")");
			m_except.Reassign(stored);
		}
		return false;
	}

	void kvThread::_ThreadCleanup()
	{
		// Runs from the unwind of a cancel too: nothing here may be cancelled again.
		ScopedNoCancel noCancel;
		_try_virtual_invoke(&kvThread::OnCleanupInThread);
		// Cleared before the release, so that a waiter that got the mutex never finds the
		// thread still running.
		m_running = false;
		// The last touch of this object; the owner's destructor joins the thread.
		m_mtx_InThread.Release();
	}

	void kvThread::_pt_callback_cleanup(void* self)
	{
		static_cast<kvThread*>(self)->_ThreadCleanup();
	}

	void kvThread::_DoSetThreadName(const wxString& name)
	{
		SetThreadNameForDebugger(name.utf8_str());
	}

	void kvThread::_internal_execute()
	{
		m_mtx_InThread.AcquireWithoutYield();
		_DoSetThreadName(GetName());
		AddKeyRef(GetName());
		SetCurrentThreadObject(this);

		// A set-up that throws still posts the startup signal, marked as failed: Start
		// then hands the stored exception to its caller at once.
		if (!_try_virtual_invoke(&kvThread::OnStartInThread))
		{
			m_startFailed = true;
			m_sem_startup.Post();
			return;
		}
		m_sem_startup.Post();
		_try_virtual_invoke(&kvThread::ExecuteTaskInThread);
	}

	void* kvThread::_internal_callback(void* self)
	{
		pthread_cleanup_push(_pt_callback_cleanup, self);
		static_cast<kvThread*>(self)->_internal_execute();
		pthread_cleanup_pop(1);
		return nullptr;
	}
} // namespace Threading
