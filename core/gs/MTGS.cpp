#include "gs/MTGS.h"

#include "pluginhost/PluginExceptions.h"
#include "pluginhost/PluginTables.h"
#include "pluginhost/Plugins.h"

#include <cstring>

uint8_t gsRegisterImage[GsRegisterImageSize];
bool rendererSwitch = false;
uint32_t currentGameCrc = 0;

namespace
{
	// Slice of the waits that also watch the thread itself.
	const wxTimeSpan WaitSlice = wxTimeSpan::Milliseconds(50);

	// The GS interrupt; the EE side raises it once its interrupt controller exists.
	void KV_PLUGIN_CALL GsIrqCallback()
	{
	}

	// Waits on sem up to limit, ending early once done() holds.
	template <typename Done>
	bool WaitUntil(Semaphore& sem, const wxTimeSpan& limit, Done done)
	{
		for (wxTimeSpan left = limit; !done(); left -= WaitSlice)
		{
			if (left.GetMilliseconds() <= 0)
				return false;
			sem.WaitWithoutYield(left < WaitSlice ? left : WaitSlice);
		}
		return true;
	}
} // namespace

MtgsThread& GetMtgs()
{
	static MtgsThread mtgs;
	return mtgs;
}

MtgsThread::MtgsThread()
	: kvThread(L"MTGS")
{
	memset(m_regsCopy, 0, sizeof(m_regsCopy));
}

MtgsThread::~MtgsThread()
{
	Threading::ScopedNoCancel noCancel;
	Cancel();
}

// --------------------------------------------------------------------------------------
//  Other threads
// --------------------------------------------------------------------------------------
void MtgsThread::Resume()
{
	{
		ScopedLock lock(m_mtx_state);
		m_suspendRequested = false;
	}
	if (!IsRunning())
		Start();
	m_sem_event.Post();
}

void MtgsThread::Suspend(bool isBlocking)
{
	if (!IsRunning())
		return;
	{
		ScopedLock lock(m_mtx_state);
		m_suspendRequested = true;
	}
	m_sem_event.Post();
	if (!isBlocking || IsSelf())
		return;

	while (IsRunning() && m_execMode != ExecMode_Suspended)
		m_sem_stateChange.WaitWithoutYield(WaitSlice);
	RethrowException();
}

bool MtgsThread::IsSuspendRequested()
{
	ScopedLock lock(m_mtx_state);
	return m_suspendRequested;
}

void MtgsThread::WaitForOpen()
{
	if (m_pluginOpened)
		return;

	Resume();
	// A thread that failed to open has stored why; no need to wait it out.
	auto answered = [this] { return m_pluginOpened || HasPendingException() || !IsRunning(); };
	if (!WaitUntil(m_sem_OpenDone, wxTimeSpan::Seconds(2), answered))
	{
		RethrowException();
		if (!WaitUntil(m_sem_OpenDone, wxTimeSpan::Seconds(12), answered))
		{
			RethrowException();
			throw Exception::PluginOpenError(PluginId_GS).SetBothMessages(
				L"The MTGS thread has become unresponsive while waiting for the GS plugin to open.");
		}
	}
	RethrowException();
	if (!m_pluginOpened)
		throw Exception::PluginOpenError(PluginId_GS);
}

void MtgsThread::WaitForGs(bool syncRegs, bool weakWait, bool mtvu)
{
	if (IsSelf())
		return;

	const uint64_t target = m_queuedCount;
	m_sem_event.Post();
	while (m_processedCount < target && IsRunning() && !IsSuspendRequested())
		m_sem_processed.WaitWithoutYield(WaitSlice);
	RethrowException();
}

void MtgsThread::QueuePacket(const Packet& packet)
{
	ScopedLock lock(m_mtx_state);
	m_queue.push_back(packet);
	++m_queuedCount;
}

void MtgsThread::ResetGs()
{
	{
		ScopedLock lock(m_mtx_state);
		// Dropped packets count as run, so a waiter does not wait for them.
		m_processedCount += m_queue.size();
		m_queue.clear();
	}
	SendSimplePacket(GsRingReset, 0, 0, 0);
}

