// SIF DMA: the FIFO ring, the EE and IOP sides of the three links and their
// transfer loops.

#include "hw/Sif.h"

#include "scheduler/EeEventScheduler.h"
#include "hw/Dmac.h"
#include "hw/Hw.h"
#include "iop/IopDma.h"
#include "iop/IopHw.h"
#include "iop/IopMem.h"
#include "iop/R3000A.h"
#include "pluginhost/PluginExceptions.h"
#include "savestate/SaveStateStream.h"

#include "Utilities/Console.h"

#include <algorithm>
#include <cstring>

SifRecord sif0, sif1, sif2;

namespace
{
	constexpr unsigned EeSif0 = 5, EeSif1 = 6, EeSif2 = 7;
	constexpr unsigned IopSif0 = 9, IopSif1 = 10, IopSif2 = 2;

	template <typename... Args>
	void devLog(const char* fmt, Args... args)
	{
		if (DevConsoleEnabled)
			DevConsole.WriteLn(fmt, args...);
	}

	uint32_t& iopReg(unsigned channel, uint32_t offset) { return iopHwReg32(iopDmaChannelBase(channel) + offset); }

	// IOP RAM words, each address wrapped within the 2 MB.
	uint32_t iopRamLoad(uint32_t addr)
	{
		if (!iopMem)
			return 0;
		uint32_t v = 0;
		for (unsigned i = 0; i < 4; ++i)
			v |= uint32_t(iopMem->Main[(addr + i) & IopRamMask]) << (8 * i);
		return v;
	}

	void iopRamStore(uint32_t addr, uint32_t v)
	{
		if (!iopMem)
			return;
		for (unsigned i = 0; i < 4; ++i)
			iopMem->Main[(addr + i) & IopRamMask] = uint8_t(v >> (8 * i));
	}

	// The EE side's completion event after the quadwords it moved.
	void eeSideEnds(SifRecord& sif, unsigned eeEvent)
	{
		sif.eeEnd = 0;
		sif.eeBusy = 0;
		if (sif.eeCycles == 0)
			sif.eeCycles = 1;
		eeScheduleEvent(eeEvent, uint32_t(sif.eeCycles) * 2);
	}

	void iopSideEnds(SifRecord& sif, unsigned iopEvent, const char* zeroCyclesText)
	{
		sif.iopTag[0] = 0;
		sif.iopEnd = 0;
		sif.iopBusy = 0;
		if (sif.iopCycles == 0)
		{
			devLog(zeroCyclesText);
			sif.iopCycles = 1;
		}
		iopScheduleEvent(iopEvent, uint32_t(sif.iopCycles));
	}

	bool stallSourceIsSif0() { return ((eeHwReg32(DMAC_CTRL) >> 4) & 3) == 1; }

	// EE side of SIF0 and SIF2: FIFO to EE memory.
	void eeSideToMemory(SifRecord& sif, unsigned n)
	{
		DmaChannelRegs& ch = dmaChannel(n);
		if (!ch.Str())
		{
			sif.eeEnd = sif.eeBusy = 0;
			return;
		}
		if (n == EeSif0 && stallSourceIsSif0())
			devLog("SIF0 stall control not properly implemented");

		if (ch.qwc == 0)
		{
			if (ch.Mod() == 0 || sif.eeEnd)
			{
				eeSideEnds(sif, n);
				return;
			}
			if (sif.fifo.count >= 4)
			{
				if (n == EeSif2)
					devLog("SIF2 EE Chain?!");
				uint32_t words[4];
				sifFifoRead(sif.fifo, words, 4);
				const DmaTag tag{words[0], words[1]};
				dmacSetTagFields(ch, tag);
				ch.madr = tag.addr;
				if ((ch.Tie() && tag.Irq()) || tag.Id() == DmaTag_END)
					sif.eeEnd = 1;
				if (n == EeSif0 && tag.Id() == DmaTag_REFE && stallSourceIsSif0())
				{
					uint32_t& stadr = eeHwReg32(DMAC_STADR);
					stadr = (stadr & 0x80000000) | ((ch.madr + ch.qwc * 16) & 0x7FFFFFFF);
				}
			}
		}

		if (ch.qwc == 0 || sif.fifo.count < 1)
			return;
		const uint32_t qwc = std::min<uint32_t>(uint32_t(sif.fifo.count) / 4, ch.qwc);
		if (qwc == 0)
			return;
		if (!dmaGetAddr(ch, ch.madr, n, true))
		{
			devLog("Write Fifo to EE: ptag == NULL");
			return;
		}
		// Quadword by quadword: each one is translated on its own, so a block
		// never runs past the end of the memory it starts in.
		for (uint32_t i = 0; i < qwc; ++i)
		{
			uint8_t* dst = dmaGetAddr(ch, ch.madr, n, true);
			if (!dst)
				return;
			uint32_t words[4];
			sifFifoRead(sif.fifo, words, 4);
			std::memcpy(dst, words, 16);
			ch.madr += 16;
			ch.qwc -= 1;
			sif.eeCycles += 1;
		}
	}

