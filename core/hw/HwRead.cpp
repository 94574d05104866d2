// Reads of the EE hardware pages. Most registers read back the image; the
// counters compute their counts, the FIFOs read zeros until their units exist.

#include "hw/Hw.h"

#include "hw/Counters.h"
#include "settings/Config.h"
#include "ee/R5900EventTest.h"

#include <cstring>

namespace
{
	bool eeHwIsCounter(uint32_t addr) { return (addr & 0xFFFF) < 0x2000; }
	// VIF0/VIF1/GIF/IPU FIFOs at 0x10004000-0x10007FFF.
	bool eeHwIsFifo(uint32_t addr) { return (addr & 0xFFFF) >= 0x4000 && (addr & 0xFFFF) < 0x8000; }

	uint32_t eeHwRead32(uint32_t addr)
	{
		if (eeHwIsCounter(addr))
			return eeCounterRegisterRead(addr & ~3u);
		if (eeHwIsFifo(addr))
			return 0;
		return eeHwReg32(addr);
	}

	uint16_t eeHwRead16(uint32_t addr)
	{
		if (eeHwIsCounter(addr))
			return (uint16_t)(eeCounterRegisterRead(addr & ~3u) >> ((addr & 2) * 8));
		if (eeHwIsFifo(addr))
			return 0;
		return eeHwReg16(addr);
	}

	uint8_t eeHwRead8(uint32_t addr)
	{
		if (eeHwIsCounter(addr))
			return (uint8_t)(eeCounterRegisterRead(addr & ~3u) >> ((addr & 3) * 8));
		if (eeHwIsFifo(addr))
			return 0;
		return eeHwReg8(addr);
	}

	void eeHwReadWide(uint32_t addr, void* out, uint32_t width)
	{
		addr &= ~(width - 1);
		if (eeHwIsFifo(addr))
		{
			std::memset(out, 0, width);
			return;
		}
		std::memcpy(out, &eeHwImage[addr & 0xFFFF], width);
		if (eeHwIsCounter(addr))
		{
			const uint32_t count = eeHwRead32(addr);
			std::memcpy(out, &count, 4);
		}
	}
} // namespace

template <unsigned page>
uint8_t KV_FASTCALL eeHwPageRead8(uint32_t addr)
{
	return eeHwRead8(addr);
}

template <unsigned page>
uint16_t KV_FASTCALL eeHwPageRead16(uint32_t addr)
{
	return eeHwRead16(addr);
}

template <unsigned page>
uint32_t KV_FASTCALL eeHwPageRead32(uint32_t addr)
{
	return eeHwRead32(addr);
}

template <unsigned page>
void KV_FASTCALL eeHwPageRead64(uint32_t addr, uint64_t* out)
{
	eeHwReadWide(addr, out, 8);
}

template <unsigned page>
void KV_FASTCALL eeHwPageRead128(uint32_t addr, EeReg128* out)
{
	eeHwReadWide(addr, out, 16);
}

#define KV_EEHW_READ_INSTANTIATE(page)                                        \
	template uint8_t KV_FASTCALL eeHwPageRead8<page>(uint32_t);               \
	template uint16_t KV_FASTCALL eeHwPageRead16<page>(uint32_t);             \
	template uint32_t KV_FASTCALL eeHwPageRead32<page>(uint32_t);             \
	template void KV_FASTCALL eeHwPageRead64<page>(uint32_t, uint64_t*);      \
	template void KV_FASTCALL eeHwPageRead128<page>(uint32_t, EeReg128*);

KV_EEHW_READ_INSTANTIATE(0x0)
KV_EEHW_READ_INSTANTIATE(0x1)
KV_EEHW_READ_INSTANTIATE(0x2)
KV_EEHW_READ_INSTANTIATE(0x3)
KV_EEHW_READ_INSTANTIATE(0x4)
KV_EEHW_READ_INSTANTIATE(0x5)
KV_EEHW_READ_INSTANTIATE(0x6)
KV_EEHW_READ_INSTANTIATE(0x7)
KV_EEHW_READ_INSTANTIATE(0x8)
KV_EEHW_READ_INSTANTIATE(0x9)
KV_EEHW_READ_INSTANTIATE(0xA)
KV_EEHW_READ_INSTANTIATE(0xB)
KV_EEHW_READ_INSTANTIATE(0xC)
KV_EEHW_READ_INSTANTIATE(0xD)
KV_EEHW_READ_INSTANTIATE(0xE)
KV_EEHW_READ_INSTANTIATE(0xF)
#undef KV_EEHW_READ_INSTANTIATE

// --------------------------------------------------------------------------------------
//  IntcStat speed hack
// --------------------------------------------------------------------------------------
namespace
{
	// The EE spins on INTC_STAT waiting for an interrupt: skip ahead to the event.
	void eeHwSkipToNextEvent(uint32_t addr)
	{
		if ((addr & ~3u) == INTC_STAT && (int32_t)(cpuRegs.cycle - eeNextEventCycle) < 0)
			cpuRegs.cycle = eeNextEventCycle;
	}
} // namespace

uint16_t KV_FASTCALL eeHwIntcStatRead16(uint32_t addr)
{
	eeHwSkipToNextEvent(addr);
	return eeHwRead16(addr);
}

uint32_t KV_FASTCALL eeHwIntcStatRead32(uint32_t addr)
{
	eeHwSkipToNextEvent(addr);
	return eeHwRead32(addr);
}
