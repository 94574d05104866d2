// Reads of the EE hardware pages: how each width reduces to the page's
// 32-bit read, and what that read returns.

#include "hw/Hw.h"

#include "hw/Counters.h"
#include "hw/Dmac.h"
#include "hw/Fifo.h"
#include "hw/HwPages.h"
#include "hw/Sif.h"
#include "ipu/Ipu.h"
#include "settings/Config.h"
#include "scheduler/EeEventScheduler.h"
#include "iop/IopHw.h"

#include "Utilities/Console.h"

#include <algorithm>
#include <cstring>

uint32_t eeHwRdramDevices = 0;

namespace
{
	uint32_t eeHwCounterRead32(uint32_t addr)
	{
		if (!eeHwIsCounterRegister(addr))
			return eeHwReg32(addr) & 0xFFFF;
		const unsigned i = (addr >> 11) & 3;
		switch (addr & 0x30)
		{
			case 0x00: return eeCounterReadCount(i) & 0xFFFF;
			case 0x10: return eeCounters[i].mode & 0xFFFF;
			case 0x20: return eeCounters[i].target & 0xFFFF;
			default: return eeCounters[i].hold & 0xFFFF;
		}
	}

	// The FIFO windows: a quadword popped from the unit behind the window.
	void eeHwFifoReadQuad(unsigned page, uint32_t addr, uint32_t quad[4])
	{
		std::memset(quad, 0, 16);
		if (page == 0x5)
			ReadFIFO_VIF1(quad);
		else if (page == 0x7 && !(addr & 0x10))
			ipuOutFifoRead(quad); // an empty FIFO leaves the zeros
	}

	uint32_t eeHwFifoRead32(unsigned page, uint32_t addr)
	{
		if (DevConsoleEnabled)
			DevConsole.WriteLn(ConsoleColor::Cyan, "Reading 32-bit FIFO data");
		uint32_t quad[4];
		eeHwFifoReadQuad(page, addr, quad);
		return quad[(addr >> 2) & 3];
	}

	// Pages 8-E (the common read): two game-fix rules, otherwise the image.
	uint32_t eeHwDmaRead32(uint32_t addr)
	{
		if (addr == VIF1_MADR && EmuConfig.Gamefixes.VIFFIFOHack)
			return (eeHwReg32(VIF1_QWC) & 0xFFFF) * 16 + eeHwReg32(VIF1_MADR);
		if (addr == GIF_CHCR && !(eeHwReg32(VIF1_CHCR) & DmaChcr_STR) && (eeHwReg32(GIF_STAT) & 2) &&
			((eeHwReg32(GIF_STAT) >> 10) & 3) != 3)
			return eeHwReg32(GIF_CHCR) & ~DmaChcr_STR;
		return eeHwReg32(addr);
	}

	// The RDRAM devices answered through MCH_DRD so far (reset by MCH_RICM).
	uint32_t mchDrdRead()
	{
		const uint32_t ricm = eeHwReg32(MCH_RICM);
		if ((ricm >> 6) & 0xF)
			return 0;
		switch ((ricm >> 16) & 0xFFF)
		{
			case 0x021:
				if (eeHwRdramDevices < 2)
				{
					++eeHwRdramDevices;
					return 0x1F;
				}
				return 0;
			case 0x023: return 0x0D0D;
			case 0x024: return 0x90;
			case 0x040: return ricm & 0x1F;
			default: return 0;
		}
	}

	constexpr uint32_t SIF2_FIFO_DATA = 0x1000F3E0;

	// Takes one word out of the SIF2 FIFO into the image word of
	// SIF2_FIFO_DATA; an empty FIFO gives nothing. The IOP side is told when
	// the FIFO runs dry, and, while it is busy, refills it once it is low.
	bool eeHwSif2Pop()
	{
		SifFifo& fifo = sif2.fifo;
		if (fifo.count <= 0)
			return false;
		constexpr uint32_t capacity = sizeof(fifo.data) / sizeof(fifo.data[0]);
		eeHwReg32(SIF2_FIFO_DATA) = fifo.data[fifo.readPos % capacity];
		fifo.readPos = (fifo.readPos + 1) % capacity;
		--fifo.count;
		if (fifo.count == 0)
			*reinterpret_cast<uint32_t*>(&iopHwImage[0xF300]) |= 1u << 26;
		if (sif2.iopBusy && fifo.count <= 8)
			sif2TransferLoop();
		return true;
	}

