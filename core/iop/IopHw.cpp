// The IOP hardware registers: the image, the interrupt controller, the DMA
// interrupt registers, the character output and the page handler sets.

#include "iop/IopHw.h"

#include "cdvd/Cdvd.h"
#include "cdvd/CdvdIopEvents.h"
#include "hw/Sif.h"
#include "iop/IopCounters.h"
#include "iop/IopDma.h"
#include "iop/IopHle.h"
#include "iop/R3000A.h"
#include "iop/Sio.h"
#include "iop/Sio2.h"
#include "pluginhost/PluginTables.h"
#include "settings/ShiftJis.h"
#include "settings/TraceLog.h"

#include "Utilities/Console.h"

// Backing store for the registers, indexed by the low 16 bits of the address. The alignment lets
// imageAt view it as 16-bit and 32-bit values.
alignas(16) uint8_t iopHwImage[IopHwSize];

namespace
{
	// The STDOUT line being assembled.
	constexpr size_t StdoutCapacity = 1024;
	char stdoutLine[StdoutCapacity];
	size_t stdoutLength = 0;
	bool stdoutAfterCr = false;

	// Rounds the offset down to a multiple of the access size, so an access never straddles two
	// registers: a 32-bit access at 0x1072 works on the word at 0x1070.
	template <typename T>
	T& imageAt(uint32_t addr)
	{
		return *reinterpret_cast<T*>(&iopHwImage[addr & 0xFFFF & ~uint32_t(sizeof(T) - 1)]);
	}

	// Plain storage of exactly the width written.
	uint32_t plainRead(uint32_t addr, unsigned bytes)
	{
		switch (bytes)
		{
			case 1: return imageAt<uint8_t>(addr);
			case 2: return imageAt<uint16_t>(addr);
			default: return imageAt<uint32_t>(addr);
		}
	}

	void plainWrite(uint32_t addr, unsigned bytes, uint32_t value)
	{
		switch (bytes)
		{
			case 1: imageAt<uint8_t>(addr) = uint8_t(value); break;
			case 2: imageAt<uint16_t>(addr) = uint16_t(value); break;
			default: imageAt<uint32_t>(addr) = value; break;
		}
	}

	// The arguments are evaluated even when the console is off, so pass only expressions without
	// side effects.
	template <typename... Args>
	void devWarning(const char* fmt, Args... args)
	{
		if (DevConsoleEnabled)
			DevConsole.Warning(fmt, args...);
	}

	// A 16-bit access to the upper half of a 32-bit register works on bits 16-31.
	unsigned halfShift(uint32_t addr, unsigned bytes)
	{
		// For example, a 16-bit access at 0x1072 gives 16 and one at 0x1070 gives 0; 32-bit
		// accesses are never shifted.
		return (bytes == 2 && (addr & 2)) ? 16 : 0;
	}

	uint32_t widthMask(unsigned bytes)
	{
		return bytes == 4 ? 0xFFFFFFFF : (bytes == 2 ? 0xFFFF : 0xFF);
	}

	// A DICR / DICR2 write: bits 0-23 take the value, bits 24-31 are cleared
	// where the value has a 1.
	void dicrWrite(uint32_t reg, uint32_t addr, unsigned bytes, uint32_t value)
	{
		// Only the accessed half changes. Writing 0x0100 as 16 bits to 0x10F6 gives v =
		// 0x01000000: flag bit 24 is cleared, bits 16-23 become 0, and bits 0-15 keep their value.
		const unsigned shift = halfShift(addr, bytes);
		const uint32_t field = widthMask(bytes) << shift;
		const uint32_t v = (value << shift) & field;
		uint32_t& dicr = iopHwReg32(reg);
		const uint32_t plainBits = field & 0x00FFFFFF;
		const uint32_t flagBits = field & 0xFF000000;
		dicr = (dicr & ~plainBits) | (v & plainBits);
		dicr &= ~(v & flagBits);
	}

