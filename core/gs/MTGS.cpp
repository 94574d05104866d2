// The GS ring and the GS thread.

#include "gs/MTGS.h"

#include "cdvd/CdvdElfInfo.h"
#include "gs/Gif.h"
#include "gs/Gs.h"
#include "pluginhost/PluginExceptions.h"
#include "pluginhost/PluginTables.h"
#include "pluginhost/Plugins.h"
#include "settings/Config.h"
#include "vu/MTVU.h"

#include "Utilities/MemcpyFast.h"

#include <pthread.h>

#include <cstring>
#include <memory>

// Carries GS work from the emulation side to a thread that owns the plug-in calls. A producer
// fills slots at ringWritePos and then moves it; the thread runs the command at ringReadPos and
// moves that afterwards, so equal positions mean that all work is done. GIF data itself stays in
// the path buffers: the ring holds offsets and sizes, and gsReadBytes counts the bytes not yet
// consumed. Wake-ups are batched, and producers sleep on semaphores when the ring is full or too
// many frames are queued. The plug-in is opened and closed on the GS thread, with WaitForOpen
// waiting for the outcome.
GsRingStore gsRing;
bool rendererSwitch = false;

namespace
{
	// Slice of the waits that also watch the thread itself.
	const wxTimeSpan WaitSlice = wxTimeSpan::Milliseconds(50);
	// GIF data and data packets wake the thread past this many quadwords.
	constexpr int32_t WakeThreshold = 0x2000;
	// Marks a path packet with nothing to draw; running it only gives its byte count back.
	constexpr uint32_t BlankOffset = 0xFFFFFFFF;

	void KV_PLUGIN_CALL gsPluginIrqCallback()
	{
	}

	// Waits on sem up to limit, ending early once done() holds.
	template <typename Done>
	bool WaitUntil(Semaphore& sem, const wxTimeSpan& limit, Done done)
	{
		// The condition is tested before the time left, so success during the last slice still
		// counts. A limit of 120 ms waits 50, 50 and 20 ms.
		for (wxTimeSpan left = limit; !done(); left -= WaitSlice)
		{
			if (left.GetMilliseconds() <= 0)
				return false;
			sem.WaitWithoutYield(left < WaitSlice ? left : WaitSlice);
		}
		return true;
	}

	bool Synchronous() { return EmuConfig.Gs.SynchronousMTGS; }
} // namespace

// Holds both busy mutexes for a processing pass; an MTVU wait lets go of the
// weak one only.
class MtgsThread::RingBusyLock
{
public:
	explicit RingBusyLock(MtgsThread& thread)
		: m_thread(thread)
		, m_strong(thread.busyMutexStrong)
		, m_weak(thread.busyMutexWeak)
	{
		m_thread.ringBusy = true;
	}

	~RingBusyLock() { m_thread.ringBusy = false; }

	void Acquire()
	{
		// The tests let this be called with the locks already held. The strong mutex is taken
		// before the weak one, as in the constructor.
		if (!m_strong.IsLocked())
			m_strong.Acquire();
		if (!m_weak.IsLocked())
			m_weak.Acquire();
		m_thread.ringBusy = true;
	}

	void Release()
	{
		m_thread.ringBusy = false;
		if (m_weak.IsLocked())
			m_weak.Release();
		if (m_strong.IsLocked())
			m_strong.Release();
	}

	void PartialAcquire() { m_weak.Acquire(); }
	void PartialRelease() { m_weak.Release(); }

private:
	MtgsThread& m_thread;
	ScopedLock m_strong;
	ScopedLock m_weak;
};

MtgsThread& GetMtgs()
{
	static MtgsThread mtgs;
	return mtgs;
}

MtgsThread::MtgsThread()
	: SysSuspendableThread(L"MTGS")
{
	std::memset(gsRing.regsCopy, 0, sizeof(gsRing.regsCopy));
}

