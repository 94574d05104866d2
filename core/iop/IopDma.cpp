// The IOP DMA channels.

#include "iop/IopDma.h"

#include "cdvd/CdvdIopEvents.h"
#include "hw/Hw.h"
#include "hw/Sif.h"
#include "iop/IopCounters.h"
#include "iop/IopHw.h"
#include "iop/IopMem.h"
#include "iop/R3000A.h"
#include "iop/Sio2.h"
#include "pluginhost/PluginTables.h"

#include "Utilities/Console.h"

namespace
{
	constexpr unsigned SpuCounterSlot = 6;

	uint32_t& chcrOf(unsigned n) { return iopHwReg32(iopDmaChannelBase(n) + IopDmaChcrOffset); }

	// The block count in the high half times the words per block in the low half: 0x00100010 gives
	// 16 x 16 = 256 words. A zero in either half gives zero words.
	uint32_t bcrWords(uint32_t bcr) { return (bcr >> 16) * (bcr & 0xFFFF); }

	// Bytes a device may move from or to IOP RAM at madr: `bytes` cut at
	// the end of RAM, with a warning when cut.
	uint32_t clampToRam(const char* what, uint32_t madr, uint64_t bytes)
	{
		const uint32_t start = madr & IopRamMask;
		const uint32_t room = IopRamSize - start;
		// The count arrives in 64 bits so that a large BCR product, already scaled to bytes by the
		// caller, can't wrap and slip past this test.
		if (bytes <= room)
			return uint32_t(bytes);
		Console.Warning("IOP DMA %s: %llu bytes at 0x%06x run past the end of IOP RAM; cut to %u", what,
			(unsigned long long)bytes, start, room);
		return room;
	}

	void* ramPointer(uint32_t madr)
	{
		// Null while there is no IOP RAM, so callers test the pointer before handing it to a
		// plug-in.
		return iopMem ? iopMem->Main + (madr & IopRamMask) : nullptr;
	}

	// The SPU2 plug-in catches up and its counter slot times the transfer.
	void spu2Catchup(uint32_t words)
	{
		if (!SPU2async)
			return;
		IopCounter& slot = iopCounters[SpuCounterSlot];
		const uint32_t now = iopRegs.cycle;
		// Unsigned subtraction keeps the elapsed count right when the cycle counter wraps between
		// two calls.
		SPU2async(now - slot.startCycle);
		slot.period = int32_t(words * 3);
		slot.startCycle = now;

		// The delta counts from the base, so both move together and the due cycle stays put: base
		// 1000, delta 500 and now 1200 become base 1200 and delta 300, still due at 1500. The
		// tests below can only bring events nearer.
		iopCounterNextDelta -= int32_t(now - iopCounterNextBase);
		iopCounterNextBase = now;
		if (iopCounterNextDelta > slot.period)
			iopCounterNextDelta = slot.period;
		if (int32_t(iopNextEventCycle - now) > iopCounterNextDelta)
			iopNextEventCycle = now + uint32_t(iopCounterNextDelta);
	}

	void spu2Dma(unsigned core, uint32_t madr, uint32_t bcr, uint32_t chcr)
	{
		const uint32_t words = bcrWords(bcr);
		spu2Catchup(words);

		const char* const name = core == 0 ? "SPU2 core 0" : "SPU2 core 1";
		uint16_t* const mem = static_cast<uint16_t*>(ramPointer(madr));
		// The plug-in counts 16-bit units: 256 words are 1024 bytes, or 512 units. This function
		// doesn't call iopDmaFinish itself, unlike the DEV9 and ordering-table transfers.
		const uint32_t units = clampToRam(name, madr, uint64_t(words) * 4) / 2;
		if (chcr == 0x01000200)
		{
			auto read = core == 0 ? SPU2readDMA4Mem : SPU2readDMA7Mem;
			if (read && mem)
				read(mem, units);
			iopMemRamWritten(madr, units * 2);
		}
		else if (chcr == 0x01000201)
		{
			auto write = core == 0 ? SPU2writeDMA4Mem : SPU2writeDMA7Mem;
			if (write && mem)
				write(mem, units);
		}
		else
		{
			Console.Warning("*** DMA %c - SPU unknown *** %x addr = %x size = %x", core == 0 ? '4' : '7', chcr,
				madr, bcr);
		}
	}

	// The SIF links: the IOP side becomes busy and not ended, then the
	// link's loop runs until neither side moves.
	void sifIopStart(SifRecord& sif, void (*loop)())
	{
		sif.iopEnd = 0;
		sif.iopBusy = 1;
		loop();
	}
} // namespace

void iopDmaFinish(unsigned n)
{
	// Busy is cleared first, so the channel already reads as idle when its interrupt is raised.
	chcrOf(n) &= ~IopChcr_Busy;
	if (n < 7)
		iopDmaInterrupt(n);
	else
		iopDmaInterrupt2(n);
}

int iopDmaChannelOfChcr(uint32_t offset)
{
	// Byte and halfword accesses fold onto their word, so 0x108A counts as 0x1088, channel 0. In
	// the second block 0x1528 gives 7 + 2 = 9.
	offset &= 0xFFFC;
	if (offset >= 0x1080 && offset < 0x10F0 && (offset & 0xF) == IopDmaChcrOffset)
		return int((offset - 0x1080) >> 4);
	if (offset >= 0x1500 && offset < 0x1570 && (offset & 0xF) == IopDmaChcrOffset)
		return int(7 + ((offset - 0x1500) >> 4));
	return -1;
}