	uint32_t sioRead(uint32_t addr, unsigned bytes)
	{
		switch (addr & 0xFFFF)
		{
			case 0x1040:
			{
				// A wide read takes one byte from the port for each byte of its width, the first
				// ending up in bits 0-7, so a 32-bit read consumes four.
				uint32_t v = 0;
				for (unsigned i = 0; i < bytes; ++i)
					v |= uint32_t(sioRead8()) << (8 * i);
				return v;
			}
			case 0x1044: return sio.status;
			// Mode and control are neighbouring 16-bit registers, so a 32-bit access covers both,
			// with control in the upper half.
			case 0x1048: return bytes == 4 ? (sio.mode | (uint32_t(sio.control) << 16)) : sio.mode;
			case 0x104A: return sio.control;
			case 0x104E: return sio.baud;
			default: return plainRead(addr, bytes);
		}
	}

	void sioWrite(uint32_t addr, unsigned bytes, uint32_t value)
	{
		switch (addr & 0xFFFF)
		{
			case 0x1040:
				for (unsigned i = 0; i < bytes; ++i)
					sioWrite8(uint8_t(value >> (8 * i)));
				break;
			// The status register ignores writes; nothing is stored in the image either.
			case 0x1044: break;
			case 0x1048:
				sio.mode = uint16_t(value);
				if (bytes == 4)
					sio.control = uint16_t(value >> 16);
				break;
			case 0x104A: sio.control = uint16_t(value); break;
			case 0x104E: sio.baud = uint16_t(value); break;
			default: plainWrite(addr, bytes, value); break;
		}
	}

	// Serves 16-bit and 32-bit reads; bytes go through page1Read8. Address ranges owned by a
	// device are tested first, then single registers by their word address, and whatever is left
	// comes from the image. A plug-in function that is not loaded reads as 0 in the USB, SPU2 and
	// DEV9 cases.
	uint32_t page1Read(uint32_t addr, unsigned bytes)
	{
		const uint32_t a = addr & 0xFFFF;
		const uint32_t reg = a & ~3u;
		if (a >= 0x1040 && a < 0x1050)
			return sioRead(addr, bytes);
		if (iopCounterRegisterAt(addr))
			return iopCounterRegisterRead(addr, bytes);
		if (a >= 0x1600 && a < 0x1700)
		{
			if (bytes == 2)
				return USBread16 ? USBread16(addr) : 0;
			return USBread32 ? USBread32(addr) : 0;
		}
		if (a >= 0x1C00 && a < 0x1E00)
		{
			if (bytes == 2)
				return SPU2read ? SPU2read(addr) : 0;
			// 32-bit reads of the SPU2 range bypass the plug-in and see only the image.
			return plainRead(addr, bytes);
		}
		switch (reg)
		{
			case IopHw_ICtrl:
			{
				// Reading this register also clears it, so the value is taken first. A 16-bit read
				// of either half clears the whole word.
				const uint32_t v = (iopHwReg32(IopHw_ICtrl) >> halfShift(addr, bytes)) & widthMask(bytes);
				iopHwReg32(IopHw_ICtrl) = 0;
				return v;
			}
			case 0x10AC: devWarning("SIF2 IOP TADR?? read"); break;
			// The switch matches both halves of the word, but only an access at its start asks the
			// plug-in; the upper half reads from the image. The register at 0x1500 works the same
			// way with argument 1.
			case 0x10C0:
				if (SPU2ReadMemAddr && a == 0x10C0)
					return SPU2ReadMemAddr(0) & widthMask(bytes);
				break;
			case 0x1500:
				if (SPU2ReadMemAddr && a == 0x1500)
					return SPU2ReadMemAddr(1) & widthMask(bytes);
				break;
			case 0x146C:
				// The DEV9 register is the upper half of this word, so a 32-bit read at 0x146C
				// comes from the image instead.
				if (a == 0x146E)
					return DEV9read16 ? DEV9read16(addr) : 0;
				break;
			case 0x1810: devWarning("GPU Data Read %x", plainRead(addr, bytes)); break;
			default: break;
		}
		return plainRead(addr, bytes);
	}