MtgsThread::~MtgsThread()
{
	// The thread has to be stopped here, while the semaphores and mutexes it uses still exist.
	Threading::ScopedNoCancel noCancel;
	Cancel();
}

// --------------------------------------------------------------------------------------
//  Producer
// --------------------------------------------------------------------------------------
uint32_t MtgsThread::FreeEntries() const
{
	const uint32_t w = ringWritePos, r = ringReadPos;
	// With write 10 and read 4, six slots are used; with write 4 and read 10, six are free. Equal
	// positions give the whole ring.
	return w < r ? r - w : GsRingEntries - (w - r);
}

void MtgsThread::WakeThread()
{
	// A busy thread compares the positions again before it sleeps, so it needs no post.
	if (!ringBusy)
		m_sem_event.Post();
	unannouncedCount = 0;
}

void MtgsThread::DropQueuedWithoutThread()
{
	// Nothing will run these: release what they hold so that no one waits on them.
	for (uint32_t pos = ringReadPos; pos != ringWritePos;)
	{
		const uint32_t* entry = gsRing.ringEntries[pos];
		uint32_t taken = 1;
		switch (entry[0])
		{
			case GsRingVsync:
				// The length word counts the slots after the header: 16 means 17 in all.
				taken = (entry[1] + 1) & GsRingMask;
				queuedVsyncs.fetch_sub(1);
				break;
			case GsRingPathPacket:
				if (entry[3] < 3)
					gifUnit.path[entry[3]].gsReadBytes -= int32_t(entry[2]);
				break;
			case GsRingMtvuPacket:
			{
				GifPath& path1 = gifUnit.path[0];
				if (path1.GetPendingGsPackets() > 0)
				{
					// Subtracts the same sum as RunCommand, so the path's count of unread bytes
					// still balances.
					const GsPack pack = path1.FrontMtvuPacket();
					path1.gsReadBytes -= int32_t(pack.size) + pack.extraReadBytes;
					path1.PopMtvuPacket();
				}
				break;
			}
			case GsRingFreeze:
			{
				GsFreezeRecord* record = reinterpret_cast<GsFreezeRecord*>(uintptr_t(entry[2]));
				// Posting with result 0 lets FreezeGsPlugin return false instead of waiting for a
				// thread that is not there.
				record->result = 0;
				record->done.Post();
				break;
			}
			default:
				break;
		}
		// A step never passes the write position, and a length of 0 drops all that is left, so the
		// loop always ends.
		const uint32_t left = (ringWritePos - pos) & GsRingMask;
		pos = (pos + (taken == 0 || taken > left ? left : taken)) & GsRingMask;
		ringReadPos = pos;
	}
}

void MtgsThread::WaitForRingSpace(uint32_t entries)
{
	uint32_t free = FreeEntries();
	// Strictly more than asked for: one slot stays empty, or a full ring would have equal
	// positions and look empty.
	if (free > entries)
		return;
	// Without a GS thread a full ring would never drain.
	if (m_ExecMode == ExecMode_NoThreadYet)
	{
		DropQueuedWithoutThread();
		return;
	}
	// Sleep until about a quarter of the ring is free, not for every entry.
	int32_t countdown = int32_t(GsRingEntries - free) / 4;
	// The loop below needs more than the requested entries free. With 40 slots used and 16
	// requested, a quarter is 10, so the countdown is raised to 17.
	if (countdown < int32_t(entries) + 1)
		countdown = int32_t(entries) + 1;
	// Set before arming, because the GS thread counts down only while the signal is armed.
	spaceSignalCountdown = countdown;
	do
	{
		// Armed again on each turn, since the GS thread disarms it when it posts.
		spaceSignalArmed.exchange(1);
		WakeThread();
		spaceSemaphore.WaitWithoutYield();
		free = FreeEntries();
	} while (free <= entries);
}

void MtgsThread::AfterSend()
{
	if (Synchronous())
		WaitForGs(true, false, false);
	else
		unannouncedCount += 1;
}