void MtgsThread::PostVsyncStart()
{
	if (IsRunning())
		SendSimplePacket(GsRingVsync, 0, 0, 0);
}

void MtgsThread::SendSimplePacket(uint32_t command, uint32_t w1, uint32_t w2, uint32_t w3)
{
	QueuePacket({command, w1, w2, w3, nullptr});
}

void MtgsThread::SendPointerPacket(uint32_t command, uint32_t w1, void* pointer)
{
	QueuePacket({command, w1, 0, 0, pointer});
}

// --------------------------------------------------------------------------------------
//  The GS thread
// --------------------------------------------------------------------------------------
void MtgsThread::OnStart()
{
	{
		ScopedLock lock(m_mtx_state);
		m_queue.clear();
		m_suspendRequested = false;
	}
	m_queuedCount = 0;
	m_processedCount = 0;
	m_pluginOpened = false;
	m_sem_OpenDone.Reset();
	m_sem_processed.Reset();
	m_sem_stateChange.Reset();
	kvThread::OnStart();
	m_execMode = ExecMode_Opened;
}

void MtgsThread::OnCleanupInThread()
{
	CloseGsPlugin();
	m_execMode = ExecMode_NoThreadYet;
	kvThread::OnCleanupInThread();
	m_sem_stateChange.Post();
	m_sem_processed.Post();
}

void MtgsThread::ExecuteTaskInThread()
{
	for (;;)
	{
		if (IsSuspendRequested())
			SuspendInThread();

		OpenGsPlugin();
		ProcessQueue();

		if (!IsSuspendRequested())
			m_sem_event.WaitWithoutYield();
	}
}

void MtgsThread::SuspendInThread()
{
	m_execMode = ExecMode_Suspending;
	CloseGsPlugin();
	while (IsSuspendRequested())
	{
		m_execMode = ExecMode_Suspended;
		m_sem_stateChange.Post();
		m_sem_event.WaitWithoutYield();
	}
	m_execMode = ExecMode_Opened;
}

void MtgsThread::ProcessQueue()
{
	for (;;)
	{
		Packet packet;
		{
			ScopedLock lock(m_mtx_state);
			if (m_queue.empty() || m_suspendRequested)
				break;
			packet = m_queue.front();
			m_queue.pop_front();
		}
		RunCommand(packet);
		++m_processedCount;
	}
	m_sem_processed.Post();
}

void MtgsThread::RunCommand(const Packet& packet)
{
	switch (packet.command)
	{
		case GsRingFreeze:
		{
			GsFreezeRecord* record = static_cast<GsFreezeRecord*>(packet.pointer);
			SysCorePlugins* host = GetCorePlugins();
			record->result = (host != nullptr && host->DoFreeze(PluginId_GS, int(packet.w1), record->data)) ? 1 : 0;
			break;
		}
		case GsRingReset:
			if (GSreset != nullptr)
				GSreset();
			break;
		default:
			break;
	}
}

void MtgsThread::OpenGsPlugin()
{
	if (m_pluginOpened)
		return;
	// Nothing bound: there is no plug-in to open.
	if (GSopen == nullptr || GSsetBaseMem == nullptr)
		throw Exception::PluginOpenError(PluginId_GS);

	memcpy(m_regsCopy, gsRegisterImage, sizeof(m_regsCopy));
	GSsetBaseMem(m_regsCopy);
	GSirqCallback(GsIrqCallback);

	void* display = &AppDisplayHandle;
	const int32_t result = (GSopen2 != nullptr)
		? GSopen2(display, rendererSwitch ? 5 : 1)
		: GSopen(display, "Kolvo", rendererSwitch ? 2 : 1);
	if (result != 0)
	{
		if (DevConsoleEnabled)
			DevConsole.WriteLn(L"GSopen Failed: return code: 0x%x", result);
		throw Exception::PluginOpenError(PluginId_GS);
	}

	m_pluginOpened = true;
	m_sem_OpenDone.Post();
	GSsetGameCRC(currentGameCrc, 0);
}

void MtgsThread::CloseGsPlugin()
{
	if (!m_pluginOpened)
		return;
	m_pluginOpened = false;
	if (SysCorePlugins* host = GetCorePlugins())
		host->ClosePlugin(PluginId_GS);
}
