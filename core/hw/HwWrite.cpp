// Writes of the EE hardware pages: how each width reduces to the page's
// 32-bit write, and what that write does.

#include "hw/Hw.h"

#include "hw/Counters.h"
#include "hw/Dmac.h"
#include "hw/Fifo.h"
#include "hw/HwPages.h"
#include "ipu/Ipu.h"
#include "ipu/IpuCommands.h"
#include "settings/Config.h"
#include "iop/IopHw.h"

#include "Utilities/Console.h"

#include <cstring>

namespace
{
	// Acts on DMAC_STAT like DMAC_STAT itself; its own word is never written.
	constexpr uint32_t DMAC_STAT_ALIAS = 0x1000E100;

	// Registers whose narrow writes never merge with their contents: their
	// bits are write-one-to-clear or toggles, so zero lanes leave them alone.
	bool eeHwIsDirectlyWritten(uint32_t word)
	{
		return word == INTC_STAT || word == INTC_MASK || word == DMAC_STAT || word == DMAC_STAT_ALIAS;
	}

	// Address bits 11-12 pick the counter and bits 4-5 its register: 0x10001810 gives counter 3,
	// case 0x10.
	void eeHwCounterWrite32(uint32_t addr, uint32_t value)
	{
		if (!eeHwIsCounterRegister(addr))
		{
			eeHwReg32(addr) = value;
			return;
		}
		const unsigned i = (addr >> 11) & 3;
		switch (addr & 0x30)
		{
			case 0x00: eeCounterWriteCount(i, value); break;
			case 0x10: eeCounterWriteMode(i, value); break;
			case 0x20: eeCounterWriteTarget(i, value); break;
			default: eeCounterWriteHold(i, value); break;
		}
	}

	// The FIFO windows hand their quadword to the unit behind them; the IPU's
	// output window takes nothing.
	void eeHwFifoWriteQuad(unsigned page, uint32_t addr, const uint32_t* quad)
	{
		switch (page)
		{
			case 0x4: WriteFIFO_VIF0(quad); break;
			case 0x5: WriteFIFO_VIF1(quad); break;
			case 0x6: WriteFIFO_GIF(quad); break;
			default:
				// Only page 7 gets here; address bit 4 tells its two windows apart. The quadword
				// is handed over first, and a command runs only if that call returned 0 and
				// IPU_CTRL bit 31 is set.
				if ((addr & 0x10) && ipuInFifoWrite(quad, 1) == 0 && (eeHwReg32(IPU_CTRL) & 0x80000000))
					ipuProcessCommand();
				break;
		}
	}

	void eeHwFifoWrite32(unsigned page, uint32_t addr, uint32_t value)
	{
		if (DevConsoleEnabled)
			DevConsole.WriteLn(ConsoleColor::Cyan, "Writing 32-bit FIFO data (zero-extended to 128 bits)");
		uint32_t quad[4] = {0, 0, 0, 0};
		// Address bits 2-3 choose the lane: 0x10004008 fills quad[2]. Four 32-bit writes in a row
		// send four quadwords; they are not gathered into one.
		quad[(addr >> 2) & 3] = value;
		eeHwFifoWriteQuad(page, addr, quad);
	}

	// DMA channel pages 8-D.
	void eeHwDmaChannelWrite32(uint32_t addr, uint32_t value)
	{
		const unsigned n = dmacChannelIndex(addr);
		if (n != DmaNoChannel)
		{
			dmacWriteChcr(addr, value, dmacChannels[n].start);
			return;
		}
		// STR is looked up at the start of the 0x100 block, so a write to 0x1000A010 tests the
		// word at 0x1000A000. The block's first 16 bytes are exempt.
		if (EmuConfig.Gamefixes.DMABusyHack && (addr & 0xF0) != 0 && (eeHwReg32(addr & ~0xFFu) & DmaChcr_STR) &&
			dmacEnabled())
		{
			if (DevConsoleEnabled)
				DevConsole.Warning("Gamefix: Write to DMA addr %x while STR is busy! Ignoring", addr);
			return;
		}
		eeHwReg32(addr) = value;
	}

	// DMA controller page E.
	void eeHwDmacWrite32(uint32_t addr, uint32_t value)
	{
		switch (addr)
		{
			case DMAC_CTRL:
			{
				const uint32_t old = eeHwReg32(DMAC_CTRL);
				eeHwReg32(DMAC_CTRL) = value;
				// Only bit 0 going from 0 to 1 starts queued channels, hence the copy of the old
				// value. The register already holds the new value while they start.
				if (!(old & 1) && (value & 1) && !dmacNoQueuedChannels())
					dmacStartQueuedChannels();
				if (DevConsoleEnabled && ((old ^ value) & 0x30))
					DevConsole.WriteLn("32bit Stall Source Changed to %x", (value >> 4) & 3);
				if (DevConsoleEnabled && ((old ^ value) & 0xC0))
					DevConsole.WriteLn("32bit Stall Destination Changed to %x", (value >> 6) & 3);
				return;
			}
			case DMAC_STAT:
			case DMAC_STAT_ALIAS:
			{
				uint32_t& stat = eeHwReg32(DMAC_STAT);
				// Ones in the low half clear status bits, ones in the high half toggle mask bits.
				// With stat 0x00020006, writing 0x00040002 leaves status 0x0004 and mask 0x0006,
				// so stat becomes 0x00060004.
				const uint32_t status = (stat & 0xFFFF) & ~(value & 0xFFFF);
				const uint32_t mask = (stat >> 16) ^ (value >> 16);
				stat = status | (mask << 16);
				// A toggle can unmask a status bit that was raised while masked, and that raise
				// did not bring the event test forward, so it has to happen here.
				dmacTestPendingAfterWrite();
				return;
			}
			default:
				eeHwReg32(addr) = value;
				return;
		}
	}

