#pragma once

// The two VIF units' records: the register block as the EE sees it (inside
// the EE hardware image) and the run-time state of the command processor,
// the unpacks and the VIF DMA, with its 128-byte savestate image.

#include <cstddef>
#include <cstdint>

class SaveStateBase;

// --------------------------------------------------------------------------------------
//  VifRegisters
// --------------------------------------------------------------------------------------
// Each register in a 16-byte slot; only the low 32 bits are used.
struct VifCycleRegister
{
	uint8_t cl;
	uint8_t wl;
	uint16_t unused;
};

struct VifRegisters
{
#define KV_VIF_REG(type, name) \
	type name; \
	uint32_t name##Pad[3]

	KV_VIF_REG(uint32_t, stat);
	KV_VIF_REG(uint32_t, fbrst);
	KV_VIF_REG(uint32_t, err);
	KV_VIF_REG(uint32_t, mark);
	KV_VIF_REG(VifCycleRegister, cycle);
	KV_VIF_REG(uint32_t, mode);
	KV_VIF_REG(uint32_t, num);
	KV_VIF_REG(uint32_t, mask);
	KV_VIF_REG(uint32_t, code);
	KV_VIF_REG(uint32_t, itops);
	KV_VIF_REG(uint32_t, base); // VIF1 only
	KV_VIF_REG(uint32_t, ofst); // VIF1 only
	KV_VIF_REG(uint32_t, tops); // VIF1 only
	KV_VIF_REG(uint32_t, itop);
	KV_VIF_REG(uint32_t, top);      // VIF1 only
	KV_VIF_REG(uint32_t, mskpath3); // VIF1 only: 1 while the last MSKPATH3 masked PATH3
	KV_VIF_REG(uint32_t, r0);
	KV_VIF_REG(uint32_t, r1);
	KV_VIF_REG(uint32_t, r2);
	KV_VIF_REG(uint32_t, r3);
	KV_VIF_REG(uint32_t, c0);
	KV_VIF_REG(uint32_t, c1);
	KV_VIF_REG(uint32_t, c2);
	KV_VIF_REG(uint32_t, c3);
#undef KV_VIF_REG
};
static_assert(offsetof(VifRegisters, cycle) == 0x40, "layout");
static_assert(offsetof(VifRegisters, mskpath3) == 0xF0, "layout");
static_assert(offsetof(VifRegisters, r0) == 0x100, "layout");
static_assert(offsetof(VifRegisters, c3) == 0x170, "layout");
static_assert(sizeof(VifRegisters) == 0x180, "layout");

constexpr uint32_t Vif0RegistersAddress = 0x10003800;
constexpr uint32_t Vif1RegistersAddress = 0x10003C00;
// A reset clears this many bytes from STAT on.
constexpr uint32_t VifRegistersResetBytes = 0x188;

// STAT bits.
enum VifStatBits : uint32_t
{
	VifStat_VPS = 3u << 0,  // 3 running, 1 waiting for data, 0 idle
	VifStat_VEW = 1u << 2,  // a micro program is queued or running
	VifStat_VGW = 1u << 3,  // waiting for the GIF
	VifStat_MRK = 1u << 6,  // MARK seen
	VifStat_DBF = 1u << 7,  // VIF1 double-buffer flag
	VifStat_VSS = 1u << 8,  // stopped by STOP
	VifStat_VFS = 1u << 9,  // stopped by force break
	VifStat_VIS = 1u << 10, // stopped by an i-bit interrupt
	VifStat_INT = 1u << 11, // an i-bit interrupt was raised
	VifStat_ER1 = 1u << 13, // unknown vifcode
	VifStat_FQC = 0x1Fu << 24,
};
constexpr unsigned VifStat_FQCShift = 24;

// ERR bits.
enum VifErrBits : uint32_t
{
	VifErr_MII = 1u << 0, // i-bit interrupts masked
	VifErr_ME0 = 1u << 1,
	VifErr_ME1 = 1u << 2, // unknown-command error masked
};

extern VifRegisters& vif0Regs;
extern VifRegisters& vif1Regs;