	// Words of a wide SIF2 read: popped while the FIFO holds any, 0 after.
	void eeHwSif2PopWords(uint32_t* out, unsigned words)
	{
		for (unsigned i = 0; i < words; ++i)
			out[i] = eeHwSif2Pop() ? eeHwReg32(SIF2_FIFO_DATA) : 0;
	}

	// 0x1000F300-0x1000F3FF, by address bits 4-7.
	uint32_t eeHwSif2Read32(uint32_t addr)
	{
		switch ((addr >> 4) & 0xF)
		{
			case 0x0:
				return *reinterpret_cast<const uint32_t*>(&iopHwImage[0x1814]);
			case 0x8:
			{
				const uint32_t count = sif2.fifo.count;
				return (std::min<uint32_t>(count, 7) << 16) | eeHwReg32(addr) | (count > 0 ? 0x80000000u : 0);
			}
			case 0xC:
				eeHwSif2Pop();
				return eeHwReg32(addr);
			case 0xE:
				if (!eeHwSif2Pop())
					return 0;
				return eeHwReg32(addr);
			default:
				return 0;
		}
	}

	// The ordinary page-F 32-bit read, also the tail of the common 8-bit read.
	uint32_t eeHwPageFRead32(uint32_t addr)
	{
		switch (addr)
		{
			case INTC_STAT: return eeHwReg32(INTC_STAT);
			case SIO_ISR:
			case SBUS_F260:
			case 0x1000F410:
			case MCH_RICM:
				return 0;
			case SBUS_F240: return eeHwReg32(SBUS_F240) | 0xF0000102;
			case MCH_DRD: return mchDrdRead();
		}
		if ((addr & 0xFFFFFF00) == 0x1000F300)
			return eeHwSif2Read32(addr);
		return eeHwDmaRead32(addr);
	}

	template <unsigned page>
	uint32_t eeHwPageRead32(uint32_t addr)
	{
		if constexpr (page <= 0x1)
			return eeHwCounterRead32(addr);
		else if constexpr (page >= 0x4 && page <= 0x7)
			return eeHwFifoRead32(page, addr);
		else if constexpr (page == 0x2)
			return ipuRegisterRead32(addr);
		else if constexpr (page == 0x3)
			return eeHwGifVifRead32(addr);
		else if constexpr (page == 0xF)
			return eeHwPageFRead32(addr);
		else if constexpr (page >= 0x8)
			return eeHwDmaRead32(addr);
		else
			return eeHwReg32(addr);
	}

	// The IntcStat speed hack: the EE spins on INTC_STAT waiting for an
	// interrupt, so it skips ahead to its next event.
	void eeHwIntcStatSkip(uint32_t addr)
	{
		if ((addr & ~3u) == INTC_STAT && int32_t(eeNextEventCycle - cpuRegs.cycle) > 0)
			cpuRegs.cycle = eeNextEventCycle;
	}
} // namespace

uint8_t KV_FASTCALL eeHwRead8(uint32_t addr)
{
	return (uint8_t)(eeHwPageFRead32(addr & ~3u) >> ((addr & 3) * 8));
}

template <unsigned page>
uint16_t KV_FASTCALL eeHwRead16(uint32_t addr)
{
	return (uint16_t)(eeHwPageRead32<page>(addr & ~3u) >> ((addr & 2) * 8));
}

template <unsigned page>
uint32_t KV_FASTCALL eeHwRead32(uint32_t addr)
{
	return eeHwPageRead32<page>(addr);
}

