// The GIF DMA channel and the GIF MFIFO.

#include "gs/GifDma.h"

#include "ee/R5900.h"
#include "scheduler/EeEventScheduler.h"
#include "gs/Gif.h"
#include "gs/Gs.h"
#include "hw/Dmac.h"
#include "hw/Hw.h"
#include "hw/Intc.h"
#include "memory/Memory.h"
#include "memory/vtlb.h"
#include "savestate/SaveStateStream.h"

#include "Utilities/Console.h"

#include <algorithm>
#include <cstring>

// Feeds PATH3 of the GIF unit by DMA from a single block, a tag chain, or a chain read out of a
// ring that the fromSPR channel fills. gifDmaStart enters gifDmaInterrupt, which ends the
// transfer, puts it off, or calls gifDmaRun; a step sends at most one block and schedules the next
// event with the cycles it cost. In ring mode gifDmaInterrupt hands over to gifMFIFOInterrupt,
// which steps through gifMFIFOTransfer(0). Progress lives in MADR, TADR and QWC together with
// gifChainEnded and gifMfifoState, so a block taken only in part resumes at the next event.
bool gifChainEnded = false;
int32_t gifCycles = 0;
// Nonzero while a REFS block waits for the stall address. It holds the cycles charged for reading
// its tag and doubles as the "stalled" flag.
int32_t gifStallCycles = 0;
int32_t gifMfifoCycles = 0;
// Bits: Empty (the reader has caught up with the ring's writer), LastTag (no tag follows the
// current block) and Finished (the last block is gone, or an error stopped the drain).
uint32_t gifMfifoState = 0;
bool gifMfifoIrqTag = false;
uint32_t gifMfifoSavedWord = 0;

namespace
{
	constexpr unsigned GifChannel = 2;
	constexpr uint32_t Vif1Stat_VGW = 1u << 3;
	constexpr uint32_t GifCtrl_PSE = 1u << 3;
	constexpr uint32_t GifStat_FqcShift = 24;
	constexpr uint32_t GifStat_FqcMask = 0x1Fu << GifStat_FqcShift;

	DmaChannelRegs& gifCh() { return dmaChannel(GifChannel); }
	GifStatRegister& gifStat() { return *gifUnit.stat; }
	GifPath& path3() { return gifUnit.path[2]; }

	uint32_t DmacCtrl() { return eeHwReg32(DMAC_CTRL); }
	bool DmacEnabledBit() { return DmacCtrl() & 1; }
	bool MfifoDrainIsGif() { return ((DmacCtrl() >> 2) & 3) == 3; }
	bool StallDrainIsGif() { return ((DmacCtrl() >> 6) & 3) == 2; }
	uint32_t RingBase() { return eeHwReg32(DMAC_RBOR) & 0x7FFFFFFF; }
	uint32_t RingMask() { return eeHwReg32(DMAC_RBSR) & 0x7FFFFFFF; }
	uint32_t StallAddress() { return eeHwReg32(DMAC_STADR) & 0x7FFFFFFF; }
	// Keeps the offset inside the ring and replaces the rest with the base: with base 0x8000 and
	// mask 0xFF0, 0x9010 becomes 0x8000 + 0x010 = 0x8010. This holds only for a base aligned to
	// the ring size.
	uint32_t RingWrap(uint32_t addr) { return RingBase() + (addr & RingMask()); }

	bool EventPending(unsigned n) { return cpuRegs.pendingEvents & (1u << n); }
	void CancelEvent(unsigned n) { cpuRegs.pendingEvents &= ~(1u << n); }

	// Charged cycles never go below zero.
	void Schedule(unsigned event, int32_t cycles)
	{
		eeScheduleEvent(event, cycles > 0 ? uint32_t(cycles) : 0);
	}

	void SetFqc(uint32_t qwc)
	{
		// The field is five bits wide, so the count is capped at 16: 40 quadwords left show as 16
		// instead of spilling into the bits above.
		gifStat().bits = (gifStat().bits & ~GifStat_FqcMask) | (std::min<uint32_t>(qwc, 16) << GifStat_FqcShift);
	}

