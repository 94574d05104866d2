// Scratchpad DMA: the two channels, their memory map, the MFIFO ring and
// interleave mode.

#include "hw/Spr.h"

#include "scheduler/EeEventScheduler.h"
#include "gs/GifDma.h"
#include "hw/Dmac.h"
#include "hw/Hw.h"
#include "iop/R3000A.h"
#include "memory/Memory.h"
#include "settings/Config.h"
#include "savestate/SaveStateStream.h"
#include "vif/VifDma.h"
#include "vu/MTVU.h"
#include "vu/VUmicro.h"

#include "Utilities/Console.h"

#include <cstring>

// Set when the last block is copied, while its time is still running; the channel completes at the
// next event, which also needs QWC to be 0.
uint8_t spr0Finished = 0;
uint8_t spr1Finished = 0;
int32_t mfifoTransferred = 0;

namespace
{
	constexpr unsigned FromSpr = 8, ToSpr = 9;
	constexpr uint32_t ScratchSize = 0x4000;

	template <typename... Args>
	void devLog(const char* fmt, Args... args)
	{
		if (DevConsoleEnabled)
			DevConsole.WriteLn(fmt, args...);
	}

	// One memory a block runs in: copies wrap by its size (scratchpad and
	// VU memories) or stop at its end (RAM and the zero areas).
	struct SprMemory
	{
		uint8_t* base;
		uint32_t size;
		uint32_t offset;
		bool wraps;
	};

	// Turns a DMA address into a memory and a quadword-aligned offset. False means nothing is
	// mapped there, which the block copies report as -1 and the interleave loops treat as the end
	// of the transfer.
	bool sprMapAddress(uint32_t a, bool toSpr, SprMemory& out)
	{
		if ((a & 0x70000000) == 0x70000000)
		{
			out = {eeMemBase->Scratch, ScratchSize, a & 0x3FF0, true};
			return true;
		}
		// Drops the top three address bits and the low four, so 0x20100008 becomes 0x00100000.
		const uint32_t p = a & 0x1FFFFFF0;
		if (p < 0x02000000)
		{
			out = {eeMemBase->Main, EeRamSize, p, false};
			return true;
		}
		if (p < 0x10000000)
		{
			// Reads and writes of this hole use separate areas, so what fromSPR stores here does
			// not come back through toSPR.
			uint8_t* area = toSpr ? eeMemBase->ZeroRead : eeMemBase->ZeroWrite;
			out = {area, sizeof(eeMemBase->ZeroRead), 0, true};
			return true;
		}
		if (p >= 0x11000000 && p < 0x11010000)
		{
			// With the VU1 thread in use, its memory may still be worked on, so the thread has to
			// finish before the copy touches it.
			if (p >= 0x11008000 && MtvuThread::IsInUse())
			{
				devLog("MTVU: SPR Accessing VU1 Memory");
				mtvuThread.WaitForVu();
			}
			if (p < 0x11004000)
				out = {VU0.microMemory, 0x1000, p & 0xFF0, true};
			else if (p < 0x11008000)
				out = {VU0.dataMemory, 0x1000, p & 0xFF0, true};
			else if (p < 0x1100C000)
				out = {VU1.microMemory, 0x4000, p & 0x3FF0, true};
			else
				out = {VU1.dataMemory, 0x4000, p & 0x3FF0, true};
			// A VU memory without a buffer counts as unmapped.
			return out.base != nullptr;
		}
		Console.WriteLn("*KOLVO*: DMA error: %8.8x", p);
		return false;
	}

	// Quadword i of a block in that memory, or null past the end of RAM.
	uint8_t* memoryQuadword(const SprMemory& m, uint32_t i)
	{
		const uint32_t off = m.offset + 16 * i;
		// The mask works because the wrapping sizes are powers of two: in a 0x1000-byte memory,
		// offset 0xFF0 with i = 1 gives 0x1000, which wraps to 0.
		if (m.wraps)
			return m.base + (off & (m.size - 1));
		return off + 16 <= m.size ? m.base + off : nullptr;
	}

	uint8_t* scratchQuadword(uint32_t sadr, uint32_t i)
	{
		// The mask both wraps at 16 KB and aligns: SADR 0x3FF0 with i = 1 comes back to 0.
		return eeMemBase->Scratch + ((sadr + 16 * i) & 0x3FF0);
	}