void MtgsThread::SendSimplePacket(uint32_t command, uint32_t w1, uint32_t w2, uint32_t w3)
{
	WaitForRingSpace(1);
	const uint32_t pos = ringWritePos;
	uint32_t* entry = gsRing.ringEntries[pos];
	entry[0] = command;
	entry[1] = w1;
	entry[2] = w2;
	entry[3] = w3;
	// Moved last: the GS thread may read the slot as soon as the position has passed it.
	ringWritePos = (pos + 1) & GsRingMask;
	AfterSend();
}

void MtgsThread::SendPointerPacket(uint32_t command, uint32_t w1, void* pointer)
{
	static_assert(sizeof(void*) == 4, "a host address fits one ring word");
	WaitForRingSpace(1);
	const uint32_t pos = ringWritePos;
	uint32_t* entry = gsRing.ringEntries[pos];
	entry[0] = command;
	entry[1] = w1;
	// Only the address is queued, so the object must live until the entry has run or been
	// withdrawn.
	entry[2] = uint32_t(reinterpret_cast<uintptr_t>(pointer));
	ringWritePos = (pos + 1) & GsRingMask;
	AfterSend();
}

void MtgsThread::WakeForGifData(uint32_t bytes)
{
	if (Synchronous() || ringBusy)
		return;
	// Data counts by quadwords on top of the one added for the entry. With an idle thread, two 64
	// KB packets in a row make 2 * (4096 + 1) = 8194, which passes 0x2000 and wakes it.
	unannouncedCount += int32_t(bytes / 16);
	if (unannouncedCount > WakeThreshold)
	{
		if (!ringBusy)
			m_sem_event.Post();
		unannouncedCount = 0;
	}
}

void MtgsThread::SendPathPacket(uint32_t command, uint32_t offset, uint32_t size, uint32_t path)
{
	SendSimplePacket(command, offset, size, path);
	WakeForGifData(size);
}

void MtgsThread::SendGameCrc()
{
	SendSimplePacket(GsRingGameCrc, ElfCRC, 0, 0);
}

void MtgsThread::BeginDataPacket(uint32_t command, uint32_t entries)
{
	packetSize = entries;
	// One slot more than the data, for the header. The thread sees nothing of the packet until
	// CommitDataPacket moves the write position.
	WaitForRingSpace(entries + 1);
	const uint32_t pos = ringWritePos;
	gsRing.ringEntries[pos][0] = command;
	gsRing.ringEntries[pos][1] = entries;
	packetStart = pos;
	packetCursor = (pos + 1) & GsRingMask;
}

void MtgsThread::CommitDataPacket()
{
	// The reserved length is replaced by what was really written: start 100 and cursor 117 give
	// 16. The mask keeps this right when the packet wraps round the ring's end.
	gsRing.ringEntries[packetStart][1] = ((packetCursor - packetStart) & GsRingMask) - 1;
	ringWritePos = packetCursor;
	if (Synchronous())
	{
		WaitForGs(true, false, false);
	}
	else if (!ringBusy)
	{
		unannouncedCount += int32_t(packetSize);
		if (unannouncedCount > WakeThreshold)
		{
			if (!ringBusy)
				m_sem_event.Post();
			unannouncedCount = 0;
		}
	}
	packetSize = 0;
}

