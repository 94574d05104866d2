#pragma once

// The GS thread "MTGS" and its command ring. The EE core thread (the
// producer) queues commands into the ring; the GS thread is the only thread
// that calls the GS plug-in's transfer, vsync, reset, frame-skip and freeze
// functions, and the one on which the plug-in is opened and closed.
// Suspending the thread closes the plug-in on it; resuming opens it again.

#include "pluginhost/PluginApi.h"
#include "system/SysSuspendableThread.h"

#include "Utilities/Threading.h"

#include <atomic>
#include <cstdint>

// Codes of the commands the GS thread runs.
enum GsRingCommand : uint32_t
{
	GsRingVsync = 3,
	GsRingFrameSkipOff,
	GsRingFreeze,
	GsRingReset,
	GsRingGifSoftReset,
	GsRingModeNotice,
	GsRingGameCrc,
	GsRingPathPacket,
	GsRingMtvuPacket,
	GsRingReadFifo,
	GsRingReadFifo2,
};

// The ring: 0x80000 entries of 16 bytes, and the GS thread's own copy of the
// GS privileged registers that the plug-in reads.
constexpr uint32_t GsRingEntries = 0x80000;
constexpr uint32_t GsRingMask = GsRingEntries - 1;

struct GsRingStore
{
	alignas(16) uint32_t ringEntries[GsRingEntries][4];
	alignas(16) uint8_t regsCopy[0x2000];
};
extern GsRingStore gsRing;

struct GsPack;

// The GIF unit's hooks into the ring.
void gifWaitForGsThread(bool mtvu);
void gifQueueBlankPacket(uint32_t size, uint32_t path);
void gifQueuePathPacket(const GsPack& pack, uint32_t path);
void gifQueueMtvuPacket(uint32_t path);

// A freeze request: the plug-in's freeze data, and the answer (1 success,
// 0 failure) that the GS thread writes back before it posts `done`.
struct GsFreezeRecord
{
	FreezeData* data;
	int32_t result;
	Semaphore done;
};

// Opens the GS plug-in in its software mode.
extern bool rendererSwitch;

class MtgsThread : public SysSuspendableThread
{
public:
	MtgsThread();
	~MtgsThread() override;

	// Resumes the thread and waits until the GS plug-in is open, rethrowing
	// what the thread stored; a thread that never answers ends in
	// Exception::PluginOpenError.
	void WaitForOpen();
	// Blocks until the GS thread has caught up: everything queued (or, weak,
	// one more PATH1 packet of the VU1 thread); then, with syncRegs, refreshes
	// the plug-in's register copy. Returns at once while the thread is not
	// started or is suspended.
	void WaitForGs(bool syncRegs = true, bool weakWait = false, bool mtvu = false);
	// Freezes the GS plug-in on the GS thread; true when it succeeded.
	bool FreezeGsPlugin(int mode, FreezeData* data);

	void SendSimplePacket(uint32_t command, uint32_t w1, uint32_t w2, uint32_t w3);
	void SendPointerPacket(uint32_t command, uint32_t w1, void* pointer);
	void SendPathPacket(uint32_t command, uint32_t offset, uint32_t size, uint32_t path);
	// Queues the running game's CRC (ElfCRC) for the GS plug-in; the plug-in
	// is also told it when it opens.
	void SendGameCrc();

	void BeginDataPacket(uint32_t command, uint32_t entries);
	uint32_t* DataPacketCursor() { return gsRing.ringEntries[packetCursor]; }
	void CommitDataPacket();
	// The vsync packet with the GS registers, then the vsync throttle.
	void PostVsyncStart();
	// Drops everything queued, queues a GS reset and frame-skip off.
	void ResetGs();
	void WaitForRingSpace(uint32_t entries);
	void WakeThread();
	// The GIF data wake-up: after more than 8192 quadwords.
	void WakeForGifData(uint32_t bytes);

	// Set once the GS plug-in has opened on the thread, cleared when it closes it.
	bool IsGsPluginOpened() const { return pluginOpened; }

	// On the GS thread only.
	void OpenGsPlugin();
	void CloseGsPlugin();

	std::atomic<uint32_t> ringReadPos{0};  // the GS thread's
	std::atomic<uint32_t> ringWritePos{0}; // the producer's
	std::atomic<bool> ringBusy{false};
	std::atomic<int32_t> spaceSignalArmed{0};
	std::atomic<int32_t> spaceSignalCountdown{0};
	std::atomic<int32_t> queuedVsyncs{0};
	std::atomic<int32_t> vsyncWaiter{0};

protected:
	void OnStart() override;
	void OnCleanupInThread() override;
	void ExecuteTaskInThread() override;
	void OnResumeReady() override;
	void OnSuspendInThread() override;
	// A pause keeps the GS plug-in open.
	void OnPauseInThread() override {}
	void OnResumeInThread(bool wasSuspended) override;

private:
	class RingBusyLock;

	// Runs the command at pos; returns the entries it takes.
	uint32_t RunCommand(uint32_t pos, RingBusyLock& busy);
	void FrameSkipStep(bool output);
	void AfterSend();
	uint32_t FreeEntries() const;
	// The producer's side when no GS thread runs: consumes every queued
	// entry without the plug-in, keeping the counts others wait on in step.
	void DropQueuedWithoutThread();

	Threading::Mutex busyMutexStrong;
	Threading::Mutex busyMutexWeak;
	Threading::Mutex regsCopyMutex;
	Semaphore spaceSemaphore;
	Semaphore vsyncSemaphore;
	Semaphore openSemaphore;
	int32_t unannouncedCount = 0;
	std::atomic<bool> pluginOpened{false};

	uint32_t packetStart = 0;
	uint32_t packetSize = 0;
	uint32_t packetCursor = 0;

	bool frameSkipActive = false;
	int framesDrawn = 0;
	int framesSkipped = 0;
};

// The program's GS thread.
MtgsThread& GetMtgs();
