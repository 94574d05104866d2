#include "hw/UnitStandIns.h"

#include "hw/Dmac.h"
#include "hw/Hw.h"
#include "settings/Config.h"
#include "ee/R5900EventTest.h"

#include "Utilities/Console.h"

// No transfer is written yet for these channels: a start leaves the channel
// running and nothing completes it.
void sif0DmaStart() {}
void sif1DmaStart() {}
void sif2DmaStart() {}
void spr0DmaStart() {}
void spr1DmaStart() {}

// The units' state does not exist yet; their registers are in the image,
// which the reset clears.
void vifGenerateUnpackSSE() {}
void sifReset() {}


// --------------------------------------------------------------------------------------
//  IPU DMA
// --------------------------------------------------------------------------------------
Ipu1DmaStatus ipu1DmaStatus;
uint32_t IpuDmaFlags = 0;

namespace
{
	constexpr uint32_t IpuCtrl_BUSY = 1u << 31;

	// The upper half of a QWC slot must be clear: otherwise the channel stops
	// with its interrupt and the start goes on with QWC 0.
	void ipuDmaCheckQwc(DmaChannelRegs& ch, unsigned n, const char* fmt)
	{
		if (!(ch.qwc >> 16))
			return;
		if (DevConsoleEnabled)
			DevConsole.Warning(fmt, ch.qwc >> 16);
		ch.chcr &= ~DmaChcr_STR;
		ch.qwc = 0;
		dmacRaiseInterrupt(n);
	}
} // namespace

void ipu0DmaStart()
{
	DmaChannelRegs& ch = dmaChannel(3);
	ipuDmaCheckQwc(ch, 3, "IPU0dma's upper 16 bits set to %x");
	eeScheduleEvent(EeEvent_FromIpuDma, EmuConfig.Gamefixes.EETimingHack ? 8 : 64);
}

void ipu1DmaStart()
{
	DmaChannelRegs& ch = dmaChannel(4);
	Ipu1DmaStatus& st = ipu1DmaStatus;
	ipuDmaCheckQwc(ch, 4, "IPU1dma's upper 16 bits set to %x\n");

	if (ch.Mod() == 1)
	{
		if (ch.qwc == 0)
		{
			st.inProgress = 0;
			st.dmaFinished = 0;
		}
		else
		{
			st.inProgress = 1;
			st.chainMode = (uint8_t)ch.TagId();
			st.dmaFinished = (ch.TagId() == DmaTag_REFE || ch.TagId() == DmaTag_END || (ch.TagIrq() && ch.Tie())) ? 1 : 0;
		}
		st.dmaMode = 1;
		ipu1DmaTransfer();
		return;
	}

	if (ch.qwc == 0)
	{
		ch.chcr &= ~DmaChcr_STR;
		eeHwReg32(IPU_CTRL) &= ~IpuCtrl_BUSY;
		eeHwReg32(IPU_CMD + 4) = 0;
		eeHwReg32(IPU_TOP + 4) = 0;
		dmacRaiseInterrupt(4);
		Console.Warning("IPU1 Normal error!");
		return;
	}
	st.inProgress = 1;
	st.dmaMode = 0;
	st.dmaFinished = 1;
	ipu1DmaTransfer();
}

// The IPU input FIFO does not exist yet: nothing moves.
int ipu1DmaTransfer()
{
	return 0;
}

void ipu1DmaEvent()
{
	Ipu1DmaStatus& st = ipu1DmaStatus;
	if (st.dmaFinished && !st.inProgress)
	{
		dmaChannel(4).chcr &= ~DmaChcr_STR;
		st.dmaMode = 2;
		dmacRaiseInterrupt(4);
		return;
	}
	ipu1DmaTransfer();
}

void ipuDmaReset()
{
	ipu1DmaStatus = Ipu1DmaStatus{};
	ipu1DmaStatus.dmaFinished = 1;
	IpuDmaFlags = 0;
}