// --------------------------------------------------------------------------------------
//  VifState
// --------------------------------------------------------------------------------------
// Laid out as its savestate image; the reserved bytes are kept as they are.
struct VifState
{
	uint32_t row[4];
	uint32_t column[4];
	uint32_t dataAddress; // MPG/UNPACK: VU memory byte address; STROW/STCOL: next word index
	uint32_t dataWords;   // words the current command still expects
	uint32_t dataCommand; // UNPACK: its command byte
	uint32_t reserved44;
	uint32_t command;      // bits 24-31 of the vifcode being executed; 0 = next word is a vifcode
	uint32_t commandPhase; // 0 the vifcode, 1 its data
	uint32_t writeCycle;   // UNPACK write-cycle position (0 to WL-1)
	uint8_t unsignedFlag;  // UNPACK usn bit
	uint8_t reserved61[3];
	uint32_t interruptsPending;
	bool transferDone;
	uint8_t reserved69[3];
	bool stalled;
	uint8_t reserved73[3];
	uint32_t stallReason; // 1 break to let other units run, 2 i-bit or unknown-command stop
	uint8_t reserved80;
	bool waitingForVu;
	uint8_t reserved82[6];
	uint64_t bitbltbufCopy;  // VIF1: last BITBLTBUF the GIF met
	uint64_t trxregCopy;     // VIF1: last TRXREG the GIF met
	uint32_t downloadQwords; // VIF1: quadwords the next GS download delivers
	bool offsetPending;
	uint8_t reserved109[3];
	uint32_t vifoffset;  // words (0-3) of the current quadword consumed
	uint32_t blockWords; // words left in the block being processed
	uint8_t progressFlags;
	uint8_t dmaMode; // 0 normal to memory, 1 normal from memory, 2 source chain
	bool programQueued;
	uint8_t reserved123;
	uint32_t queuedStartAddress; // micro-memory byte address, 0xFFFFFFFF = continue at TPC
};
static_assert(offsetof(VifState, dataAddress) == 32, "layout");
static_assert(offsetof(VifState, command) == 48, "layout");
static_assert(offsetof(VifState, unsignedFlag) == 60, "layout");
static_assert(offsetof(VifState, interruptsPending) == 64, "layout");
static_assert(offsetof(VifState, transferDone) == 68, "layout");
static_assert(offsetof(VifState, stalled) == 72, "layout");
static_assert(offsetof(VifState, stallReason) == 76, "layout");
static_assert(offsetof(VifState, waitingForVu) == 81, "layout");
static_assert(offsetof(VifState, bitbltbufCopy) == 88, "layout");
static_assert(offsetof(VifState, trxregCopy) == 96, "layout");
static_assert(offsetof(VifState, downloadQwords) == 104, "layout");
static_assert(offsetof(VifState, offsetPending) == 108, "layout");
static_assert(offsetof(VifState, vifoffset) == 112, "layout");
static_assert(offsetof(VifState, blockWords) == 116, "layout");
static_assert(offsetof(VifState, progressFlags) == 120, "layout");
static_assert(offsetof(VifState, dmaMode) == 121, "layout");
static_assert(offsetof(VifState, programQueued) == 122, "layout");
static_assert(offsetof(VifState, queuedStartAddress) == 124, "layout");
static_assert(sizeof(VifState) == 128, "layout");

constexpr uint32_t VifStateImageSize = 128;

// progressFlags bits.
enum VifProgressFlags : uint8_t
{
	VifProgress_Transferring = 1u << 0, // QWC quadwords of the block or tag still to move
	VifProgress_MfifoEmpty = 1u << 4,   // VIF1: the MFIFO ring holds nothing for VIF1
};

extern VifState vif0State;
extern VifState vif1State;
extern uint32_t vif0Cycles; // EE cycles charged by the current DMA step
extern uint32_t vif1Cycles;

inline VifState& vifStateOf(unsigned vif) { return vif ? vif1State : vif0State; }
inline VifRegisters& vifRegsOf(unsigned vif) { return vif ? vif1Regs : vif0Regs; }

// The 128-byte image of a state record.
void vifStateSaveImage(const VifState& state, uint8_t image[VifStateImageSize]);
// Checks an image against the limits the VIF relies on and loads it: the
// data address within the range of the command in its data phase, a phase
// of 0 or 1 and a quadword offset of at most 3. A bad image throws
// Exception::SaveStateLoadError and leaves the state as it was.
void vifStateLoadImage(unsigned vif, VifState& state, const uint8_t image[VifStateImageSize]);

// Clear the unit's registers, state and unpack buffer and reset its unpack
// recompiler.
void vif0Reset();
void vif1Reset();

// Savestate sections "VIF0dma" and "VIF1dma": the cycle count, the state
// image and the buffered partial-unpack bytes.
void vif0DmaFreeze(SaveStateBase& stream);
void vif1DmaFreeze(SaveStateBase& stream);
