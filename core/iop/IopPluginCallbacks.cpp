/*
 * Turns plug-in callbacks into IOP interrupts. The spu2Irq and fwIrq calls raise their line at
 * once, while DEV9 and USB requests are scheduled as IOP events whose handlers decide later. SPU2
 * DMA completion first notifies the plug-in, then ends the channel's transfer.
 */
#include "iop/IopPluginCallbacks.h"

#include "iop/IopDma.h"
#include "iop/IopHw.h"
#include "iop/R3000A.h"
#include "pluginhost/PluginTables.h"

PluginIrqHandlerFn dev9Handler = nullptr;
PluginIrqHandlerFn usbHandler = nullptr;

namespace
{
	void dmaDone(unsigned channel)
	{
		// Busy is cleared before the interrupt is requested, and stays cleared even if the
		// channel's interrupt is disabled.
		iopHwReg32(iopDmaChannelBase(channel) + IopDmaChcrOffset) &= ~IopChcr_Busy;
		if (channel < 7)
			iopDmaInterrupt(channel);
		else
			iopDmaInterrupt2(channel);
	}

	// Without a handler the line is raised at once; with one, when it says so.
	void pluginInterruptEvent(PluginIrqHandlerFn handler, unsigned line)
	{
		// A handler result other than 1 leaves the line alone.
		if (handler && handler() != 1)
			return;
		iopRaiseInterrupt(line);
	}
} // namespace

void KV_PLUGIN_CALL spu2Irq()
{
	iopRaiseInterrupt(IopInt_Spu);
}

void KV_PLUGIN_CALL spu2DmaCore0Done()
{
	if (SPU2interruptDMA4)
		SPU2interruptDMA4();
	dmaDone(4);
}

void KV_PLUGIN_CALL spu2DmaCore1Done()
{
	if (SPU2interruptDMA7)
		SPU2interruptDMA7();
	dmaDone(7);
}

void KV_PLUGIN_CALL dev9Irq(int32_t cycles)
{
	iopScheduleEvent(IopEvent_Dev9, uint32_t(cycles));
}

void KV_PLUGIN_CALL usbIrq(int32_t cycles)
{
	iopScheduleEvent(IopEvent_Usb, uint32_t(cycles));
}

void KV_PLUGIN_CALL fwIrq()
{
	iopRaiseInterrupt(IopInt_Fwre);
}

void iopDev9InterruptEvent()
{
	pluginInterruptEvent(dev9Handler, IopInt_Pcmcia);
}

void iopUsbInterruptEvent()
{
	pluginInterruptEvent(usbHandler, IopInt_Usb);
}
