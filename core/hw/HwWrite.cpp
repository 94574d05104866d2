// Writes of the EE hardware pages: the interrupt registers' clear and toggle
// rules, the counters, the debug-output register; other registers are
// stored. DMA channel starts are stored only: transfers are not written yet.

#include "hw/Hw.h"

#include "hw/Counters.h"
#include "hw/HwInterrupts.h"
#include "vif/VifCommands.h"

#include <cstring>

namespace
{
	bool eeHwIsCounter(uint32_t addr) { return (addr & 0xFFFF) < 0x2000; }
	bool eeHwIsFifo(uint32_t addr) { return (addr & 0xFFFF) >= 0x4000 && (addr & 0xFFFF) < 0x8000; }

	// Registers with write rules: `word` is the register's address, the value
	// is the written lane (shift = its bit position in the word).
	bool eeHwWriteSpecial(uint32_t word, uint32_t lane, uint32_t shift)
	{
		const uint32_t value = lane << shift;
		if (eeHwIsCounter(word))
		{
			eeCounterRegisterWrite(word, value);
			return true;
		}
		if (eeHwIsFifo(word))
			return true;

		switch (word)
		{
		case SIO_TXFIFO:
			if (shift == 0)
				eeSioTxByte((uint8_t)lane);
			return true;
		case INTC_STAT: // writing 1 clears
			eeHwReg32(INTC_STAT) &= ~value;
			eeIntcTestPending();
			return true;
		case INTC_MASK: // writing 1 toggles
			eeHwReg32(INTC_MASK) ^= value & 0x7FFF;
			eeIntcTestPending();
			return true;
		case DMAC_STAT: // status bits clear, mask bits toggle
			eeHwReg32(DMAC_STAT) = (eeHwReg32(DMAC_STAT) & ~(value & 0xFFFF)) ^ (value & 0xFFFF0000);
			eeDmacTestPending();
			return true;
		case DMAC_ENABLEW: // read back through DMAC_ENABLER
			eeHwReg32(DMAC_ENABLEW) = value;
			eeHwReg32(DMAC_ENABLER) = value;
			return true;
		case DMAC_ENABLER: // read only
			return true;
		}
		return false;
	}

	template <typename T>
	void eeHwWriteNarrow(uint32_t addr, T value)
	{
		addr &= ~(uint32_t)(sizeof(T) - 1);
		if (!eeHwWriteSpecial(addr & ~3u, value, (addr & 3) * 8))
			std::memcpy(&eeHwImage[addr & 0xFFFF], &value, sizeof(T));
	}

	// Wide writes: the low word goes through the register rules, the rest is stored.
	void eeHwWriteWide(uint32_t addr, const void* value, uint32_t width)
	{
		addr &= ~(width - 1);
		if (eeHwIsFifo(addr))
		{
			// A quadword written to a VIF FIFO goes to its command processor.
			uint32_t words[4];
			std::memcpy(words, value, sizeof(words));
			if (width == 16 && (addr & 0xF000) == 0x4000)
				vif0TransferBlock(words, 4, false);
			else if (width == 16 && (addr & 0xF000) == 0x5000)
				vif1TransferBlock(words, 4, false);
			return;
		}
		uint32_t low;
		std::memcpy(&low, value, 4);
		if (!eeHwWriteSpecial(addr, low, 0))
			std::memcpy(&eeHwImage[addr & 0xFFFF], &low, 4);
		std::memcpy(&eeHwImage[(addr & 0xFFFF) + 4], (const uint8_t*)value + 4, width - 4);
	}
} // namespace

template <unsigned page>
void KV_FASTCALL eeHwPageWrite8(uint32_t addr, uint8_t value)
{
	eeHwWriteNarrow<uint8_t>(addr, value);
}

template <unsigned page>
void KV_FASTCALL eeHwPageWrite16(uint32_t addr, uint16_t value)
{
	eeHwWriteNarrow<uint16_t>(addr, value);
}

template <unsigned page>
void KV_FASTCALL eeHwPageWrite32(uint32_t addr, uint32_t value)
{
	eeHwWriteNarrow<uint32_t>(addr, value);
}

template <unsigned page>
void KV_FASTCALL eeHwPageWrite64(uint32_t addr, const uint64_t* value)
{
	eeHwWriteWide(addr, value, 8);
}

template <unsigned page>
void KV_FASTCALL eeHwPageWrite128(uint32_t addr, const EeReg128* value)
{
	eeHwWriteWide(addr, value, 16);
}

#define KV_EEHW_WRITE_INSTANTIATE(page)                                         \
	template void KV_FASTCALL eeHwPageWrite8<page>(uint32_t, uint8_t);          \
	template void KV_FASTCALL eeHwPageWrite16<page>(uint32_t, uint16_t);        \
	template void KV_FASTCALL eeHwPageWrite32<page>(uint32_t, uint32_t);        \
	template void KV_FASTCALL eeHwPageWrite64<page>(uint32_t, const uint64_t*); \
	template void KV_FASTCALL eeHwPageWrite128<page>(uint32_t, const EeReg128*);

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