	// GS CSR FIFO field: 10 almost full while a transfer runs, 01 empty after.
	void SetGsFifo(bool almostFull)
	{
		uint32_t& csr = gsReg32(GsReg_CSR);
		csr = (csr & ~0xC000u) | (almostFull ? 0x8000u : 0x4000u);
	}

	bool Path3Between() { return path3().state == GifPathState::Idle || path3().state == GifPathState::Wait; }

	// The read form of the DMA address translation.
	const uint8_t* DmaReadAddress(uint32_t addr)
	{
		const uint8_t* host = dmaHostAddress(addr, false);
		if (host == nullptr)
			Console.Error("*Kolvo*: DMA error: %8.8x", addr & 0x1FFFFFF0);
		return host;
	}

	// Quadwords that lie behind a translated address before its area ends.
	uint32_t QwcInArea(uint32_t addr)
	{
		const uint32_t p = addr & 0x1FFFFFF0;
		// Both address forms use a 16 KB area. At 0x80003FE0 the result is (0x4000 - 0x3FE0) / 16
		// = 2 quadwords, after which the caller must translate the address afresh.
		if ((addr & 0x80000000) || (p >= 0x10000000 && p < 0x10004000))
			return (0x4000 - (addr & 0x3FF0)) / 16;
		if (p < EeRamSize)
			return (EeRamSize - p) / 16;
		return sizeof(EeMemoryLayout::ZeroRead) / 16;
	}

	void EndTransfer()
	{
		SetFqc(0);
		gifCycles = 0;
		gifChainEnded = false;
		gifCh().chcr &= ~DmaChcr_STR;
		SetGsFifo(false);
		dmacRaiseInterrupt(GifChannel);
	}

	// Reads the tag at TADR into the channel and applies its ID; false on a bus error.
	bool ReadChainTag(int32_t& cycles)
	{
		DmaChannelRegs& ch = gifCh();
		const uint8_t* host = DmaReadAddress(ch.tadr);
		DmaTag tag;
		if (host != nullptr)
			std::memcpy(&tag, host, sizeof(tag));
		if (!dmacReadTag(ch, "Gif", host ? &tag : nullptr))
			return false;
		// Stays as it is for REF, REFS and REFE, whose data lies at the tag's address; the other
		// IDs replace it below with the quadword after the tag.
		ch.madr = tag.addr;
		cycles += 2;

		const uint32_t asp = (ch.chcr >> 4) & 3;
		auto setAsp = [&](uint32_t v) { ch.chcr = (ch.chcr & ~0x30u) | (v << 4); };
		switch (tag.Id())
		{
			case DmaTag_REFE:
				ch.tadr += 16;
				gifChainEnded = true;
				break;
			case DmaTag_CNT:
				ch.tadr += 16;
				// TADR now points at data, not at a tag. incGifAddr moves it along with MADR, so
				// it reaches the next tag when QWC gets to 0.
				ch.madr = ch.tadr;
				gifChainEnded = false;
				break;
			case DmaTag_NEXT:
				ch.madr = ch.tadr + 16;
				ch.tadr = tag.addr;
				gifChainEnded = false;
				break;
			case DmaTag_REF:
			case DmaTag_REFS:
				ch.tadr += 16;
				gifChainEnded = false;
				break;
			case DmaTag_CALL:
				// The return address is the quadword behind the data that follows the tag: a tag
				// at 0x1000 with QWC 4 gives MADR 0x1010 and saves 0x1050. ASP selects ASR0 or
				// ASR1, so two calls can nest; a third ends the chain after its own block.
				ch.madr = ch.tadr + 16;
				gifChainEnded = false;
				if (asp >= 2)
				{
					Console.Warning("Call Stack Overflow (report if it fixes/breaks anything)");
					gifChainEnded = true;
					break;
				}
				(asp == 0 ? ch.asr0 : ch.asr1) = ch.madr + ch.qwc * 16;
				setAsp(asp + 1);
				ch.tadr = tag.addr;
				break;
			case DmaTag_RET:
				ch.madr = ch.tadr + 16;
				gifChainEnded = false;
				if (asp == 1)
				{
					ch.tadr = ch.asr0;
					ch.asr0 = 0;
					setAsp(0);
				}
				else if (asp == 2)
				{
					ch.tadr = ch.asr1;
					ch.asr1 = 0;
					setAsp(1);
				}
				else
				{
					// With no saved address to return to, the block of this tag is the last.
					gifChainEnded = true;
				}
				break;
			default: // END
				ch.madr = ch.tadr + 16;
				gifChainEnded = true;
				break;
		}
		return true;
	}

