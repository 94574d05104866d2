#pragma once

// The disc-source seam of the CDVD layer, as far as the plug-in host needs it:
// the table of disc-source operations, the current source, and the block
// state that the host's default CDVD functions keep.

#include "pluginhost/PluginApi.h"

// One disc source (plug-in, image file, no disc). The CDVD plug-in's bound
// functions are the slots of cdvdPluginSource.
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

extern CdvdSourceTable cdvdPluginSource;

// The source the drive reads from; null while none is chosen.
extern CdvdSourceTable* cdvdCurrentSource;

// Bytes per block of the last read (by read mode: 2352, 2340, 2328, 2048).
extern uint32_t cdvdBlockSize;
// The sector last read.
extern uint32_t cdvdLastSector;
