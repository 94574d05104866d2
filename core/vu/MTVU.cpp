// The VU1 thread and its command ring.

#include "vu/MTVU.h"

#include "vu/VUmicro.h"

#include "ee/R5900.h"
#include "gs/Gif.h"
#include "settings/Config.h"
#include "vif/newVif.h"

#include <algorithm>
#include <cstring>
#include <thread>

MtvuThread mtvuThread;

namespace
{
	constexpr uint32_t Vu1Budget = 3000000;
	constexpr uint32_t KeepTpc = 0xFFFFFFFF;

	uint32_t wordsOf(uint32_t bytes) { return (bytes + 3) / 4; }

	// Copies into a 16 KB VU1 memory from offset, the part past its end to its start.
	void vuCopyWrapped(uint8_t* mem, uint32_t offset, const uint8_t* data, uint32_t size)
	{
		if (!mem)
			return;
		offset &= Vu1MemorySize - 1;
		if (size > Vu1MemorySize)
			size = Vu1MemorySize;
		const uint32_t first = size < Vu1MemorySize - offset ? size : Vu1MemorySize - offset;
		std::memcpy(mem + offset, data, first);
		std::memcpy(mem, data + first, size - first);
	}
} // namespace

MtvuThread::MtvuThread(uint32_t ringWords)
	: kvThread(L"MTVU")
	, ring(new uint32_t[ringWords])
	, ringMask(ringWords - 1)
{
	m_name = L"MTVU";
}

MtvuThread::~MtvuThread()
{
	if (!started)
		return;
	WaitForVu();
	stopRequested = true;
	wakeSemaphore.Post();
	Block();
	started = false;
}

bool MtvuThread::IsInUse()
{
	// A provider standing in for zavedER1 (SuperVU after a failed reserve) keeps VU1 on the core thread.
	return EmuConfig.Cpu.Recompiler.UseZavedER1 && EmuConfig.Speedhacks.vuThread && vu1Provider &&
		vu1Provider->MayRunOnVu1Thread();
}

void MtvuThread::EnsureStarted()
{
	if (started)
		return;
	started = true;
	Start();
}

// ---------------------------------------------------------------------------------------
//  Writer (EE core thread)
// ---------------------------------------------------------------------------------------
void MtvuThread::WaitForBatch()
{
	KickStart(false);
	busyMutex.AcquireWithoutYield();
	busyMutex.Release();
	std::this_thread::yield();
}

void MtvuThread::ReserveSpace(uint32_t words)
{
	EnsureStarted();
	if (writePos.load() + words > RingWords())
	{
		// Before the wrap the reader must be in this lap and not at index 0
		// (or done): words 0 onwards may still be unread from this lap.
		for (;;)
		{
			const uint32_t r = readPos.load(), w = writePos.load();
			if (r == w || (r != 0 && r <= w))
				break;
			WaitForBatch();
		}
		ring[(writePos.load() + writeOffset) & ringMask] = MtvuCommand_Wrap;
		writeOffset = 0;
		writePos.exchange(0);
	}
	// The words written must not reach the reader. A command that ends at the
	// ring's end commits position 0: a reader at 0 then counts as at the end.
	for (;;)
	{
		const uint32_t w = writePos.load(), r = readPos.load();
		const uint32_t end = w + words;
		const uint32_t reader = (r == 0 && end == RingWords()) ? end : r;
		if (!(w < reader && reader <= end))
			break;
		WaitForBatch();
	}
}

void MtvuThread::Put(uint32_t word)
{
	ring[(writePos.load() + writeOffset) & ringMask] = word;
	++writeOffset;
}

void MtvuThread::PutBytes(const void* data, uint32_t size)
{
	uint32_t* at = &ring[(writePos.load() + writeOffset) & ringMask];
	const uint32_t words = wordsOf(size);
	if (words)
		at[words - 1] = 0;
	std::memcpy(at, data, size);
	writeOffset += words;
}

void MtvuThread::Commit()
{
	writePos.exchange((writePos.load() + writeOffset) & ringMask);
	writeOffset = 0;
}

