// An empty FireWire port.
#include "NullPlugin.h"

KV_NULL_PLUGIN_IDENTIFICATION("Null FW", PluginType_FW, PluginApiVersion_FW)
KV_NULL_PLUGIN_LIFECYCLE(FW)

KV_PLUGIN_EXPORT int32_t KV_PLUGIN_CALL FWopen(void*) { return 0; }
// Reads zero at any address, since writes are discarded.
KV_PLUGIN_EXPORT uint32_t KV_PLUGIN_CALL FWread32(uint32_t) { return 0; }
KV_PLUGIN_EXPORT void KV_PLUGIN_CALL FWwrite32(uint32_t, uint32_t) {}
// The callback is not kept, so it is never invoked.
KV_PLUGIN_EXPORT void KV_PLUGIN_CALL FWirqCallback(PluginCallbackFn) {}
