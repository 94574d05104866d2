#pragma once

// Shared pieces of the null plug-ins: identification and the lifecycle
// functions, which do nothing and succeed. Everything a null plug-in leaves
// out is served by the host's defaults.

#include "pluginhost/PluginApi.h"

// Version 0.1.0 of the null plug-ins.
#define KV_NULL_PLUGIN_IDENTIFICATION(libname, typebit, apiversion) \
	KV_PLUGIN_EXPORT const char* KV_PLUGIN_CALL PS2EgetLibName() { return libname; } \
	KV_PLUGIN_EXPORT uint32_t KV_PLUGIN_CALL PS2EgetLibType() { return typebit; } \
	KV_PLUGIN_EXPORT uint32_t KV_PLUGIN_CALL PS2EgetLibVersion2(uint32_t) \
	{ \
		return MakePluginVersionWord(apiversion, 0, 1, 0); \
	} \
	KV_PLUGIN_EXPORT void KV_PLUGIN_CALL PS2EsetEmuVersion(const char*, uint32_t) {}

// close and shutdown of a type.
#define KV_NULL_PLUGIN_CLOSE_SHUTDOWN(P) \
	KV_PLUGIN_EXPORT void KV_PLUGIN_CALL P##close() {} \
	KV_PLUGIN_EXPORT void KV_PLUGIN_CALL P##shutdown() {}

// init, close and shutdown of a type whose init takes no argument.
#define KV_NULL_PLUGIN_LIFECYCLE(P) \
	KV_PLUGIN_EXPORT int32_t KV_PLUGIN_CALL P##init() { return 0; } \
	KV_NULL_PLUGIN_CLOSE_SHUTDOWN(P)

// An interrupt handler that never asks for an interrupt.
inline int32_t KV_PLUGIN_CALL NullIrqHandler()
{
	return 0;
}
