// VIF0 and VIF1 DMA: one block or one tag per event step, the tag rules
// with TTE, the end of a transfer, VIF1's GS download, the MFIFO ring and
// the VU-finish events.

#include "vif/VifDma.h"

#include "ee/R5900.h"
#include "scheduler/EeEventScheduler.h"
#include "gs/MTGS.h"
#include "hw/Intc.h"
#include "hw/Hw.h"
#include "memory/Memory.h"
#include "memory/vtlb.h"
#include "pluginhost/PluginTables.h"
#include "settings/Config.h"
#include "vif/Vif.h"
#include "vif/VifCommands.h"
#include "vif/VifHw.h"
#include "vu/VUmicro.h"

#include "Utilities/Console.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
	constexpr uint32_t DmacStatBusError = 1u << 15;
	// The MFIFO ring's write position: data from the read address up to this one are available to
	// VIF1.
	constexpr uint32_t FromSprMadr = 0x1000D010;
	constexpr uint32_t DmacRbsr = 0x1000E040;
	constexpr uint32_t DmacRbor = 0x1000E050;
	constexpr uint32_t DmacStadr = 0x1000E060;
	constexpr uint32_t ChcrDir = 1u << 0;
	constexpr uint32_t ChcrTte = 1u << 6;
	constexpr uint32_t ChcrTie = 1u << 7;
	constexpr uint32_t ChcrStr = 1u << 8;
	// Any of these bits keeps the unit stopped after an interrupt has been raised.
	constexpr uint32_t StopBits = VifStat_VSS | VifStat_VFS | VifStat_VIS;

	// The count is the low half of QWC; code that changes it preserves the upper half.
	uint32_t qwcOf(unsigned vif) { return vifQwc(vif) & 0xFFFF; }
	uint32_t chcrMod(unsigned vif) { return (vifChcr(vif) >> 2) & 3; }
	// CHCR's upper half holds a copy of the last tag's upper half, put there by vifLoadTag, so ID
	// and IRQ can still be read after the tag itself.
	uint32_t chcrTagId(unsigned vif) { return (vifChcr(vif) >> 28) & 7; }
	bool chcrTagIrq(unsigned vif) { return (vifChcr(vif) >> 31) != 0; }
	bool chcrDir(unsigned vif) { return (vifChcr(vif) & ChcrDir) != 0; }
	uint32_t dmacMfd() { return (eeHwReg32(DMAC_CTRL) >> 2) & 3; }
	uint32_t dmacStd() { return (eeHwReg32(DMAC_CTRL) >> 6) & 3; }
	bool dmacEnabled() { return eeHwReg32(DMAC_CTRL) & 1; }
	bool eventPending(unsigned source) { return (cpuRegs.pendingEvents >> source) & 1; }

	// FQC shows at most the FIFO's depth: a QWC of 40 reads as 16 on VIF1 and 8 on VIF0.
	void setFqc(unsigned vif, uint32_t qwords)
	{
		VifRegisters& regs = vifRegsOf(vif);
		const uint32_t limit = vif ? 16 : 8;
		regs.stat = (regs.stat & ~VifStat_FQC) | (std::min(qwords, limit) << VifStat_FQCShift);
	}

	// VPS after a DMA step: idle without a command, waiting for data when
	// the transfer has nothing left.
	void setVps(unsigned vif)
	{
		VifState& st = vifStateOf(vif);
		VifRegisters& regs = vifRegsOf(vif);
		// In the remaining case, a command with data still to come from this transfer, VPS stays
		// as the command loop left it.
		if (st.command == 0)
			regs.stat &= ~VifStat_VPS;
		else if (st.transferDone && qwcOf(vif) == 0)
			regs.stat = (regs.stat & ~VifStat_VPS) | 1;
	}

	// An i-bit interrupt seen by the command processor is raised once its
	// command is done. True when the VIF now stands stopped.
	bool vifRaisePendingInterrupt(unsigned vif)
	{
		VifState& st = vifStateOf(vif);
		VifRegisters& regs = vifRegsOf(vif);
		regs.stat |= VifStat_INT;
		// A MARK (0x07) with the i-bit raises the interrupt without stopping the unit, unless STOP
		// or a force break has done so already.
		if (((regs.code >> 24) & 0x7F) != 0x07)
			regs.stat |= VifStat_VIS;
		intcRaiseInterrupt(vif ? 5 : 4);
		st.interruptsPending -= 1;
		if (regs.stat & StopBits)
		{
			setFqc(vif, qwcOf(vif));
			return true;
		}
		return false;
	}

	// Picks the unit's block routine, which also updates MADR, QWC and the word offset; callers
	// here need not advance them.
	bool vifTransferBlock(unsigned vif, const uint32_t* data, int words, bool isTag)
	{
		return vif ? vif1TransferBlock(data, words, isTag) : vif0TransferBlock(data, words, isTag);
	}

	// A block of `qwc` quadwords at host pointer p (bytes readable from p),
	// less the words of its first quadword already consumed.
	bool vifTransferQwords(unsigned vif, const uint8_t* p, uint32_t bytes, uint32_t qwc)
	{
		VifState& st = vifStateOf(vif);
		// The region's end limits the block. With QWC 2 and offset 3, 8 words less 3 leaves 5 to
		// pass, starting at the fourth word.
		uint32_t words = std::min(4 * qwc, bytes / 4);
		const uint32_t skip = st.offsetPending ? std::min(st.vifoffset, words) : 0;
		return vifTransferBlock(vif, reinterpret_cast<const uint32_t*>(p) + skip, int(words - skip), false);
	}

	// TTE: the tag's upper two words go to the VIF ahead of its data. False
	// when they stopped part-way (the same tag is read again next step).
	bool vifTagTransfer(unsigned vif, const uint32_t* tag)
	{
		VifState& st = vifStateOf(vif);
		bool ok;
		if (!st.offsetPending)
		{
			// Offset 2 stands for the tag's lower two words, so the accounting sees a full
			// quadword when both upper words are read. If only one is, the offset becomes 3 and
			// the next try passes tag + 3 alone.
			st.vifoffset = 2;
			st.offsetPending = true;
			ok = vifTransferBlock(vif, tag + 2, 2, true);
		}
		else
		{
			const uint32_t from = std::min<uint32_t>(st.vifoffset, 4);
			ok = vifTransferBlock(vif, tag + from, int(4 - from), true);
		}
		// A stall on the tag's last word leaves no offset, and the tag is then followed as usual.
		// Only a stop with words left makes the caller wait.
		if (!ok && st.offsetPending)
		{
			// With no block in progress, the next event goes to the tag branch again and resumes
			// this tag at the saved offset.
			st.progressFlags &= ~VifProgress_Transferring;
			return false;
		}
		return true;
	}

	// Splits the tag: 0x30000008 puts ID 3 in CHCR and 8 in QWC, and the second word goes to MADR.
	// The lower half of CHCR, with mode and start bits, is left alone.
	void vifLoadTag(unsigned vif, const uint32_t* tag)
	{
		uint32_t& chcr = vifChcr(vif);
		chcr = (chcr & 0xFFFF) | (tag[0] & 0xFFFF0000);
		vifQwc(vif) = (vifQwc(vif) & ~0xFFFFu) | (tag[0] & 0xFFFF);
		vifMadr(vif) = tag[1];
	}

	// The source-chain rule of a tag ID whose ADDR is in MADR; true when the chain ends.
	bool vifApplyTagRule(unsigned vif, unsigned id, uint32_t addr)
	{
		uint32_t& madr = vifMadr(vif);
		uint32_t& tadr = vifTadr(vif);
		uint32_t& chcr = vifChcr(vif);
		// The number of return addresses held, read before the call and ret cases change it.
		const uint32_t asp = (chcr >> 4) & 3;
		switch (id)
		{
			// The data are at ADDR, which MADR already holds; the chain ends after them.
			case 0: // refe
				tadr += 16;
				return true;
			case 1: // cnt
				tadr += 16;
				// The data follow the tag, and TADR starts at them too. As the block moves, TADR
				// advances with MADR: a tag at 0x1000 with QWC 2 leaves TADR at 0x1030, the next
				// tag.
				madr = tadr;
				return false;
			case 2: // next
				// The data follow this tag, while the next tag is at ADDR.
				madr = tadr + 16;
				tadr = addr;
				return false;
			case 3: // ref
			case 4: // refs
				tadr += 16;
				return false;
			case 5: // call
				// The return address is just past this tag's data. A tag at 0x1000 with QWC 2 sets
				// MADR 0x1010 and saves 0x1030, in ASR0 at the first level and ASR1 at the second.
				// A third level ends the chain.
				madr = tadr + 16;
				if (asp >= 2)
				{
					Console.Warning("Call Stack Overflow (report if it fixes/breaks anything)");
					return true;
				}
				(asp == 0 ? vifAsr0(vif) : vifAsr1(vif)) = madr + 16 * qwcOf(vif);
				chcr = (chcr & ~(3u << 4)) | ((asp + 1) << 4);
				tadr = addr;
				return false;
			case 6: // ret
				madr = tadr + 16;
				if (asp == 1)
				{
					tadr = vifAsr0(vif);
					vifAsr0(vif) = 0;
					chcr &= ~(3u << 4);
				}
				else if (asp == 2)
				{
					tadr = vifAsr1(vif);
					vifAsr1(vif) = 0;
					chcr = (chcr & ~(3u << 4)) | (1u << 4);
				}
				// asp is the depth before the pop, so returning from the first level goes on with
				// the caller's chain; a ret with nothing saved ends it.
				return asp == 0 || asp == 3;
			default: // end
				madr = tadr + 16;
				return true;
		}
	}

	// The tag that was just loaded: its TTE words, its rule, its end flag.
	// False when its TTE words stopped part-way.
	bool vifFollowTag(unsigned vif, const uint32_t* tag)
	{
		VifState& st = vifStateOf(vif);
		// The tag's words go before the rule is applied. If they stop, TADR still points at this
		// tag, so the next event can read it again.
		if ((vifChcr(vif) & ChcrTte) && !vifTagTransfer(vif, tag))
			return false;
		// The end flag is only added to: data of this tag are still moved before the channel
		// stops.
		st.transferDone |= vifApplyTagRule(vif, (tag[0] >> 28) & 7, tag[1]);
		if (qwcOf(vif) > 0)
			st.progressFlags |= VifProgress_Transferring;
		// A tag with its IRQ bit set ends the transfer when TIE is on, whatever its ID.
		if ((vifChcr(vif) & ChcrTie) && (tag[0] >> 31))
			st.transferDone = true;
		return true;
	}

	// Sets up the state for a newly started channel; data move from the first event, 4 cycles
	// later. A nonzero QWC means a block is moved first, otherwise the first event reads a tag.
	void vifDmaStart(unsigned vif)
	{
		VifState& st = vifStateOf(vif);
		const uint32_t qwc = qwcOf(vif);
		(vif ? vif1Cycles : vif0Cycles) = 0;
		const bool chain = chcrMod(vif) == 1 && (vif == 0 || chcrDir(vif));
		const char* warning = nullptr;
		if (qwc > 0 && chain)
		{
			st.dmaMode = 2;
			st.progressFlags |= VifProgress_Transferring;
			// A chain restarted with QWC left has its last tag in CHCR. If that was refe or end,
			// or had IRQ with TIE on, this block is the last one.
			st.transferDone = chcrTagId(vif) == 0 || chcrTagId(vif) == 7 || (chcrTagIrq(vif) && (vifChcr(vif) & ChcrTie));
		}
		else if (qwc > 0)
		{
			if (vif && dmacStd() == 1)
				Console.WriteLn("DMA Stall Control on VIF1 normal not implemented - Report which game to Kolvo Team");
			st.dmaMode = vif ? (chcrDir(vif) ? 1 : 0) : 1;
			if (st.offsetPending && !st.transferDone)
				warning = vif ? "Warning! VIF1 starting a Normal transfer with vif offset set (Possible force stop?)"
							  : "Warning! VIF0 starting a Normal transfer with vif offset set (Possible force stop?)";
			st.progressFlags |= VifProgress_Transferring;
			// A normal transfer is a single block, so the channel ends once it has moved.
			st.transferDone = true;
		}
		else
		{
			if (st.offsetPending && !st.transferDone)
				warning = vif ? "Warning! VIF1 starting a new Chain transfer with vif offset set (Possible force stop?)"
							  : "Warning! VIF0 starting a new Chain transfer with vif offset set (Possible force stop?)";
			st.progressFlags &= ~VifProgress_Transferring;
			st.dmaMode = 2;
			st.transferDone = false;
		}
		if (warning && DevConsoleEnabled)
			DevConsole.Warning(warning);
		// Downloads are left out: their FQC counts quadwords from the GS and is set in
		// vif1DownloadTransfer.
		if (vif == 0 || chcrDir(vif))
			setFqc(vif, qwc);
		vifScheduleEvent(vif ? EeEvent_Vif1Dma : EeEvent_Vif0Dma, 4);
	}

	bool vifDmaTransfer(unsigned vif)
	{
		VifState& st = vifStateOf(vif);
		const uint32_t qwc = qwcOf(vif);
		uint32_t bytes = 0;
		const uint8_t* p = vifDmaAddress(vifMadr(vif), vif && !chcrDir(vif), &bytes);
		if (!p)
		{
			// An unmapped address drops the current command and the count. The next step then
			// finds QWC 0 and closes the block.
			st.command = 0;
			st.commandPhase = 0;
			st.dataWords = 0;
			vifQwc(vif) &= ~0xFFFFu;
			return true;
		}
		return vifTransferQwords(vif, p, bytes, qwc);
	}

	// A DIRECT or DIRECTHL that PATH2 cannot take yet.
	bool vif1DirectWaits()
	{
		// Checked before a step so that an event does not run the command loop just for PATH2 to
		// refuse the data; the callers try again 128 cycles later.
		const uint32_t cmd = vif1State.command & 0x7F;
		return (cmd == 0x50 && !vifGifCanDoPath2(false)) || (cmd == 0x51 && !vifGifCanDoPath2(true));
	}

	// Once PATH2 has finished, gives up its turn and lets the GIF go on if PATH1 or PATH3 still
	// has work.
	void vif1EndPath2IfDone()
	{
		if (vifGifActivePath() == 2 && vifGifPathDone(1))
		{
			vifGifEndActivePath();
			vif1Regs.stat &= ~VifStat_VGW;
			if (!vifGifPathDone(0) || !vifGifPathDone(2))
				vifGifProcessPaths();
		}
	}

	// Writes bytes at a DMA destination, each region bounded: RAM and the
	// dummy area end where they end, the scratch pad wraps at 16 KB.
	void vifDmaWrite(uint32_t addr, const uint8_t* data, uint32_t bytes)
	{
		if (addr & 0x80000000u || ((addr & 0x1FFFFFF0u) >= 0x10000000u && (addr & 0x1FFFFFF0u) <= 0x10003FFFu))
		{
			// Scratch pad writes wrap: 32 bytes at 0x80003FF0 put 16 at offset 0x3FF0 and 16 at
			// offset 0.
			uint32_t offset = addr & 0x3FF0;
			while (bytes > 0 && eeMemBase)
			{
				const uint32_t piece = std::min(bytes, 0x4000 - offset);
				std::memcpy(eeMemBase->Scratch + offset, data, piece);
				data += piece;
				bytes -= piece;
				offset = 0;
			}
			return;
		}
		uint32_t room = 0;
		if (uint8_t* p = vifDmaAddress(addr, true, &room))
			std::memcpy(p, data, std::min(bytes, room));
	}

	// Host memory of the MFIFO ring through the EE physical map: the pointer
	// of addr and the bytes from it that lie in directly mapped, contiguous
	// pages (at most `wanted`); null for a page a handler serves.
	const uint8_t* vifPhysicalRun(uint32_t addr, uint32_t wanted, uint32_t& bytes)
	{
		bytes = 0;
		const int32_t* map = vtlbRecord.vtlbPhysicalSpaceMap;
		uint32_t page = (addr & 0x1FFFFFFF) >> VtlbPageBits;
		const int32_t first = map[page];
		// A negative map entry marks a page served by a handler; others hold the host address of
		// the page.
		if (first < 0)
			return nullptr;
		const uint32_t offset = addr & (VtlbPageSize - 1);
		bytes = VtlbPageSize - offset;
		// The run grows while the next page lies directly behind in host memory. It may end short
		// of `wanted`, so callers must use `bytes`.
		while (bytes < wanted && page + 1 < VtlbPhysicalPages && map[page + 1] >= 0 &&
			(uint32_t)map[page + 1] == (uint32_t)map[page] + VtlbPageSize)
		{
			++page;
			bytes += VtlbPageSize;
		}
		bytes = std::min(bytes, wanted);
		return reinterpret_cast<const uint8_t*>((uintptr_t)(uint32_t)first + offset);
	}

	// MFIFO ring geometry.
	uint32_t ringBase() { return eeHwReg32(DmacRbor) & 0x7FFFFFFF; }
	// The ring's size less 16: a 0x1000-byte ring has 0xFF0 here, and ringEnd adds the 16 back.
	uint32_t ringMask() { return eeHwReg32(DmacRbsr) & 0x7FFFFFFF; }
	uint32_t ringEnd() { return ringBase() + ringMask() + 16; }
	// With base 0x100000 and mask 0xFF0, address 0x101010 wraps to 0x100010. The low four bits
	// drop out as well.
	uint32_t vifMFIFOWrapAddress(uint32_t a) { return (a & eeHwReg32(DmacRbsr) & 0x7FFFFFFF) + ringBase(); }

	// Quadwords between a read address and the write position, across the ring's end if needed. In
	// a 0x1000-byte ring, reading at offset 0xFF0 with the writer at 0x10 gives 2. Equal addresses
	// count as empty.
	uint32_t vifMFIFOQwcInRing(uint32_t a)
	{
		const uint32_t w = eeHwReg32(FromSprMadr);
		const uint32_t qwc = a <= w ? (w - a) / 16 : (ringMask() + 16 - a + w) / 16;
		return qwc & 0xFFFF;
	}

	void vifMFIFOWrapMadr(unsigned id)
	{
		// These tags have their data behind them in the ring, and a tag in the last slot leaves
		// MADR past the end. The ref kinds (0, 3, 4) name their own address, which must stay as it
		// is.
		if (id != 1 && id != 2 && id != 5 && id != 6 && id != 7)
			return;
		uint32_t& madr = vifMadr(1);
		if (madr < ringBase())
			madr = vifMFIFOWrapAddress(madr);
		if (madr > ringBase() + ringMask())
			madr = vifMFIFOWrapAddress(madr);
	}

	// QWC quadwords of ring data at MADR, in two pieces when they pass the
	// ring's end.
	void vifMFIFORingTransfer()
	{
		VifState& st = vif1State;
		uint32_t& madr = vifMadr(1);
		if (madr >= ringBase() && madr < ringEnd())
		{
			madr = vifMFIFOWrapAddress(madr);
			// No more than the writer has put in the ring; the rest of QWC waits for a later
			// event.
			const uint32_t n = std::min(qwcOf(1), vifMFIFOQwcInRing(madr));
			if (n > 0 && madr + 16 * n > ringEnd())
			{
				// Words up to the ring's end. With MADR one quadword before it and n = 3, the
				// first piece is 4 words and the second 2 quadwords from the base.
				const uint32_t first = (ringEnd() - madr) / 4;
				uint32_t bytes;
				const uint8_t* p = vifPhysicalRun(madr, 4 * first, bytes);
				// The second piece goes only if the first did not stall; after a stall MADR and
				// QWC already say where to resume.
				if (p && vifTransferQwords(1, p, bytes, first / 4))
				{
					if (st.vifoffset != 0 && DevConsoleEnabled)
						DevConsole.Warning("VIF1 MFIFO Offest != 0! vifoffset=%x", st.vifoffset);
					madr = ringBase();
					const uint8_t* q = vifPhysicalRun(madr, 4 * (4 * n - first), bytes);
					if (q)
						vifTransferQwords(1, q, bytes, n - first / 4);
				}
			}
			else if (n > 0)
			{
				uint32_t bytes;
				if (const uint8_t* p = vifPhysicalRun(madr, 16 * n, bytes))
					vifTransferQwords(1, p, bytes, n);
			}
			// Both addresses may now stand exactly at the ring's end, which must become the base
			// before the next distance or tag read.
			vifTadr(1) = vifMFIFOWrapAddress(vifTadr(1));
			madr = vifMFIFOWrapAddress(madr);
			if (vifMFIFOQwcInRing(madr) == 0)
				st.progressFlags |= VifProgress_MfifoEmpty;
			return;
		}
		// Data of a ref or refs tag lie outside the ring.
		uint32_t bytes = 0;
		if (const uint8_t* p = vifDmaAddress(madr, !chcrDir(1), &bytes))
			vifTransferQwords(1, p, bytes, qwcOf(1));
	}
} // namespace

