// A drive with no disc: opening succeeds, every read fails.
#include "NullPlugin.h"

// The prefix passed to the second macro is pasted into the names, giving CDVDinit, CDVDclose and
// CDVDshutdown.
KV_NULL_PLUGIN_IDENTIFICATION("Null CDVD", PluginType_CDVD, PluginApiVersion_CDVD)
KV_NULL_PLUGIN_LIFECYCLE(CDVD)

KV_PLUGIN_EXPORT int32_t KV_PLUGIN_CALL CDVDopen(const char*) { return 0; }
// Fails for any sector, in step with the null buffer returned below.
KV_PLUGIN_EXPORT int32_t KV_PLUGIN_CALL CDVDreadTrack(uint32_t, int32_t) { return -1; }
KV_PLUGIN_EXPORT uint8_t* KV_PLUGIN_CALL CDVDgetBuffer() { return nullptr; }
KV_PLUGIN_EXPORT int32_t KV_PLUGIN_CALL CDVDreadSubQ(uint32_t, CdvdSubQ*) { return -1; }
// The struct is left unwritten, so a caller has to check for -1 before using it.
KV_PLUGIN_EXPORT int32_t KV_PLUGIN_CALL CDVDgetTN(CdvdTrackCount*) { return -1; }
KV_PLUGIN_EXPORT int32_t KV_PLUGIN_CALL CDVDgetTD(uint8_t, CdvdTrackPosition*) { return -1; }
KV_PLUGIN_EXPORT int32_t KV_PLUGIN_CALL CDVDgetTOC(void*) { return -1; }
KV_PLUGIN_EXPORT int32_t KV_PLUGIN_CALL CDVDgetDiskType() { return 0; }   // no disc
KV_PLUGIN_EXPORT int32_t KV_PLUGIN_CALL CDVDgetTrayStatus() { return 0; } // closed
// Succeeds without changing the tray status reported above.
KV_PLUGIN_EXPORT int32_t KV_PLUGIN_CALL CDVDctrlTrayOpen() { return 0; }
KV_PLUGIN_EXPORT int32_t KV_PLUGIN_CALL CDVDctrlTrayClose() { return 0; }
