// fromIPU and toIPU: quadwords between memory and the IPU FIFOs, paced by
// EE events 3 and 4 at two cycles per quadword. Every quadword's address is
// translated on its own, so a block never runs past the memory it is in.

#include "ipu/IpuDma.h"

#include "ipu/Ipu.h"
#include "ipu/IpuCommands.h"

#include "ee/R5900.h"
#include "scheduler/EeEventScheduler.h"
#include "hw/Dmac.h"
#include "hw/Hw.h"
#include "settings/Config.h"
#include "savestate/SaveStateStream.h"

#include "Utilities/Console.h"

#include <cstring>

IpuDmaFlags ipuDmaFlags = 0;
Ipu1DmaStatus ipu1DmaStatus = {0, 0, 1, {}, 0, {}};

namespace
{
	constexpr unsigned FromIpuChannel = 3;
	constexpr unsigned ToIpuChannel = 4;
	// Left as toIPU's event delay while it waits for room in the input FIFO.
	constexpr uint32_t ToIpuWaitMarker = 0x9999;

	void schedule(unsigned event, uint32_t cycles)
	{
		eeScheduleEvent(event, EmuConfig.Gamefixes.EETimingHack ? 8 : cycles);
	}

	bool eventPending(unsigned event) { return (cpuRegs.pendingEvents >> event) & 1; }

	// The host address of one quadword, or null after the error line.
	uint8_t* translate(uint32_t addr, bool write)
	{
		uint8_t* host = dmaHostAddress(addr, write);
		if (!host)
			Console.Error("*Kolvo*: DMA error: %8.8x", addr & 0x1FFFFFF0);
		return host;
	}

	// The upper half of a QWC slot must be clear: otherwise the channel stops
	// with its interrupt and the start goes on with QWC 0.
	void checkUpperQwc(DmaChannelRegs& channel, unsigned n, const char* format)
	{
		if (!(channel.qwc >> 16))
			return;
		if (DevConsoleEnabled)
			DevConsole.Warning(format, channel.qwc >> 16);
		channel.chcr &= ~DmaChcr_STR;
		channel.qwc = 0;
		dmacRaiseInterrupt(n);
	}

	// Moves what the input FIFO takes of the current block.
	int toIpuBlockStep(DmaChannelRegs& channel)
	{
		int moved = 0;
		if (channel.qwc > 0)
		{
			Quadword data[8];
			const uint32_t room = ipuBits.IFC < 8 ? 8 - ipuBits.IFC : 0;
			const uint32_t want = channel.qwc < room ? channel.qwc : room;
			uint32_t count = 0;
			for (; count < want; count++)
			{
				const uint8_t* source = translate(channel.madr + 16 * count, false);
				if (!source)
					break;
				memcpy(&data[count], source, 16);
			}
			if (count == 0 && want != 0)
			{
				Console.Error("ipu1dma NULL!");
				return 0;
			}
			moved = ipuInFifoWrite(data, int(count));
			channel.madr += 16 * uint32_t(moved);
			channel.qwc -= uint32_t(moved);
		}
		if (channel.Str() && channel.Mod() == 1 && channel.TagId() == DmaTag_CNT)
			channel.tadr = channel.madr;
		if (channel.qwc == 0)
			ipu1DmaStatus.inProgress = 0;
		return moved;
	}
} // namespace

void ipu0DmaStart()
{
	checkUpperQwc(dmaChannel(FromIpuChannel), FromIpuChannel, "IPU0dma's upper 16 bits set to %x");
	schedule(EeEvent_FromIpuDma, 64);
}

void ipu1DmaStart()
{
	DmaChannelRegs& channel = dmaChannel(ToIpuChannel);
	Ipu1DmaStatus& status = ipu1DmaStatus;
	checkUpperQwc(channel, ToIpuChannel, "IPU1dma's upper 16 bits set to %x\n");

	if (channel.Mod() == 1)
	{
		if (channel.qwc == 0)
		{
			status.inProgress = 0;
			status.dmaFinished = 0;
		}
		else
		{
			const unsigned id = channel.TagId();
			status.inProgress = 1;
			status.chainMode = uint8_t(id);
			status.dmaFinished = (id == DmaTag_REFE || id == DmaTag_END || (channel.TagIrq() && channel.Tie())) ? 1 : 0;
		}
		status.dmaMode = 1;
		ipu1DmaTransfer();
		return;
	}

	if (channel.qwc == 0)
	{
		channel.chcr &= ~DmaChcr_STR;
		IpuRegisters& regs = ipuRegs();
		regs.cmdHigh = 0;
		regs.topHigh = 0;
		regs.ctrl &= ~IpuCtrl_BUSY;
		dmacRaiseInterrupt(ToIpuChannel);
		Console.Warning("IPU1 Normal error!");
		return;
	}
	status.inProgress = 1;
	status.dmaMode = 0;
	status.dmaFinished = 1;
	ipu1DmaTransfer();
}