	void copyFromScratch(const SprMemory& dst, uint32_t sadr, uint32_t qwc)
	{
		for (uint32_t i = 0; i < qwc; ++i)
		{
			// Running off the end of RAM ends the copy early without an error; the callers still
			// advance MADR and SADR by the full count.
			uint8_t* d = memoryQuadword(dst, i);
			if (!d)
				return;
			std::memcpy(d, scratchQuadword(sadr, i), 16);
		}
	}

	void copyToScratch(const SprMemory& src, uint32_t sadr, uint32_t qwc)
	{
		for (uint32_t i = 0; i < qwc; ++i)
		{
			const uint8_t* s = memoryQuadword(src, i);
			if (!s)
				return;
			std::memcpy(scratchQuadword(sadr, i), s, 16);
		}
	}

	// Bit 31 of the ring registers is not part of the address or the mask.
	uint32_t ringBase() { return eeHwReg32(DMAC_RBOR) & 0x7FFFFFFF; }
	uint32_t ringMask() { return eeHwReg32(DMAC_RBSR) & 0x7FFFFFFF; }
	// 2 hands the ring to VIF and 3 to GIF; 0 and 1 leave the MFIFO off.
	unsigned mfifoDrain() { return (eeHwReg32(DMAC_CTRL) >> 2) & 3; }
	unsigned stallSource() { return (eeHwReg32(DMAC_CTRL) >> 4) & 3; }

	// qwc quadwords from the scratchpad into the MFIFO ring at MADR's slot.
	void copyIntoRing(const DmaChannelRegs& ch, uint32_t qwc)
	{
		// RBSR holds the ring size less one quadword: 0xFF0 gives 0x1000 / 16 = 256 quadwords. The
		// added 16 also keeps the divisor of the modulo below from being 0.
		const uint32_t ringQw = (ringMask() + 16) / 16;
		if (qwc > ringQw)
			devLog("MFIFO Write bigger than MFIFO! QWC=%x FifoSize=%x", qwc, ringQw);
		// The ring is used only when all of it lies in EE RAM.
		const uint32_t start = eeHwReg32(DMAC_RBOR) & 0x1FFFFFF0;
		if (uint64_t(start) + ringMask() + 16 > EeRamSize)
		{
			Console.WriteLn("SPR MFIFO Write outside MFIFO area");
			return;
		}
		uint8_t* ring = eeMemBase->Main + start;
		// The slot comes from MADR's bits under the ring mask. With RBSR 0xFF0, MADR 0x100FF0 is
		// slot 255, and the next quadword goes to slot 0.
		const uint32_t index = (ch.madr / 16) & (eeHwReg32(DMAC_RBSR) / 16) & 0x7FFFFFF;
		for (uint32_t i = 0; i < qwc; ++i)
			std::memcpy(ring + ((index + i) % ringQw) * 16, scratchQuadword(ch.sadr, i), 16);
	}

	// An address outside the map is a bus error that stops the channel
	// instead of re-firing its event.
	void scheduleStep(unsigned n, int32_t moved)
	{
		if (moved < 0)
		{
			eeHwReg32(DMAC_STAT) |= DmacStat_BusError;
			dmaChannel(n).chcr &= ~DmaChcr_STR;
			return;
		}
		// The delay is twice the quadword count, so 16 quadwords take 32. A count of 0 still
		// schedules the event, which a chain needs to reach its next tag.
		eeScheduleEvent(n == FromSpr ? EeEvent_FromSprDma : EeEvent_ToSprDma, uint32_t(moved * 2));
	}

	// toSPR's steps: a fixed 8 with the IPU game fix (which also ends the
	// IOP's running slice).
	void scheduleToSpr(int32_t moved)
	{
		// Tested ahead of the game fix, whose fixed delay would otherwise fire the event again
		// after a bus error.
		if (moved < 0)
		{
			scheduleStep(ToSpr, moved);
			return;
		}
		if (EmuConfig.Gamefixes.IPUWaitHack)
		{
			eeScheduleEvent(EeEvent_ToSprDma, 8);
			if (iopSliceBudget > 0)
			{
				iopSliceBreak += iopSliceBudget;
				iopSliceBudget = 0;
			}
			return;
		}
		scheduleStep(ToSpr, moved);
	}