// Translates a DMA address to host memory and reports how many bytes may be used from there.
// Returns null, with 0 bytes, for an address it does not map; the low four bits are ignored.
uint8_t* vifDmaAddress(uint32_t addr, bool write, uint32_t* bytes)
{
	uint32_t room = 0;
	uint8_t* p = nullptr;
	if (!eeMemBase)
	{
		if (bytes)
			*bytes = 0;
		return nullptr;
	}
	if (addr & 0x80000000u)
	{
		// The room runs to the end of the scratch pad: address 0x80003F00 leaves 0x100 bytes. A
		// caller that wants wrapping must do it itself.
		room = 0x4000 - (addr & 0x3FF0);
		p = eeMemBase->Scratch + (addr & 0x3FF0);
	}
	else
	{
		const uint32_t a = addr & 0x1FFFFFF0;
		if (a < EeRamSize)
		{
			room = EeRamSize - a;
			p = eeMemBase->Main + a;
		}
		else if (a < 0x10000000)
		{
			room = sizeof(eeMemBase->ZeroRead);
			// Unused addresses read from one dummy area and write to another, so that writes do
			// not change what later reads return.
			p = write ? eeMemBase->ZeroWrite : eeMemBase->ZeroRead;
		}
		else if (a <= 0x10003FFF)
		{
			room = 0x4000 - (a & 0x3FF0);
			p = eeMemBase->Scratch + (a & 0x3FF0);
		}
		else
			Console.Error("*Kolvo*: DMA error: %8.8x", a);
	}
	if (bytes)
		*bytes = p ? room : 0;
	return p;
}

