// The empty tray: every read fails, no disc is reported.

#include "cdvd/CdvdSource.h"

namespace
{
	const int32_t TrayClosed = 0;

	// Answers 0, which cdvdSourceOpen takes as success: an empty tray opens normally and is then
	// recognised by its disc type.
	int32_t KV_PLUGIN_CALL NoDiscOpen(const char* path) { return 0; }
	void KV_PLUGIN_CALL NoDiscClose() {}
	int32_t KV_PLUGIN_CALL NoDiscReadTrack(uint32_t lsn, int32_t mode) { return -1; }
	// There is never a sector to hand out, so callers get a null pointer.
	uint8_t* KV_PLUGIN_CALL NoDiscGetBuffer() { return nullptr; }
	int32_t KV_PLUGIN_CALL NoDiscReadSubQ(uint32_t lsn, CdvdSubQ* subq) { return -1; }
	// The count is left untouched; cdvdDetectDiscType clears its own before asking, so it sees
	// zeros.
	int32_t KV_PLUGIN_CALL NoDiscGetTN(CdvdTrackCount* count) { return -1; }
	int32_t KV_PLUGIN_CALL NoDiscGetTD(uint8_t track, CdvdTrackPosition* position) { return -1; }
	int32_t KV_PLUGIN_CALL NoDiscGetTOC(void* toc) { return -1; }
	int32_t KV_PLUGIN_CALL NoDiscGetDiskType() { return CDVD_TYPE_NODISC; }
	int32_t KV_PLUGIN_CALL NoDiscGetTrayStatus() { return TrayClosed; }
	int32_t KV_PLUGIN_CALL NoDiscTrayControl() { return 0; }
	void KV_PLUGIN_CALL NoDiscNewDiskCB(PluginCallbackFn callback) {}
	int32_t KV_PLUGIN_CALL NoDiscReadSector(uint8_t* dest, uint32_t lsn, int32_t mode) { return -1; }
	int32_t KV_PLUGIN_CALL NoDiscGetBuffer2(uint8_t* dest) { return -1; }
	// Fails without writing either output, so a caller must test the result before using them.
	int32_t KV_PLUGIN_CALL NoDiscGetDualInfo(int32_t* dualType, uint32_t* layer1Start) { return -1; }
} // namespace

// Filled by position, so the order must follow CdvdSourceTable; NoDiscTrayControl appears twice
// because it serves two neighbouring slots.
CdvdSourceTable cdvdNoDiscSource = {
	NoDiscClose,
	NoDiscOpen,
	NoDiscReadTrack,
	NoDiscGetBuffer,
	NoDiscReadSubQ,
	NoDiscGetTN,
	NoDiscGetTD,
	NoDiscGetTOC,
	NoDiscGetDiskType,
	NoDiscGetTrayStatus,
	NoDiscTrayControl,
	NoDiscTrayControl,
	NoDiscNewDiskCB,
	NoDiscReadSector,
	NoDiscGetBuffer2,
	NoDiscGetDualInfo,
};
