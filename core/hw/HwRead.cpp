// Reads of the EE hardware pages: how each width reduces to the page's
// 32-bit read, and what that read returns.

#include "hw/Hw.h"

#include "hw/Counters.h"
#include "ee/R5900EventTest.h"

#include <cstring>

namespace
{
	// Counters 0-3: COUNT, MODE, TARGET (and HOLD of 0 and 1) live in the
	// counter records, every other word of the two pages in the image.
	bool eeHwIsCounterRegister(uint32_t addr)
	{
		const uint32_t offset = addr & 0x7FF;
		const unsigned index = (addr >> 11) & 3;
		return offset == 0x00 || offset == 0x10 || offset == 0x20 || (offset == 0x30 && index < 2);
	}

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

	// The FIFO windows: the word of a quadword popped from the unit. No unit
	// is behind them yet, so the quadword is zero.
	void eeHwFifoReadQuad(unsigned /*page*/, uint32_t /*addr*/, uint32_t quad[4])
	{
		std::memset(quad, 0, 16);
	}

	uint32_t eeHwFifoRead32(unsigned page, uint32_t addr)
	{
		uint32_t quad[4];
		eeHwFifoReadQuad(page, addr, quad);
		return quad[(addr >> 2) & 3];
	}

	// The ordinary page-F 32-bit read, also the tail of the common 8-bit read.
	uint32_t eeHwPageFRead32(uint32_t addr)
	{
		return eeHwReg32(addr);
	}

	template <unsigned page>
	uint32_t eeHwPageRead32(uint32_t addr)
	{
		if constexpr (page <= 0x1)
			return eeHwCounterRead32(addr);
		else if constexpr (page >= 0x4 && page <= 0x7)
			return eeHwFifoRead32(page, addr);
		else if constexpr (page == 0xF)
			return eeHwPageFRead32(addr);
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
		uint32_t quad[4];
		eeHwFifoReadQuad(page, addr, quad);
		std::memcpy(out, &quad[(addr & 8) ? 2 : 0], 8);
	}
	else if constexpr (page == 0xF)
	{
		// Only the SIF2 FIFO answers wide reads here; other registers leave
		// the destination alone.
	}
	else
		*out = eeHwPageRead32<page>(addr);
}

template <unsigned page>
void KV_FASTCALL eeHwRead128(uint32_t addr, EeReg128* out)
{
	if constexpr (page >= 0x4 && page <= 0x7)
	{
		uint32_t quad[4];
		eeHwFifoReadQuad(page, addr, quad);
		std::memcpy(out, quad, 16);
	}
	else if constexpr (page == 0xF)
	{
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
#define KV_EEHW_READ_INSTANTIATE(page)                                    \
	template uint16_t KV_FASTCALL eeHwRead16<page>(uint32_t);             \
	template uint32_t KV_FASTCALL eeHwRead32<page>(uint32_t);             \
	template void KV_FASTCALL eeHwRead64<page>(uint32_t, uint64_t*);      \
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
