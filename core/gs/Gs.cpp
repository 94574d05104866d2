// The GS privileged registers in the EE's window at 0x12000000: two 1 KB
// windows of the image (offsets 0x000-0x3FF and 0x1000-0x13FF) repeated over
// 64 KB, with the write rules of CSR, IMR, SMODE1/2 and BUSDIR.

#include "gs/Gs.h"

#include "hw/Vsync.h"
#include "gs/Gif.h"
#include "gs/MTGS.h"
#include "hw/Counters.h"
#include "hw/Hw.h"
#include "savestate/SaveStateStream.h"

#include <cstring>

// Reads copy bytes out of the register image without side effects, while writes may act as well as
// store. Writes to CSR, IMR and BUSDIR are picked out by exact address and go to an action
// function that updates the image itself; the same register written through a mirrored address
// only has its bytes changed. SMODE1 and SMODE2 are stored and then examined for the display mode
// and interlace flag. Acknowledging a signal in CSR also runs the GIF paths again.
alignas(16) uint8_t gsPrivRegs[GsPrivRegsSize];
uint32_t gsDisplayMode = 0;
uint8_t gsInterlaceFlag = 0;

namespace
{
	// Bits 0-9 and 12 survive: 0x12003010 falls on offset 0x1010, the bytes of IMR.
	constexpr uint32_t GsWindowMask = 0x13FF;
	constexpr uint32_t GsImr_SigMask = 1u << 8;