	// Follows the same order as page1Read. A case that returns has dealt with the write
	// completely; one that breaks also stores the value in the image at the end.
	void page1Write(uint32_t addr, unsigned bytes, uint32_t value)
	{
		const uint32_t a = addr & 0xFFFF;
		const uint32_t reg = a & ~3u;
		// Trimmed once here, so each handler below sees only bits that belong to the access.
		value &= widthMask(bytes);
		if (a >= 0x1040 && a < 0x1050)
		{
			sioWrite(addr, bytes, value);
			return;
		}
		if (iopCounterRegisterAt(addr))
		{
			iopCounterRegisterWrite(addr, bytes, value);
			return;
		}
		if (a >= 0x1600 && a < 0x1700)
		{
			if (bytes == 2)
			{
				if (USBwrite16)
					USBwrite16(addr, uint16_t(value));
			}
			else if (USBwrite32)
			{
				USBwrite32(addr, value);
			}
			return;
		}
		if (a >= 0x1C00 && a < 0x1E00)
		{
			if (bytes == 2 && SPU2write)
				SPU2write(addr, uint16_t(value));
			return; // 32-bit writes reach neither the plug-in nor the image
		}

		switch (reg)
		{
			case IopHw_IStat:
			{
				const unsigned shift = halfShift(addr, bytes);
				iopHwReg32(IopHw_IStat) &= (value << shift) | ~(widthMask(bytes) << shift);
				return;
			}
			case IopHw_IMask:
			case IopHw_ICtrl:
				plainWrite(addr, bytes, value);
				// The new value may let through an interrupt that is already pending, so the check
				// follows the store at once.
				iopCheckInterrupts();
				return;
			case IopHw_Dicr:
			case IopHw_Dicr2:
				dicrWrite(reg, addr, bytes, value);
				return;
			case 0x10AC: devWarning("SIF2 IOP TADR?? write"); break;
			case 0x10C0:
				// The plug-in is told and the image keeps a copy as well, because the case breaks
				// rather than returns.
				if (SPU2WriteMemAddr && a == 0x10C0)
					SPU2WriteMemAddr(0, value);
				break;
			case 0x1500:
				if (SPU2WriteMemAddr && a == 0x1500)
					SPU2WriteMemAddr(1, value);
				break;
			case 0x146C:
				if (a == 0x146E && DEV9write16)
					DEV9write16(addr, uint16_t(value));
				break;
			case 0x1810:
			{
				devWarning("GPUDATA Write %x", value);
				plainWrite(addr, bytes, value);
				// With the FIFO full the word is not queued and remains only in the image. Bit 26
				// at 0xF300 is cleared whenever the FIFO holds at least one word afterwards.
				if (sif2.fifo.Free() > 0)
					sifFifoWrite(sif2.fifo, &value, 1);
				if (sif2.fifo.count >= 1)
					iopHwReg32(0xF300) &= ~(1u << 26);
				return;
			}
			case 0x1814:
				devWarning("GPUSTATUS Write Command %x Param %x", value >> 24, value & 0xFFFFFF);
				return;
			case 0x1820: devWarning("MDEX 1820 Write %x", value); break;
			case 0x1824: devWarning("MDEX 1824 Write %x", value); break;
			default: break;
		}

		// The store comes before the DMA call, so the image already holds the new channel control
		// value when the channel is told about it. A negative channel means the address is no such
		// register.
		plainWrite(addr, bytes, value);
		const int channel = iopDmaChannelOfChcr(a);
		if (channel >= 0)
			iopDmaChcrWritten(unsigned(channel));
	}

	uint8_t page1Read8(uint32_t addr)
	{
		const uint32_t a = addr & 0xFFFF;
		if (a == 0x1040)
			return sioRead8();
		if (a == 0x146E)
			return DEV9read8 ? DEV9read8(addr) : 0;
		if (a >= 0x1600 && a < 0x1700)
			return USBread8 ? USBread8(addr) : 0;
		// The CD-ROM ports are decoded for byte accesses only; wider reads of these addresses go
		// to the image.
		switch (a)
		{
			case 0x1800: return cdromReadStatus();
			case 0x1801: return cdromReadResponse();
			case 0x1802: return cdromReadData();
			case 0x1803: return cdromReadInterruptFlags();
			default: break;
		}
		// Counter registers are not decoded for single bytes. The image value is returned and the
		// access is only logged.
		const uint8_t v = imageAt<uint8_t>(addr);
		if (a >= 0x1100 && a < 0x1130)
			devWarning("HwRead8 from Counter16 [ignored] @ 0x%08x = 0x%02x", addr, v);
		else if (a >= 0x1480 && a < 0x14A0)
			devWarning("HwRead8 from Counter32 [ignored] @ 0x%08x = 0x%02x", addr, v);
		return v;
	}

