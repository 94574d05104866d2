#pragma once

// The GS thread "MTGS": the one thread that opens, closes and freezes the GS
// plug-in. Other threads queue commands for it and wait until it has run
// them. Suspending the thread closes the GS plug-in on it; resuming opens it
// again.

#include "pluginhost/PluginApi.h"
#include "system/SysExecutionStates.h"

#include "Utilities/kvThread.h"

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

// What a freeze command carries: the plug-in's freeze data, and the answer
// (1 success, 0 failure) that the GS thread writes back.
struct GsFreezeRecord
{
	FreezeData* data;
	int32_t result;
};

// The GS privileged registers as the EE side writes them (CSR at 0x1000,
// IMR at 0x1010, SIGLBLID at 0x1080); the plug-in gets a copy at open.
constexpr size_t GsRegisterImageSize = 0x2000;
extern uint8_t gsRegisterImage[GsRegisterImageSize];
// Opens the GS plug-in in its software mode.
extern bool rendererSwitch;
// Checksum of the running game's ELF, handed to the GS plug-in at open.
extern uint32_t currentGameCrc;

class MtgsThread : public Threading::kvThread, public SysExecutionStates
{
public:
	MtgsThread();
	~MtgsThread() override;

	// Starts the thread when needed and lets it run; a running thread opens
	// the GS plug-in on itself.
	void Resume();
	// Asks the thread to close the GS plug-in and wait; blocking waits until
	// it has. Does nothing when the thread is not running.
	void Suspend(bool isBlocking = true);

	// Resumes the thread and waits until the GS plug-in is open, rethrowing
	// what the thread stored; a thread that never answers ends in
	// Exception::PluginOpenError.
	void WaitForOpen();
	// Wakes the thread and blocks until it has run everything queued so far,
	// then rethrows what it stored. Returns at once on the GS thread itself
	// and while the thread is (being) suspended.
	void WaitForGs(bool syncRegs = true, bool weakWait = false, bool mtvu = false);

	// Drops everything queued and queues the GS reset.
	void ResetGs();
	// Queues the vsync command while the thread runs.
	void PostVsyncStart();

	void SendSimplePacket(uint32_t command, uint32_t w1, uint32_t w2, uint32_t w3);
	void SendPointerPacket(uint32_t command, uint32_t w1, void* pointer);
	void SendPathPacket(uint32_t command, uint32_t offset, uint32_t size, uint32_t path);

	// Next entry the GS thread reads; next free entry.
	std::atomic<uint32_t> ringReadPos{0};
	std::atomic<uint32_t> ringWritePos{0};

	// Set once the GS plug-in has opened on the thread, cleared when it closes it.
	bool IsGsPluginOpened() const { return m_pluginOpened; }
	int GetExecutionMode() const { return m_execMode; }

	// On the GS thread only.
	void OpenGsPlugin();
	void CloseGsPlugin();

protected:
	void OnStart() override;
	void ExecuteTaskInThread() override;
	void OnCleanupInThread() override;

private:
	void QueueEntry(uint32_t command, uint32_t w1, uint32_t w2, uint32_t w3);
	// Runs what is queued, up to a suspension request.
	void ProcessQueue();
	// Runs the command at pos; returns the entries it takes.
	uint32_t RunCommand(uint32_t pos);
	// Parks the thread while a suspension is asked for.
	void SuspendInThread();
	bool IsSuspendRequested();

	Threading::Mutex m_mtx_state; // guards the suspend request
	bool m_suspendRequested = false;

	std::atomic<int> m_execMode{ExecMode_NoThreadYet};
	std::atomic<bool> m_pluginOpened{false};

	Semaphore m_sem_OpenDone;    // posted after each successful open
	Semaphore m_sem_processed;   // posted after each pass over the queue
	Semaphore m_sem_stateChange; // posted when the thread has suspended

	alignas(16) uint8_t m_regsCopy[GsRegisterImageSize];
};

// The program's GS thread.
MtgsThread& GetMtgs();