void vif0DmaStart() { vifDmaStart(0); }
void vif1DmaStart() { vifDmaStart(1); }

// QWC 0 closes the block, so the event after it can finish the transfer or read the next tag.
bool vif0DmaTransfer()
{
	if (qwcOf(0) == 0)
	{
		vif0State.progressFlags = 0;
		return true;
	}
	return vifDmaTransfer(0);
}

bool vif1DmaTransfer()
{
	VifState& st = vif1State;
	if (qwcOf(1) == 0)
	{
		// Clears one flag rather than all, because VIF1 also keeps the MFIFO-empty mark here.
		st.progressFlags &= ~VifProgress_Transferring;
		st.vifoffset = 0;
		st.offsetPending = false;
		return true;
	}
	// A download moves its whole QWC in one step, so the block is closed at once.
	if (st.dmaMode == 0)
	{
		vif1DownloadTransfer();
		st.progressFlags &= ~VifProgress_Transferring;
		return true;
	}
	return vifDmaTransfer(1);
}

void vif1DownloadTransfer()
{
	VifState& st = vif1State;
	const uint32_t qwc = qwcOf(1);
	if (!vifDmaAddress(vifMadr(1), true))
	{
		Console.WriteLn("Vif1 Tag BUSERR");
		eeHwReg32(DMAC_STAT) |= DmacStatBusError;
		setFqc(1, 0);
		vifQwc(1) &= ~0xFFFFu;
		// Marks the transfer finished and schedules an event at once, so the channel ends through
		// the normal path.
		st.transferDone = true;
		vifScheduleEvent(EeEvent_Vif1Dma, 0);
		return;
	}
	const uint32_t n = std::min(qwc, st.downloadQwords);
	// The GS writes into a block of its own; quadwords it does not deliver stay zero.
	std::vector<uint8_t> block(16 * size_t(qwc));
	// The GS must have worked through what was sent to it before its data can be read.
	GetMtgs().WaitForGs(true, false, false);
	if (GSinitReadFIFO2)
	{
		// The packet carries a pointer to the local block, so the wait behind it must complete
		// before the block is read or freed.
		GetMtgs().SendPointerPacket(13, n, block.data());
		GetMtgs().WaitForGs();
	}
	if (GSreadFIFO2 && n > 0)
		GSreadFIFO2(reinterpret_cast<uint64_t*>(block.data()), (int32_t)n);
	vifDmaWrite(vifMadr(1), block.data(), 16 * qwc);

	// Charges 2 cycles per quadword and closes the block in MADR and QWC as a normal transfer
	// would.
	vif1Cycles += 2 * qwc;
	vifMadr(1) += 16 * qwc;
	// FQC shows what the GS still has to deliver: 20 expected with QWC 8 leaves 12.
	if (st.downloadQwords >= qwc)
	{
		st.downloadQwords -= qwc;
		setFqc(1, st.downloadQwords);
	}
	else
	{
		setFqc(1, 0);
		st.downloadQwords = 0;
	}
	vifQwc(1) &= ~0xFFFFu;
}