	// Page F: the register is chosen by address bits 4-11.
	void eeHwPageFWrite32(uint32_t addr, uint32_t value)
	{
		// Dropping bits 0-3 makes all four words of a 16-byte slot act on the one register; the
		// default case still stores at the exact word.
		switch (addr & ~0xFu)
		{
			case INTC_STAT:
				// Ones clear. No pending test follows, since clearing status bits cannot make an
				// interrupt pending.
				eeHwReg32(INTC_STAT) &= ~value;
				return;
			case INTC_MASK:
				// Ones toggle, zeros keep: mask 0x0004 written with 0x000C becomes 0x0008.
				eeHwReg32(INTC_MASK) ^= value & 0xFFFF;
				intcTestPendingAfterWrite();
				return;
			case SIO_TXFIFO:
				// Lowest byte first: 0x64636261 sends 0x61, 0x62, 0x63, 0x64.
				for (unsigned b = 0; b < 4; ++b)
					eeSioTxByte(uint8_t(value >> (b * 8)));
				return;
			case SBUS_F220:
				eeHwReg32(SBUS_F220) |= value;
				return;
			case SBUS_F230:
				eeHwReg32(SBUS_F230) &= ~value;
				return;
			case SBUS_F240:
				// Only bit 8 follows the written value; the other bits, among them those the SIF
				// transfers set and clear, must survive.
				eeHwReg32(SBUS_F240) = (eeHwReg32(SBUS_F240) & ~0x100u) | (value & 0x100);
				return;
			case SBUS_F260:
				eeHwReg32(SBUS_F260) = 0;
				return;
			case 0x1000F300:
				*reinterpret_cast<uint32_t*>(&iopHwImage[0x1814]) = value;
				return;
			case MCH_RICM:
				if (((value >> 16) & 0xFFF) == 0x021 && ((value >> 6) & 0xF) == 1 && !(eeHwReg32(MCH_DRD) & 0x80))
					eeHwRdramDevices = 0;
				// Bit 31 is dropped: 0x80210040 is stored as 0x00210040, after its fields (0x021
				// and 1) have passed the test above.
				eeHwReg32(MCH_RICM) = value & 0x7FFFFFFF;
				return;
			case DMAC_ENABLEW:
			{
				const uint32_t old = eeHwReg32(DMAC_ENABLEW);
				eeHwReg32(DMAC_ENABLEW) = value;
				// dmacInt1Pending reads its suspend byte from DMAC_ENABLER, so the copy has to
				// follow each write.
				eeHwReg32(DMAC_ENABLER) = value;
				// Bit 16 falling from 1 to 0 ends the suspension and lets queued channels start; a
				// write that leaves it unchanged starts nothing.
				if ((old & 0x10000) && !(value & 0x10000) && !dmacNoQueuedChannels())
					dmacStartQueuedChannels();
				return;
			}
			default:
				eeHwReg32(addr) = value;
				return;
		}
	}

	template <unsigned page>
	void eeHwPageWrite32(uint32_t addr, uint32_t value)
	{
		if constexpr (page <= 0x1)
			eeHwCounterWrite32(addr, value);
		else if constexpr (page >= 0x4 && page <= 0x7)
			eeHwFifoWrite32(page, addr, value);
		else if constexpr (page >= 0x8 && page <= 0xD)
			eeHwDmaChannelWrite32(addr, value);
		else if constexpr (page == 0xE)
			eeHwDmacWrite32(addr, value);
		else if constexpr (page == 0xF)
			eeHwPageFWrite32(addr, value);
		else if constexpr (page == 0x3)
			eeHwGifVifWrite32(addr, value);
		else if constexpr (page == 0x2)
			ipuRegisterWrite32(addr, value);
		else
			eeHwReg32(addr) = value;
	}

	// The word a narrow write merges into: the page's own 32-bit read.
	template <unsigned page>
	uint32_t eeHwMergeRead(uint32_t word)
	{
		return eeHwRead32<eeHwReadPage(page, false)>(word);
	}

