#include "gs/MTGS.h"

#include "gs/Gif.h"
#include "pluginhost/PluginExceptions.h"
#include "pluginhost/PluginTables.h"
#include "pluginhost/Plugins.h"

#include <cstring>

uint8_t gsRegisterImage[GsRegisterImageSize];
GsRingStore gsRing;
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

	m_sem_event.Post();
	while (ringReadPos != ringWritePos && IsRunning() && !IsSuspendRequested())
		m_sem_processed.WaitWithoutYield(WaitSlice);
	RethrowException();
}

void MtgsThread::QueueEntry(uint32_t command, uint32_t w1, uint32_t w2, uint32_t w3)
{
	const uint32_t pos = ringWritePos;
	// One entry always stays free, so equal positions mean an empty ring.
	while (((ringReadPos - pos - 1) & GsRingMask) == 0)
	{
		m_sem_event.Post();
		m_sem_processed.WaitWithoutYield(WaitSlice);
	}
	uint32_t* entry = gsRing.ringEntries[pos];
	entry[0] = command;
	entry[1] = w1;
	entry[2] = w2;
	entry[3] = w3;
	ringWritePos = (pos + 1) & GsRingMask;
}

void MtgsThread::ResetGs()
{
	SendSimplePacket(GsRingReset, 0, 0, 0);
}

void MtgsThread::PostVsyncStart()
{
	if (IsRunning())
		SendSimplePacket(GsRingVsync, 0, 0, 0);
}

void MtgsThread::SendSimplePacket(uint32_t command, uint32_t w1, uint32_t w2, uint32_t w3)
{
	QueueEntry(command, w1, w2, w3);
}

void MtgsThread::SendPointerPacket(uint32_t command, uint32_t w1, void* pointer)
{
	static_assert(sizeof(void*) == 4, "a host address fits one ring word");
	QueueEntry(command, w1, uint32_t(reinterpret_cast<uintptr_t>(pointer)), gsRing.ringEntries[ringWritePos][3]);
}

void MtgsThread::SendPathPacket(uint32_t command, uint32_t offset, uint32_t size, uint32_t path)
{
	QueueEntry(command, offset, size, path);
}

void gifWaitForGsThread(bool mtvu)
{
	GetMtgs().WaitForGs(false, true, mtvu);
}

void gifQueueBlankPacket(uint32_t size, uint32_t path)
{
	gifUnit.path[path].gsReadBytes += int32_t(size);
	GetMtgs().SendSimplePacket(GsRingPathPacket, 0xFFFFFFFF, size, path);
}

void gifQueuePathPacket(const GsPack& pack, uint32_t path)
{
	gifUnit.path[path].gsReadBytes += int32_t(pack.size);
	GetMtgs().SendPathPacket(GsRingPathPacket, pack.offset, pack.size, path);
}

void gifQueueMtvuPacket(uint32_t path)
{
	GetMtgs().SendSimplePacket(GsRingMtvuPacket, 0, 0, path);
}

// --------------------------------------------------------------------------------------
//  The GS thread
// --------------------------------------------------------------------------------------
void MtgsThread::OnStart()
{
	{
		ScopedLock lock(m_mtx_state);
		m_suspendRequested = false;
	}
	ringReadPos = 0;
	ringWritePos = 0;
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
	while (ringReadPos != ringWritePos && !IsSuspendRequested())
	{
		const uint32_t pos = ringReadPos;
		const uint32_t taken = RunCommand(pos);
		ringReadPos = (pos + taken) & GsRingMask;
	}
	m_sem_processed.Post();
}

uint32_t MtgsThread::RunCommand(uint32_t pos)
{
	const uint32_t* entry = gsRing.ringEntries[pos];
	switch (entry[0])
	{
		case GsRingVsync:
			return entry[1] + 1;
		case GsRingFreeze:
		{
			GsFreezeRecord* record = reinterpret_cast<GsFreezeRecord*>(uintptr_t(entry[2]));
			SysCorePlugins* host = GetCorePlugins();
			record->result = (host != nullptr && host->DoFreeze(PluginId_GS, int(entry[1]), record->data)) ? 1 : 0;
			break;
		}
		case GsRingReset:
			if (GSreset != nullptr)
				GSreset();
			break;
		case GsRingPathPacket:
		{
			const uint32_t path = entry[3] % 3;
			if (entry[1] != 0xFFFFFFFF)
				GSgifTransfer(reinterpret_cast<const uint32_t*>(gifUnit.path[path].buffer + entry[1]), entry[2] / 16);
			gifUnit.path[path].gsReadBytes -= int32_t(entry[2]);
			break;
		}
		case GsRingMtvuPacket:
		{
			GifPath& path1 = gifUnit.path[0];
			const GsPack pack = path1.FrontMtvuPacket();
			if (pack.size != 0)
				GSgifTransfer(reinterpret_cast<const uint32_t*>(path1.buffer + pack.offset), pack.size / 16);
			path1.gsReadBytes -= int32_t(pack.size) + pack.extraReadBytes;
			path1.PopMtvuPacket();
			break;
		}
		default:
			break;
	}
	return 1;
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