// One step of the VIF0 channel: it moves a block, ends the transfer or reads a tag, then schedules
// the next step after the cycles spent.
void vif0DmaEvent()
{
	VifState& st = vif0State;
	vif0Cycles = 0;
	setFqc(0, qwcOf(0));
	if (!(vifChcr(0) & ChcrStr))
		Console.WriteLn("vif0 running when CHCR == %x", vifChcr(0));

	// The interrupt waits until its command and data are done. If the unit stopped with work left,
	// no new event is scheduled; with nothing left, the step goes on so the channel can end.
	if (st.interruptsPending > 0 && st.dataWords == 0 && st.command == 0 && vifRaisePendingInterrupt(0))
		if (qwcOf(0) > 0 || !st.transferDone)
			return;
	// No event is scheduled: vif0VuFinishEvent restarts the channel when the VU ends.
	if (st.waitingForVu)
		return;
	// A stall lasts until the next event, so the held command gets another try here.
	st.stalled = false;
	setVps(0);

	if (st.progressFlags & VifProgress_Transferring)
	{
		vif0DmaTransfer();
		setFqc(0, qwcOf(0));
	}
	else if (st.transferDone)
	{
		// The end comes in an event of its own, after the last block's cycles have passed. STR is
		// cleared before the interrupt, so a handler sees the channel stopped.
		vifChcr(0) &= ~ChcrStr;
		setFqc(0, qwcOf(0));
		st.stalled = false;
		st.offsetPending = false;
		vifStartQueuedProgram(0);
		vif0Cycles = 0;
		dmacRaiseInterrupt(0);
		setFqc(0, 0);
		return;
	}
	else
	{
		// With the DMAC off no tag is read and no new event is scheduled.
		if (!dmacEnabled())
		{
			Console.WriteLn("vif0 dma masked");
			return;
		}
		const uint32_t* tag = reinterpret_cast<const uint32_t*>(vifDmaAddress(vifTadr(0), false));
		if (!tag)
		{
			Console.Error("%s BUSERR", "vif0 Tag");
			eeHwReg32(DMAC_STAT) |= DmacStatBusError;
		}
		else
		{
			vifLoadTag(0, tag);
			vif0Cycles += 1;
			st.progressFlags = 0;
			vifFollowTag(0, tag);
		}
		setFqc(0, qwcOf(0));
	}
	vifScheduleEvent(EeEvent_Vif0Dma, vif0Cycles);
}

