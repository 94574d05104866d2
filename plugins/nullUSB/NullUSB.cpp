// An empty USB port.
#include "NullPlugin.h"

KV_NULL_PLUGIN_IDENTIFICATION("Null USB", PluginType_USB, PluginApiVersion_USB)
KV_NULL_PLUGIN_LIFECYCLE(USB)

KV_PLUGIN_EXPORT int32_t KV_PLUGIN_CALL USBopen(void*) { return 0; }
// Reads return zero at any address and width; the writes below have no effect on them.
KV_PLUGIN_EXPORT uint8_t KV_PLUGIN_CALL USBread8(uint32_t) { return 0; }
KV_PLUGIN_EXPORT uint16_t KV_PLUGIN_CALL USBread16(uint32_t) { return 0; }
KV_PLUGIN_EXPORT uint32_t KV_PLUGIN_CALL USBread32(uint32_t) { return 0; }
KV_PLUGIN_EXPORT void KV_PLUGIN_CALL USBwrite8(uint32_t, uint8_t) {}
KV_PLUGIN_EXPORT void KV_PLUGIN_CALL USBwrite16(uint32_t, uint16_t) {}
KV_PLUGIN_EXPORT void KV_PLUGIN_CALL USBwrite32(uint32_t, uint32_t) {}
// The callback is dropped, so no interrupt is raised through it.
KV_PLUGIN_EXPORT void KV_PLUGIN_CALL USBirqCallback(PluginCycleCallbackFn) {}
// The shared handler returns 0, so the host can call it without a null check.
KV_PLUGIN_EXPORT PluginIrqHandlerFn KV_PLUGIN_CALL USBirqHandler() { return NullIrqHandler; }