	// Copies TQWC quadwords, then skips SQWC quadwords of memory, while the scratchpad side stays
	// contiguous. With QWC 8, TQWC 4 and SQWC 4, the blocks land at MADR and MADR + 0x80, and MADR
	// ends 0x100 higher.
	void spr0Interleave()
	{
		DmaChannelRegs& ch = dmaChannel(FromSpr);
		const uint32_t sqwc = eeHwReg32(DMAC_SQWC) & 0xFF;
		uint32_t tqwc = (eeHwReg32(DMAC_SQWC) >> 16) & 0xFF;
		uint32_t remaining = ch.qwc;
		// A TQWC of 0 means one block of everything; left at 0 it would make empty blocks and the
		// loop would not end.
		if (tqwc == 0)
			tqwc = remaining;
		// Timed once for the whole transfer, before the loop counts `remaining` down.
		scheduleStep(FromSpr, int32_t(remaining));
		const unsigned mfd = mfifoDrain();
		while (remaining > 0)
		{
			const uint32_t block = std::min(tqwc, remaining);
			ch.qwc = block;
			SprMemory dst;
			if (!sprMapAddress(ch.madr, false, dst))
				break;
			if (mfd <= 1)
			{
				sprVuMemoryCheck(ch.madr, block, true, 0);
				copyFromScratch(dst, ch.sadr, block);
			}
			else
			{
				copyIntoRing(ch, block);
				// Only counted here; spr0DmaEvent hands the total to the drain after the last
				// block.
				mfifoTransferred += int32_t(block);
			}
			ch.sadr += 16 * block;
			ch.madr += 16 * (sqwc + block);
			remaining -= block;
		}
		// Also reached after a break: the next event completes the channel only when QWC is 0.
		ch.qwc = 0;
	}

	// Steps through memory as spr0Interleave does, in the other direction and without the MFIFO.
	void spr1Interleave()
	{
		DmaChannelRegs& ch = dmaChannel(ToSpr);
		const uint32_t sqwc = eeHwReg32(DMAC_SQWC) & 0xFF;
		uint32_t tqwc = (eeHwReg32(DMAC_SQWC) >> 16) & 0xFF;
		uint32_t remaining = ch.qwc;
		if (tqwc == 0)
			tqwc = remaining;
		scheduleStep(ToSpr, int32_t(remaining));
		while (remaining > 0)
		{
			const uint32_t block = std::min(tqwc, remaining);
			ch.qwc = block;
			SprMemory src;
			if (!sprMapAddress(ch.madr, true, src))
				break;
			copyToScratch(src, ch.sadr, block);
			ch.sadr += 16 * block;
			ch.madr += 16 * (sqwc + block);
			remaining -= block;
		}
		ch.qwc = 0;
	}
} // namespace

// Each of the four VU memories has a 16 KB window here. The VU0 ones hold 4 KB and so repeat four
// times, which is why their offsets are masked with 0xFFF or 0xFF0.
void sprVuMemoryCheck(uint32_t m, uint32_t q, bool writing, unsigned sprIndex)
{
	if (m < 0x11000000 || m > 0x1100FFFF)
		return;
	const uint32_t bytes = 16 * q;
	if (m < 0x11004000)
	{
		// Micro memory is about to change, so the provider has to drop what it holds for that
		// range.
		if (writing)
			vu0Provider->Clear(m & 0xFFF, bytes);
		// MADR 0x11000FF0 with 2 quadwords gives 0xFF0 + 0x20 = 0x1010, past the 4 KB, so the
		// second quadword wraps to the start.
		if ((m & 0xFF0) + bytes > 0x1000)
			devLog("Warning! SPR%d Crossing in to VU0 Micro Mirror address! Start MADR = %x, End MADR = %x", sprIndex,
				m, m + bytes);
	}
	else if (m >= 0x11008000 && m < 0x1100C000)
	{
		if (writing)
			vu1Provider->Clear(m & 0x3FFF, bytes);
	}
	else if (m < 0x11008000)
	{
		if ((m & 0xFF0) + bytes > 0x1000)
			devLog("Warning! SPR%d Crossing in to VU0 Mem Mirror address! Start MADR = %x, End MADR = %x", sprIndex,
				m, m + bytes);
	}
}