	// Sends n quadwords of the ring at MADR (already wrapped) to PATH3; the quadwords taken.
	bool SendRingPiece(uint32_t n, uint32_t& taken)
	{
		DmaChannelRegs& ch = gifCh();
		taken = 0;
		if (n == 0)
			return true;
		const uint8_t* host = static_cast<const uint8_t*>(vtlbGetPhysicalPointer(ch.madr));
		// The whole piece must lie in one run of host memory.
		const uint8_t* last = static_cast<const uint8_t*>(vtlbGetPhysicalPointer(ch.madr + (n - 1) * 16));
		if (host == nullptr || last != host + (n - 1) * 16)
			return false;
		// PATH3 may take less than it is offered, so the channel advances by what was taken and
		// the rest stays in QWC.
		taken = gifUnit.TransferPathData(GifTransferType::Dma, host, n * 16, false) >> 4;
		incGifAddr(taken);
		gifMfifoCycles += int32_t(2 * taken);
		return true;
	}

	// The block of an MFIFO step that lies inside the ring.
	bool MfifoRingTransfer()
	{
		DmaChannelRegs& ch = gifCh();
		bool ok = true;
		// Only quadwords the writer has already stored may go out; the remainder of QWC waits for
		// a later step.
		const uint32_t n = std::min<uint32_t>(ch.qwc, gifMfifoQwcAvailable(ch.madr));
		if (n != 0)
		{
			if (!gifUnit.CanDoPath3())
			{
				if (DevConsoleEnabled)
					DevConsole.Warning("mfifoGIFrbTransfer() - Can't do path3");
			}
			else
			{
				// First address past the ring. With base 0x8000 and mask 0xFF0 it is 0x9000, so 5
				// quadwords at 0x8FE0 would end at 0x9030 and are split: 2 up to the end, 3 from
				// the base.
				const uint32_t ringEnd = RingBase() + RingMask() + 16;
				const bool needWrap = ch.madr + 16 * n > ringEnd;
				const uint32_t s1 = (ringEnd - ch.madr) >> 4;
				const uint32_t first = needWrap ? s1 : n;
				ch.madr = RingWrap(ch.madr);
				uint32_t taken = 0;
				ok = SendRingPiece(first, taken);
				if (ok && needWrap && taken != 0)
				{
					ch.madr = RingBase();
					ok = SendRingPiece(n - s1, taken);
				}
			}
		}
		if (gifMfifoQwcAvailable(ch.madr) == 0)
			gifMfifoState |= GifMfifo_Empty;
		ch.madr = RingWrap(ch.madr);
		ch.tadr = RingWrap(ch.tadr);
		return ok;
	}
} // namespace

// --------------------------------------------------------------------------------------
//  Normal and chain mode
// --------------------------------------------------------------------------------------
void incGifAddr(uint32_t qwc)
{
	DmaChannelRegs& ch = gifCh();
	if (!ch.Str())
	{
		if (DevConsoleEnabled)
			DevConsole.Error("incGifAddr() Error!");
		return;
	}
	// The count must be what PATH3 really took, not what was offered: QWC, MADR and, for CNT, TADR
	// move together, and the next step resumes from them.
	ch.qwc -= qwc;
	ch.madr += 16 * qwc;
	if (ch.Mod() == 1 && ch.TagId() == DmaTag_CNT)
		ch.tadr = ch.madr;
}