void vif1DmaEvent()
{
	VifState& st = vif1State;
	VifRegisters& regs = vif1Regs;
	vif1Cycles = 0;
	vif1EndPath2IfDone();

	// With the MFIFO drained by VIF1, the ring routine does the whole step and schedules its own
	// event.
	if (dmacMfd() == 2)
	{
		if (chcrMod(1) == 0)
			Console.WriteLn("MFIFO mode is normal (which isn't normal here)! %x", vifChcr(1));
		setFqc(1, qwcOf(1));
		vifMFIFOInterrupt();
		return;
	}
	if (chcrDir(1))
	{
		// Comes before the interrupt and tag work, so that nothing moves while PATH2 is taken; the
		// step is simply tried again later.
		if (vif1DirectWaits())
		{
			vifScheduleEvent(EeEvent_Vif1Dma, 128);
			if (vifGifActivePath() == 3)
				regs.stat |= VifStat_VGW;
			return;
		}
		regs.stat &= ~VifStat_VGW;
		setFqc(1, qwcOf(1));
	}
	if (st.waitingForVu)
		return;
	if (!(vifChcr(1) & ChcrStr))
		Console.WriteLn("Vif1 running when CHCR == %x", vifChcr(1));

	if (st.interruptsPending > 0 && st.dataWords == 0 && st.command == 0 && vifRaisePendingInterrupt(1))
		if ((qwcOf(1) > 0 || !st.transferDone) && !EmuConfig.Gamefixes.VIF1StallHack)
			return;
	st.stalled = false;
	setVps(1);

	if (st.progressFlags & VifProgress_Transferring)
	{
		vif1DmaTransfer();
		if (chcrDir(1))
			setFqc(1, qwcOf(1));
	}
	else if (st.transferDone)
	{
		if (!chcrDir(1) && st.downloadQwords <= 16)
			vifGifClearOutputFlag();
		if (chcrDir(1))
			setFqc(1, qwcOf(1));
		vifChcr(1) &= ~ChcrStr;
		st.stalled = false;
		st.offsetPending = false;
		vifStartQueuedProgram(1);
		vif1Cycles = 0;
		dmacRaiseInterrupt(1);
		return;
	}
	else
	{
		if (!dmacEnabled())
		{
			Console.WriteLn("vif1 dma masked");
			return;
		}
		const uint32_t* tag = reinterpret_cast<const uint32_t*>(vifDmaAddress(vifTadr(1), false));
		if (!tag)
		{
			Console.Error("%s BUSERR", "Vif1 Tag");
			eeHwReg32(DMAC_STAT) |= DmacStatBusError;
		}
		else
		{
			vifLoadTag(1, tag);
			vif1Cycles += 1;
			st.progressFlags &= ~VifProgress_Transferring;
			const unsigned id = (tag[0] >> 28) & 7;
			// Stall control: a refs tag whose data end at or past STADR raises the DMAC stall
			// interrupt and is not followed. TADR is unchanged, so later events read the same tag
			// until STADR has moved on.
			if (!st.transferDone && dmacStd() == 1 && id == 4 &&
				vifMadr(1) + 16 * qwcOf(1) >= (eeHwReg32(DmacStadr) & 0x7FFFFFFF))
				dmacRaiseInterrupt(13);
			else
				vifFollowTag(1, tag);
		}
		if (chcrDir(1))
			setFqc(1, qwcOf(1));
	}

	if ((regs.stat & VifStat_VGW) && !vifGifPath3Idle())
		return; // the GIF DMA wakes VIF1 again
	vifScheduleEvent(EeEvent_Vif1Dma, vif1Cycles);
}