void MtgsThread::PostVsyncStart()
{
	BeginDataPacket(GsRingVsync, 16);
	// Fifteen slots hold the first 240 bytes of the image. CSR, IMR and SIGLBLID lie in the other
	// half, so they travel in a sixteenth slot.
	CopyToRingBuffer(gsPrivRegs, gsRing.ringEntries, packetCursor, GsRingEntries, 15);
	uint32_t* last = gsRing.ringEntries[packetCursor];
	last[0] = gsReg32(GsReg_CSR);
	last[1] = gsReg32(GsReg_IMR);
	last[2] = gsReg32(GsReg_SIGLBLID);
	last[3] = gsReg32(GsReg_SIGLBLID + 4);
	packetCursor = (packetCursor + 1) & GsRingMask;
	CommitDataPacket();

	// A frame must not wait for the threshold, so whatever has not been announced is announced
	// now.
	if (unannouncedCount != 0)
	{
		if (!ringBusy)
			m_sem_event.Post();
		unannouncedCount = 0;
	}

	// The vsync throttle: at most VsyncQueueSize frames ahead of the plug-in.
	const int32_t limit = EmuConfig.Gs.VsyncQueueSize;
	// With a limit of 2, the calls that find 0 or 1 frames queued return at once; the one that
	// finds 2 makes it three and goes on to wait.
	const int32_t old = queuedVsyncs.fetch_add(1);
	// Without a GS thread nothing would ever count these off.
	if (old < limit || m_ExecMode == ExecMode_NoThreadYet)
		return;

	// Registered first, then tested again: a vsync processed in between is not missed.
	vsyncWaiter.exchange(1);
	// When the registration can be taken back, no post will come. Otherwise the post has to be
	// consumed here, or it would let a later throttle wait through too early.
	if (queuedVsyncs.load() <= limit)
	{
		// The GS thread took the registration: its post is on the way.
		if (vsyncWaiter.exchange(0) == 0)
			vsyncSemaphore.WaitNoCancel();
		return;
	}
	vsyncSemaphore.WaitNoCancel();
}

void MtgsThread::ResetGs()
{
	// Equal positions empty the ring without running its entries. Dropped vsyncs will not count
	// themselves off, so their count is zeroed too.
	ringReadPos = ringWritePos.load();
	queuedVsyncs = 0;
	vsyncWaiter = 0;
	SendSimplePacket(GsRingReset, 0, 0, 0);
	SendSimplePacket(GsRingFrameSkipOff, 0, 0, 0);
	WakeThread();
}

// A strong wait lasts until the ring is empty. A weak wait may end sooner, once the number of
// pending path 1 packets has changed or is zero. With mtvu an empty ring neither skips nor ends
// the wait, so the packet count decides.
void MtgsThread::WaitForGs(bool syncRegs, bool weakWait, bool mtvu)
{
	// The GS thread would otherwise wait on mutexes that it holds itself.
	if (IsSelf())
		return;
	auto away = [this] {
		const int mode = m_ExecMode;
		return mode == ExecMode_NoThreadYet || mode == ExecMode_Suspended || !IsRunning();
	};
	// The register copy is skipped here as well; OpenGsPlugin makes a fresh one.
	if (away())
	{
		// The GIF unit waits here for its buffer bytes; with no thread they would never come back.
		// Only the producer's thread consumes (the VU1 thread's waits pass mtvu).
		if (weakWait && !mtvu && m_ExecMode == ExecMode_NoThreadYet)
			DropQueuedWithoutThread();
		return;
	}

	GifPath& path1 = gifUnit.path[0];
	const int32_t start = weakWait ? path1.GetPendingGsPackets() : 0;
	if (mtvu || ringReadPos != ringWritePos)
	{
		WakeThread();
		RethrowException();
		for (;;)
		{
			// The thread holds these mutexes during a pass, so getting through means that it has
			// paused, not that the ring is empty. That is why the conditions are tested again
			// below.
			WaitOnThreadMutex(weakWait ? busyMutexWeak : busyMutexStrong);
			RethrowException();
			if (!mtvu && ringReadPos == ringWritePos)
				break;
			if (weakWait)
			{
				const int32_t now = path1.GetPendingGsPackets();
				if (now != start || now == 0)
					break;
			}
			// A suspended or ended thread processes nothing more.
			if (away())
				break;
			// Work queued while the thread was finishing a pass must not wait for the next wake-up.
			if (m_sem_event.Count() == 0)
				WakeThread();
		}
	}

	if (syncRegs)
	{
		// Done after the wait, since a vsync still in the ring would overwrite the copy with the
		// older registers it carries.
		ScopedLock lock(regsCopyMutex);
		FastMemcpy(gsRing.regsCopy, gsPrivRegs, sizeof(gsRing.regsCopy));
	}
}

