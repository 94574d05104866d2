#include "iop/IopPluginCallbacks.h"

#include "pluginhost/PluginTables.h"

PluginIrqHandlerFn dev9Handler = nullptr;
PluginIrqHandlerFn usbHandler = nullptr;

// Without an emulated IOP there is no interrupt controller or DMA channel to
// update: the callbacks only complete what the plug-in itself expects.
void KV_PLUGIN_CALL iopSpu2Interrupt()
{
}

void KV_PLUGIN_CALL iopSpu2Dma4Done()
{
	if (SPU2interruptDMA4 != nullptr)
		SPU2interruptDMA4();
}

void KV_PLUGIN_CALL iopSpu2Dma7Done()
{
	if (SPU2interruptDMA7 != nullptr)
		SPU2interruptDMA7();
}

void KV_PLUGIN_CALL iopDev9InterruptRequest(int32_t cycles)
{
}

void KV_PLUGIN_CALL iopUsbInterruptRequest(int32_t cycles)
{
}

void KV_PLUGIN_CALL iopFwInterrupt()
{
}
