#pragma once

// What the plug-in host hands to the IOP-side plug-ins when they open: the
// IOP memory base and the interrupt callbacks, and the
// DEV9 and USB interrupt handlers the host keeps from the plug-ins.

#include "iop/IopMem.h"
#include "pluginhost/PluginApi.h"

// Kept by the host when DEV9 / USB open; null when none.
extern PluginIrqHandlerFn dev9Handler;
extern PluginIrqHandlerFn usbHandler;

void KV_PLUGIN_CALL iopSpu2Interrupt();
void KV_PLUGIN_CALL iopSpu2Dma4Done();
void KV_PLUGIN_CALL iopSpu2Dma7Done();
void KV_PLUGIN_CALL iopDev9InterruptRequest(int32_t cycles);
void KV_PLUGIN_CALL iopUsbInterruptRequest(int32_t cycles);
void KV_PLUGIN_CALL iopFwInterrupt();