// While VU0 runs, lets it run on and checks again after twice the cycles it took. Once it is idle,
// VEW falls and whatever waited is resumed.
void vif0VuFinishEvent()
{
	if (VU0.VI[REG_VPU_STAT].UL & 1)
	{
		const uint32_t start = VU0.cycleCount;
		vu0WaitIdle();
		vifScheduleEvent(EeEvent_Vif0VuFinish, 2 * (VU0.cycleCount - start));
		return;
	}
	vif0Regs.stat &= ~VifStat_VEW;
	if (vif0State.waitingForVu)
	{
		vif0State.waitingForVu = false;
		// The waiting command goes first and the FIFO words behind it second, which keeps the
		// stream in order.
		vifExecQueuedMicro(0);
		vifResumeFifoWords(0);
		// Restarts the channel only if no event of its own is pending, since that would run the
		// step twice, and not while an i-bit interrupt is still shown.
		if (!eventPending(EeEvent_Vif0Dma) && (vifChcr(0) & ChcrStr) && !(vif0Regs.stat & VifStat_INT))
			vif0DmaEvent();
	}
}

void vif1VuFinishEvent()
{
	// A start that waits needs VU1's running bit to show a program the VU1
	// thread still runs.
	if (vif1State.waitingForVu)
		vu1SyncThreadRunning();
	// VU1's running bit in VU0's VPU_STAT; the rest follows VIF0's polling.
	if (VU0.VI[REG_VPU_STAT].UL & 0x100)
	{
		const uint32_t start = VU1.cycleCount;
		vu1WaitIdle();
		vifScheduleEvent(EeEvent_Vif1VuFinish, 2 * (VU1.cycleCount - start));
		return;
	}
	vif1Regs.stat &= ~VifStat_VEW;
	// A finished program also gives up PATH1. The other paths get their turn only if no program is
	// waiting to start.
	if (vifGifActivePath() == 1)
	{
		vifGifEndActivePath();
		vif1Regs.stat &= ~VifStat_VGW;
		if (!vif1State.waitingForVu && (!vifGifPathDone(1) || !vifGifPathDone(2)))
			vifGifProcessPaths();
	}
	if (vif1State.waitingForVu)
	{
		vif1State.waitingForVu = false;
		vifExecQueuedMicro(1);
		vifResumeFifoWords(1);
		if (!eventPending(EeEvent_Vif1Dma) && !eventPending(EeEvent_Vif1Mfifo) && (vifChcr(1) & ChcrStr) &&
			!(vif1Regs.stat & VifStat_INT))
		{
			// A ring transfer must resume through the MFIFO step; the ordinary one would treat it
			// as a plain block.
			if (dmacMfd() == 2)
				vifMFIFOInterrupt();
			else
				vif1DmaEvent();
		}
	}
}