bool gifDmaCheckPath3(unsigned event)
{
	// On false the caller just returns: a path that is merely busy has its retry scheduled here,
	// and a masked one gets no event at all.
	if (gifUnit.CanDoPath3())
		return true;
	// Masked at a packet boundary: the side that unmasks PATH3 restarts the channel.
	if (!gifUnit.IsPath3Masked())
		Schedule(event, 128);
	return false;
}

uint32_t gifDmaWritePath3(const uint8_t* data, uint32_t qwc)
{
	// With IMT set a step sends only a slice: 100 quadwords go 8 at a time, while 3000 start with
	// 1024. What is left stays in QWC for the following events.
	if (gifStat().IMT)
		qwc = std::min<uint32_t>(qwc, qwc <= 128 ? 8 : 1024);
	if (qwc == 0)
	{
		incGifAddr(0);
		return 0;
	}
	const uint32_t taken = gifUnit.TransferPathData(GifTransferType::Dma, data, qwc * 16, false) >> 4;
	incGifAddr(taken);
	return taken;
}

int32_t gifDmaTransferBlock()
{
	DmaChannelRegs& ch = gifCh();
	const uint8_t* host = DmaReadAddress(ch.madr);
	if (host == nullptr)
	{
		// The unreadable block is dropped as if it had been sent, and the -1 makes gifDmaRun
		// charge no cycles for it.
		ch.madr += ch.qwc * 16;
		ch.qwc = 0;
		Console.Warning("Hackfix - NULL GIFchain");
		return -1;
	}
	// A block running past its memory area goes in pieces, one area at a time.
	return int32_t(gifDmaWritePath3(host, std::min<uint32_t>(ch.qwc, QwcInArea(ch.madr))));
}

void gifDmaRun()
{
	DmaChannelRegs& ch = gifCh();
	for (int tags = 0;;)
	{
		gifCycles = gifStallCycles;

		if (eeHwReg32(GIF_CTRL) & GifCtrl_PSE)
		{
			Console.WriteLn("Gif dma temp paused? (non MFIFO GIF)");
			Schedule(EeEvent_GifDma, 16);
			return;
		}

		if (StallDrainIsGif() && gifStallCycles != 0)
		{
			// The block may go only once the stall address has reached its end: 8 quadwords at
			// 0x100000 end at 0x100080, so a stall address of 0x100040 keeps it waiting, polled
			// every 4 cycles.
			if (ch.madr + ch.qwc * 16 > StallAddress())
			{
				Schedule(EeEvent_GifDma, 4);
				gifCycles = 0;
				return;
			}
			// The waiting block is read again from its tag.
			gifStallCycles = 0;
			// With QWC left nonzero the test below would skip the tag read, and TADR, moved back
			// when the stall began, would stay one tag behind.
			ch.qwc = 0;
		}

		if (ch.Mod() == 1 && !gifChainEnded && ch.qwc == 0)
		{
			// A chain of empty blocks that never ends goes on at a later event.
			if (++tags > GifDmaTagsPerEvent)
			{
				// QWC is 0 and the chain is still open here, so the next event carries on with the
				// tag at TADR. The delay matches the 2 cycles ReadChainTag charges per tag.
				Schedule(EeEvent_GifDma, 2 * GifDmaTagsPerEvent);
				return;
			}
			if (!ReadChainTag(gifCycles))
				return;
			SetFqc(ch.qwc);

			if (StallDrainIsGif() && ch.TagId() == DmaTag_REFS && ch.madr + ch.qwc * 16 > StallAddress())
			{
				// QWC stays, so the release test sees the whole block; the
				// release reads the block again from its tag.
				ch.tadr -= 16;
				gifStallCycles = gifCycles;
				dmacRaiseInterrupt(DMAC_STALL_INT);
				Schedule(EeEvent_GifDma, gifCycles);
				gifCycles = 0;
				return;
			}
			// Must come after the stall test: a stalled tag is read a second time, and
			// gifChainEnded set already would prevent that.
			if (ch.Tie() && ch.TagIrq())
				gifChainEnded = true;
		}
		else if (StallDrainIsGif() && ch.Mod() == 0)
		{
			Console.WriteLn("GIF DMA Stall in Normal mode not implemented - Report which game to Kolvo Team");
		}

		SetGsFifo(true);
		SetFqc(ch.qwc);

		if (ch.qwc > 0)
		{
			if (!gifDmaCheckPath3(EeEvent_GifDma))
				return;
			const int32_t n = gifDmaTransferBlock();
			if (n > 0)
				gifCycles += 2 * n;
			// The event returns to gifDmaInterrupt, which ends the transfer or calls this again
			// for whatever QWC still holds.
			Schedule(EeEvent_GifDma, gifCycles);
			return;
		}

		// An empty block: straight on to the next tag; outside chain mode it is the end.
		if (ch.Mod() != 1)
			gifChainEnded = true;
		if (!gifChainEnded)
			continue;
		gifStallCycles = 0;
		// The transfer is not closed here. gifDmaInterrupt finds QWC 0 and the chain ended once
		// these cycles have passed, and calls EndTransfer.
		Schedule(EeEvent_GifDma, gifCycles);
		SetFqc(ch.qwc);
		return;
	}
}

