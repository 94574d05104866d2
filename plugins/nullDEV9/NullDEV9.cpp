// An empty expansion port.
#include "NullPlugin.h"

KV_NULL_PLUGIN_IDENTIFICATION("Null DEV9", PluginType_DEV9, PluginApiVersion_DEV9)
KV_NULL_PLUGIN_LIFECYCLE(DEV9)

KV_PLUGIN_EXPORT int32_t KV_PLUGIN_CALL DEV9open(void*) { return 0; }
// Reads return zero whatever was written before, as the writes below keep nothing.
KV_PLUGIN_EXPORT uint8_t KV_PLUGIN_CALL DEV9read8(uint32_t) { return 0; }
KV_PLUGIN_EXPORT uint16_t KV_PLUGIN_CALL DEV9read16(uint32_t) { return 0; }
KV_PLUGIN_EXPORT uint32_t KV_PLUGIN_CALL DEV9read32(uint32_t) { return 0; }
KV_PLUGIN_EXPORT void KV_PLUGIN_CALL DEV9write8(uint32_t, uint8_t) {}
KV_PLUGIN_EXPORT void KV_PLUGIN_CALL DEV9write16(uint32_t, uint16_t) {}
KV_PLUGIN_EXPORT void KV_PLUGIN_CALL DEV9write32(uint32_t, uint32_t) {}
// The caller's buffer is left as it was; it is not zeroed.
KV_PLUGIN_EXPORT void KV_PLUGIN_CALL DEV9readDMA8Mem(uint32_t*, int32_t) {}
KV_PLUGIN_EXPORT void KV_PLUGIN_CALL DEV9writeDMA8Mem(uint32_t*, int32_t) {}
// The callback is dropped, so it is never invoked from here.
KV_PLUGIN_EXPORT void KV_PLUGIN_CALL DEV9irqCallback(PluginCycleCallbackFn) {}
// Hands out a callable function, not null; its result is 0.
KV_PLUGIN_EXPORT PluginIrqHandlerFn KV_PLUGIN_CALL DEV9irqHandler() { return NullIrqHandler; }
