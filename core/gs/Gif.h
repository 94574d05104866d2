#pragma once

// The GIF unit: the one road by which GS packets reach the GS thread. Three
// paths (VU1 XGKICK, VIF1 DIRECT/DIRECTHL, GIF DMA and the GIF FIFO) copy
// their bytes into buffers of their own; the arbiter parses the GIFtags,
// interprets the few A+D writes the machine itself must see, and posts each
// finished packet to the GS ring as (path, offset, size). The GS thread
// hands those bytes to the plug-in in place and releases them through the
// path's read-pending count.

#include "Utilities/Threading.h"

#include <atomic>
#include <cstdint>
#include <deque>

class SaveStateBase;

// GIF registers in the EE hardware image.
constexpr uint32_t GifCtrlAddress = 0x10003000;
constexpr uint32_t GifModeAddress = 0x10003010;
constexpr uint32_t GifStatAddress = 0x10003020;

// GIF_STAT as the arbiter reads and writes it.
union GifStatRegister
{
	uint32_t bits;
	struct
	{
		uint32_t M3R : 1; // PATH3 masked by GIF_MODE
		uint32_t M3P : 1; // PATH3 masked by VIF1 (MSKPATH3)
		uint32_t IMT : 1; // PATH3 may be interrupted at an IMAGE boundary
		uint32_t PSE : 1; // temporary stop
		uint32_t : 1;
		uint32_t IP3 : 1; // PATH3 sliced
		uint32_t P3Q : 1; // requests waiting
		uint32_t P2Q : 1;
		uint32_t P1Q : 1;
		uint32_t OPH : 1;   // output in progress
		uint32_t APATH : 2; // active path: 0 none, 1-3
		uint32_t DIR : 1;   // GS to EE
		uint32_t : 19;
	};
};
static_assert(sizeof(GifStatRegister) == 4, "GIF_STAT is one word");

// Sources of GIF data; the low two bits are the path index.
enum class GifTransferType : uint32_t
{
	Xgkick = 0x100,
	MtvuPacketDone = 0x200,
	Direct = 0x301,
	DirectHl = 0x401,
	Dma = 0x502,
	Fifo = 0x602,
};

enum class GifPathState : uint32_t
{
	Idle = 0,
	Packed,
	Reglist,
	Image,
	Wait,
};

enum GifTagFormat : uint32_t
{
	GifFlg_Packed = 0,
	GifFlg_Reglist = 1,
	GifFlg_Image = 2,
};

constexpr uint8_t GifReg_AD = 0xE;

// A decoded GIFtag.
struct GifTag
{
	uint32_t raw[4];
	uint32_t loopsLeft;
	uint32_t regCount;
	uint32_t regIndex;
	uint32_t dataBytes;
	uint32_t cycles;
	uint8_t regs[16];
	bool hasAd;
	bool valid;
	uint8_t reserved[2];

	uint32_t Nloop() const { return raw[0] & 0x7FFF; }
	bool Eop() const { return (raw[0] >> 15) & 1; }
	uint32_t Pre() const { return (raw[1] >> 14) & 1; }
	uint32_t Prim() const { return (raw[1] >> 15) & 0x7FF; }
	uint32_t Flg() const { return (raw[1] >> 26) & 3; }
	uint32_t Nreg() const { return raw[1] >> 28; }

	void Decode(const uint8_t* tag, bool parseRegs);
	void ParseRegs();
};
static_assert(sizeof(GifTag) == 56, "GIFtag record is 56 bytes in the savestate");

// A GS packet of one path, finished or being assembled.
struct GsPack
{
	uint32_t offset;
	uint32_t size; // MtvuPackSize: the real one is at the front of gsPackQueue
	int32_t cycles;
	int32_t extraReadBytes;
	bool done;
	uint8_t reserved[3];
};
static_assert(sizeof(GsPack) == 20, "packet record is 20 bytes in the savestate");

constexpr uint32_t MtvuPackSize = 0xFFFFFFFF;

