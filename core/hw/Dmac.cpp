// The DMA controller's shared services: channel table, CHCR writes and
// queued starts, DMA address translation and DMA tags.

#include "hw/Dmac.h"

#include "gs/GifDma.h"

#include "hw/Hw.h"
#include "hw/Sif.h"
#include "hw/Spr.h"
#include "ipu/IpuDma.h"
#include "vif/VifDma.h"
#include "ee/R5900.h"
#include "memory/Memory.h"

#include "Utilities/Console.h"

#include <cstring>

// Gives the ten DMA channels their common ground: this table ties each channel number to its CHCR
// address, event bits and start routine. A CHCR write either starts the unit's transfer, queues it
// while the DMAC is disabled, or stops a running one; dmacStartQueuedChannels later works through
// the queue. The address and tag helpers serve chain transfers: a tag is loaded into CHCR and QWC,
// then its ID decides where the data and the next tag lie. The position in the table is also the
// channel's queue bit, so the order must not change.
const DmaChannelInfo dmacChannels[DmaChannelCount] = {
	{"Vif 0", VIF0_CHCR, 1u << 0, vif0DmaStart},
	{"Vif 1", VIF1_CHCR, (1u << 1) | (1u << 10), vif1DmaStart},
	{"GIF", GIF_CHCR, (1u << 2) | (1u << 11), gifDmaStart},
	{"Ipu 0", fromIPU_CHCR, 1u << 3, ipu0DmaStart},
	{"Ipu 1", toIPU_CHCR, 1u << 4, ipu1DmaStart},
	{"Sif 0", SIF0_CHCR, 1u << 5, sif0DmaStart},
	{"Sif 1", SIF1_CHCR, 1u << 6, sif1DmaStart},
	{"Sif 2", SIF2_CHCR, 1u << 7, sif2DmaStart},
	{"SPR 0", fromSPR_CHCR, 1u << 8, spr0DmaStart},
	{"SPR 1", toSPR_CHCR, 1u << 9, spr1DmaStart},
};

uint16_t dmaQueuedChannels = 0;

DmaChannelRegs& dmaChannel(unsigned n)
{
	// The registers are overlaid on the hardware image, so a write through this reference changes
	// the register itself without passing through dmacWriteChcr.
	return *reinterpret_cast<DmaChannelRegs*>(&eeHwReg32(dmacChannels[n % DmaChannelCount].chcr));
}

unsigned dmacChannelIndex(uint32_t chcrAddr)
{
	for (unsigned n = 0; n < DmaChannelCount; ++n)
		if (dmacChannels[n].chcr == chcrAddr)
			return n;
	return DmaNoChannel;
}

const char* dmacChannelName(uint32_t chcrAddr)
{
	const unsigned n = dmacChannelIndex(chcrAddr);
	return n == DmaNoChannel ? "???" : dmacChannels[n].name;
}

bool dmacNoQueuedChannels()
{
	return dmaQueuedChannels == 0;
}

bool dmacEnabled()
{
	return (eeHwReg32(DMAC_CTRL) & 1) && eeHwReg8(DMAC_ENABLER + 2) == 0;
}

void dmacWriteChcr(uint32_t chcrAddr, uint32_t value, void (*start)())
{
	const unsigned n = dmacChannelIndex(chcrAddr);
	if (n == DmaNoChannel)
		return;
	DmaChannelRegs& ch = dmaChannel(n);

	if (ch.Str())
	{
		// A running channel only ever takes a stop.
		if (value & DmaChcr_STR)
			return;
		ch.chcr &= ~DmaChcr_STR;
		// Pending events go as well, so that an event of the stopped transfer does not arrive
		// later.
		cpuRegs.pendingEvents &= ~dmacChannels[n].eventBits;
		dmaQueuedChannels &= ~dmacChannels[n].eventBits;
		return;
	}

	ch.chcr = value;
	if (ch.Mod() == 3)
	{
		if (DevConsoleEnabled)
			DevConsole.Warning("%s CHCR.MOD set to 3, assuming 1 (chain)", dmacChannels[n].name);
		// For example, 0x10D becomes 0x105; the other bits stay as written.
		ch.chcr = (ch.chcr & ~0xCu) | 0x4u;
	}

	if (!ch.Str())
		return;
	if (dmacEnabled())
		start();
	else
		dmaQueuedChannels |= 1u << n;
}