namespace
{
	// A finished PATH3 step leaves the arbiter: the other paths may go on.
	void gifReleaseActivePath3(GifStatRegister& stat)
	{
		if (stat.APATH == 3)
		{
			stat.APATH = 0;
			stat.OPH = 0;
			if (Path3Between() && (!gifUnit.path[0].IsDone() || !gifUnit.path[1].IsDone()))
				gifUnit.ProcessPaths(false, true);
		}
		// Both interrupt handlers test for Idle right after this call before they wake a waiting
		// VIF1, so Wait has to become Idle first.
		if (path3().state == GifPathState::Wait)
			path3().state = GifPathState::Idle;
	}
} // namespace

void gifDmaInterrupt()
{
	DmaChannelRegs& ch = gifCh();
	GifStatRegister& stat = gifStat();

	gifReleaseActivePath3(stat);

	if (path3().state == GifPathState::Idle && (eeHwReg32(VIF1_STAT) & Vif1Stat_VGW))
	{
		if (!EventPending(EeEvent_Vif1Dma))
			Schedule(EeEvent_Vif1Dma, 1);
		// The channel comes back by itself after VIF1 has had its turn, except when PATH3 is
		// masked with data left to send.
		if (!((stat.M3R || stat.M3P) && ch.qwc != 0))
			Schedule(EeEvent_GifDma, 16);
		return;
	}

	if (MfifoDrainIsGif())
	{
		gifMFIFOInterrupt();
		return;
	}
	if (gifUnit.signal.pending)
	{
		Schedule(EeEvent_GifDma, 128);
		return;
	}
	if (!ch.Str())
		return;
	// Tested before the DMAC enable bit, so a transfer with nothing left to send still completes
	// while the DMAC is disabled.
	if (ch.qwc == 0 && gifChainEnded)
	{
		EndTransfer();
		return;
	}
	if (!DmacEnabledBit())
	{
		Console.Warning("gs dma masked, re-scheduling...");
		Schedule(EeEvent_GifDma, 64);
		return;
	}
	gifDmaRun();
}

void gifDmaStart()
{
	DmaChannelRegs& ch = gifCh();
	gifChainEnded = false;
	gifStat().bits |= 1u << 28;
	// Only chain mode reads tags; every other mode is one block.
	if (ch.Mod() != 1)
		gifChainEnded = true;
	SetGsFifo(true);
	// A chain started with QWC already set sends that block before it reads a tag, so the tag bits
	// in CHCR decide whether it is the last one. With END and QWC 5, five quadwords go out and
	// TADR is not read.
	if (ch.Mod() == 1 && ch.qwc > 0)
	{
		const unsigned id = ch.TagId();
		if (id == DmaTag_REFE || id == DmaTag_END || (ch.TagIrq() && ch.Tie()))
			gifChainEnded = true;
	}
	gifDmaInterrupt();
}