	void page1Write8(uint32_t addr, uint8_t value)
	{
		const uint32_t a = addr & 0xFFFF;
		if (a == 0x1040)
		{
			sioWrite8(value);
			return;
		}
		if (a == 0x146E)
		{
			if (DEV9write8)
				DEV9write8(addr, value);
			return;
		}
		if (a >= 0x1600 && a < 0x1700)
		{
			if (USBwrite8)
				USBwrite8(addr, value);
			return;
		}
		// These four ports take the byte and leave the image untouched.
		switch (a)
		{
			case 0x1800: cdromWriteControl(value); return;
			case 0x1801: cdromWriteCommand(value); return;
			case 0x1802: cdromWriteParam(value); return;
			case 0x1803: cdromWriteRequest(value); return;
			default: break;
		}
		imageAt<uint8_t>(addr) = value;
	}

	bool isFwRegister(uint32_t a) { return a >= 0x8400 && a <= 0x8550; }
} // namespace

void iopHwClearImage()
{
	std::memset(iopHwImage, 0, sizeof(iopHwImage));
}

void iopHwReset()
{
	// The image is cleared first, so register values that a later initialiser places in it are
	// kept.
	iopHwClearImage();
	iopStdoutReset();
	cdromReset();
	cdvdReset();
	iopCountersInit();
	sioInit();
}

void iopRaiseInterrupt(unsigned line)
{
	// The line is latched whatever the mask holds. Masking the number with 31 keeps the shift
	// within the 32-bit register.
	iopHwReg32(IopHw_IStat) |= 1u << (line & 31);
	iopCheckInterrupts();
}

namespace
{
	// c is the channel's position within its register and channel its overall number. Channel 9
	// has c = 2: enable bit 18 and flag bit 26 of DICR2, and bit 18 of Cause. With the enable bit
	// clear nothing is recorded; once set, the flag stays until the guest writes a 1 to it.
	void dmaInterrupt(uint32_t dicrReg, unsigned c, unsigned channel)
	{
		uint32_t& dicr = iopHwReg32(dicrReg);
		if (!(dicr & (1u << (16 + c))))
			return;
		dicr |= 1u << (24 + c);
		iopRegs.cp0[IopCop0_Cause] |= 1u << (9 + channel);
		iopRaiseInterrupt(IopInt_Dma);
	}
} // namespace

void iopDmaInterrupt(unsigned channel)
{
	// Channels 0-6 belong to DICR and 7-13 to DICR2; a number outside a function's own range is
	// ignored.
	if (channel < 7)
		dmaInterrupt(IopHw_Dicr, channel, channel);
}

void iopDmaInterrupt2(unsigned channel)
{
	if (channel >= 7 && channel < 14)
		dmaInterrupt(IopHw_Dicr2, channel - 7, channel);
}

void iopStdoutReset()
{
	// An unfinished line is discarded, not printed.
	stdoutLength = 0;
	stdoutAfterCr = false;
}

// Collects bytes until a line ends, treating CR, LF and CR LF alike as one line end. For "a", CR,
// LF, "b": the CR is stored as a line feed and prints "a", the LF after it is skipped, and "b"
// starts the next line.
void iopStdoutByte(uint8_t byte)
{
	if (!ConsoleLogs.IOPout.IsActive())
		return;
	const bool afterCr = stdoutAfterCr;
	stdoutAfterCr = byte == '\r';
	if (byte == '\n' && afterCr)
		return;
	if (byte == '\r')
		byte = '\n';
	stdoutLine[stdoutLength++] = char(byte);
	// Flushing at 1023 characters leaves the last element of the array for the terminating zero.
	if (stdoutLength >= StdoutCapacity - 1 || byte == '\n')
	{
		stdoutLine[stdoutLength] = 0;
		iopConsoleWrite(ShiftJisToUnicode(stdoutLine));
		stdoutLength = 0;
	}
}

namespace
{
	// Page 3: plain but for a constant byte and the character output.
	uint8_t page3Read8(uint32_t addr)
	{
		if ((addr & 0xFFFF) == 0x3100)
			return 0x10;
		return imageAt<uint8_t>(addr);
	}

	void page3Write8(uint32_t addr, uint8_t value)
	{
		// The byte is printed and also stored, so a later read returns the last character written.
		if ((addr & 0xFFFF) == IopHw_Stdout)
			iopStdoutByte(value);
		imageAt<uint8_t>(addr) = value;
	}

