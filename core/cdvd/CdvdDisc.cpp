/*
 * Opens the disc through whichever source table cdvdCurrentSource points to, or through the stub
 * table here when that pointer is null. cdvdSourceOpen first registers the new-disc callback, then
 * opens cdvdImagePath, then stores the detected type in cdvdDiscType. A failed or cancelled open
 * leaves cdvdDiscType at its previous value.
 */
#include "cdvd/CdvdDisc.h"

#include "Utilities/Exceptions.h"

int32_t cdvdDiscType = -1;
wxString cdvdImagePath;

namespace
{
	const int32_t DiscTypeNoDisc = 0;
	const int32_t TrayClosed = 0;

	int32_t KV_PLUGIN_CALL NoDiscOpen(const char* path) { return 0; }
	void KV_PLUGIN_CALL NoDiscClose() {}
	int32_t KV_PLUGIN_CALL NoDiscReadTrack(uint32_t lsn, int32_t mode) { return -1; }
	uint8_t* KV_PLUGIN_CALL NoDiscGetBuffer() { return nullptr; }
	int32_t KV_PLUGIN_CALL NoDiscReadSubQ(uint32_t lsn, CdvdSubQ* subq) { return -1; }
	int32_t KV_PLUGIN_CALL NoDiscGetTN(CdvdTrackCount* count) { return -1; }
	int32_t KV_PLUGIN_CALL NoDiscGetTD(uint8_t track, CdvdTrackPosition* position) { return -1; }
	int32_t KV_PLUGIN_CALL NoDiscGetTOC(void* toc) { return -1; }
	int32_t KV_PLUGIN_CALL NoDiscGetDiskType() { return DiscTypeNoDisc; }
	int32_t KV_PLUGIN_CALL NoDiscGetTrayStatus() { return TrayClosed; }
	int32_t KV_PLUGIN_CALL NoDiscTrayControl() { return 0; }
	void KV_PLUGIN_CALL NoDiscNewDiskCB(PluginCallbackFn callback) {}
	int32_t KV_PLUGIN_CALL NoDiscReadSector(uint8_t* dest, uint32_t lsn, int32_t mode) { return -1; }
	int32_t KV_PLUGIN_CALL NoDiscGetBuffer2(uint8_t* dest) { return -1; }
	// Unlike the other disc queries this one succeeds, with zeros; cdvdDetectDiscType needs a
	// layer kind above 0 before it reports a double-layer disc.
	int32_t KV_PLUGIN_CALL NoDiscGetDualInfo(int32_t* dualType, uint32_t* layer1Start)
	{
		*dualType = 0;
		*layer1Start = 0;
		return 0;
	}
} // namespace

// The entries are positional, with close ahead of open, so their order must match the members of
// CdvdSourceTable.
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

// The drive notices the new disc when it next reads; nothing to do here yet.
void KV_PLUGIN_CALL cdvdNewDiskCallback()
{
}

bool cdvdSourceOpen()
{
	CdvdSourceTable& source = cdvdCurrentSource ? *cdvdCurrentSource : cdvdNoDiscSource;
	if (source.open == nullptr)
		return false;
	if (source.newDiskCB != nullptr)
		source.newDiskCB(cdvdNewDiskCallback);

	// The converted path is a temporary, so the pointer is only guaranteed to last for this call.
	const int32_t result = source.open(cdvdImagePath.utf8_str());
	if (result == -1)
		return false;
	if (result == 1)
		throw Exception::CancelEvent(L"User canceled the CDVD plugin's open dialog.");

	// A source without getDiskType still opens, with its type left at -1 for unknown.
	cdvdDiscType = source.getDiskType ? source.getDiskType() : -1;
	return true;
}