	// SIF1's EE side: the tag at TADR gives the next block.
	void sif1ProcessEeTag(DmaChannelRegs& ch)
	{
		if (ch.Tte() && sif1.fifo.Free() < 2)
			return; // the tag's two words wait for room
		const uint8_t* p = dmaGetAddr(ch, ch.tadr, EeSif1, false);
		if (!p)
		{
			devLog("Sif1 ProcessEETag: ptag = NULL");
			return;
		}
		uint32_t words[4];
		std::memcpy(words, p, 16);
		const DmaTag tag{words[0], words[1]};
		dmacSetTagFields(ch, tag);
		if (ch.Tte())
		{
			devLog("SIF1 TTE");
			sifFifoWrite(sif1.fifo, words + 2, 2);
		}
		const bool irqEnd = ch.Tie() && tag.Irq();
		if (irqEnd)
			devLog("SIF1 TIE");
		ch.madr = tag.addr;
		const bool chainEnds = dmacApplySourceTag(ch, tag.Id());
		if (chainEnds || irqEnd)
			sif1.eeEnd = 1;
	}

	// EE side of SIF1: EE memory to FIFO.
	void sif1EeSide()
	{
		DmaChannelRegs& ch = dmaChannel(EeSif1);
		if (!ch.Str())
		{
			sif1.eeEnd = sif1.eeBusy = 0;
			return;
		}
		if (((eeHwReg32(DMAC_CTRL) >> 6) & 3) == 3)
			devLog("SIF1 stall control Not Implemented");

		if (ch.qwc != 0)
		{
			const uint32_t qwc = std::min<uint32_t>(uint32_t(sif1.fifo.Free()) / 4, ch.qwc);
			if (qwc == 0)
				return;
			if (!dmaGetAddr(ch, ch.madr, EeSif1, false))
			{
				devLog("Write EE to Fifo: ptag == NULL");
				return;
			}
			for (uint32_t i = 0; i < qwc; ++i)
			{
				const uint8_t* src = dmaGetAddr(ch, ch.madr, EeSif1, false);
				if (!src)
					break;
				uint32_t words[4];
				std::memcpy(words, src, 16);
				sifFifoWrite(sif1.fifo, words, 4);
				ch.madr += 16;
				ch.qwc -= 1;
				sif1.eeCycles += 1;
			}
			if (ch.Mod() == 1 && ch.TagId() == DmaTag_CNT)
				ch.tadr = ch.madr;
			return;
		}
		if (ch.Mod() != 0 && !sif1.eeEnd)
		{
			sif1ProcessEeTag(ch);
			return;
		}
		eeSideEnds(sif1, EeSif1);
	}

