// A GS that draws nothing.
#include "NullPlugin.h"

KV_NULL_PLUGIN_IDENTIFICATION("Null GS", PluginType_GS, PluginApiVersion_GS)
KV_NULL_PLUGIN_LIFECYCLE(GS)

KV_PLUGIN_EXPORT int32_t KV_PLUGIN_CALL GSopen(void*, const char*, int32_t) { return 0; }
KV_PLUGIN_EXPORT void KV_PLUGIN_CALL GSvsync(int32_t) {}
// Transfer data is dropped without being read, so neither the pointer nor the count matters.
KV_PLUGIN_EXPORT void KV_PLUGIN_CALL GSgifTransfer2(const uint32_t*, uint32_t) {}
KV_PLUGIN_EXPORT void KV_PLUGIN_CALL GSgifTransfer3(const uint32_t*, uint32_t) {}
// The pointer is not kept, so nothing here touches that memory later.
KV_PLUGIN_EXPORT void KV_PLUGIN_CALL GSsetBaseMem(void*) {}
KV_PLUGIN_EXPORT void KV_PLUGIN_CALL GSwriteCSR(uint32_t) {}