	// Only the low half of a word reaches page 3.
	void page3Write32(uint32_t addr, uint32_t value)
	{
		*reinterpret_cast<uint16_t*>(&imageAt<uint32_t>(addr)) = uint16_t(value);
	}

	// Page 8: SIO2 and FW. SIO2's byte registers and 32-bit registers go to the port;
	// other accesses are plain image storage.
	uint8_t page8Read8(uint32_t addr)
	{
		// This read takes a byte from the port's FIFO, so it has a side effect. Only 8-bit reads
		// do so; 16-bit ones see the image.
		if ((addr & 0xFFFF) == 0x8264)
			return sio2FifoRead();
		return imageAt<uint8_t>(addr);
	}

	uint32_t page8Read32(uint32_t addr)
	{
		if (isFwRegister(addr & 0xFFFF))
			return FWread32 ? FWread32(addr) : 0;
		// sio2Read32 fills value only for an address it handles, and its result must be tested
		// before value is used.
		uint32_t value;
		if (sio2Read32(addr, value))
			return value;
		return imageAt<uint32_t>(addr);
	}

	void page8Write8(uint32_t addr, uint8_t value)
	{
		if ((addr & 0xFFFF) == 0x8260)
		{
			sio2SerialIn(value);
			return;
		}
		imageAt<uint8_t>(addr) = value;
	}

	void page8Write32(uint32_t addr, uint32_t value)
	{
		const uint32_t a = addr & 0xFFFF;
		// This test has to come first: the FW range lies above 0x8280, where the check below drops
		// every write.
		if (isFwRegister(a))
		{
			if (FWwrite32)
				FWwrite32(addr, value);
			return;
		}
		// Writes above 0x8280 reach neither the port nor the image. Up to that address the port is
		// asked first, and the image stores only what it declines.
		if (a > 0x8280 || sio2Write32(addr, value))
			return;
		imageAt<uint32_t>(addr) = value;
	}
} // namespace

// The page is a template argument, so the choice of handler is made at compile time and each
// instance holds a single path. The address itself is not checked against the page: an instance
// must be installed only for addresses of its own page, bits 12-15.
template <unsigned page>
uint8_t KV_FASTCALL iopHwRead8(uint32_t addr)
{
	if constexpr (page == 1)
		return page1Read8(addr);
	else if constexpr (page == 3)
		return page3Read8(addr);
	else if constexpr (page == 8)
		return page8Read8(addr);
	else
		return imageAt<uint8_t>(addr);
}

// Only page 1 has 16-bit registers with behaviour of their own; on the other pages this width is
// plain storage.
template <unsigned page>
uint16_t KV_FASTCALL iopHwRead16(uint32_t addr)
{
	if constexpr (page == 1)
		return uint16_t(page1Read(addr, 2));
	else
		return imageAt<uint16_t>(addr);
}

template <unsigned page>
uint32_t KV_FASTCALL iopHwRead32(uint32_t addr)
{
	if constexpr (page == 1)
		return page1Read(addr, 4);
	else if constexpr (page == 8)
		return page8Read32(addr);
	else
		return imageAt<uint32_t>(addr);
}

template <unsigned page>
void KV_FASTCALL iopHwWrite8(uint32_t addr, uint8_t value)
{
	if constexpr (page == 1)
		page1Write8(addr, value);
	else if constexpr (page == 3)
		page3Write8(addr, value);
	else if constexpr (page == 8)
		page8Write8(addr, value);
	else
		imageAt<uint8_t>(addr) = value;
}

// A 16-bit write to the character output register on page 3 is only stored; printing needs an
// 8-bit write.
template <unsigned page>
void KV_FASTCALL iopHwWrite16(uint32_t addr, uint16_t value)
{
	if constexpr (page == 1)
		page1Write(addr, 2, value);
	else
		imageAt<uint16_t>(addr) = value;
}

template <unsigned page>
void KV_FASTCALL iopHwWrite32(uint32_t addr, uint32_t value)
{
	if constexpr (page == 1)
		page1Write(addr, 4, value);
	else if constexpr (page == 3)
		page3Write32(addr, value);
	else if constexpr (page == 8)
		page8Write32(addr, value);
	else
		imageAt<uint32_t>(addr) = value;
}