	// IOP side of SIF0 and SIF2: IOP memory to FIFO.
	void iopSideToFifo(SifRecord& sif, unsigned channel)
	{
		const bool isSif2 = channel == IopSif2;
		uint32_t& madr = iopReg(channel, IopDmaMadrOffset);
		if (sif.iopCounter > 0)
		{
			if (sif.fifo.Free() <= 0)
			{
				if (isSif2)
					devLog("Nothing free!");
				return;
			}
			const int32_t n = std::min(sif.fifo.Free(), sif.iopCounter);
			for (int32_t i = 0; i < n; ++i)
			{
				const uint32_t word = iopRamLoad(madr);
				sifFifoWrite(sif.fifo, &word, 1);
				madr += 4;
			}
			sif.iopCycles += n / 4;
			sif.iopCounter -= n;
			if (isSif2)
			{
				if (sif.iopCounter == 0)
					madr = sif.iopTag[0] & 0xFFFFFF;
				if (sif.fifo.count > 0)
					iopHwReg32(0xF300) &= ~(1u << 26);
			}
			return;
		}
		if (sif.iopEnd)
		{
			iopSideEnds(sif, channel, isSif2 ? "SIF2 IOP: cycles = 0" : "SIF0 IOP: cycles = 0");
			return;
		}
		if (isSif2)
		{
			if (iopReg(channel, IopDmaChcrOffset) & (1u << 10))
				devLog("First bit %x", sif.iopTag[0]);
			sif.iopTag[1] = uint32_t(int32_t(sif.iopTag[0]) >> 24);
			sif.iopEnd = 1;
			const uint32_t bcr = iopReg(channel, IopDmaBcrOffset);
			sif.iopCounter = int32_t((bcr & 0xFFFF) * (bcr >> 16));
			devLog("SIF2 IOP Tag: madr=%lx, counter=%lx (%08X_%08X)", (unsigned long)madr,
				(unsigned long)sif.iopCounter, sif.iopTag[1], sif.iopTag[0]);
			return;
		}

		// SIF0: a new block from the IOP tag at TADR; its EE tag takes a
		// whole FIFO slot of four words.
		if (sif.fifo.Free() < 4)
			return;
		uint32_t& tadr = iopReg(channel, IopDmaTadrOffset);
		for (unsigned i = 0; i < 4; ++i)
			sif.iopTag[i] = iopRamLoad(tadr + 4 * i);
		sif.iopTag[1] = (sif.iopTag[1] + 3) & ~3u;
		SifFifo& f = sif.fifo;
		f.data[f.writePos & (SifFifoSize - 1)] = sif.iopTag[2];
		f.data[(f.writePos + 1) & (SifFifoSize - 1)] = sif.iopTag[3];
		f.writePos = (f.writePos + 4) & (SifFifoSize - 1);
		f.count += 4;
		tadr += 16;
		madr = sif.iopTag[0] & 0xFFFFFF;
		sif.iopCounter = int32_t(sif.iopTag[1]);
		sif.iopEnd = (sif.iopTag[0] & 0xC0000000) ? 1 : 0;
	}

	// IOP side of SIF1: FIFO to IOP memory.
	void sif1IopSide()
	{
		uint32_t& madr = iopReg(IopSif1, IopDmaMadrOffset);
		if (sif1.iopCounter > 0)
		{
			if (sif1.fifo.count > 0)
			{
				const int32_t n = std::min(sif1.fifo.count, sif1.iopCounter);
				const uint32_t start = madr;
				for (int32_t i = 0; i < n; ++i)
				{
					uint32_t word;
					sifFifoRead(sif1.fifo, &word, 1);
					iopRamStore(madr, word);
					madr += 4;
				}
				iopMemRamWritten(start, uint32_t(n) * 4);
				sif1.iopCycles += n / 4;
				sif1.iopCounter -= n;
			}
			if (sif1.iopCounter > 0)
				return;
		}
		if (sif1.iopEnd)
		{
			iopSideEnds(sif1, IopSif1, "SIF1 IOP: cycles = 0");
			return;
		}
		if (sif1.fifo.count >= 4)
		{
			sifFifoRead(sif1.fifo, sif1.iopTag, 4);
			madr = sif1.iopTag[0] & 0xFFFFFF;
			sif1.iopCounter = int32_t(sif1.iopTag[1]);
			sif1.iopEnd = (sif1.iopTag[0] & 0xC0000000) ? 1 : 0;
		}
	}