void ipu0DmaTransfer()
{
	DmaChannelRegs& channel = dmaChannel(FromIpuChannel);
	IpuRegisters& regs = ipuRegs();
	if (channel.qwc == 0)
	{
		ipuDmaFlags = 0;
		channel.chcr &= ~DmaChcr_STR;
		dmacRaiseInterrupt(FromIpuChannel);
		return;
	}

	const uint32_t available = (regs.ctrl & IpuCtrl_OFC) >> IpuCtrl_OFC_Shift;
	if (available == 0)
	{
		schedule(EeEvent_FromIpuDma, 64);
		if (regs.ctrl & IpuCtrl_BUSY)
			ipuProcessCommand();
		return;
	}

	if (!channel.Str() || eventPending(EeEvent_FromIpuDma))
	{
		if (DevConsoleEnabled)
			DevConsole.Warning("How??");
		return;
	}

	// Each quadword to its own address; an address that does not translate is
	// a bus error that moves nothing more and leaves the rest in the FIFO.
	const uint32_t want = available < channel.qwc ? available : channel.qwc;
	const uint32_t n = want > 8 ? 8 : want;
	uint32_t moved = 0;
	for (; moved < n; moved++)
	{
		uint8_t* destination = translate(channel.madr, true);
		if (!destination)
		{
			eeHwReg32(DMAC_STAT) |= DmacStat_BusError;
			break;
		}
		ipuOutFifoReadBlock(destination, 1);
		channel.qwc--;
		channel.madr += 16;
	}
	if (moved == 0)
		return;

	const uint32_t dmacCtrl = eeHwReg32(DMAC_CTRL);
	if (((dmacCtrl >> 4) & 3) == 3)
	{
		uint32_t& stadr = eeHwReg32(DMAC_STADR);
		stadr = (stadr & 0x80000000) | (channel.madr & 0x7FFFFFFF);
		switch ((dmacCtrl >> 6) & 3)
		{
			case 1: ipuDmaFlags |= IpuDmaFlag_Vif1; break;
			case 2: ipuDmaFlags |= IpuDmaFlag_Gif; break;
			case 3: ipuDmaFlags |= IpuDmaFlag_Sif1; break;
			default: break;
		}
	}

	schedule(EeEvent_FromIpuDma, 2 * moved);
	if ((regs.ctrl & IpuCtrl_IFC) && (regs.ctrl & IpuCtrl_BUSY))
		ipuProcessCommand();
}

void ipu1DmaEvent()
{
	Ipu1DmaStatus& status = ipu1DmaStatus;
	if (status.dmaFinished && !status.inProgress)
	{
		dmaChannel(ToIpuChannel).chcr &= ~DmaChcr_STR;
		status.dmaMode = 2;
		dmacRaiseInterrupt(ToIpuChannel);
		return;
	}
	ipu1DmaTransfer();
}

int ipu1DmaTransfer()
{
	DmaChannelRegs& channel = dmaChannel(ToIpuChannel);
	Ipu1DmaStatus& status = ipu1DmaStatus;
	if (!channel.Str() || status.dmaMode == 2)
	{
		if (DevConsoleEnabled)
			DevConsole.Warning("IPU1 running when IPU1 DMA disabled! CHCR %x QWC %x", channel.chcr, channel.qwc);
		return 0;
	}

	int moved = 0;
	if (status.inProgress)
		moved += toIpuBlockStep(channel);

	if (channel.Mod() == 1 && !status.inProgress && !status.dmaFinished)
	{
		const DmaTag* tag = reinterpret_cast<const DmaTag*>(translate(channel.tadr, false));
		if (!dmacReadTag(channel, "IPU1", tag))
			return moved;
		channel.madr = tag->addr;
		status.chainMode = uint8_t(channel.TagId());
		if (channel.Tte() && DevConsoleEnabled)
			DevConsole.Warning("TTE?");
		status.dmaFinished = dmacApplySourceTag(channel, channel.TagId()) ? 1 : 0;
		if (channel.qwc > 0)
			status.inProgress = 1;
		if (channel.Tie() && channel.TagIrq())
			status.dmaFinished = 1;
		if (status.inProgress)
			moved += toIpuBlockStep(channel);
	}

	if (moved == 0 && channel.qwc != 0)
	{
		// The FIFO is full: sleep until the bit reader has taken enough.
		cpuRegs.eventDelay[EeEvent_ToIpuDma] = ToIpuWaitMarker;
		return 0;
	}

	if (!eventPending(EeEvent_ToIpuDma))
		schedule(EeEvent_ToIpuDma, 2 * uint32_t(moved));
	if (ipuRegs().ctrl & IpuCtrl_BUSY)
		ipuProcessCommand();
	return moved;
}

void ipuDmaFreeze(SaveStateBase& state)
{
	state.FreezeTag("IPUdma");
	state.Freeze(ipuDmaFlags);
	state.Freeze(ipu1DmaStatus);
}

void ipuDmaReset()
{
	ipu1DmaStatus.inProgress = 0;
	ipu1DmaStatus.dmaMode = 0;
	ipu1DmaStatus.dmaFinished = 1;
	ipuDmaFlags = 0;
}