	template <unsigned page, typename T>
	void eeHwWriteNarrow(uint32_t addr, T value)
	{
		if constexpr (page == 0xF && sizeof(T) == 1)
		{
			// A byte store sends exactly one byte. Through the merge below it would become a word
			// write, which sends four.
			if (addr == SIO_TXFIFO)
			{
				eeSioTxByte(value);
				return;
			}
		}
		const uint32_t word = addr & ~3u;
		// A byte at offset 2 gives shift 16 and lane mask 0x00FF0000. For a halfword only address
		// bit 1 counts, so offsets 2 and 3 both give 0xFFFF0000.
		const uint32_t shift = (addr & (4 - sizeof(T))) * 8;
		const uint32_t laneMask = (sizeof(T) == 1 ? 0xFFu : 0xFFFFu) << shift;
		if (eeHwIsDirectlyWritten(word))
		{
			if (DevConsoleEnabled)
				DevConsole.Warning(sizeof(T) == 1 ? "8bit write mem = %x value %x" : "16bit write mem = %x value %x",
					addr, (uint32_t)value);
			// Byte 0x04 written to INTC_STAT + 1 goes out as 0x00000400 and clears bit 10 alone.
			// Merged with the current contents, it would clear every other pending bit too.
			eeHwPageWrite32<page>(word, (uint32_t)value << shift);
			return;
		}
		const uint32_t merged = (eeHwMergeRead<page>(word) & ~laneMask) | ((uint32_t)value << shift);
		eeHwPageWrite32<page>(word, merged);
	}
} // namespace

template <unsigned page>
void KV_FASTCALL eeHwWrite8(uint32_t addr, uint8_t value)
{
	eeHwWriteNarrow<page, uint8_t>(addr, value);
}

template <unsigned page>
void KV_FASTCALL eeHwWrite16(uint32_t addr, uint16_t value)
{
	eeHwWriteNarrow<page, uint16_t>(addr, value);
}

template <unsigned page>
void KV_FASTCALL eeHwWrite32(uint32_t addr, uint32_t value)
{
	eeHwPageWrite32<page>(addr & ~3u, value);
}

// FIFO pages widen the value to a quadword and the IPU page takes all 64 bits; every other page
// keeps the low 32 bits and drops the rest.
template <unsigned page>
void KV_FASTCALL eeHwWrite64(uint32_t addr, const uint64_t* value)
{
	if constexpr (page >= 0x4 && page <= 0x7)
	{
		if (DevConsoleEnabled)
			DevConsole.WriteLn(ConsoleColor::Cyan, "Writing 64-bit FIFO data (zero-extended to 128 bits)");
		uint32_t quad[4] = {0, 0, 0, 0};
		// Address bit 3 selects the half: 0x10005008 fills words 2 and 3.
		std::memcpy(&quad[(addr & 8) ? 2 : 0], value, 8);
		eeHwFifoWriteQuad(page, addr, quad);
	}
	else if constexpr (page == 0x2)
		ipuRegisterWrite64(addr, *value);
	else
		eeHwPageWrite32<page>(addr & ~3u, (uint32_t)*value);
}

// Only the FIFO pages use all 128 bits. The IPU page takes the low 64 and the others the low 32.
template <unsigned page>
void KV_FASTCALL eeHwWrite128(uint32_t addr, const EeReg128* value)
{
	if constexpr (page >= 0x4 && page <= 0x7)
		eeHwFifoWriteQuad(page, addr, value->UL);
	else if constexpr (page == 0x2)
		eeHwWrite64<0x2>(addr, &value->UD[0]);
	else
		eeHwPageWrite32<page>(addr & ~3u, value->UL[0]);
}

// The template bodies are visible only in this source file, so each page must be instantiated here
// for other files to link against it.
#define KV_EEHW_WRITE_INSTANTIATE(page) \
	template void KV_FASTCALL eeHwWrite8<page>(uint32_t, uint8_t); \
	template void KV_FASTCALL eeHwWrite16<page>(uint32_t, uint16_t); \
	template void KV_FASTCALL eeHwWrite32<page>(uint32_t, uint32_t); \
	template void KV_FASTCALL eeHwWrite64<page>(uint32_t, const uint64_t*); \
	template void KV_FASTCALL eeHwWrite128<page>(uint32_t, const EeReg128*);

KV_EEHW_WRITE_INSTANTIATE(0x0)
KV_EEHW_WRITE_INSTANTIATE(0x1)
KV_EEHW_WRITE_INSTANTIATE(0x2)
KV_EEHW_WRITE_INSTANTIATE(0x3)
KV_EEHW_WRITE_INSTANTIATE(0x4)
KV_EEHW_WRITE_INSTANTIATE(0x5)
KV_EEHW_WRITE_INSTANTIATE(0x6)
KV_EEHW_WRITE_INSTANTIATE(0x7)
KV_EEHW_WRITE_INSTANTIATE(0x8)
KV_EEHW_WRITE_INSTANTIATE(0x9)
KV_EEHW_WRITE_INSTANTIATE(0xA)
KV_EEHW_WRITE_INSTANTIATE(0xB)
KV_EEHW_WRITE_INSTANTIATE(0xC)
KV_EEHW_WRITE_INSTANTIATE(0xD)
KV_EEHW_WRITE_INSTANTIATE(0xE)
KV_EEHW_WRITE_INSTANTIATE(0xF)
#undef KV_EEHW_WRITE_INSTANTIATE