	uint8_t* gsImageAt(uint32_t addr, uint32_t width)
	{
		return &gsPrivRegs[(addr & GsWindowMask) & ~(width - 1)];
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

	void gsStore128(uint32_t addr, const EeReg128* value)
	{
		std::memcpy(gsImageAt(addr, 16), value, 16);
	}

	// The CSR value a narrow write at addr means, or false when it is not a CSR write.
	bool gsCsrValue(uint32_t addr, uint32_t value, uint32_t width, uint32_t& csr)
	{
		if (addr < GsAddr_CSR || addr >= GsAddr_CSR + 4 || (addr & (width - 1)))
			return false;
		// Shifts the value into its byte lane: 0x02 written as a byte at 0x12001001 becomes 0x200,
		// the RESET bit. The other lanes are zero, so they acknowledge nothing.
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
			gsWriteCsr(csr);
		else if (sizeof(T) > 1 && addr == GsAddr_IMR)
			gsWriteImr(value);
		else
			gsStore<T>(addr, value);
	}

	// BUSDIR sets the GIF's transfer direction; the GS thread catches up first.
	void gsWriteBusDir(uint64_t value)
	{
		gifUnit.stat->DIR = value & 1;
		if (gifUnit.stat->DIR)
		{
			gifUnit.stat->OPH = 1;
			gifUnit.FlushPartialPacket();
		}
		gsReg64(GsReg_BUSDIR) = value;
		// Has to follow the store, since the wait ends by copying the image to the GS thread's
		// registers.
		GetMtgs().WaitForGs(true, false, false);
	}
} // namespace

void gsRaiseInterrupt()
{
	intcRaiseInterrupt(INTC_GS);
}

void gsWriteCsr(uint32_t value)
{
	uint64_t& csr = gsReg64(GsReg_CSR);
	if (value & GsCsr_RESET)
	{
		// Dropped before the SIGNAL test below, so a write with both bits clears SIGNAL instead of
		// delivering the old signal.
		gifUnit.signal.pending = false;
		GetMtgs().SendSimplePacket(GsRingReset, 0, 0, 0);
		csr = GsCsr_AfterReset;
		gsReg64(GsReg_IMR) = GsImr_AfterReset;
	}
	if (value & GsCsr_SIGNAL)
	{
		// A held-back signal is delivered now, and the SIGNAL bit stays set for it. With SIGLBLID
		// 0x11112222, id 0x3333 and mask 0xFFFF, the low word becomes 0x11113333.
		if (gifUnit.signal.pending)
		{
			uint32_t& sigid = gsReg32(GsReg_SIGLBLID);
			const uint32_t id = gifUnit.signal.data[0], mask = gifUnit.signal.data[1];
			sigid = (sigid & ~mask) | (id & mask);
			if (!(gsReg64(GsReg_IMR) & GsImr_SigMask))
				gsRaiseInterrupt();
			csr |= GsCsr_SIGNAL;
		}
		else
		{
			csr &= ~uint64_t(GsCsr_SIGNAL);
		}
		gifUnit.signal.pending = false;
		gifUnit.ProcessPaths(false, true);
	}
	// Writing 1 clears: CSR 0x0E with value 0x02 leaves 0x0C. The mask is widened before the
	// inversion, or the upper 32 bits of CSR would be lost.
	csr &= ~uint64_t(value & (GsCsr_FINISH | GsCsr_HSINT | GsCsr_VSINT | GsCsr_EDWINT));
}

// Unmasking a source whose CSR bit is set raises the GS interrupt.
void gsWriteImr(uint32_t value)
{
	uint64_t& imr = gsReg64(GsReg_IMR);
	const uint32_t csr = uint32_t(gsReg64(GsReg_CSR));
	// Only a bit going from masked to open counts: old IMR 0x7F00, new value 0x7E00 and CSR bit 0
	// set raise it. The old IMR is needed here, so the store comes after.
	if ((~value >> 8) & (uint32_t(imr) >> 8) & csr & 0x1F)
		gsRaiseInterrupt();
	imr = (value & 0x1F00) | 0x6000;
}

void gsSetDisplayMode(uint32_t mode)
{
	if (mode == gsDisplayMode)
		return;
	gsDisplayMode = mode;
	UpdateVSyncRate();
}

void gsUpdateVideoMode(uint32_t addr, uint32_t value)
{
	if (addr == GsAddr_SMODE1)
	{
		// The 0x6000 pair is tested first and needs both bits; for 0x600000 either bit is enough.
		// 0x2000 alone gives mode 0.
		uint32_t mode = 0;
		if ((value & 0x6000) == 0x6000)
			mode = 1;
		else if (value & 0x600000)
			mode = 2;
		gsSetDisplayMode(mode);
	}
	else if (addr == GsAddr_SMODE2)
	{
		gsInterlaceFlag = value & 1;
	}
}

void gsClearRegisters()
{
	std::memset(gsPrivRegs, 0, GsPrivRegsSize);
}

void gsResetRegisters()
{
	GetMtgs().ResetGs();
	UpdateVSyncRate();
	gsClearRegisters();
	gsReg64(GsReg_CSR) = GsCsr_AfterReset;
	gsReg64(GsReg_IMR) = GsImr_AfterReset;
}

void gsRegsFreeze(SaveStateBase& state)
{
	state.FreezeMem(gsPrivRegs, int(GsPrivRegsSize));
	state.Freeze(gsDisplayMode);
}

uint8_t KV_FASTCALL gsRead8(uint32_t addr) { return gsLoad<uint8_t>(addr); }
uint16_t KV_FASTCALL gsRead16(uint32_t addr) { return gsLoad<uint16_t>(addr); }
uint32_t KV_FASTCALL gsRead32(uint32_t addr) { return gsLoad<uint32_t>(addr); }
void KV_FASTCALL gsRead64(uint32_t addr, uint64_t* out) { *out = gsLoad<uint64_t>(addr); }
void KV_FASTCALL gsRead128(uint32_t addr, EeReg128* out) { std::memcpy(out, gsImageAt(addr, 16), 16); }

void KV_FASTCALL gsWrite8(uint32_t addr, uint8_t value) { gsWriteNarrow<uint8_t>(addr, value); }
void KV_FASTCALL gsWrite16(uint32_t addr, uint16_t value) { gsWriteNarrow<uint16_t>(addr, value); }
void KV_FASTCALL gsWrite32(uint32_t addr, uint32_t value) { gsWriteNarrow<uint32_t>(addr, value); }

void KV_FASTCALL gsWriteDisplay64(uint32_t addr, const uint64_t* value)
{
	gsStore<uint64_t>(addr, *value);
	gsUpdateVideoMode(addr, uint32_t(*value));
}

void KV_FASTCALL gsWriteDisplay128(uint32_t addr, const EeReg128* value)
{
	gsStore128(addr, value);
	gsUpdateVideoMode(addr, value->UL[0]);
}

void KV_FASTCALL gsWriteControl64(uint32_t addr, const uint64_t* value)
{
	if (addr == GsAddr_CSR)
		gsWriteCsr(uint32_t(*value));
	else if (addr == GsAddr_IMR)
		gsWriteImr(uint32_t(*value));
	else if (addr == GsAddr_BUSDIR)
		gsWriteBusDir(*value);
	else
		gsStore<uint64_t>(addr, *value);
}

void KV_FASTCALL gsWriteControl128(uint32_t addr, const EeReg128* value)
{
	if (addr == GsAddr_CSR)
		gsWriteCsr(value->UL[0]);
	else if (addr == GsAddr_IMR)
		gsWriteImr(value->UL[0]);
	else
		gsStore128(addr, value);
}

// A write to 0x12003000 changes CSR's bytes at 0x1000 with no acknowledge, reset or interrupt.
void KV_FASTCALL gsWriteMirror64(uint32_t addr, const uint64_t* value) { gsStore<uint64_t>(addr, *value); }
void KV_FASTCALL gsWriteMirror128(uint32_t addr, const EeReg128* value) { gsStore128(addr, value); }