bool iopDmaEnabled(unsigned n)
{
	const uint32_t dpcr = iopHwReg32(n < 7 ? IopHw_Dpcr : IopHw_Dpcr2);
	const unsigned c = n < 7 ? n : n - 7;
	// Each channel has four bits, the top one being its enable: channel 9 has c = 2 and is tested
	// at bit 11 of DPCR2.
	return (dpcr >> (4 * c + 3)) & 1;
}

void iopDmaChcrWritten(unsigned n)
{
	const uint32_t base = iopDmaChannelBase(n);
	const uint32_t chcr = iopHwReg32(base + IopDmaChcrOffset);
	// A busy channel that isn't enabled is left alone here, with its busy bit still set.
	if (!(chcr & IopChcr_Busy) || !iopDmaEnabled(n))
		return;
	const uint32_t madr = iopHwReg32(base + IopDmaMadrOffset);
	const uint32_t bcr = iopHwReg32(base + IopDmaBcrOffset);
	switch (n)
	{
		case 2: iopSif2DmaStart(madr, bcr, chcr); break;
		case 3: cdromDmaTransfer(madr, bcr, chcr); break;
		case 4: iopSpu2DmaCore0(madr, bcr, chcr); break;
		case 6: iopOtClearDma(madr, bcr, chcr); break;
		case 7: iopSpu2DmaCore1(madr, bcr, chcr); break;
		case 8: iopDev9Dma(madr, bcr, chcr); break;
		case 9: iopSif0DmaStart(madr, bcr, chcr); break;
		case 10: iopSif1DmaStart(madr, bcr, chcr); break;
		case 11: sio2DmaIn(madr, bcr, chcr); break;
		case 12: sio2DmaOut(madr, bcr, chcr); break;
		default: break; // MDEC and PIO: plain registers
	}
}

void iopSpu2DmaCore0(uint32_t madr, uint32_t bcr, uint32_t chcr)
{
	spu2Dma(0, madr, bcr, chcr);
}

void iopSpu2DmaCore1(uint32_t madr, uint32_t bcr, uint32_t chcr)
{
	spu2Dma(1, madr, bcr, chcr);
}

void iopDev9Dma(uint32_t madr, uint32_t bcr, uint32_t chcr)
{
	const uint32_t size = clampToRam("DEV9", madr, uint64_t(bcrWords(bcr)) * 8);
	uint32_t* const mem = static_cast<uint32_t*>(ramPointer(madr));
	// Only the two plain modes move data: 0x01000202, say, moves nothing.
	switch (chcr)
	{
		case 0x01000200:
			if (DEV9readDMA8Mem && mem)
				DEV9readDMA8Mem(mem, int32_t(size));
			iopMemRamWritten(madr, size);
			break;
		case 0x01000201:
			if (DEV9writeDMA8Mem && mem)
				DEV9writeDMA8Mem(mem, int32_t(size));
			break;
		default: break;
	}
	iopDmaFinish(8);
}

void iopOtClearDma(uint32_t madr, uint32_t bcr, uint32_t chcr)
{
	if (chcr == 0x11000002 && bcr != 0 && iopMem)
	{
		// The list runs downwards from MADR; it never leaves IOP RAM.
		uint32_t start = madr & IopRamMask & ~3u;
		uint32_t count = bcr;
		// From start down to offset 0 there are start / 4 + 1 words: start 8 covers offsets 8, 4
		// and 0.
		if (count > start / 4 + 1)
		{
			Console.Warning("IOP DMA OT clear: %u words down from 0x%06x run below IOP RAM; cut to %u", bcr,
				start, start / 4 + 1);
			count = start / 4 + 1;
		}
		// The links are built from the unmasked address, while p is the masked, aligned offset
		// used for the stores.
		uint32_t a = madr;
		uint32_t p = start;
		for (uint32_t i = 0; i < count; ++i)
		{
			*reinterpret_cast<uint32_t*>(iopMem->Main + p) = (a - 4) & 0xFFFFFF;
			a -= 4;
			// p stays on the last word, so the end marker replaces the link just stored there.
			// With MADR 0x1008 and three words, 0x1008 links to 0x1004, 0x1004 to 0x1000, and
			// 0x1000 gets 0xFFFFFF.
			if (i + 1 < count)
				p -= 4;
		}
		*reinterpret_cast<uint32_t*>(iopMem->Main + p) = 0xFFFFFF;
		// p has reached the lowest word of the list, so the reported range runs upwards from it.
		iopMemRamWritten(p, count * 4);
	}
	iopDmaFinish(6);
}

void iopSif0DmaStart(uint32_t, uint32_t, uint32_t)
{
	sifIopStart(sif0, sif0TransferLoop);
}

void iopSif1DmaStart(uint32_t, uint32_t, uint32_t)
{
	sifIopStart(sif1, sif1TransferLoop);
}

void iopSif2DmaStart(uint32_t madr, uint32_t bcr, uint32_t chcr)
{
	// The test also keeps the IOP memory read among the arguments from running when the log is
	// off.
	if (DevConsoleEnabled)
	{
		DevConsole.WriteLn(L"SIF2 IOP CHCR = %x MADR = %x BCR = %x first 16bits %x", chcr, madr, bcr,
			iopMemRead16(madr));
		DevConsole.WriteLn(L"SIF2 EE CHCR %x", eeHwReg32(SIF2_CHCR));
	}
	// Unlike SIF0 and SIF1, this start marks the EE side busy too, before the loop runs.
	eeHwReg32(SBUS_F240) |= 0x8000;
	sif2.eeBusy = 1;
	sifIopStart(sif2, sif2TransferLoop);
}