template <unsigned page>
void KV_FASTCALL eeHwRead64(uint32_t addr, uint64_t* out)
{
	if constexpr (page >= 0x4 && page <= 0x7)
	{
		if (DevConsoleEnabled)
			DevConsole.WriteLn("Reading 64-bit FIFO data (%s 64 bits discarded)", (addr & 8) ? "upper" : "lower");
		uint32_t quad[4];
		eeHwFifoReadQuad(page, addr, quad);
		std::memcpy(out, &quad[(addr & 8) ? 2 : 0], 8);
	}
	else if constexpr (page == 0x2)
		*out = ipuRegisterRead64(addr);
	else if constexpr (page == 0xF)
	{
		// Only the SIF2 FIFO answers wide reads here; other registers leave
		// the destination alone.
		if ((addr & 0xFFFFFF00) == 0x1000F300 && DevConsoleEnabled)
			DevConsole.WriteLn("64bit read from %x wibble", addr);
		if (addr == SIF2_FIFO_DATA)
		{
			uint32_t words[2];
			eeHwSif2PopWords(words, 2);
			std::memcpy(out, words, 8);
		}
	}
	else
		*out = eeHwPageRead32<page>(addr);
}

template <unsigned page>
void KV_FASTCALL eeHwRead128(uint32_t addr, EeReg128* out)
{
	if constexpr (page == 0x7)
	{
		// An empty output FIFO leaves the destination as it was.
		if (addr & 0x10)
			std::memset(out, 0, 16);
		else
			ipuOutFifoRead(out);
	}
	else if constexpr (page >= 0x4 && page <= 0x6)
	{
		uint32_t quad[4];
		eeHwFifoReadQuad(page, addr, quad);
		std::memcpy(out, quad, 16);
	}
	else if constexpr (page == 0xF)
	{
		if ((addr & 0xFFFFFF00) == 0x1000F300 && DevConsoleEnabled)
			DevConsole.WriteLn("128bit read from %x wibble", addr);
		if (addr == SIF2_FIFO_DATA)
			eeHwSif2PopWords(out->UL, 4);
	}
	else if constexpr (page == 0x2)
	{
		uint64_t low;
		eeHwRead64<0x2>(addr, &low);
		out->UD[0] = low;
		out->UD[1] = 0;
	}
	else
	{
		out->UL[0] = eeHwPageRead32<page>(addr);
		out->UL[1] = out->UL[2] = out->UL[3] = 0;
	}
}

uint16_t KV_FASTCALL eeHwRead16IntcStat(uint32_t addr)
{
	return (uint16_t)(eeHwRead32IntcStat(addr & ~3u) >> ((addr & 2) * 8));
}

uint32_t KV_FASTCALL eeHwRead32IntcStat(uint32_t addr)
{
	eeHwIntcStatSkip(addr);
	return eeHwPageFRead32(addr);
}

// The readers the memory map registers (pages 9-E use page 8's).
#define KV_EEHW_READ_INSTANTIATE(page) \
	template uint16_t KV_FASTCALL eeHwRead16<page>(uint32_t); \
	template uint32_t KV_FASTCALL eeHwRead32<page>(uint32_t); \
	template void KV_FASTCALL eeHwRead64<page>(uint32_t, uint64_t*); \
	template void KV_FASTCALL eeHwRead128<page>(uint32_t, EeReg128*);

KV_EEHW_READ_INSTANTIATE(0x0)
KV_EEHW_READ_INSTANTIATE(0x1)
KV_EEHW_READ_INSTANTIATE(0x2)
KV_EEHW_READ_INSTANTIATE(0x3)
KV_EEHW_READ_INSTANTIATE(0x4)
KV_EEHW_READ_INSTANTIATE(0x5)
KV_EEHW_READ_INSTANTIATE(0x6)
KV_EEHW_READ_INSTANTIATE(0x7)
KV_EEHW_READ_INSTANTIATE(0x8)
KV_EEHW_READ_INSTANTIATE(0xF)
#undef KV_EEHW_READ_INSTANTIATE
