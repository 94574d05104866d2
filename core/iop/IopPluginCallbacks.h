#pragma once

// What the plug-in host hands to the IOP-side plug-ins when they open: the
// interrupt and DMA-completion callbacks, and the DEV9 and USB interrupt
// handlers the host keeps from the plug-ins; the IOP events that run those
// handlers.

#include "iop/IopMem.h"
#include "pluginhost/PluginApi.h"

// Kept by the host when DEV9 / USB open; null when none.
extern PluginIrqHandlerFn dev9Handler;
extern PluginIrqHandlerFn usbHandler;

void KV_PLUGIN_CALL spu2Irq();
void KV_PLUGIN_CALL spu2DmaCore0Done();
void KV_PLUGIN_CALL spu2DmaCore1Done();
void KV_PLUGIN_CALL dev9Irq(int32_t cycles);
void KV_PLUGIN_CALL usbIrq(int32_t cycles);
void KV_PLUGIN_CALL fwIrq();

// IOP events 20 and 21.
void iopDev9InterruptEvent();
void iopUsbInterruptEvent();