bool dmacStartIfEnabled(uint32_t chcrAddr, void (*start)())
{
	if (!(eeHwReg32(chcrAddr) & DmaChcr_STR) || !dmacEnabled())
		return false;
	start();
	return true;
}

void dmacStartQueuedChannels()
{
	for (unsigned n = 0; n < DmaChannelCount; ++n)
	{
		// A channel that does not start keeps its bit for a later call.
		if (!(dmaQueuedChannels & (1u << n)))
			continue;
		// A start may disable the DMAC again: the later channels then stay queued.
		if (dmacStartIfEnabled(dmacChannels[n].chcr, dmacChannels[n].start))
			dmaQueuedChannels &= ~(1u << n);
	}
}

// --------------------------------------------------------------------------------------
//  Addresses
// --------------------------------------------------------------------------------------
uint8_t* dmaHostAddress(uint32_t addr, bool write)
{
	if (!eeMemBase)
		return nullptr;
	// The mask aligns to 16 bytes and wraps inside the 16 KB scratch pad: 0x80004010 gives offset
	// 0x10.
	if (addr & 0x80000000)
		return &eeMemBase->Scratch[addr & 0x3FF0];
	// Drops the top three address bits and the offset inside the quadword: 0x20100008 becomes
	// 0x00100000.
	const uint32_t p = addr & 0x1FFFFFF0;
	if (p < EeRamSize)
		return &eeMemBase->Main[p];
	// Reads and writes get separate areas, so discarded writes never show up in the zeros that
	// reads return.
	if (p < 0x10000000)
		return write ? eeMemBase->ZeroWrite : eeMemBase->ZeroRead;
	if (p < 0x10004000)
		return &eeMemBase->Scratch[p & 0x3FF0];
	return nullptr;
}

uint8_t* dmaGetAddr(DmaChannelRegs& channel, uint32_t addr, unsigned n, bool write)
{
	uint8_t* host = dmaHostAddress(addr, write);
	if (host)
		return host;
	Console.Error("*KOLVO*: DMA error: %8.8x", addr & 0x1FFFFFF0);
	Console.Error("%s BUSERR", "dmaGetAddr");
	eeHwReg32(DMAC_STAT) |= DmacStat_BusError | (1u << (n & 15));
	channel.chcr &= ~DmaChcr_STR;
	return nullptr;
}

// --------------------------------------------------------------------------------------
//  Tags
// --------------------------------------------------------------------------------------
void dmacSetTagFields(DmaChannelRegs& channel, const DmaTag& tag)
{
	// The lower half, with mode and STR, survives: CHCR 0x105 and word0 0x70000004 give 0x70000105
	// and QWC 4, and TagId() then reads 7.
	channel.chcr = (channel.chcr & 0xFFFF) | (tag.word0 & 0xFFFF0000);
	channel.qwc = tag.word0 & 0xFFFF;
}

bool dmacReadTag(DmaChannelRegs& channel, const char* name, const DmaTag* tag)
{
	if (!tag)
	{
		Console.Error("%s BUSERR", name);
		eeHwReg32(DMAC_STAT) |= DmacStat_BusError;
		return false;
	}
	// Only CHCR and QWC are loaded from the tag; the caller has to put its address into MADR
	// before calling dmacApplySourceTag.
	DmaTag copy;
	std::memcpy(&copy, tag, sizeof(copy));
	dmacSetTagFields(channel, copy);
	return true;
}

bool dmacApplySourceTag(DmaChannelRegs& channel, unsigned id)
{
	switch (id & 7)
	{
		case DmaTag_REFE:
			// The data is at the tag's own address, already in MADR; only TADR steps over the tag.
			channel.tadr += 16;
			return true;
		case DmaTag_CNT:
			// The transfer moves TADR past the data later.
			channel.tadr += 16;
			channel.madr = channel.tadr;
			return false;
		case DmaTag_NEXT:
		{
			// MADR holds the address of the next tag and must be saved before it is overwritten:
			// TADR 0x1000 and MADR 0x5000 become MADR 0x1010 and TADR 0x5000.
			const uint32_t next = channel.madr;
			channel.madr = channel.tadr + 16;
			channel.tadr = next;
			return false;
		}
		case DmaTag_REF:
		case DmaTag_REFS:
			channel.tadr += 16;
			return false;
		case DmaTag_CALL:
		case DmaTag_RET:
			// No address stack: the chain goes on where it is.
			return false;
		default: // DmaTag_END
			// The last data follows the tag directly, and TADR stays on the tag.
			channel.madr = channel.tadr + 16;
			return true;
	}
}