void MtvuThread::KickStart(bool forceKick)
{
	if (forceKick && wakeSemaphore.Count() == 0)
	{
		wakeSemaphore.Post();
		return;
	}
	if (!isBusy.load() && HasWork())
		wakeSemaphore.Post();
}

void MtvuThread::WaitForVu()
{
	if (!started) // nothing was ever queued, or the thread has been stopped
		return;
	for (;;)
	{
		if (!isBusy.load() && !HasWork())
			return;
		if (!isBusy.load())
			wakeSemaphore.Post();
		busyMutex.AcquireWithoutYield();
		busyMutex.Release();
		std::this_thread::yield();
	}
}

void MtvuThread::RunOn(uint32_t cycles)
{
	if (!carrying.load() || cycles == 0)
		return;
	runOnCycles.fetch_add(cycles);
	KickStart(false);
}

void MtvuThread::EndCarriedProgram()
{
	WaitForVu();
	threadStatusWord &= ~0xFF00u;
	carrying = false;
	runOnCycles = 0;
}

void MtvuThread::ExecuteVu(uint32_t address, uint32_t vifTop, uint32_t vifItop)
{
	ReserveSpace(4);
	Put(MtvuCommand_Execute);
	Put(address);
	Put(vifTop);
	Put(vifItop);
	Commit();
	KickStart(false);

	if (IsInUse())
	{
		gifUnit.path[0].mtvuPendingPackets++;
		if (gifUnit.CanExecute())
			gifUnit.ProcessPaths(false, true);
	}

	uint32_t sum = 0;
	for (const auto& c : recentCycles)
		sum += c.load();
	const uint32_t average = sum >> 2;
	cpuRegs.cycle += EmuConfig.Speedhacks.VUCycleSteal * (average < 3000 ? average : 3000);
}

void MtvuThread::QueueMemoryWrite(MtvuCommand command, uint32_t offset, const void* data, uint32_t size)
{
	if (size > Vu1MemorySize)
		size = Vu1MemorySize;
	ReserveSpace(3 + wordsOf(size));
	Put(command);
	Put(offset);
	Put(size);
	PutBytes(data, size);
	Commit();
}

void MtvuThread::WriteMicroMem(uint32_t offset, const void* data, uint32_t size)
{
	QueueMemoryWrite(MtvuCommand_WriteMicroMem, offset, data, size);
}

void MtvuThread::WriteDataMem(uint32_t offset, const void* data, uint32_t size)
{
	QueueMemoryWrite(MtvuCommand_WriteDataMem, offset, data, size);
}

void MtvuThread::WriteCol(const uint32_t column[4])
{
	ReserveSpace(5);
	Put(MtvuCommand_WriteCol);
	PutBytes(column, 16);
	Commit();
}

void MtvuThread::WriteRow(const uint32_t row[4])
{
	ReserveSpace(5);
	Put(MtvuCommand_WriteRow);
	PutBytes(row, 16);
	Commit();
}

// The VIF1 unpack works on the EE side's VIF1 state: the EE thread lets the
// VU1 thread finish, unpacks itself, and hands the row the unpack may have
// changed to the thread's idle copy.
void MtvuThread::QueueVifUnpack(const VifRegisters&, const void* data, uint32_t size)
{
	WaitForVu();
	nVifUnpackDynarec(1, static_cast<const uint8_t*>(data), size);
	std::memcpy(vifCopy, vif1State.row, sizeof(vif1State.row));
}

void MtvuThread::Reset()
{
	WaitForVu();
	readPos = 0;
	writePos = 0;
	writeOffset = 0;
	recentCycleIndex = 0;
	isBusy = false;
	carrying = false;
	runOnCycles = 0;
	threadStatusWord = 0;
	std::memset(vifCopy, 0, sizeof(vifCopy));
	vifRegsCopy = {};
	for (auto& c : recentCycles)
		c = 0;
}

// ---------------------------------------------------------------------------------------
//  Reader (VU1 thread)
// ---------------------------------------------------------------------------------------
uint32_t MtvuThread::Take()
{
	const uint32_t r = readPos.load();
	const uint32_t word = ring[r];
	readPos.exchange((r + 1) & ringMask);
	return word;
}