class GifPath
{
public:
	static constexpr uint32_t BufferSize = 0x900000;
	static constexpr uint32_t RealignAt = 0x7FFC00;

	// Bytes posted to the GS ring that the GS thread has not consumed yet.
	std::atomic<int32_t> gsReadBytes{0};
	uint8_t* buffer = nullptr;
	uint32_t capacity = 0;
	uint32_t realignOffset = 0;
	uint32_t dataEnd = 0;
	uint32_t readPos = 0;
	int32_t rewindBytes = 0; // PATH3: bytes handed back to the DMA
	GifTag tag;
	GsPack packet;
	uint32_t index = 0;
	GifPathState state = GifPathState::Idle;
	int32_t mtvuPendingPackets = 0;
	Threading::Mutex queueMutex;
	std::deque<GsPack> gsPackQueue;

	GifPath();
	~GifPath();
	GifPath(const GifPath&) = delete;
	GifPath& operator=(const GifPath&) = delete;

	// Allocates the buffer (Exception::OutOfMemory when it cannot) and hard-resets.
	void Init(uint32_t index);
	void Reset(bool soft = false);

	bool IsDone() const;
	bool IsMtvuPath() const;
	void CopyData(const uint8_t* data, uint32_t bytes, bool aligned);
	void RealignPacket();
	GsPack ScanPacket();

	int32_t GetPendingGsPackets();
	GsPack FrontMtvuPacket();
	// GS thread, once it has passed that packet on.
	void PopMtvuPacket();
	// VU1 thread, after each VU1 program: queues what it sent on PATH1.
	void FinishMtvuPacket();

	uint32_t PacketStart() const { return readPos - packet.size; }

private:
	int32_t FreeInFront() const;
	void WaitForGs();
	void EndPacket();
};

class GifUnit
{
public:
	struct SignalState
	{
		uint32_t data[2]; // SIGNAL's value word and mask word as written
		bool pending;
		uint8_t reserved[3];
	};

	GifPath path[3];
	SignalState signal = {};
	GifStatRegister* stat;
	uint32_t lastTransferType = 0;

	GifUnit();

	uint32_t TransferPathData(GifTransferType type, const uint8_t* data, uint32_t bytes, bool aligned);
	uint32_t ProcessPaths(bool isPath3, bool isResume);
	uint32_t CommitPath1Data();
	void FlushPartialPacket();
	void Reset(bool soft);

	bool CanExecute() const;
	bool CanDoPath1() const;
	bool CanDoPath2() const;
	bool CanDoPath2HL() const;
	bool CanDoPath3() const;
	bool CanSlicePath3() const;
	bool IsPath3Masked() const;

	// Bytes of the GS packet that starts at `address` in VU1's 16 KB data
	// memory, following its tags around the end; 0 when it reaches 16 KB.
	static uint32_t GetVuMemPacketSize(const uint8_t* vuMem, uint32_t address);

private:
	void PostPacket(const GsPack& pack, uint32_t pathIndex);
};

extern GifUnit gifUnit;

// One A+D write; true when it is a SIGNAL that stalls the path.
bool gifHandleAdWrite(const uint8_t* quadword);

// Quadword copies into and out of a ring, wrapping at its end.
void CopyToRingBuffer(const void* source, void* ring, uint32_t& index, uint32_t size, uint32_t count);
// 15 quadwords out of the GS ring (0x80000 quadwords).
void CopyFromRingBuffer(const void* ring, uint32_t& index, void* destination);

void gifUnitFreeze(SaveStateBase& state);
void gifUnitFreezePath(SaveStateBase& state, uint32_t pathIndex);

// Diagnostic: the tags and registers of a packet, to the developer console.
void gifDumpPacket(const GsPack& packet, uint32_t pathIndex);
// Diagnostic: names an A+D write to a register the GIF unit interprets, or
// warns of one to a register that does not exist.
void gifDumpAdWrite(const uint8_t* quadword);
