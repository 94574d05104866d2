// The GS privileged registers in the EE's window at 0x12000000: two 1 KB
// windows of the register image (offsets 0x000-0x3FF and 0x1000-0x13FF)
// repeated over 64 KB, with the write rules of CSR and IMR.

#include "gs/Gs.h"

#include "hw/Vsync.h"
#include "gs/Gif.h"
#include "hw/Hw.h"

#include <cstring>

uint32_t gsVideoMode = 0;
uint32_t gsInterlaceBit = 0;

namespace
{
	constexpr uint32_t GsWindowMask = 0x13FF;
	constexpr uint32_t GsImr_SignalMask = 1u << 8;

	uint8_t* gsImageAt(uint32_t addr, uint32_t width)
	{
		return &gsRegisterImage[(addr & GsWindowMask) & ~(width - 1)];
	}

	template <typename T>
	T gsLoad(uint32_t addr)
	{
		T value;
		std::memcpy(&value, gsImageAt(addr, sizeof(T)), sizeof(T));
		return value;
	}

	template <typename T>
	void gsStore(uint32_t addr, T value)
	{
		std::memcpy(gsImageAt(addr, sizeof(T)), &value, sizeof(T));
	}

	// A write that reaches CSR, as a 32-bit CSR value. The value itself is never stored.
	void gsCsrWrite(uint32_t value)
	{
		uint64_t& csr = gsReg64(GsReg_CSR);
		if (value & GsCsr_RESET)
		{
			GetMtgs().SendSimplePacket(GsRingReset, 0, 0, 0);
			gifUnit.signal.pending = false;
			csr = GsCsr_AfterReset;
			gsReg64(GsReg_IMR) = GsImr_AfterReset;
		}
		if (value & GsCsr_SIGNAL)
		{
			if (gifUnit.signal.pending)
			{
				uint32_t& sigid = gsReg32(GsReg_SIGLBLID);
				sigid = (sigid & ~gifUnit.signal.data[1]) | (gifUnit.signal.data[0] & gifUnit.signal.data[1]);
				if (!(gsReg64(GsReg_IMR) & GsImr_SignalMask))
					intcRaiseInterrupt(INTC_GS);
				csr |= GsCsr_SIGNAL;
			}
			else
			{
				csr &= ~(uint64_t)GsCsr_SIGNAL;
			}
			gifUnit.signal.pending = false;
			gifUnit.ProcessPaths(false, true);
		}
		csr &= ~(uint64_t)(value & (GsCsr_FINISH | GsCsr_HSINT | GsCsr_VSINT | GsCsr_EDWINT));
	}

	// Unmasking a source whose CSR bit is set raises the GS interrupt.
	void gsImrWrite(uint32_t value)
	{
		uint64_t& imr = gsReg64(GsReg_IMR);
		const uint32_t csr = (uint32_t)gsReg64(GsReg_CSR);
		if ((~value >> 8) & ((uint32_t)imr >> 8) & csr & 0x1F)
			intcRaiseInterrupt(INTC_GS);
		imr = (value & 0x1F00) | 0x6000;
	}

	// The CSR value a narrow write at addr means, or false when it is not a CSR write.
	bool gsCsrValue(uint32_t addr, uint32_t value, uint32_t width, uint32_t& csr)
	{
		if (addr < GsAddr_CSR || addr >= GsAddr_CSR + 4 || (addr & (width - 1)))
			return false;
		csr = value << ((addr & 3) * 8);
		return true;
	}

	template <typename T>
	void gsWriteNarrow(uint32_t addr, T value)
	{
		if (sizeof(T) > 1)
			gsUpdateVideoMode(addr, value);
		uint32_t csr;
		if (gsCsrValue(addr, value, sizeof(T), csr))
			gsCsrWrite(csr);
		else if (sizeof(T) > 1 && addr == GsAddr_IMR)
			gsImrWrite(value);
		else
			gsStore<T>(addr, value);
	}
} // namespace

void gsUpdateVideoMode(uint32_t addr, uint32_t value)
{
	if (addr == GsAddr_SMODE1)
	{
		uint32_t mode = 0;
		if ((value & 0x6000) == 0x6000)
			mode = 1;
		else if (value & 0x600000)
			mode = 2;
		if (mode != gsVideoMode)
		{
			gsVideoMode = mode;
			UpdateVSyncRate();
		}
	}
	else if (addr == GsAddr_SMODE2)
	{
		gsInterlaceBit = value & 1;
	}
}

void gsResetRegisters()
{
	std::memset(gsRegisterImage, 0, GsRegisterImageSize);
	gsReg64(GsReg_CSR) = GsCsr_AfterReset;
	gsReg64(GsReg_IMR) = GsImr_AfterReset;
	gsVideoMode = 0;
	gsInterlaceBit = 0;
}

uint8_t KV_FASTCALL gsRead8(uint32_t addr) { return gsLoad<uint8_t>(addr); }
uint16_t KV_FASTCALL gsRead16(uint32_t addr) { return gsLoad<uint16_t>(addr); }
uint32_t KV_FASTCALL gsRead32(uint32_t addr) { return gsLoad<uint32_t>(addr); }
void KV_FASTCALL gsRead64(uint32_t addr, uint64_t* out) { *out = gsLoad<uint64_t>(addr); }
void KV_FASTCALL gsRead128(uint32_t addr, EeReg128* out) { std::memcpy(out, gsImageAt(addr, 16), 16); }

void KV_FASTCALL gsWrite8(uint32_t addr, uint8_t value) { gsWriteNarrow<uint8_t>(addr, value); }
void KV_FASTCALL gsWrite16(uint32_t addr, uint16_t value) { gsWriteNarrow<uint16_t>(addr, value); }
void KV_FASTCALL gsWrite32(uint32_t addr, uint32_t value) { gsWriteNarrow<uint32_t>(addr, value); }

// 64/128-bit writes. A 128-bit write is its low doubleword's write plus the
// high doubleword stored beside it.
void KV_FASTCALL gsWrite64_generic(uint32_t addr, const uint64_t* value)
{
	gsStore<uint64_t>(addr, *value);
}

void KV_FASTCALL gsWrite64_page0(uint32_t addr, const uint64_t* value)
{
	gsUpdateVideoMode(addr, (uint32_t)*value);
	gsStore<uint64_t>(addr, *value);
}

void KV_FASTCALL gsWrite64_page1(uint32_t addr, const uint64_t* value)
{
	if (addr == GsAddr_CSR)
		gsCsrWrite((uint32_t)*value);
	else if (addr == GsAddr_IMR)
		gsImrWrite((uint32_t)*value);
	else
		gsStore<uint64_t>(addr, *value);
}

namespace
{
	void gsWrite128With(void(KV_FASTCALL* write64)(uint32_t, const uint64_t*), uint32_t addr, const EeReg128* value)
	{
		addr &= ~15u;
		write64(addr, &value->UD[0]);
		gsStore<uint64_t>(addr + 8, value->UD[1]);
	}
} // namespace

void KV_FASTCALL gsWrite128_generic(uint32_t addr, const EeReg128* value) { gsWrite128With(gsWrite64_generic, addr, value); }
void KV_FASTCALL gsWrite128_page0(uint32_t addr, const EeReg128* value) { gsWrite128With(gsWrite64_page0, addr, value); }
void KV_FASTCALL gsWrite128_page1(uint32_t addr, const EeReg128* value) { gsWrite128With(gsWrite64_page1, addr, value); }
