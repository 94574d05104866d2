// A silent sound processor: registers read back zero, DMA moves nothing.
#include "NullPlugin.h"

KV_NULL_PLUGIN_IDENTIFICATION("Null SPU2", PluginType_SPU2, PluginApiVersion_SPU2)
KV_NULL_PLUGIN_LIFECYCLE(SPU2)

KV_PLUGIN_EXPORT int32_t KV_PLUGIN_CALL SPU2open(void*) { return 0; }
KV_PLUGIN_EXPORT void KV_PLUGIN_CALL SPU2write(uint32_t, uint16_t) {}
KV_PLUGIN_EXPORT uint16_t KV_PLUGIN_CALL SPU2read(uint32_t) { return 0; }
// Neither direction of DMA touches the caller's buffer: after a read it still holds its former
// contents, not silence.
KV_PLUGIN_EXPORT void KV_PLUGIN_CALL SPU2readDMA4Mem(uint16_t*, uint32_t) {}
KV_PLUGIN_EXPORT void KV_PLUGIN_CALL SPU2readDMA7Mem(uint16_t*, uint32_t) {}
KV_PLUGIN_EXPORT void KV_PLUGIN_CALL SPU2writeDMA4Mem(uint16_t*, uint32_t) {}
KV_PLUGIN_EXPORT void KV_PLUGIN_CALL SPU2writeDMA7Mem(uint16_t*, uint32_t) {}
KV_PLUGIN_EXPORT void KV_PLUGIN_CALL SPU2interruptDMA4() {}
KV_PLUGIN_EXPORT void KV_PLUGIN_CALL SPU2interruptDMA7() {}
// Zero for any core, so the address never appears to advance.
KV_PLUGIN_EXPORT uint32_t KV_PLUGIN_CALL SPU2ReadMemAddr(int32_t) { return 0; }
// All three callbacks are dropped, so a caller waiting for one to signal a finished transfer gets
// no call from here.
KV_PLUGIN_EXPORT void KV_PLUGIN_CALL SPU2irqCallback(PluginCallbackFn, PluginCallbackFn, PluginCallbackFn) {}
