#pragma once

// The EE's DMA controller: what the ten channels share (the register block,
// numbering and names, CHCR writes with their queued starts, address
// translation, DMA tags). Each channel's transfer belongs to its unit.

#include <cstdint>

// CHCR bits besides MOD (2-3), ASP (4-5) and the last tag's upper half (16-31).
constexpr uint32_t DmaChcr_DIR = 1u << 0;
constexpr uint32_t DmaChcr_TTE = 1u << 6;
constexpr uint32_t DmaChcr_TIE = 1u << 7;
constexpr uint32_t DmaChcr_STR = 1u << 8;

// One channel's registers inside eeHwImage, at its CHCR address; each
// register is the first word of a 16-byte slot.
struct DmaChannelRegs
{
	uint32_t chcr;
	uint32_t chcrPad[3];
	uint32_t madr;
	uint32_t madrPad[3];
	uint32_t qwc;
	uint32_t qwcPad[3];
	uint32_t tadr;
	uint32_t tadrPad[3];
	uint32_t asr0;
	uint32_t asr0Pad[3];
	uint32_t asr1;
	uint32_t asr1Pad[3];
	uint32_t unusedSlots[8];
	uint32_t sadr;
	uint32_t sadrPad[3]; // the two scratch-pad channels only

	unsigned Mod() const { return (chcr >> 2) & 3; }
	bool Str() const { return (chcr & DmaChcr_STR) != 0; }
	bool Tie() const { return (chcr & DmaChcr_TIE) != 0; }
	bool Tte() const { return (chcr & DmaChcr_TTE) != 0; }
	unsigned TagId() const { return (chcr >> 28) & 7; }
	bool TagIrq() const { return (chcr >> 31) != 0; }
};
static_assert(sizeof(DmaChannelRegs) == 0x90, "layout");

// The first 64 bits of a tag quadword in memory.
struct DmaTag
{
	uint32_t word0; // bits 0-15 QWC, 26-27 PCE, 28-30 ID, 31 IRQ
	uint32_t addr;  // bit 31 selects the scratch pad

	uint32_t Qwc() const { return word0 & 0xFFFF; }
	unsigned Pce() const { return (word0 >> 26) & 3; }
	unsigned Id() const { return (word0 >> 28) & 7; }
	bool Irq() const { return (word0 >> 31) != 0; }
};

enum DmaSourceTagId : unsigned
{
	DmaTag_REFE = 0,
	DmaTag_CNT = 1,
	DmaTag_NEXT = 2,
	DmaTag_REF = 3,
	DmaTag_REFS = 4,
	DmaTag_CALL = 5,
	DmaTag_RET = 6,
	DmaTag_END = 7,
};

constexpr unsigned DmaChannelCount = 10;
// What dmacChannelIndex gives for an address that is no channel's CHCR.
constexpr unsigned DmaNoChannel = 51;

struct DmaChannelInfo
{
	const char* name;   // as the logs show it
	uint32_t chcr;      // CHCR address
	uint32_t eventBits; // EE event bits (and queued-start bits) of the channel
	void (*start)();    // the unit's start routine
};

// Channels 0-9: VIF0, VIF1, GIF, fromIPU, toIPU, SIF0, SIF1, SIF2, fromSPR, toSPR.
extern const DmaChannelInfo dmacChannels[DmaChannelCount];

// The channel's register block (n < 10).
DmaChannelRegs& dmaChannel(unsigned n);

// "???" / DmaNoChannel for an address that is no channel's CHCR.
const char* dmacChannelName(uint32_t chcrAddr);
unsigned dmacChannelIndex(uint32_t chcrAddr);

// Bit n: channel n's start waits for the DMAC to be enabled again (bits 10
// and 11 go with channels 1 and 2). Not saved.
extern uint16_t dmaQueuedChannels;
bool dmacNoQueuedChannels();

// DMAE set in DMAC_CTRL and the suspend byte of DMAC_ENABLER 0.
bool dmacEnabled();

// A 32-bit CHCR write: stops a running channel, or stores the value and
// starts the channel (or queues its start while the DMAC is not enabled).
void dmacWriteChcr(uint32_t chcrAddr, uint32_t value, void (*start)());
// Starts, in channel order, the queued channels whose STR is still set,
// testing the DMAC enable before each.
void dmacStartQueuedChannels();
// Runs the start when the channel's STR is set and the DMAC is enabled.
bool dmacStartIfEnabled(uint32_t chcrAddr, void (*start)());

// Host pointer to the 16-byte unit of a DMA address, or null (logged) with a
// bus error on the channel: DMAC_STAT bits 15 and n set, STR cleared.
uint8_t* dmaGetAddr(DmaChannelRegs& channel, uint32_t addr, unsigned n, bool write);
// The same translation without any side effect: scratch pad (bit 31, or
// 0x10000000-0x10003FFF after masking), EE RAM, the zero-read or write-discard
// area below 0x10000000; null for anything else.
uint8_t* dmaHostAddress(uint32_t addr, bool write);

// Loads the tag's upper half into CHCR bits 16-31 and its QWC; a null tag is
// a bus error (DMAC_STAT bit 15, STR left alone) and gives false.
bool dmacReadTag(DmaChannelRegs& channel, const char* name, const DmaTag* tag);
// The source-chain address rules of a tag ID whose ADDR is already in MADR;
// true when the chain ends with this tag.
bool dmacApplySourceTag(DmaChannelRegs& channel, unsigned id);
void dmacSetTagFields(DmaChannelRegs& channel, const DmaTag& tag);