// --------------------------------------------------------------------------------------
//  MFIFO
// --------------------------------------------------------------------------------------
uint32_t gifMfifoQwcAvailable(uint32_t x)
{
	// The writer's position. With base 0x8000, mask 0xFF0, writer at 0x8100 and reader at 0x8F00,
	// 0x8100 + 16 + 0xFF0 - 0x8F00 = 0x200 bytes, or 32 quadwords: 16 up to the end and 16 from
	// the base. Equal positions mean an empty ring, not a full one.
	const uint32_t w = eeHwReg32(fromSPR_MADR);
	const uint32_t bytes = x <= w ? w - x : w + 16 + RingMask() - x;
	return (bytes >> 4) & 0xFFFF;
}

void gifMFIFOTransfer(int32_t qwc)
{
	DmaChannelRegs& ch = gifCh();
	gifMfifoCycles = 0;
	gifMfifoIrqTag = false;

	// A positive count only announces new data: it clears Empty and wakes the channel if no event
	// is pending. Nothing is sent until the event calls back with 0.
	if (qwc > 0)
	{
		if (gifMfifoState & GifMfifo_Empty)
		{
			if (ch.Str() && !EventPending(EeEvent_GifMfifo))
				Schedule(EeEvent_GifMfifo, 4);
			gifMfifoState &= ~GifMfifo_Empty;
		}
		SetFqc(16);
		return;
	}

	if (eeHwReg32(GIF_CTRL) & GifCtrl_PSE)
	{
		Console.WriteLn("Gif dma temp paused?");
		Schedule(EeEvent_GifMfifo, 16);
		return;
	}

	if (ch.qwc == 0)
	{
		ch.tadr = RingWrap(ch.tadr);
		int32_t cycles = 0;
		if (!ReadChainTag(cycles))
			return;
		gifMfifoCycles += cycles;
		const unsigned id = ch.TagId();
		if (StallDrainIsGif() && id == DmaTag_REFS)
			Console.WriteLn("GIF MFIFO DMA Stall not implemented - Report which game to Kolvo Team");
		// The data of these tags follows the tag itself and may cross the ring's end: a tag at
		// 0x8FF0 in a ring from 0x8000 to 0x9000 gives MADR 0x9000, which wraps to 0x8000.
		// Reference tags may point outside the ring and are left alone.
		if (id == DmaTag_CNT || id == DmaTag_NEXT || id == DmaTag_CALL || id == DmaTag_RET || id == DmaTag_END)
		{
			if (ch.madr < RingBase() || ch.madr > RingBase() + RingMask())
				ch.madr = RingWrap(ch.madr);
		}
		gifMfifoState = gifChainEnded ? GifMfifo_LastTag : 0;
		if (ch.Tie() && ch.TagIrq())
		{
			gifMfifoState = GifMfifo_LastTag;
			gifMfifoIrqTag = true;
		}
		if (gifMfifoQwcAvailable(ch.tadr) == 0)
			gifMfifoState |= GifMfifo_Empty;
	}

	bool ok = true;
	if (ch.qwc != 0)
	{
		if (ch.madr >= RingBase() && ch.madr <= RingBase() + RingMask() + 16)
		{
			ok = MfifoRingTransfer();
		}
		else
		{
			// Data outside the ring does not depend on the writer, so only QWC and the end of the
			// memory area limit the piece.
			const uint8_t* host = DmaReadAddress(ch.madr);
			if (host == nullptr)
				ok = false;
			else
				gifMfifoCycles += int32_t(2 * gifDmaWritePath3(host, std::min<uint32_t>(ch.qwc, QwcInArea(ch.madr))));
		}
	}

	if (!ok)
	{
		Console.WriteLn("GIF dmaChain error size=%d, madr=%lx, tadr=%lx", int(ch.qwc), (unsigned long)ch.madr,
			(unsigned long)ch.tadr);
		gifMfifoState = GifMfifo_Finished;
	}
	// LastTag alone is not enough: a last block that went out only in part keeps the drain running
	// until QWC is 0.
	if (ch.qwc == 0 && (gifMfifoState & GifMfifo_LastTag))
		gifMfifoState |= GifMfifo_Finished;
	Schedule(EeEvent_GifMfifo, gifMfifoCycles);
}

