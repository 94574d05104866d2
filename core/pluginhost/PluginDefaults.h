#pragma once

// The host's stand-ins for exports a plug-in may leave out. The ones with a
// body worth knowing are declared here; the binding tables use them all.

#include "pluginhost/PluginApi.h"

namespace PluginDefaults
{
	// Common functions.
	void KV_PLUGIN_CALL IgnoreKeyEvent(PluginKeyEvent* ev);
	void KV_PLUGIN_CALL IgnoreFolder(const char* dir);
	// Size mode reports 0; every mode succeeds.
	int32_t KV_PLUGIN_CALL Freeze(int32_t mode, FreezeData* data);
	int32_t KV_PLUGIN_CALL Test();
	void KV_PLUGIN_CALL DoNothing();

	// GS.
	void KV_PLUGIN_CALL GSgifTransfer(const uint32_t* mem, uint32_t qwc); // forwards to GSgifTransfer2
	// One GSreadFIFO per quadword, 16 bytes apart; without GSreadFIFO the
	// destination is zero-filled (and that is logged once).
	void KV_PLUGIN_CALL GSreadFIFO2(uint64_t* mem, int32_t qwc);
	int32_t KV_PLUGIN_CALL GSmakeSnapshot(const char* path);
	void KV_PLUGIN_CALL IgnoreCallback(PluginCallbackFn callback);
	// Formats the text and writes it as one console line.
	void KV_PLUGIN_CALL GSprintf(int32_t timeout, const char* fmt, ...);
	void KV_PLUGIN_CALL GSsetGameCRC(uint32_t crc, int32_t options);
	void KV_PLUGIN_CALL IgnoreSwitch(int32_t enabled);
	void KV_PLUGIN_CALL GSchangeSaveState(int32_t slot, const char* filename);
	void KV_PLUGIN_CALL GSgetTitleInfo2(char* dest, uint32_t length); // "GS"

	// PAD: every slot refused, no multitap.
	int32_t KV_PLUGIN_CALL PADsetSlot(uint8_t port, uint8_t slot);
	int32_t KV_PLUGIN_CALL PADqueryMtap(uint8_t port);

	// SPU2: sets the reset bits of both cores' control registers.
	int32_t KV_PLUGIN_CALL SPU2reset();

	// CDVD, over the current disc source.
	int32_t KV_PLUGIN_CALL CDVDreadSector(uint8_t* dest, uint32_t lsn, int32_t mode);
	int32_t KV_PLUGIN_CALL CDVDgetBuffer2(uint8_t* dest);
	int32_t KV_PLUGIN_CALL CDVDgetDualInfo(int32_t* dualType, uint32_t* layer1Start);
} // namespace PluginDefaults