bool MtgsThread::FreezeGsPlugin(int mode, FreezeData* data)
{
	SysCorePlugins* host = GetCorePlugins();
	if (host != nullptr)
		host->OpenPlugin(PluginId_GS);

	// On the heap, and never left queued once this call returns.
	std::unique_ptr<GsFreezeRecord> record(new GsFreezeRecord{data, 0, {}});
	// This is the slot SendPointerPacket will fill, so no other thread may queue anything in
	// between.
	const uint32_t pos = ringWritePos;
	// A request the thread can no longer run becomes a no-op before the record goes.
	auto retract = [&] {
		uint32_t* entry = gsRing.ringEntries[pos];
		// The address is compared as well, so a slot since reused for another command is left
		// alone.
		if (entry[0] == GsRingFreeze && entry[2] == uint32_t(reinterpret_cast<uintptr_t>(record.get())))
			entry[0] = 0;
	};
	SendPointerPacket(GsRingFreeze, uint32_t(mode), record.get());
	try
	{
		Resume();
		WaitForGs(true, false, false);
		// WaitForGs returns early when the thread is suspended or gone, so completion is checked
		// separately, with a look at the thread's state every 50 ms.
		while (!record->done.WaitWithoutYield(WaitSlice))
		{
			const int execMode = m_ExecMode;
			if (execMode == ExecMode_NoThreadYet || execMode == ExecMode_Suspended || !IsRunning())
			{
				retract();
				break;
			}
		}
	}
	catch (...)
	{
		// The thread has ended with an exception: it reads no more entries.
		retract();
		throw;
	}
	RethrowException();
	return record->result != 0;
}

// --------------------------------------------------------------------------------------
//  GIF hooks
// --------------------------------------------------------------------------------------
void gifWaitForGsThread(bool mtvu)
{
	GetMtgs().WaitForGs(false, true, mtvu);
}

void gifQueueBlankPacket(uint32_t size, uint32_t path)
{
	// Added before the entry is queued, because the GS thread may run it and subtract the size
	// straight away.
	gifUnit.path[path].gsReadBytes += int32_t(size);
	MtgsThread& mtgs = GetMtgs();
	mtgs.SendSimplePacket(GsRingPathPacket, BlankOffset, size, path);
	mtgs.WakeForGifData(size);
}

void gifQueuePathPacket(const GsPack& pack, uint32_t path)
{
	gifUnit.path[path].gsReadBytes += int32_t(pack.size);
	GetMtgs().SendPathPacket(GsRingPathPacket, pack.offset, pack.size, path);
}

void gifQueueMtvuPacket(uint32_t path)
{
	MtgsThread& mtgs = GetMtgs();
	// The size is not known yet, so the entry carries none; RunCommand takes it from path 1 once
	// the VU1 program is done.
	mtgs.SendSimplePacket(GsRingMtvuPacket, 0, 0, path);
	mtgs.WakeForGifData(0);
}

// --------------------------------------------------------------------------------------
//  Open and close (caller's side)
// --------------------------------------------------------------------------------------
void MtgsThread::WaitForOpen()
{
	// Waits up to 2 seconds and then up to 12 more, passing on a stored exception from the GS
	// thread between the two.
	if (pluginOpened)
		return;

	Resume();
	// A thread that failed to open has stored why; no need to wait it out.
	auto answered = [this] { return pluginOpened || HasPendingException() || !IsRunning(); };
	if (!WaitUntil(openSemaphore, wxTimeSpan::Seconds(2), answered))
	{
		RethrowException();
		if (!WaitUntil(openSemaphore, wxTimeSpan::Seconds(12), answered))
		{
			RethrowException();
			throw Exception::PluginOpenError(PluginId_GS).SetBothMessages(L"The MTGS thread has become unresponsive while waiting for the GS plugin to open.");
		}
	}
	RethrowException();
	if (!pluginOpened)
		throw Exception::PluginOpenError(PluginId_GS);
}

