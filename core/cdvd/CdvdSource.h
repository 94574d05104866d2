#pragma once

// The disc source layer: everything that needs disc data goes through one
// table of sixteen disc operations, the current source. Three tables exist:
// the CDVD plug-in's, the image file ("Iso") and the empty tray ("NoDisc").
// This unit selects and opens the current source, keeps the detected disc
// type, takes the source's new-disc callback and wraps the drive's reads
// (which also feed the sector dump when one is being written).

#include "pluginhost/PluginApi.h"
#include "Utilities/Threading.h"

#include <wx/string.h>

// One disc source. The CDVD plug-in's bound functions are the slots of
// cdvdPluginSource.
struct CdvdSourceTable
{
	CDVDcloseFn close;
	CDVDopenFn open;
	CDVDreadTrackFn readTrack;
	CDVDgetBufferFn getBuffer;
	CDVDreadSubQFn readSubQ;
	CDVDgetTNFn getTN;
	CDVDgetTDFn getTD;
	CDVDgetTOCFn getTOC;
	CDVDgetDiskTypeFn getDiskType;
	CDVDgetTrayStatusFn getTrayStatus;
	CDVDctrlTrayOpenFn ctrlTrayOpen;
	CDVDctrlTrayCloseFn ctrlTrayClose;
	CDVDnewDiskCBFn newDiskCB;
	CDVDreadSectorFn readSector;
	CDVDgetBuffer2Fn getBuffer2;
	CDVDgetDualInfoFn getDualInfo;
};

// The source kinds; their names are the values of the "CdvdSource" setting.
enum CdvdSourceType : int
{
	CDVDsrc_Iso = 0,
	CDVDsrc_Plugin = 1,
	CDVDsrc_NoDisc = 2,
};

// Disc types (getDiskType and the detection).
enum CdvdDiscType : int32_t
{
	CDVD_TYPE_NODISC = 0x00,
	CDVD_TYPE_DETCT = 0x02,
	CDVD_TYPE_DETCTDVDS = 0x03,
	CDVD_TYPE_DETCTDVDD = 0x04,
	CDVD_TYPE_PSCD = 0x10,
	CDVD_TYPE_PSCDDA = 0x11,
	CDVD_TYPE_PS2CD = 0x12,
	CDVD_TYPE_PS2CDDA = 0x13,
	CDVD_TYPE_PS2DVD = 0x14,
	CDVD_TYPE_CDDA = 0xFD,
	CDVD_TYPE_DVDV = 0xFE,
	CDVD_TYPE_ILLEGAL = 0xFF,
};

// Read modes and the bytes one sector of each delivers.
enum CdvdReadMode : int32_t
{
	CDVD_MODE_2352 = 0,
	CDVD_MODE_2340 = 1,
	CDVD_MODE_2328 = 2,
	CDVD_MODE_2048 = 3,
};

extern CdvdSourceTable cdvdPluginSource;
extern CdvdSourceTable cdvdIsoSource;
extern CdvdSourceTable cdvdNoDiscSource;

// The source the drive reads from; null stands for the empty tray.
extern CdvdSourceTable* cdvdCurrentSource;

// The last read request: bytes per block of its mode and its LSN.
extern uint32_t cdvdBlockSize;
extern uint32_t cdvdLastSector;

// The detected disc type of the open source; -1 while unknown.
extern int32_t cdvdDiscType;

// Serialises disc-change handling with the boot-information reload.
// Recursive: the disc-change handling holds it while it reloads.
extern Threading::RecursiveMutex CdvdLock;

// Closes the CDVD plug-in and makes the kind's table current (any other
// value: the empty tray).
void cdvdSelectSource(int kind);
int cdvdGetSourceKind();
const wxString& cdvdGetSourceFilename(int kind);
// The image of the "Iso" source; with the debugger on, its ".sym" beside it
// goes into the symbol map.
void cdvdSetIsoFile(const wxString& path);

// Opens the current source: false when it reports failure (-1) or is not
// bound, Exception::CancelEvent when the user cancelled its dialog (1).
// Starts the sector dump when the settings ask for one.
bool cdvdSourceOpen();
void cdvdSourceClose();

int32_t cdvdGetCachedDiscType();
void cdvdRedetectDiscType();
void cdvdForgetDiscType();

// Handed to each source's newDiskCB; may come from any thread. Does
// nothing while CdvdLock is held.
void KV_PLUGIN_CALL cdvdNewDiskCallback();

int32_t cdvdSourceReadTrack(uint32_t lsn, int32_t mode);
// 0, -1, or -2 while the data is not there yet.
int32_t cdvdSourceGetBuffer(uint8_t* dest);
// cdvdSourceGetBuffer, yielding the time slice while the data is not there;
// a source that stays "not ready" for too long counts as failed (-1).
int32_t cdvdSourceFetchSector(uint8_t* dest);
int32_t cdvdReadSector2048(uint8_t* dest, uint32_t lsn);

// The current source, the empty tray when none is chosen.
CdvdSourceTable& cdvdSource();