	// What a pass may change: a pass that changes none of it made no
	// progress, so the loop stops even where a side was allowed to step.
	struct LinkSnapshot
	{
		SifRecord sif;
		DmaChannelRegs ee;
		uint32_t iop[4];
	};

	LinkSnapshot snapshot(const SifRecord& sif, unsigned eeChannel, unsigned iopChannel)
	{
		LinkSnapshot s;
		std::memcpy(&s.sif, &sif, sizeof(sif));
		std::memcpy(&s.ee, &dmaChannel(eeChannel), sizeof(s.ee));
		std::memcpy(s.iop, &iopHwImage[iopDmaChannelBase(iopChannel)], sizeof(s.iop));
		return s;
	}

	bool sameState(const LinkSnapshot& a, const LinkSnapshot& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

	// The link's loop stopped at its bound with work left: its EE event runs
	// it again after the EE has had time of its own (at least 64 cycles, more
	// after many quadwords). Only a loop whose EE side still takes part is
	// stopped: the IOP side alone is held by the FIFO's room or contents, and
	// an EE side that ended has its completion event scheduled.
	void resumeLater(SifRecord& sif, unsigned eeEvent)
	{
		sif.resume = 1;
		eeScheduleEvent(eeEvent, std::max<uint32_t>(64, uint32_t(sif.eeCycles) * 2));
	}

	// IOP to EE: first the IOP side, then the EE side.
	void iopToEeLoop(SifRecord& sif, unsigned eeChannel, unsigned iopChannel, uint32_t f240Bits)
	{
		sif.eeCycles = 0;
		sif.iopCycles = 0;
		for (unsigned pass = 0;; ++pass)
		{
			if (pass >= SifPassesPerCall && sif.eeBusy)
			{
				resumeLater(sif, eeChannel);
				return;
			}
			const LinkSnapshot before = snapshot(sif, eeChannel, iopChannel);
			bool stepped = false;
			if (sif.iopBusy && (sif.fifo.Free() > 0 || (sif.iopEnd == 1 && sif.iopCounter == 0)))
			{
				iopSideToFifo(sif, iopChannel);
				stepped = true;
			}
			const DmaChannelRegs& ch = dmaChannel(eeChannel);
			if (sif.eeBusy && (sif.fifo.count >= 4 || (sif.eeEnd == 1 && ch.qwc == 0)))
			{
				eeSideToMemory(sif, eeChannel);
				stepped = true;
			}
			if (!stepped || sameState(before, snapshot(sif, eeChannel, iopChannel)))
				break;
		}
		eeHwReg32(SBUS_F240) &= ~f240Bits;
	}

	// An IOP-to-EE channel started in normal mode moves one block: that block
	// is its last, so the EE side ends once its QWC has run out.
	uint8_t normalModeEnds(unsigned n) { return dmaChannel(n).Mod() == 0 ? 1 : 0; }

	// EE events 5 to 7: the loop goes on, or the channel completes.
	void sifEeEvent(SifRecord& sif, unsigned channel, void (*loop)())
	{
		if (sif.resume)
		{
			sif.resume = 0;
			loop();
			return;
		}
		dmacRaiseInterrupt(channel);
		dmaChannel(channel).chcr &= ~DmaChcr_STR;
	}
} // namespace

void sifFifoWrite(SifFifo& fifo, const uint32_t* words, int32_t count)
{
	for (int32_t i = 0; i < count; ++i)
	{
		fifo.data[fifo.writePos & (SifFifoSize - 1)] = words[i];
		fifo.writePos = (fifo.writePos + 1) & (SifFifoSize - 1);
	}
	fifo.count += count;
}

void sifFifoRead(SifFifo& fifo, uint32_t* words, int32_t count)
{
	for (int32_t i = 0; i < count; ++i)
	{
		words[i] = fifo.data[fifo.readPos & (SifFifoSize - 1)];
		fifo.readPos = (fifo.readPos + 1) & (SifFifoSize - 1);
	}
	fifo.count -= count;
}

void sif0TransferLoop()
{
	iopToEeLoop(sif0, EeSif0, IopSif0, 0x2020);
}

void sif2TransferLoop()
{
	iopToEeLoop(sif2, EeSif2, IopSif2, 0x8080);
}

void sif1TransferLoop()
{
	sif1.eeCycles = 0;
	sif1.iopCycles = 0;
	for (unsigned pass = 0;; ++pass)
	{
		if (pass >= SifPassesPerCall && sif1.eeBusy)
		{
			resumeLater(sif1, EeSif1);
			return;
		}
		const LinkSnapshot before = snapshot(sif1, EeSif1, IopSif1);
		bool stepped = false;
		const DmaChannelRegs& ch = dmaChannel(EeSif1);
		if (sif1.eeBusy && (sif1.fifo.Free() > 0 || (sif1.eeEnd == 1 && ch.qwc == 0)))
		{
			sif1EeSide();
			stepped = true;
		}
		if (sif1.iopBusy && (sif1.fifo.count >= 4 || (sif1.iopEnd == 1 && sif1.iopCounter == 0)))
		{
			sif1IopSide();
			stepped = true;
		}
		if (!stepped || sameState(before, snapshot(sif1, EeSif1, IopSif1)))
			break;
	}
	eeHwReg32(SBUS_F240) &= ~0x4040u;
}

bool sif2IopSideFinished()
{
	return !sif2.iopBusy && sif2.iopCounter <= 0;
}

void sif2IopStep()
{
	sif2TransferLoop();
}

void sif0DmaStart()
{
	eeHwReg32(SBUS_F240) |= 1u << 13;
	sif0.eeEnd = normalModeEnds(EeSif0);
	sif0.eeBusy = 1;
	sif0TransferLoop();
}

void sif1DmaStart()
{
	DmaChannelRegs& ch = dmaChannel(EeSif1);
	eeHwReg32(SBUS_F240) |= 1u << 14;
	sif1.eeEnd = 0;
	sif1.eeBusy = 1;
	if (ch.Mod() == 1 && ch.qwc != 0)
	{
		const unsigned id = ch.TagId();
		if (id == DmaTag_REFE || id == DmaTag_END || (ch.TagIrq() && ch.Tie()))
			sif1.eeEnd = 1;
	}
	sif1TransferLoop();
}

void sif2DmaStart()
{
	devLog("SIF2 EE CHCR %x", dmaChannel(EeSif2).chcr);
	eeHwReg32(SBUS_F240) |= 1u << 15;
	sif2.eeEnd = normalModeEnds(EeSif2);
	sif2.eeBusy = 1;
	sif2TransferLoop();
}

void sifReset()
{
	std::memset(&sif0, 0, sizeof(sif0));
	std::memset(&sif1, 0, sizeof(sif1));
	std::memset(&sif2, 0, sizeof(sif2));
}

void sifDmaFreeze(SaveStateBase& state)
{
	state.FreezeTag("SIFdma");
	state.Freeze(sif0);
	state.Freeze(sif1);
	if (!state.IsLoading())
		return;
	for (const SifRecord* sif : {&sif0, &sif1})
	{
		const SifFifo& f = sif->fifo;
		if (f.readPos < 0 || f.readPos >= SifFifoSize || f.writePos < 0 || f.writePos >= SifFifoSize ||
			f.count < 0 || f.count > SifFifoSize)
		{
			sifReset();
			throw Exception::SaveStateLoadError().SetDiagnosticMessage(
				L"SIFdma: a FIFO position or count out of range");
		}
	}
}

void sif0DmaEvent()
{
	sifEeEvent(sif0, EeSif0, sif0TransferLoop);
}

void sif1DmaEvent()
{
	sifEeEvent(sif1, EeSif1, sif1TransferLoop);
}

void sif2DmaEvent()
{
	sifEeEvent(sif2, EeSif2, sif2TransferLoop);
}