void MtgsThread::OnResumeReady()
{
	// Removes a post left by an earlier open.
	openSemaphore.Reset();
}

// --------------------------------------------------------------------------------------
//  The GS thread
// --------------------------------------------------------------------------------------
void MtgsThread::OnStart()
{
	// A new thread starts on an empty ring: what an earlier one left is dropped with its counts.
	DropQueuedWithoutThread();
	pluginOpened = false;
	// The positions are zeroed only now, because the drop above walks from one to the other.
	ringReadPos = 0;
	ringWritePos = 0;
	ringBusy = false;
	packetSize = 0;
	packetCursor = 0;
	queuedVsyncs = 0;
	vsyncWaiter = 0;
	spaceSignalArmed = 0;
	spaceSignalCountdown = 0;
	unannouncedCount = 0;
	SysSuspendableThread::OnStart();
}

void MtgsThread::OnCleanupInThread()
{
	// Closing here keeps the plug-in's open and close on the same thread; after a suspend it is
	// already closed and the call does nothing.
	CloseGsPlugin();
	SysSuspendableThread::OnCleanupInThread();
	// Nothing will count these off any more.
	if (vsyncWaiter.exchange(0))
		vsyncSemaphore.Post();
	if (spaceSignalArmed.exchange(0))
		spaceSemaphore.Post();
}

void MtgsThread::OnSuspendInThread()
{
	CloseGsPlugin();
}

void MtgsThread::OnResumeInThread(bool wasSuspended)
{
	if (wasSuspended)
		OpenGsPlugin();
}

void MtgsThread::ExecuteTaskInThread()
{
	RingBusyLock busy(*this);
	busy.Acquire();
	for (;;)
	{
		// Both mutexes are free during the sleep and the state check, so waiting producers can go
		// on. The ring is compared after ringBusy has dropped: a producer that saw it set did not
		// post, and its entry must be found here.
		busy.Release();
		if (ringReadPos == ringWritePos || m_ExecMode != ExecMode_Opened)
			m_sem_event.WaitWithoutYield();
		else
			TestCancel();
		StateCheckInThread();
		busy.Acquire();

		while (ringReadPos != ringWritePos)
		{
			const uint32_t pos = ringReadPos;
			const bool vsync = gsRing.ringEntries[pos][0] == GsRingVsync;
			const uint32_t taken = RunCommand(pos, busy);
			// Moved only after the command has run: until then its slots must not be overwritten,
			// and WaitForGs takes equal positions as finished work.
			ringReadPos = (pos + taken) & GsRingMask;

			if (spaceSignalArmed)
			{
				// The value before the subtraction is tested: a countdown of 17 with one-slot
				// commands posts at the eighteenth.
				const int32_t old = spaceSignalCountdown.fetch_sub(int32_t(taken));
				if (old <= 0 && spaceSignalArmed.exchange(0))
					spaceSemaphore.Post();
			}

			// A suspend asked for while frames are queued takes effect between two frames.
			if (vsync)
			{
				busy.Release();
				StateCheckInThread();
				busy.Acquire();
			}
		}

		busy.Release();
		// The ring is drained, so a waiting producer is released whatever the countdown says; no
		// further command would bring it down.
		if (spaceSignalArmed.exchange(0))
		{
			spaceSignalCountdown.exchange(0);
			spaceSemaphore.Post();
		}
		if (vsyncWaiter.exchange(0))
			vsyncSemaphore.Post();
	}
}

