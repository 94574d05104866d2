#pragma once

// The VU1 thread "MTVU": with the VU1 recompiler zavedER and the vuThread
// speed hack both on, the EE core thread queues VU1 programs and VU1 memory
// and VIF1 register writes as commands on a ring of 32-bit words, and this
// thread carries them out in order. One writer (the EE core thread), one
// reader (the VU1 thread); positions are published by atomic exchange. A
// program still running after its start budget is carried on by the thread
// in budgets, as the EE's event test hands it cycles, until its end.

#include "vif/Vif.h"
#include "Utilities/Threading.h"
#include "Utilities/kvThread.h"

#include <atomic>
#include <cstdint>
#include <memory>

enum MtvuCommand : uint32_t
{
	MtvuCommand_Execute = 0,
	MtvuCommand_WriteMicroMem = 1,
	MtvuCommand_WriteDataMem = 2,
	MtvuCommand_WriteCol = 3,
	MtvuCommand_WriteRow = 4,
	MtvuCommand_VifUnpack = 5,
	MtvuCommand_Wrap = 6,
};

class MtvuThread : public Threading::kvThread
{
public:
	static constexpr uint32_t DefaultRingWords = 0x400000;

	// ringWords: a power of two (a test may take a small ring).
	explicit MtvuThread(uint32_t ringWords = DefaultRingWords);
	~MtvuThread() override;

	// ---- EE core thread
	// Queues a VU1 program start (TPC address or -1, VIF1 TOP and ITOP),
	// kicks the thread and charges the EE an estimate of the program's length.
	void ExecuteVu(uint32_t address, uint32_t vifTop, uint32_t vifItop);
	// Queue `size` bytes (rounded up to whole words) for VU1 micro / data memory.
	void WriteMicroMem(uint32_t offset, const void* data, uint32_t size);
	void WriteDataMem(uint32_t offset, const void* data, uint32_t size);
	// The VIF1 row / column values (16 bytes) for the thread's copy.
	void WriteRow(const uint32_t row[4]);
	void WriteCol(const uint32_t column[4]);
	// A whole VIF1 UNPACK into VU1 data memory.
	void QueueVifUnpack(const VifRegisters& regs, const void* data, uint32_t size);
	// Lets a program the thread carries on past its start budget run about
	// `cycles` more VU1 cycles (the EE's pace: half the EE cycles passed).
	void RunOn(uint32_t cycles);
	// Ends a program the thread carries on (a VU1 reset), once the thread is idle.
	void EndCarriedProgram();
	// Returns once the thread is idle, the ring is empty and the cycles
	// handed to a carried program are run.
	void WaitForVu();
	// Wakes the thread when it has work (forced: whenever its semaphore is at 0).
	void KickStart(bool forceKick = false);
	// Empties the ring and the copies; only while the thread is idle.
	void Reset();

	// True when the settings put VU1 on this thread and VU1's provider can run there.
	static bool IsInUse();

	// The thread's copy of the VIF1 registers a running program sees
	// (TOP and ITOP as they were when the program was started).
	VifRegisters vifRegsCopy = {};
	// Row (16 bytes), column (16 bytes), then the unpack state.
	alignas(16) uint8_t vifCopy[128] = {};
	// Posted once after every VU1 program the thread has run.
	Semaphore programDoneSemaphore;

	uint32_t ReadPos() const { return readPos.load(); }
	uint32_t WritePos() const { return writePos.load(); }
	bool IsBusy() const { return isBusy.load(); }
	uint32_t RingWords() const { return ringMask + 1; }
	uint32_t RecentCycles(unsigned i) const { return recentCycles[i & 3].load(); }
	// A program still running after its start budget, which the thread runs
	// on as RunOn hands it cycles, until its end.
	bool CarriesProgram() const { return carrying.load(); }

protected:
	void ExecuteTaskInThread() override;

private:
	std::unique_ptr<uint32_t[]> ring;
	uint32_t ringMask;
	std::atomic<uint32_t> readPos{0};
	std::atomic<bool> isBusy{false};
	std::atomic<uint32_t> writePos{0};
	uint32_t writeOffset = 0;
	Threading::Mutex busyMutex;
	Semaphore wakeSemaphore;
	std::atomic<uint32_t> recentCycles[4] = {};
	uint32_t recentCycleIndex = 0;
	std::atomic<bool> stopRequested{false};
	std::atomic<bool> carrying{false};
	std::atomic<uint32_t> runOnCycles{0}; // handed by RunOn, not yet run
	bool started = false;
	uint32_t threadStatusWord = 0; // VU1's VPU-STAT bits while it runs here

	void EnsureStarted();
	void ReserveSpace(uint32_t words);
	void WaitForBatch();
	void Put(uint32_t word);
	void PutBytes(const void* data, uint32_t size);
	void Commit();
	void QueueMemoryWrite(MtvuCommand command, uint32_t offset, const void* data, uint32_t size);

	uint32_t Take();
	void TakeBytes(void* dest, uint32_t size);
	bool HasWork() const;
	void CommandLoop();
	void RunCommands();
	void RunCommand(uint32_t command);
	void StartProgram();
	void RunCarriedStep();
	void NoteCarried();
};

extern MtvuThread mtvuThread;