// Has two uses: a nonzero qwc reports new data in the ring, and 0 reads the next tag from it.
void vifMFIFOTransfer(uint32_t qwc)
{
	VifState& st = vif1State;
	vif1Cycles = 0;
	if (qwc > 0)
	{
		// The channel is woken only if it had run dry, is started and has no event pending;
		// otherwise the pending step will find the data.
		if ((st.progressFlags & VifProgress_MfifoEmpty) && (vifChcr(1) & ChcrStr) && !eventPending(EeEvent_Vif1Mfifo))
			vifScheduleEvent(EeEvent_Vif1Mfifo, 16);
		st.progressFlags &= ~VifProgress_MfifoEmpty;
		return;
	}
	if (qwcOf(1) != 0)
	{
		if (DevConsoleEnabled)
			DevConsole.Warning("Vif MFIFO QWC not 0 on tag");
		return;
	}
	vifTadr(1) = vifMFIFOWrapAddress(vifTadr(1));
	const uint32_t* tag = reinterpret_cast<const uint32_t*>(vifDmaAddress(vifTadr(1), false));
	if (!tag)
	{
		Console.Error("%s BUSERR", "Vif1 Tag");
		eeHwReg32(DMAC_STAT) |= DmacStatBusError;
		return;
	}
	const unsigned id = (tag[0] >> 28) & 7;
	if (dmacStd() == 1 && id == 4)
		Console.WriteLn("VIF MFIFO DMA Stall not implemented - Report which game to Kolvo Team");
	if (vifChcr(1) & ChcrTte)
	{
		// The tag is loaded only after its words have gone. If they stop, QWC is still 0, as the
		// check above requires for reading this tag again.
		if (!vifTagTransfer(1, tag))
			return;
		vif1Cycles += 2;
	}
	st.vifoffset = 0;
	st.offsetPending = false;
	vifLoadTag(1, tag);
	st.transferDone |= vifApplyTagRule(1, id, tag[1]);
	vifMFIFOWrapMadr(id);
	if ((vifChcr(1) & ChcrTie) && (tag[0] >> 31))
		st.transferDone = true;
	if (qwcOf(1) > 0)
		st.progressFlags |= VifProgress_Transferring;
	vifTadr(1) = vifMFIFOWrapAddress(vifTadr(1));
	// No complete tag behind this one yet. The mark makes the next event report an empty ring.
	if (vifMFIFOQwcInRing(vifTadr(1)) == 0)
		st.progressFlags |= VifProgress_MfifoEmpty;
}