// The template bodies are in this source file, so other units can link only against the instances
// created here. A page with its own handlers needs a line below as well as its branches above.
#define KV_IOPHW_INSTANTIATE(page) \
	template uint8_t KV_FASTCALL iopHwRead8<page>(uint32_t); \
	template uint16_t KV_FASTCALL iopHwRead16<page>(uint32_t); \
	template uint32_t KV_FASTCALL iopHwRead32<page>(uint32_t); \
	template void KV_FASTCALL iopHwWrite8<page>(uint32_t, uint8_t); \
	template void KV_FASTCALL iopHwWrite16<page>(uint32_t, uint16_t); \
	template void KV_FASTCALL iopHwWrite32<page>(uint32_t, uint32_t);

KV_IOPHW_INSTANTIATE(IopHwAnyPage)
KV_IOPHW_INSTANTIATE(1)
KV_IOPHW_INSTANTIATE(3)
KV_IOPHW_INSTANTIATE(8)
#undef KV_IOPHW_INSTANTIATE

const char* iopHwRegisterName(uint32_t addr, unsigned bits)
{
	// The lookup reads no register, so naming an address has no side effects. Ranges are tested
	// first and single addresses last; bits is the access width and matters only where one address
	// names a different register at 32 bits.
	const uint32_t a = addr & 0xFFFF;
	static const char* const ssbus1[] = {"SSBUS spd_addr", "SSBUS pio_addr", "SSBUS spd_delay", "SSBUS dev1_delay",
		"SSBUS rom_delay", "SSBUS spu_delay", "SSBUS dev5_delay", "SSBUS pio_delay", "SSBUS com_delay"};
	static const char* const ssbus4[] = {"SSBUS dev1_addr", "SSBUS spu_addr", "SSBUS dev5_addr", "SSBUS spu1_addr",
		"SSBUS dev9_addr3", "SSBUS spu1_delay", "SSBUS dev9_delay2", "SSBUS dev9_delay3", "SSBUS dev9_delay1"};
	static const char* const dmaNames[14][5] = {
		{"DMA0 MADR", "DMA0 BCR_size", "DMA0 BCR_count", "DMA0 CHCR", "DMA0 TADR"},
		{"DMA1 MADR", "DMA1 BCR_size", "DMA1 BCR_count", "DMA1 CHCR", "DMA1 TADR"},
		{"DMA2 MADR", "DMA2 BCR_size", "DMA2 BCR_count", "DMA2 CHCR", "DMA2 TADR"},
		{"DMA3 MADR", "DMA3 BCR_size", "DMA3 BCR_count", "DMA3 CHCR", "DMA3 TADR"},
		{"[SPU]DMA4 MADR", "DMA4 BCR_size", "DMA4 BCR_count", "DMA4 CHCR", "DMA4 TADR"},
		{"DMA5 MADR", "DMA5 BCR_size", "DMA5 BCR_count", "DMA5 CHCR", "DMA5 TADR"},
		{"DMA6 MADR", "DMA6 BCR_size", "DMA6 BCR_count", "DMA6 CHCR", "DMA6 TADR"},
		{"[SPU2]DMA7 MADR", "DMA7 BCR_size", "DMA7 BCR_count", "DMA7 CHCR", "DMA7 TADR"},
		{"DMA8 MADR", "DMA8 BCR_size", "DMA8 BCR_count", "DMA8 CHCR", "DMA8 TADR"},
		{"DMA9 MADR", "DMA9 BCR_size", "DMA9 BCR_count", "DMA9 CHCR", "DMA9 TADR"},
		{"DMA10 MADR", "DMA10 BCR_size", "DMA10 BCR_count", "DMA10 CHCR", "DMA10 TADR"},
		{"DMA11 MADR", "DMA11 BCR_size", "DMA11 BCR_count", "DMA11 CHCR", "DMA11 TADR"},
		{"DMA12 MADR", "DMA12 BCR_size", "DMA12 BCR_count", "DMA12 CHCR", "DMA12 TADR"},
		{"DMA13 MADR", "DMA13 BCR_size", "DMA13 BCR_count", "DMA13 CHCR", "DMA13 TADR"},
	};
	static const char* const dmaBcr32[14] = {"DMA0 BCR", "DMA1 BCR", "DMA2 BCR", "DMA3 BCR", "DMA4 BCR", "DMA5 BCR",
		"DMA6 BCR", "DMA7 BCR", "DMA8 BCR", "DMA9 BCR", "DMA10 BCR", "DMA11 BCR", "DMA12 BCR", "DMA13 BCR"};

	if (a >= 0x1000 && a <= 0x1020 && (a & 3) == 0)
		return ssbus1[(a - 0x1000) / 4];
	if (a >= 0x1400 && a <= 0x1420 && (a & 3) == 0)
		return ssbus4[(a - 0x1400) / 4];

	const bool dmaLow = a >= 0x1080 && a < 0x10F0;
	const bool dmaHigh = a >= 0x1500 && a < 0x1570;
	if (dmaLow || dmaHigh)
	{
		// Each channel takes 16 bytes and each block holds seven, so n stays within 0-13. For
		// 0x1528 the result is 7 + 2 = 9, and the low digit 8 selects "DMA9 CHCR".
		const unsigned n = dmaLow ? (a - 0x1080) / 16 : 7 + (a - 0x1500) / 16;
		switch (a & 0xF)
		{
			case 0x0: return dmaNames[n][0];
			// A 32-bit access covers the size and count halves together, so it gets the name of
			// the whole register.
			case 0x4: return bits == 32 ? dmaBcr32[n] : dmaNames[n][1];
			case 0x6: return dmaNames[n][2];
			case 0x8: return dmaNames[n][3];
			case 0xC: return dmaNames[n][4];
			default: return "unknown";
		}
	}
	if (a >= 0x1100 && a < 0x1130)
	{
		switch (a & 0xF)
		{
			case 0x0: return "CNT16_COUNT";
			case 0x4: return "CNT16_MODE";
			case 0x8: return "CNT16_TARGET";
			default: return "unknown";
		}
	}
	if (a >= 0x1480 && a < 0x14B0)
	{
		switch (a & 0xF)
		{
			case 0x0: return "CNT32_COUNT";
			case 0x2: return "CNT32_COUNT_hi";
			case 0x4: return "CNT32_MODE";
			case 0x8: return "CNT32_TARGET";
			case 0xA: return "CNT32_TARGET_hi";
			default: return "unknown";
		}
	}
	if (a >= 0x1600 && a < 0x1700)
		return "USB";
	if (a >= 0x1C00 && a < 0x1E00)
		return "SPU2";
	if (a >= 0x8200 && a < 0x8240)
		return "SIO2 param";
	if (a >= 0x8240 && a < 0x8260)
		return "SIO2 send";

	switch (a)
	{
		case 0x1040: return "SIO";
		case 0x1044: return "SIO STAT";
		case 0x1048: return bits == 32 ? "SIO_MODE+CTRL" : "SIO MODE";
		case 0x104A: return "SIO CTRL";
		case 0x104E: return "SIO BAUD";
		case 0x1060: return "RAM_SIZE";
		case 0x1070: return "IREG";
		case 0x1072: return "IREG_hi";
		case 0x1074: return "IMASK";
		case 0x1076: return "IMASK_hi";
		case 0x1078: return "ICTRL";
		case 0x107A: return "ICTRL_hi";
		case 0x10F0: return "DMA PCR";
		case 0x10F4: return "DMA ICR";
		case 0x1570: return "DMA PCR2";
		case 0x1574: return "DMA ICR2";
		case 0x1450: return "ICFG";
		case 0x146E: return "DEV9_R_REV/DATA";
		case 0x14C0: return "RTC_HOLDMODE";
		case 0x1800: return "CDROM DATA0 (Index/Status Reg)";
		case 0x1801: return "CDROM DATA1";
		case 0x1802: return "CDROM DATA2";
		case 0x1803: return "CDROM DATA3";
		case 0x1810: return "PS1 GPU DATA";
		case 0x1814: return "PS1 GPU STATUS";
		case 0x380C: return "STDOUT";
		case 0x8264: return "SIO2 FIFO";
		case 0x8268: return "SIO2 CTRL";
		case 0x826C: return "SIO2 RECV1";
		case 0x8270: return "SIO2 RECV2";
		case 0x8274: return "SIO2 RECV3";
		case 0x8278: return "SIO2 8278";
		case 0x827C: return "SIO2 827C";
		case 0x8280: return "SIO2 INTR";
		default: return "unknown";
	}
}