void MtgsThread::FrameSkipStep(bool output)
{
	const GsSettings& gs = EmuConfig.Gs;
	// Alternates runs of drawn and skipped frames. Starting from zero with 2 to draw and 1 to
	// skip, successive vsyncs pass 0, 0, 1, 0, 0, 1 to the plug-in.
	if (gs.FrameSkipEnable)
	{
		if (output)
			GSsetFrameSkip(frameSkipActive ? 1 : 0);
		if (frameSkipActive)
		{
			if (++framesSkipped >= gs.FramesToSkip)
			{
				framesSkipped = 0;
				frameSkipActive = false;
			}
		}
		else if (++framesDrawn >= gs.FramesToDraw)
		{
			framesDrawn = 0;
			frameSkipActive = true;
		}
	}
	else if (frameSkipActive)
	{
		if (output)
			GSsetFrameSkip(0);
		frameSkipActive = false;
	}
}

// Returns the slots the command used, by which the caller moves ringReadPos. Only a vsync spans
// several; the others take one.
uint32_t MtgsThread::RunCommand(uint32_t pos, RingBusyLock& busy)
{
	const uint32_t* entry = gsRing.ringEntries[pos];
	// With DisableOutput only the drawing calls are left out; every count still moves.
	const bool output = !EmuConfig.Gs.DisableOutput;
	switch (entry[0])
	{
		case GsRingVsync:
		{
			const uint32_t taken = (entry[1] + 1) & GsRingMask;
			uint32_t index = (pos + 1) & GsRingMask;
			// Leaves index at the packet's last slot, which holds the four words copied separately
			// below.
			CopyFromRingBuffer(gsRing.ringEntries, index, gsRing.regsCopy);
			const uint32_t* regs = gsRing.ringEntries[index];
			std::memcpy(&gsRing.regsCopy[GsReg_CSR], &regs[0], 4);
			std::memcpy(&gsRing.regsCopy[GsReg_IMR], &regs[1], 4);
			std::memcpy(&gsRing.regsCopy[GsReg_SIGLBLID], &regs[2], 4);
			std::memcpy(&gsRing.regsCopy[GsReg_SIGLBLID + 4], &regs[3], 4);
			if (output)
				GSvsync(int32_t(regs[0] & GsCsr_FIELD));
			FrameSkipStep(output);
			if (output && GSopen2 == nullptr && PADupdate != nullptr)
				PADupdate(0);
			// Counted off after the frame has been handed over, so the producer's throttle
			// includes the one in progress.
			queuedVsyncs.fetch_sub(1);
			if (vsyncWaiter.exchange(0))
				vsyncSemaphore.Post();
			// Zero would leave the read position where it is and run the same entry again.
			return taken == 0 ? 1 : taken;
		}
		case GsRingFrameSkipOff:
			if (output)
				GSsetFrameSkip(0);
			break;
		case GsRingFreeze:
		{
			GsFreezeRecord* record = reinterpret_cast<GsFreezeRecord*>(uintptr_t(entry[2]));
			SysCorePlugins* host = GetCorePlugins();
			record->result = (host != nullptr && host->DoFreeze(PluginId_GS, int(entry[1]), record->data)) ? 1 : 0;
			record->done.Post();
			break;
		}
		case GsRingReset:
			if (GSreset != nullptr)
				GSreset();
			break;
		case GsRingGifSoftReset:
			if (GSgifSoftReset != nullptr)
				GSgifSoftReset(entry[1]);
			break;
		case GsRingGameCrc:
			GSsetGameCRC(entry[1], 0);
			break;
		case GsRingPathPacket:
		{
			if (entry[3] > 2)
				break;
			GifPath& path = gifUnit.path[entry[3]];
			const uint32_t offset = entry[1], size = entry[2];
			// The offset is tested first so that the subtraction cannot wrap: capacity 100, offset
			// 90 and size 20 compare 20 with 10 and are refused.
			if (output && offset != BlankOffset && offset <= path.capacity && size <= path.capacity - offset)
				GSgifTransfer(reinterpret_cast<const uint32_t*>(path.buffer + offset), size / 16);
			// Given back even when nothing was drawn, and only after the transfer, since the
			// producer may then reuse those bytes.
			path.gsReadBytes -= int32_t(size);
			break;
		}
		case GsRingMtvuPacket:
		{
			mtvuThread.KickStart(true);
			// The VU1 thread may itself be in a weak wait for buffer space. Keeping the weak mutex
			// while waiting for its program would leave each waiting for the other.
			busy.PartialRelease();
			mtvuThread.programDoneSemaphore.WaitWithoutYield();
			busy.PartialAcquire();
			GifPath& path1 = gifUnit.path[0];
			// Read only after the program is done, when its packet's size is known.
			const GsPack pack = path1.FrontMtvuPacket();
			if (output && pack.size != 0 && pack.offset <= path1.capacity && pack.size <= path1.capacity - pack.offset)
				GSgifTransfer(reinterpret_cast<const uint32_t*>(path1.buffer + pack.offset), pack.size / 16);
			path1.gsReadBytes -= int32_t(pack.size) + pack.extraReadBytes;
			path1.PopMtvuPacket();
			break;
		}
		case GsRingReadFifo:
			if (GSinitReadFIFO != nullptr)
				GSinitReadFIFO(reinterpret_cast<uint64_t*>(uintptr_t(entry[2])));
			break;
		case GsRingReadFifo2:
			if (GSinitReadFIFO2 != nullptr)
				GSinitReadFIFO2(reinterpret_cast<uint64_t*>(uintptr_t(entry[2])), int32_t(entry[1]));
			break;
		default:
			// GsRingModeNotice and codes never queued.
			break;
	}
	return 1;
}