// Moves all of QWC in one step, into the MFIFO ring when MADR lies inside it and to mapped memory
// otherwise. An unmapped address returns before a register has changed.
int32_t spr0CopyBlock()
{
	DmaChannelRegs& ch = dmaChannel(FromSpr);
	const uint32_t qwc = ch.qwc;
	if (qwc == 0)
		return 0;
	SprMemory dst;
	if (!sprMapAddress(ch.madr, false, dst))
		return -1;

	const uint32_t rb = ringBase();
	const uint32_t rs = ringMask();
	// Summed in 64 bits because base and mask can each reach 0x7FFFFFFF, and their sum plus 16
	// would overflow 32 bits.
	if (rb <= ch.madr && uint64_t(ch.madr) < uint64_t(rb) + rs + 16)
	{
		if ((ch.madr & ~rs) == rb)
			mfifoTransferred += int32_t(qwc);
		else
			Console.WriteLn("SPR MFIFO Write outside MFIFO area");
		copyIntoRing(ch, qwc);
		ch.madr += 16 * qwc;
		ch.sadr += 16 * qwc;
		ch.qwc = 0;
		// Wraps MADR back into the ring: with base 0x100000 and mask 0xFF0, an end at 0x101000
		// becomes 0x100000.
		ch.madr = rb + (eeHwReg32(DMAC_RBSR) & ch.madr & 0x7FFFFFFF);
		spr0Finished = 1;
		return int32_t(qwc);
	}

	copyFromScratch(dst, ch.sadr, qwc);
	sprVuMemoryCheck(ch.madr, qwc, true, 0);
	ch.madr += 16 * qwc;
	ch.sadr += 16 * qwc;
	ch.qwc = 0;
	return int32_t(qwc);
}

int32_t spr1CopyBlock()
{
	DmaChannelRegs& ch = dmaChannel(ToSpr);
	const uint32_t qwc = ch.qwc;
	if (qwc == 0)
		return 0;
	SprMemory src;
	if (!sprMapAddress(ch.madr, true, src))
		return -1;
	sprVuMemoryCheck(ch.madr, qwc, false, 1);
	copyToScratch(src, ch.sadr, qwc);
	ch.madr += 16 * qwc;
	ch.sadr += 16 * qwc;
	ch.qwc = 0;
	// The tag after a CNT block follows its data, so TADR takes the MADR that has just moved past
	// it.
	if (ch.Mod() == 1 && ch.TagId() == DmaTag_CNT)
		ch.tadr = ch.madr;
	return int32_t(qwc);
}

void spr0DmaStart()
{
	DmaChannelRegs& ch = dmaChannel(FromSpr);
	spr0Finished = 0;
	// Data left over from an END tag is the chain's last block; with another tag id the event goes
	// on to read a tag at SADR.
	if (ch.Mod() == 1 && ch.qwc != 0 && ch.TagId() == DmaTag_END)
		spr0Finished = 1;
	spr0DmaEvent();
}

// Each run moves one block or one interleaved transfer and schedules the next run for when that is
// done, so the interrupt comes one event after the last copy.
void spr0DmaEvent()
{
	DmaChannelRegs& ch = dmaChannel(FromSpr);
	if (spr0Finished && ch.qwc == 0)
	{
		ch.chcr &= ~DmaChcr_STR;
		dmacRaiseInterrupt(FromSpr);
		return;
	}
	const bool stall = stallSource() == 2;
	if (stall)
		devLog("SPR0 stall %d", 2);

	switch (ch.Mod())
	{
		case 0:
			if (stall)
				devLog("SPR stall control Normal not implemented");
			scheduleStep(FromSpr, spr0CopyBlock());
			spr0Finished = 1;
			break;
		case 1:
		{
			if (ch.qwc != 0)
			{
				scheduleStep(FromSpr, spr0CopyBlock());
				break;
			}
			uint32_t words[4];
			// In this chain the tags lie in the scratchpad ahead of their data; SADR moves past
			// the tag so that the copy starts at the data.
			std::memcpy(words, eeMemBase->Scratch + (ch.sadr & 0x3FF0), 16);
			ch.sadr += 16;
			const DmaTag tag{words[0], words[1]};
			dmacSetTagFields(ch, tag);
			ch.madr = tag.addr;
			if (stall)
				devLog("SPR stall control");
			bool ends = false;
			if (tag.Id() == 0 && stall)
			{
				// STADR gets the end address of the block. It is worked out before the copy, which
				// moves MADR and clears QWC.
				uint32_t& stadr = eeHwReg32(DMAC_STADR);
				stadr = (stadr & 0x80000000) | ((ch.madr + 16 * ch.qwc) & 0x7FFFFFFF);
			}
			else if (tag.Id() == DmaTag_END)
			{
				ends = true;
			}
			scheduleStep(FromSpr, spr0CopyBlock());
			// Set after the copy, because a copy into the ring sets the flag by itself and would
			// end the chain at its first block.
			spr0Finished = (ch.Tie() && tag.Irq()) || ends;
			break;
		}
		default:
			if (stall)
				devLog("SPR stall control interleave not implemented");
			spr0Interleave();
			spr0Finished = 1;
			break;
	}

	// Runs once the whole step is in the ring. With no drain selected the count is kept for a
	// later event.
	if (mfifoTransferred != 0 && ch.qwc == 0)
	{
		const unsigned mfd = mfifoDrain();
		if (mfd == 2 || mfd == 3)
		{
			if ((ch.madr & ~ringMask()) != ringBase())
				Console.WriteLn(mfd == 2 ? "VIF MFIFO Write outside MFIFO area" : "GIF MFIFO Write outside MFIFO area");
			ch.madr = ringBase() + (eeHwReg32(DMAC_RBSR) & ch.madr & 0x7FFFFFFF);
			if (mfd == 2)
				vifMFIFOTransfer(uint32_t(mfifoTransferred));
			else
				gifMFIFOTransfer(mfifoTransferred);
			mfifoTransferred = 0;
		}
	}
}