// One step of VIF1's ring transfer. Unlike the ordinary step it can read a tag and move its data
// in the same event.
void vifMFIFOInterrupt()
{
	VifState& st = vif1State;
	VifRegisters& regs = vif1Regs;
	vif1Cycles = 0;
	if (vifGifActivePath() == 2 && vifGifPathDone(1))
	{
		vifGifEndActivePath();
		if (!vifGifPathDone(0) || !vifGifPathDone(2))
			vifGifProcessPaths();
	}
	if (dmacMfd() != 2)
	{
		if (DevConsoleEnabled)
			DevConsole.Warning("Not in VIF MFIFO mode! Stopping VIF MFIFO");
		return;
	}
	if (chcrDir(1) && vif1DirectWaits())
	{
		vifScheduleEvent(EeEvent_Vif1Mfifo, 128);
		return;
	}
	if (st.waitingForVu)
		return;
	if (st.interruptsPending > 0 && st.dataWords == 0 && vifRaisePendingInterrupt(1))
		if ((qwcOf(1) > 0 || !st.transferDone) && !(st.progressFlags & VifProgress_MfifoEmpty))
			return;
	setVps(1);
	// An empty ring is reported and no event is scheduled, as new data wake the channel through
	// vifMFIFOTransfer. A transfer that has already finished goes on to its end below.
	if (st.progressFlags & VifProgress_MfifoEmpty)
	{
		dmacMfifoEmptyInterrupt();
		if (!(st.transferDone && qwcOf(1) == 0))
			return;
	}
	st.stalled = false;
	if (st.transferDone && qwcOf(1) == 0)
	{
		st.offsetPending = false;
		vif1Cycles = 0;
		vifChcr(1) &= ~ChcrStr;
		dmacRaiseInterrupt(1);
		setFqc(1, 0);
		return;
	}
	if (!(st.progressFlags & VifProgress_Transferring))
	{
		// Reading a tag at the write position would use old ring contents, so the ring is marked
		// empty and the next event reports it.
		if (vifMFIFOQwcInRing(vifTadr(1)) == 0)
		{
			st.progressFlags |= VifProgress_MfifoEmpty;
			vifScheduleEvent(EeEvent_Vif1Mfifo, 4);
			return;
		}
		vifMFIFOTransfer(0);
		setFqc(1, qwcOf(1));
	}
	if (st.progressFlags & VifProgress_Transferring)
	{
		if (qwcOf(1) == 0)
			st.progressFlags &= ~VifProgress_Transferring;
		else
			vifMFIFORingTransfer();
	}
	// While VGW is set and PATH3 is busy, no event is scheduled. Otherwise a step that cost
	// nothing still waits 4 cycles.
	if (!((regs.stat & VifStat_VGW) && !vifGifPath3Idle()))
		vifScheduleEvent(EeEvent_Vif1Mfifo, vif1Cycles ? vif1Cycles : 4);
	setFqc(1, qwcOf(1));
}
