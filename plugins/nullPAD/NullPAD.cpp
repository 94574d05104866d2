// A pad with nothing plugged in: no reply bytes, no key events.
#include "NullPlugin.h"

KV_NULL_PLUGIN_IDENTIFICATION("Null PAD", PluginType_PAD, PluginApiVersion_PAD)
KV_NULL_PLUGIN_CLOSE_SHUTDOWN(PAD)

KV_PLUGIN_EXPORT int32_t KV_PLUGIN_CALL PADinit(uint32_t) { return 0; }
KV_PLUGIN_EXPORT int32_t KV_PLUGIN_CALL PADopen(void*) { return 0; }
KV_PLUGIN_EXPORT uint8_t KV_PLUGIN_CALL PADstartPoll(int32_t) { return 0; }
KV_PLUGIN_EXPORT uint8_t KV_PLUGIN_CALL PADpoll(uint8_t) { return 0; }
KV_PLUGIN_EXPORT uint32_t KV_PLUGIN_CALL PADquery() { return 0; }
KV_PLUGIN_EXPORT PluginKeyEvent* KV_PLUGIN_CALL PADkeyEvent() { return nullptr; }