void gifMFIFOInterrupt()
{
	DmaChannelRegs& ch = gifCh();
	GifStatRegister& stat = gifStat();
	gifMfifoCycles = 0;

	gifReleaseActivePath3(stat);

	if (path3().state == GifPathState::Idle && (eeHwReg32(VIF1_STAT) & Vif1Stat_VGW))
	{
		if (!EventPending(EeEvent_Vif1Dma))
			Schedule(EeEvent_Vif1Dma, 1);
		if (!(stat.M3R || stat.M3P))
			Schedule(EeEvent_GifMfifo, 16);
		// A chain with nothing left to send goes on to its end even though VIF1 is waiting.
		if (!(gifChainEnded && ch.qwc == 0))
			return;
	}

	if (!MfifoDrainIsGif())
	{
		if (DevConsoleEnabled)
			DevConsole.Warning("Not in GIF MFIFO mode! Stopping GIF MFIFO");
		return;
	}
	if (gifUnit.signal.pending)
	{
		Schedule(EeEvent_GifMfifo, 128);
		return;
	}
	if (gifMfifoState & GifMfifo_Empty)
	{
		// Unless the drain is finished, no event is scheduled here, and the channel sleeps until
		// gifMFIFOTransfer reports new data.
		dmacMfifoEmptyInterrupt();
		if (!(gifMfifoState & GifMfifo_Finished))
			return;
	}
	if (!gifDmaCheckPath3(EeEvent_GifMfifo))
		return;
	if (!ch.Str())
	{
		Console.WriteLn("WTF GIFMFIFO");
		CancelEvent(EeEvent_GifMfifo);
		return;
	}

	if (!(gifMfifoState & GifMfifo_Finished))
	{
		if (gifMfifoQwcAvailable(ch.tadr) == 0)
		{
			// The interrupt for the empty ring is raised by the next event, which sees this bit
			// before it tries to read a tag.
			gifMfifoState |= GifMfifo_Empty;
			Schedule(EeEvent_GifMfifo, 4);
		}
		else
		{
			gifMFIFOTransfer(0);
		}
		return;
	}

	if (ch.qwc != 0)
	{
		if (DevConsoleEnabled)
			DevConsole.Error("gifMFIFO Panic > Shouldn't go here!");
		return;
	}
	if (!gifMfifoIrqTag)
		gifMfifoSavedWord = 0;
	gifChainEnded = false;
	gifCycles = 0;
	SetFqc(0);
	ch.chcr &= ~DmaChcr_STR;
	// gifDmaStart does not reset this state, so a leftover Finished bit would end the next ring
	// transfer before it read a tag.
	gifMfifoState = 0;
	dmacRaiseInterrupt(GifChannel);
	SetGsFifo(false);
}

// --------------------------------------------------------------------------------------
//  Savestate
// --------------------------------------------------------------------------------------
void gifDmaFreeze(SaveStateBase& state)
{
	state.FreezeTag("GIFdma");
	state.Freeze(gifMfifoState);
	state.Freeze(gifMfifoSavedWord);
	// The flag is stored as one byte. Copying it back matters when a state is loaded and changes
	// nothing when one is saved; the order of the Freeze calls is the layout of the data.
	uint8_t ended = gifChainEnded ? 1 : 0;
	state.Freeze(ended);
	gifChainEnded = ended != 0;
	state.Freeze(gifCycles);
}