void spr1DmaStart()
{
	DmaChannelRegs& ch = dmaChannel(ToSpr);
	spr1Finished = 0;
	// Data left over in chain mode is the last block if the tag in CHCR ends the chain, by its id
	// or by its interrupt bit with TIE set.
	if (ch.Mod() == 1 && ch.qwc != 0)
	{
		const unsigned id = ch.TagId();
		if (id == DmaTag_END || id == DmaTag_REFE || (ch.TagIrq() && ch.Tie()))
			spr1Finished = 1;
	}
	spr1DmaTransfer();
}

void spr1DmaEvent()
{
	DmaChannelRegs& ch = dmaChannel(ToSpr);
	if (spr1Finished && ch.qwc == 0)
	{
		ch.chcr &= ~DmaChcr_STR;
		dmacRaiseInterrupt(ToSpr);
		return;
	}
	spr1DmaTransfer();
}

void spr1DmaTransfer()
{
	DmaChannelRegs& ch = dmaChannel(ToSpr);
	switch (ch.Mod())
	{
		case 0:
			scheduleToSpr(spr1CopyBlock());
			spr1Finished = 1;
			break;
		case 1:
		{
			if (ch.qwc != 0)
			{
				scheduleToSpr(spr1CopyBlock());
				break;
			}
			SprMemory tagMem;
			// An unmapped TADR, or one past the end of RAM, gives a null tag pointer.
			const uint8_t* tagPtr = sprMapAddress(ch.tadr, true, tagMem) ? memoryQuadword(tagMem, 0) : nullptr;
			if (!dmacReadTag(ch, "SPR1 Tag", reinterpret_cast<const DmaTag*>(tagPtr)))
			{
				// No tag to act on: the bus error stops the channel.
				spr1Finished = 1;
				ch.chcr &= ~DmaChcr_STR;
				return;
			}
			// Copied before the TTE step, which writes into the scratchpad, where TADR may point
			// as well.
			const DmaTag tag = *reinterpret_cast<const DmaTag*>(tagPtr);
			ch.madr = tag.addr;
			if (ch.Tte())
			{
				sprVuMemoryCheck(ch.madr, ch.qwc, false, 1);
				std::memcpy(eeMemBase->Scratch + (ch.sadr & 0x3FF0), tagPtr, 16);
				ch.sadr += 16;
			}
			// Comes before the copy, which works from the MADR and QWC that the tag leaves behind.
			const bool ends = dmacApplySourceTag(ch, tag.Id());
			scheduleToSpr(spr1CopyBlock());
			spr1Finished = (ch.Tie() && tag.Irq()) || ends;
			break;
		}
		default:
			spr1Interleave();
			spr1Finished = 1;
			break;
	}
}

void sprDmaFreeze(SaveStateBase& state)
{
	// The order of these calls is the layout of the section.
	state.FreezeTag("SPRdma");
	state.Freeze(spr0Finished);
	state.Freeze(spr1Finished);
	state.Freeze(mfifoTransferred);
}