void MtvuThread::TakeBytes(void* dest, uint32_t size)
{
	const uint32_t r = readPos.load();
	std::memcpy(dest, &ring[r], size);
	readPos.exchange((r + wordsOf(size)) & ringMask);
}

void MtvuThread::ExecuteTaskInThread()
{
	vuSetThreadStatusWord(&threadStatusWord);
	CommandLoop();
}

bool MtvuThread::HasWork() const
{
	return readPos.load() != writePos.load() || (carrying.load() && runOnCycles.load() != 0);
}

void MtvuThread::CommandLoop()
{
	for (;;)
	{
		wakeSemaphore.WaitWithoutYield();
		if (stopRequested.load())
			return;
		// A wake with nothing to do (a kick after the last command, a
		// waiter's nudge) leaves the thread idle: it is busy only with work,
		// so once WaitForVu has seen it idle with nothing queued it stays so.
		if (!HasWork())
			continue;
		busyMutex.AcquireWithoutYield();
		isBusy = true;
		struct BusyLock
		{
			MtvuThread& t;
			~BusyLock()
			{
				t.isBusy = false;
				t.busyMutex.Release();
			}
		} lock{*this};
		RunCommands();
	}
}

// The ring first; a carried program one budget at a time in between, so a
// queued command waits behind at most one budget and a stop request is seen
// after it.
void MtvuThread::RunCommands()
{
	while (!stopRequested.load())
	{
		if (readPos.load() != writePos.load())
			RunCommand(Take());
		else if (carrying.load() && runOnCycles.load() != 0)
			RunCarriedStep();
		else
			return;
	}
}

// Whether the program just run is still running: the thread then carries it on.
void MtvuThread::NoteCarried()
{
	const bool running = (threadStatusWord & 0x100) != 0;
	carrying = running;
	if (!running)
		runOnCycles = 0;
}

void MtvuThread::RunCarriedStep()
{
	const uint32_t cycles = std::min(runOnCycles.load(), Vu1Budget);
	vu1Provider->Execute(cycles);
	runOnCycles.fetch_sub(cycles); // only this thread takes away: never below 0
	NoteCarried();
}

void MtvuThread::StartProgram()
{
	const uint32_t address = Take();
	vifRegsCopy.top = Take();
	vifRegsCopy.itop = Take();
	// A program still carried on is waited for first, as a start waits
	// without the thread: for at most one budget.
	if (threadStatusWord & 0x100)
		vu1Provider->Execute(Vu1Budget);
	VU1.cycleCount = 0;
	if (address != KeepTpc)
		VU1.VI[REG_TPC].UL = address;
	threadStatusWord = 0x100;
	runOnCycles = 0;
	vu1Provider->Execute(Vu1Budget);
	NoteCarried();
	if (IsInUse())
		gifUnit.path[0].FinishMtvuPacket();
	programDoneSemaphore.Post();
	recentCycles[recentCycleIndex].exchange(VU1.cycleCount);
	recentCycleIndex = (recentCycleIndex + 1) & 3;
}

void MtvuThread::RunCommand(uint32_t command)
{
	switch (command)
	{
		case MtvuCommand_Execute:
			StartProgram();
			break;
		case MtvuCommand_WriteMicroMem:
		case MtvuCommand_WriteDataMem:
		{
			const bool micro = command == MtvuCommand_WriteMicroMem;
			const uint32_t offset = Take();
			const uint32_t size = Take();
			const uint8_t* data = reinterpret_cast<const uint8_t*>(&ring[readPos.load()]);
			if (micro)
			{
				vu1Provider->Clear(offset, size);
				vuCopyWrapped(VU1.microMemory, offset, data, size);
			}
			else
				vuCopyWrapped(VU1.dataMemory, offset, data, size);
			readPos.exchange((readPos.load() + wordsOf(size)) & ringMask);
			break;
		}
		case MtvuCommand_WriteCol:
			TakeBytes(vifCopy + 16, 16);
			break;
		case MtvuCommand_WriteRow:
			TakeBytes(vifCopy, 16);
			break;
		case MtvuCommand_Wrap:
			readPos.exchange(0);
			break;
		default: // never written
			break;
	}
}