void MtgsThread::OpenGsPlugin()
{
	if (pluginOpened)
		return;
	// Nothing bound: there is no plug-in to open.
	if (GSopen == nullptr || GSsetBaseMem == nullptr)
		throw Exception::PluginOpenError(PluginId_GS);

	// The plug-in is given this copy, not the live image, so the registers it sees change only at
	// a vsync or a register sync.
	FastMemcpy(gsRing.regsCopy, gsPrivRegs, sizeof(gsRing.regsCopy));
	GSsetBaseMem(gsRing.regsCopy);
	GSirqCallback(gsPluginIrqCallback);

	void* display = &AppDisplayHandle;
	// GSopen2 is preferred when the plug-in has it; either call reports success as 0.
	const int32_t result = (GSopen2 != nullptr)
		? GSopen2(display, rendererSwitch ? 5 : 1)
		: GSopen(display, "Kolvo", rendererSwitch ? 2 : 1);

	const GsSettings& gs = EmuConfig.Gs;
	if (rendererSwitch)
	{
		Console.Indent(2).WriteLn(L"Forced software switch enabled.");
		if (gs.VsyncEnable && !gs.ManagedVsync)
		{
			GSsetVsync(0);
			Console.Indent(2).WriteLn(L"Vsync temporarily disabled");
		}
	}
	else
	{
		GSsetVsync(gs.FrameLimitEnable && gs.VsyncEnable ? 1 : 0);
	}

	if (result != 0)
	{
		if (DevConsoleEnabled)
			DevConsole.WriteLn(L"GSopen Failed: return code: 0x%x", result);
		throw Exception::PluginOpenError(PluginId_GS);
	}

	// Set before the post, because WaitForOpen tests the flag when it wakes.
	pluginOpened = true;
	openSemaphore.Post();
	GSsetGameCRC(ElfCRC, 0);
}

void MtgsThread::CloseGsPlugin()
{
	if (!pluginOpened)
		return;
	// Cleared before the call, so closing again on cleanup after a suspend has no effect.
	pluginOpened = false;
	if (SysCorePlugins* host = GetCorePlugins())
		host->ClosePlugin(PluginId_GS);
}
